#include "record_fields.h"

#include <cstdio>

const char *pdu_name(uint32_t command_id)
{
    switch (command_id) {
#define TVX_PDU(name, constant, id)                                                                \
    case constant:                                                                                 \
        return #name;
#include "def_frame/pdus.def"
    default:
        break;
    }
    // Only for messages; the program prints one at a time.
    static char unknown[sizeof "PDU 0x00000000"];
    std::snprintf(unknown, sizeof unknown, "PDU 0x%08X", command_id);
    return unknown;
}

bool is_smpp_pdu(uint32_t command_id)
{
    switch (command_id) {
#define TVX_PDU(name, constant, id) case constant:
#include "def_frame/pdus.def"
        return true;
    default:
        return false;
    }
}

bool pdu_has_tlv_list(uint32_t command_id)
{
    switch (command_id) {
#define TVX_PDU(name, constant, id)                                                                \
    case constant: {                                                                               \
        bool list = false;
#define TVX_TLVS(field) list = true;
#define TVX_PDU_END(name)                                                                          \
    return list;                                                                                   \
    }
#include "def_frame/pdus.def"
    default:
        return false;
    }
}

