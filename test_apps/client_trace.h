// The clients' trace: every PDU sent and received, as its record's text and
// a hex dump, and the refusal line of a response that says no. The trace
// never decides the session: a text the library cannot make is replaced by
// its "Error in" line.
#ifndef TARVEX_CLIENTS_CLIENT_TRACE_H
#define TARVEX_CLIENTS_CLIENT_TRACE_H

#include <cstdint>
#include <span>
#include <vector>

#include "program_text.h" // dump_text
#include "tarvex_structs.h"

// Prints `text` under its `heading` ("SENDING PDU"), or, when the library
// call `call` could not make it (result `rc`), its "Error in" line instead.
void print_traced(const char *heading, int rc, const dump_text &text, const char *call);

// Encodes the record `rec` (by its own command_id) into `out`. 0, or -1
// after the "Error in tarvex_pack()" line.
int encode_record(void *rec, std::vector<uint8_t> &out);

// The trace of a PDU sent: the record `shown` as text, then `more_text`
// (lines, each with its line end), then the octets `shown_wire` as a hex
// dump.
void trace_sent(const void *shown, std::span<const uint8_t> shown_wire,
                const char *more_text = "");
// The trace of an answer that the engine sent itself (enquire_link_resp,
// unbind_resp: the header alone): built here with the request's
// sequence_number and the answer's status, the octets the engine writes.
void trace_answer(uint32_t response_id, uint32_t sequence, uint32_t status = 0);

// The hex dump of a PDU received, under the separator.
void trace_received(std::span<const uint8_t> pdu);
// Decodes a PDU received into `rec` and prints it as "RECEIVE PDU", with
// the optional parameters that the record has no list for; 0, or -1 after
// the decoder's "Error in tarvex_unpack()" line. The caller frees the
// record's lists (tarvex_destroy_lists) either way.
int decode_received(std::span<const uint8_t> pdu, tarvex_any_record &rec);

// "<request> refused: ESME_RTHROTTLED (0x00000058)", or "refused by
// generic_nack" when that answered; the status by its name in the
// library's table, or in hex alone when SMPP v3.4 gives it none.
void print_refusal(uint32_t request_id, uint32_t response_id, uint32_t status);

#endif
