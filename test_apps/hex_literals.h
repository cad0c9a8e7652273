// Octets written as source code: C arrays ("{ 0x00, 0x10, ... }", as xxd -i
// prints them) and strings of escapes ("\x00\x00\x00\x10", b'...', or bare
// \x escapes as printf takes them).
#ifndef TARVEX_APPS_HEX_LITERALS_H
#define TARVEX_APPS_HEX_LITERALS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_lines.h"

// The integers between braces, in order, all blocks of braces one after the
// other: C literals (0x hex, a leading 0 octal, else decimal, suffixes u
// and l allowed) of 0 to 255, separated by commas; comments are passed
// over, and so is everything outside the braces (the declaration, the
// length that xxd -i writes after it). not_this without a "{".
read_result read_c_array(const std::vector<std::string_view> &lines, std::vector<uint8_t> &out,
                         std::string &why);

// Escapes: with quotes, the octets of every quoted string, one after the
// other (C and Python: \xHH, \0 to \377 in octal, \n \r \t \a \b \f \v,
// backslash and quotes escaped, other characters as themselves); without
// quotes, \xHH escapes with blanks between them only. not_this without a
// "\x".
read_result read_escapes(const std::vector<std::string_view> &lines, std::vector<uint8_t> &out,
                         std::string &why);

#endif
