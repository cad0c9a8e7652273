#include "pdu_json.h"

#include <cstdio>
#include <span>

#include "tarvex/tarvex.hpp"

void print_frame_note(bool json, int number, const pdu_frame &f, const std::string &text)
{
    if (json)
        printf("{\"number\":%d,\"offset\":%zu,\"error\":%s}\n", number, f.offset,
               json_string(text).c_str());
    else
        printf("=== PDU %d at octet %zu: %s\n", number, f.offset, text.c_str());
}

int print_pdu_json(const uint8_t *pdu, int len)
{
    // The canonical JSON of a PDU is the C++ interface's, from a view of it.
    tarvex::result<tarvex::pdu_view> view =
        tarvex::decode(std::span<const uint8_t>(pdu, static_cast<size_t>(len)));
    if (!view) {
        printf("{\"error\":%s,\"code\":%d}\n", json_string(view.error().text()).c_str(),
               view.error().code());
        return -1;
    }
    printf("%s\n", tarvex::to_json(*view).c_str());
    return 0;
}

void print_json_error(const std::string &text)
{
    printf("{\"error\":%s}\n", json_string(text).c_str());
}
