// Telling pasted text from a binary capture, and the text as the hex readers
// take it: UTF-8, its blanks as spaces.
#ifndef TARVEX_APPS_INPUT_TEXT_H
#define TARVEX_APPS_INPUT_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

enum class input_form {
    binary,  // PDUs as they travel
    text,    // hex text of some form, in `text`
    refused, // text whose characters cannot be read, `why` says where
};

// What `in` is. A binary PDU begins with command_length, whose first octet
// is 0 for any PDU of less than 16 MiB; text begins otherwise and holds no
// control characters but white space. Text may begin with the byte-order
// mark of UTF-8 or UTF-16 (then it is UTF-16, either order); any other
// non-ASCII octets are kept, except that no-break and other wide spaces of
// Unicode (or 0xA0 of Latin-1) become one space each, as they show.
input_form tell_input(const std::vector<uint8_t> &in, std::string &text, std::string &why);

#endif
