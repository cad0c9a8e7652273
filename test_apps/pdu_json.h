// pduview's --json output: one JSON object a line for each PDU, and for
// each note about the stream.
#ifndef TARVEX_APPS_PDU_JSON_H
#define TARVEX_APPS_PDU_JSON_H

#include <cstdint>
#include <string>

#include "json_text.h"
#include "pdu_frames.h"

// Prints the PDU of `len` octets at `pdu` as one JSON object, the C++
// interface's to_json, and a line end; a PDU that does not decode gives
// {"error":"text","code":n} with the decoder's error. Returns 0, or -1 when
// it did not decode.
int print_pdu_json(const uint8_t *pdu, int len);

// Prints {"error":"text"} and a line end.
void print_json_error(const std::string &text);

// Prints a note about the `number`th PDU of a stream, framed as `f` (cut
// off, or a command_length that cannot be): a line of text, or with `json`
// an object {"number":n,"offset":o,"error":"text"}.
void print_frame_note(bool json, int number, const pdu_frame &f, const std::string &text);

#endif
