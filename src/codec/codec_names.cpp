#include "codec_names.h"

#include "tarvex_structs.h"

namespace tarvex {

const char *pdu_name(uint32_t command_id)
{
    switch (command_id) {
#define TVX_PDU(name, constant, id)                                               \
    case id:                                                                  \
        return #name;
#include "def_frame/pdus.def"
    default:
        return nullptr;
    }
}

const char *status_name(uint32_t command_status)
{
    switch (command_status) {
#define STATUS_NAME(value, name)                                              \
    case value:                                                               \
        return #name;
#include "command_status.def"
    default:
        return command_status >= 0x400 && command_status <= 0x4FF
                   ? "vendor-specific"
                   : nullptr;
    }
}

const char *tlv_tag_name(uint16_t tag)
{
    switch (tag) {
#define TLV_TAG(t, name, size)                                                \
    case t:                                                                   \
        return #name;
#include "tlv_tags.def"
    default:
        return tag >= 0x1400 && tag <= 0x3FFF ? "vendor-specific" : nullptr;
    }
}

const char *ton_name(uint8_t ton)
{
    static const char *const names[] = {
        "Unknown", "International", "National", "Network Specific",
        "Subscriber Number", "Alphanumeric", "Abbreviated"};
    return ton < sizeof names / sizeof names[0] ? names[ton] : nullptr;
}

const char *npi_name(uint8_t npi)
{
    switch (npi) {
    case 0: return "Unknown";
    case 1: return "ISDN (E.163/E.164)";
    case 3: return "Data (X.121)";
    case 4: return "Telex (F.69)";
    case 6: return "Land Mobile (E.212)";
    case 8: return "National";
    case 9: return "Private";
    case 10: return "ERMES";
    case 14: return "Internet (IP)";
    case 18: return "WAP Client Id";
    default: return nullptr;
    }
}

const char *message_state_name(uint8_t state)
{
    static const char *const names[] = {
        nullptr,    "ENROUTE",  "DELIVERED", "EXPIRED", "DELETED",
        "UNDELIVERABLE", "ACCEPTED", "UNKNOWN", "REJECTED"};
    return state < sizeof names / sizeof names[0] ? names[state] : nullptr;
}

const char *dest_flag_name(uint8_t flag)
{
    switch (flag) {
    case 1: return "SME address";
    case 2: return "distribution list";
    default: return nullptr;
    }
}

} // namespace tarvex
