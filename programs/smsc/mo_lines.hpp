// The lines of an MO file (--mo FILE, or standard input): one message a
// line, `ACCOUNT FROM TO TEXT`, the text being the rest of the line after
// the third field and its spaces. Blank lines and lines starting with '#'
// carry nothing.
#ifndef TARVEX_SMSC_MO_LINES_HPP
#define TARVEX_SMSC_MO_LINES_HPP

#include <optional>
#include <string_view>

#include <tarvex/result.hpp>

namespace tarvex::smsc {

struct mo_line {
    std::string_view account, from, to, text;
};

// The message of a line, none for a blank or comment line, or an error
// saying what is missing.
result<std::optional<mo_line>> parse_mo_line(std::string_view line);

} // namespace tarvex::smsc

#endif
