// The SMPP session of the demo clients: bind as a transmitter, submit, and
// unbind, each one request and one response on the connected socket, with a
// trace of every PDU on standard output. Not reentrant: every response goes
// through the module buffer below, one exchange at a time.
#ifndef TARVEX_CLIENTS_SMPP_H
#define TARVEX_CLIENTS_SMPP_H

#include <cstdint>
#include <span>

#include "client_config.h"
#include "config_hex.h"
#include "program_text.h" // dump_text
#include "tarvex/tarvex.hpp"

// The received PDU.
extern uint8_t local_buffer[1024];
// The received command_length.
extern int local_buffer_len;
// Result of the last codec or socket call.
extern int ret;
// The first four octets of the received PDU, in network byte order.
extern uint32_t tempo;

// Binds with the request `bind` (sequence_number 1); the trace shows its
// password as asterisks. Returns 0 when the SMSC accepted, else -1.
int do_smpp_connect(const tarvex::record<bind_transmitter_t> &bind, int sock_tcp);
// Unbinds (sequence_number 3); the socket stays open. 0 when acknowledged.
int do_smpp_close(int sock_tcp);

// How a submission ended. `unanswered` means that the submit_sm went out
// and no answer was read: the SMSC may have accepted it.
enum class submit_outcome { accepted, refused, unanswered, not_sent };
// Submits `m` under `sequence`.
submit_outcome submit_message(int sock_tcp, outgoing_message &m, uint32_t sequence);

// "<request> refused: ESME_RTHROTTLED (0x00000058)", or "refused by
// generic_nack" when that answered; the status by its name in the
// library's table, or in hex alone when SMPP v3.4 gives it none.
void print_refusal(uint32_t request_id, uint32_t response_id, uint32_t status);

// The two steps of every exchange. pack_and_send encodes `request`, and
// `shown` (the request, or a copy of it that hides a secret and encodes to
// the same length), then goes on as send_encoded. send_encoded prints
// `shown` as text, then `more_text` (lines, each with its line end), and
// the octets `shown_wire` as a hex dump, then sends `wire`. recv_and_unpack reads one PDU into local_buffer, prints it, and
// decodes it into `response`, the zeroed record of `expected_id`; a
// generic_nack is accepted too and leaves its header in `response`. Either
// must carry `sequence`, the request's sequence_number. An enquire_link of
// the SMSC on the way is printed and answered, and the wait goes on. All
// return 0, or -1 after printing one message; the whole wait, and each
// send, lasts at most session_timeout_s seconds.
int pack_and_send(int sock, void *request, void *shown);
int send_encoded(int sock, const void *shown, std::span<const uint8_t> wire,
                 std::span<const uint8_t> shown_wire, const char *more_text = "");
// The record texts and hex dumps of the trace never decide the session:
// each is printed under its `heading` ("SENDING PDU"), or, when the library
// call `call` could not make it (result `rc`), its "Error in" line instead.
void print_traced(const char *heading, int rc, const dump_text &text, const char *call);
int recv_and_unpack(int sock, void *response, uint32_t expected_id, uint32_t sequence);

#endif
