// What the readers of pasted hex text share: the text's lines, the three
// outcomes of trying one form, and the message that says where it failed.
#ifndef TARVEX_APPS_TEXT_LINES_H
#define TARVEX_APPS_TEXT_LINES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The lines of `text`, without their line ends (a "\r" before "\n" too).
std::vector<std::string_view> lines_of(std::string_view text);

// A character column's character for octet `c`: itself when it is
// printable ASCII, else '.', as every dump tool writes it.
inline char shown(unsigned char c) { return c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '.'; }

// Space or tab, the blanks within a line.
inline bool blank(char c) { return c == ' ' || c == '\t'; }

enum class read_result {
    not_this, // the text is not of this form; nothing was read
    read,     // the octets were read
    refused,  // of this form, but wrong: `why` says where
};

// Sets `why` to "line L, column C: what" (both counted from 1) and returns
// read_result::refused.
read_result refuse_at(std::string &why, size_t line, size_t column, const std::string &what);

#endif
