/* Standard names of the codes that dumps and errors show. Each lookup
 * returns null for a value the standard does not name, so that the caller
 * prints the number alone. */
#ifndef TARVEX_CODEC_NAMES_H
#define TARVEX_CODEC_NAMES_H

#include <cstdint>

#include "tarvex_structs.h"

namespace tarvex {

const char *pdu_name(uint32_t command_id);
const char *status_name(uint32_t command_status);
const char *tlv_tag_name(uint16_t tag);
const char *ton_name(uint8_t ton);
const char *npi_name(uint8_t npi);
const char *message_state_name(uint8_t state);
const char *dest_flag_name(uint8_t flag);

// Size of the integer value of a standard optional parameter, 0 for a
// parameter whose value travels as octets (unknown and vendor tags too).
constexpr int tlv_int_size(uint16_t tag)
{
    switch (tag) {
#define TVX_TLV_INT(t, name, size)                                            \
    case t:                                                                   \
        return size;
#include "def_frame/tlv_tags.def"
    default:
        return 0;
    }
}

// The responses whose body SMPP v3.4 leaves out when command_status is not
// 0: a failed bind or submit_sm is answered with the header alone.
constexpr bool body_left_out_on_error(uint32_t command_id)
{
    return command_id == BIND_TRANSMITTER_RESP || command_id == BIND_RECEIVER_RESP ||
           command_id == BIND_TRANSCEIVER_RESP || command_id == SUBMIT_SM_RESP;
}

} // namespace tarvex

#endif
