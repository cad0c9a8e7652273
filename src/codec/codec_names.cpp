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
#define TVX_STATUS_CODE(value, name)                                          \
    case value:                                                               \
        return #name;
#include "def_frame/command_status.def"
    default:
        return command_status >= 0x400 && command_status <= 0x4FF
                   ? "vendor-specific"
                   : nullptr;
    }
}

const char *tlv_tag_name(uint16_t tag)
{
    switch (tag) {
#define TVX_TLV_TAG(t, name, kind, size)                                      \
    case t:                                                                   \
        return #name;
#include "def_frame/tlv_tags.def"
    default:
        return tag >= 0x1400 && tag <= 0x3FFF ? "vendor-specific" : nullptr;
    }
}

const char *ton_name(uint8_t ton)
{
    switch (ton) {
#define TVX_TON_CODE(value, ident, text)                                      \
    case value:                                                               \
        return text;
#include "def_frame/ton.def"
    default:
        return nullptr;
    }
}

const char *npi_name(uint8_t npi)
{
    switch (npi) {
#define TVX_NPI_CODE(value, ident, text)                                      \
    case value:                                                               \
        return text;
#include "def_frame/npi.def"
    default:
        return nullptr;
    }
}

const char *message_state_name(uint8_t state)
{
    switch (state) {
#define TVX_MSG_STATE_CODE(value, ident, text)                                \
    case value:                                                               \
        return text;
#include "def_frame/message_state.def"
    default:
        return nullptr;
    }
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
