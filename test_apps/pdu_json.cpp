#include "pdu_json.h"

#include <cstdio>

std::string json_string(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void print_frame_note(bool json, int number, const pdu_frame &f, const std::string &text)
{
    if (json)
        printf("{\"number\":%d,\"offset\":%zu,\"error\":%s}\n", number, f.offset,
               json_string(text).c_str());
    else
        printf("=== PDU %d at octet %zu: %s\n", number, f.offset, text.c_str());
}

int print_pdu_json(const uint8_t *, int)
{
    // The canonical JSON of a PDU comes from the C++ interface's to_json.
    printf("{\"error\":%s}\n", json_string("JSON output is not available in this build").c_str());
    return -1;
}
