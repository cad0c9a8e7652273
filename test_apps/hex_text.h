// The hex text that users paste instead of a binary capture: a plain hex
// string, or the hex dump that this project's programs print.
#ifndef TARVEX_APPS_HEX_TEXT_H
#define TARVEX_APPS_HEX_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// 0 to 15 for a hexadecimal digit of either case, -1 for anything else.
int unhex(char c);

// Whether `n` octets are text rather than a binary capture: printable ASCII
// and white space only. A binary PDU is never such text: its
// command_length begins with a zero octet for any PDU under 16 MiB.
bool is_text(const uint8_t *data, size_t n);

// Decodes hex text into `out`. When any line is a hex dump line as
// tarvex_dumpBuf writes it (16 octets a line in two groups of eight, then
// the character column, which must agree with the octets), the octets are
// those of every such line in order and all other lines (headings,
// separators, record texts of a trace) are passed over. Otherwise the text
// is plain hex: pairs of digits, each group of them optionally after "0x",
// with white space, ':' or ',' between groups. Returns true, or false with
// `why` naming what is wrong and where ("line 2, column 7: 'g' is not a hex
// digit").
bool decode_hex_text(const char *text, size_t n, std::vector<uint8_t> &out, std::string &why);

#endif
