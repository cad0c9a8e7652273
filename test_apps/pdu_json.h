// pduview's --json output: one JSON object a line for each PDU, and for
// each note about the stream.
#ifndef TARVEX_APPS_PDU_JSON_H
#define TARVEX_APPS_PDU_JSON_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "json_text.h"

// Prints the PDU of `len` octets at `pdu`, the `number`th of the input at
// octet `offset`, as one JSON object, the C++ interface's to_json, and a
// line end; a PDU that does not decode gives
// {"number":n,"offset":o,"error":"text","code":c,"hex":"..."} with the
// decoder's error and the PDU's octets. Returns 0, or -1 when it did not
// decode.
int print_pdu_json(const uint8_t *pdu, int len, int number, size_t offset);

// Prints {"error":"text"} and a line end.
void print_json_error(const std::string &text);

// Prints a note about the `number`th PDU of a stream, at `offset` (cut
// off, or a command_length that cannot be): a line of text, or with `json`
// an object {"number":n,"offset":o,"error":"text"}.
void print_frame_note(bool json, int number, size_t offset, const std::string &text);

#endif
