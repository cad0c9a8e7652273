// The SMPP session of the demo clients: bind as a transmitter, submit, and
// unbind, each one request and one response on the connected socket, with a
// trace of every PDU on standard output. Not reentrant: every exchange goes
// through the module buffers below, one exchange at a time.
#ifndef TARVEX_CLIENTS_SMPP_H
#define TARVEX_CLIENTS_SMPP_H

#include <libxml/tree.h>

#include <cstdint>

#include "hex_text.h"     // unhex
#include "program_text.h" // dump_text

// The encoded request until it is sent, then the received PDU.
extern uint8_t local_buffer[1024];
// The encoded request's length, then the received command_length.
extern int local_buffer_len;
// Result of the last codec or socket call.
extern int ret;
// The first four octets of the received PDU, in network byte order.
extern uint32_t tempo;

// Binds as a transmitter with the credentials of the conn_smpp element `p`
// (sequence_number 1). Returns 0 when the SMSC accepted, else -1.
int do_smpp_connect(xmlNodePtr p, int sock_tcp);
// Unbinds (sequence_number 3); the socket stays open. 0 when acknowledged.
int do_smpp_close(int sock_tcp);
// Submits the src, dst and msg of the smpp_msg element `p` as a submit_sm
// with sequence_number 2, the text in a message_payload and a
// user_message_reference of 36. 0 when the SMSC accepted, else -1.
int do_smpp_send_message(xmlNodePtr p, int sock_tcp);
// Submits the smpp_msg element `p` with every submit_sm field from its own
// attribute and short_message from the hex text in `hex`, under
// `sequence`. Nothing is sent when the hex text is refused. 0 when the SMSC
// accepted, else -1.
int do_smpp_send_message2(xmlNodePtr p, int sock_tcp, int sequence);

// Decodes the hex text `hex` into `bin`: the text is cut at its first '#',
// '*' or '\'' (a comment follows) by writing a NUL there; bytes up to 0x2F
// as a signed char (0x80 and above included) separate digits; two adjacent
// digits make a byte, high digit first, and a lone digit a byte of its
// value. Returns the count written, or -1 after printing "Bad hex digit
// encountered." when a byte is neither separator nor digit, with nothing
// written. `bin` needs room for one byte per two characters, rounded up.
int hex2bin(char *hex, unsigned char *bin);

// The two steps of every exchange. pack_and_send encodes `request` into
// local_buffer, prints `shown` (the request, or a copy of it that hides a
// secret and encodes to the same length) as text and as a hex dump, and
// sends the real bytes. recv_and_unpack reads one PDU into local_buffer,
// prints it, and decodes it into `response`, the zeroed record of
// `expected_id`; a generic_nack is accepted too and leaves its header in
// `response`. Either must carry `sequence`, the request's sequence_number.
// An enquire_link of the SMSC on the way is printed and answered, and the
// wait goes on. Both return 0, or -1 after printing one message; the whole
// wait, and each send, lasts at most session_timeout_s seconds.
int pack_and_send(int sock, void *request, void *shown);
// The record texts and hex dumps of the trace never decide the session:
// each is printed under its `heading` ("SENDING PDU"), or, when the library
// call `call` could not make it (result `rc`), its "Error in" line instead.
void print_traced(const char *heading, int rc, const dump_text &text, const char *call);
int recv_and_unpack(int sock, void *response, uint32_t expected_id, uint32_t sequence);


#endif
