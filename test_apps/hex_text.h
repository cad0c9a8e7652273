// The hex text that users paste instead of a binary capture: the hex dump
// that this project's programs print, a dump of the common tools, source
// code, or plain hex.
#ifndef TARVEX_APPS_HEX_TEXT_H
#define TARVEX_APPS_HEX_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hex_digit.h" // unhex

// Decodes hex text into `out`, trying its forms in this order:
// 1. when any line is a hex dump line as tarvex_dumpBuf writes it (16
//    octets a line in two groups of eight, then the character column,
//    which must agree with the octets), the octets of every such line in
//    order; all other lines (headings, separators, record texts of a
//    trace) are passed over, but not a dump with an offset column beside
//    them, which is refused;
// 2. a dump with an offset column (read_offset_dump), whose character
//    column may hold anything;
// 3. a C array in braces (read_c_array);
// 4. \x escapes (read_escapes);
// 5. plain hex: pairs of digits, each group of them optionally after
//    "0x", with white space, ':', ',' or '-' between groups.
// Returns true, or false with `why` naming what is wrong and where ("line
// 2, column 7: 'g' is not a hex digit"). `notes`, when given, gets a line
// for each packet whose headers were passed over.
bool decode_hex_text(std::string_view text, std::vector<uint8_t> &out, std::string &why,
                     std::vector<std::string> *notes = nullptr);

#endif
