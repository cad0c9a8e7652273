// Whole-PDU socket transfers for the exchange: TCP is a byte stream, so a
// PDU may leave in several writes and arrive in several segments.
#ifndef TARVEX_CLIENTS_EXCHANGE_IO_H
#define TARVEX_CLIENTS_EXCHANGE_IO_H

#include <cstdint>

// The separator line printed before each direction of an exchange.
extern const char trace_separator[];

// Writes all `len` octets, retrying after a signal. 0, or -1 when a send
// fails (a peer that has gone away gives an error, not SIGPIPE).
int send_all(int sock, const uint8_t *buf, int len);
// Waits until the 4 octets of a command_length are on the socket and copies
// them to `head` without taking them off. 0, or -1 when the connection
// fails or ends first.
int peek_length(int sock, uint8_t head[4]);
// Reads exactly `len` octets into `buf`, retrying after a signal. 0, or -1
// when the connection fails or ends first.
int recv_all(int sock, uint8_t *buf, int len);

#endif
