#include "pdu_json.h"

#include <cstdio>
#include <span>

#include "tarvex/tarvex.hpp"

void print_frame_note(bool json, int number, size_t offset, const std::string &text)
{
    if (json)
        printf("{\"number\":%d,\"offset\":%zu,\"error\":%s}\n", number, offset,
               json_string(text).c_str());
    else
        printf("=== PDU %d at octet %zu: %s\n", number, offset, text.c_str());
}

int print_pdu_json(const uint8_t *pdu, int len, int number, size_t offset)
{
    // The canonical JSON of a PDU is the C++ interface's, from a view of it.
    tarvex::result<tarvex::pdu_view> view =
        tarvex::decode(std::span<const uint8_t>(pdu, static_cast<size_t>(len)));
    if (!view) {
        static const char digits[] = "0123456789ABCDEF";
        std::string hex;
        for (int i = 0; i < len; ++i) {
            hex += digits[pdu[i] >> 4];
            hex += digits[pdu[i] & 15];
        }
        printf("{\"number\":%d,\"offset\":%zu,\"error\":%s,\"code\":%d,\"hex\":\"%s\"}\n", number,
               offset, json_string(view.error().text()).c_str(), view.error().code(), hex.c_str());
        return -1;
    }
    printf("%s\n", tarvex::to_json(*view).c_str());
    return 0;
}

void print_json_error(const std::string &text)
{
    printf("{\"error\":%s}\n", json_string(text).c_str());
}
