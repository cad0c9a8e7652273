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
// Two loads from tables built from the tag list at compile time, as every
// decoded TLV asks: a row per high octet of a tag (the standard's integer
// tags have six), indexed by the low octet; row 0 is all zeros.
namespace tlv_size_detail {

struct tag_size {
    uint16_t tag;
    uint8_t size;
};
inline constexpr tag_size int_tags[] = {
#define TVX_TLV_INT(t, name, size) {t, size},
#include "def_frame/tlv_tags.def"
};
constexpr int max_rows = 16;

struct tables {
    uint8_t row_of[256] = {};
    uint8_t size[max_rows][256] = {};
};

// Rows used, row 0 included.
constexpr int rows_needed()
{
    bool seen[256] = {};
    int rows = 1;
    for (const tag_size &e : int_tags)
        if (!seen[e.tag >> 8]) {
            seen[e.tag >> 8] = true;
            ++rows;
        }
    return rows;
}
static_assert(rows_needed() <= max_rows, "more high octets of integer tags than table rows");

constexpr tables make_tables()
{
    tables t;
    int rows = 1;
    for (const tag_size &e : int_tags) {
        unsigned high = e.tag >> 8;
        if (t.row_of[high] == 0)
            t.row_of[high] = static_cast<uint8_t>(rows++);
        t.size[t.row_of[high]][e.tag & 0xFF] = e.size;
    }
    return t;
}
inline constexpr tables tabs = make_tables();

} // namespace tlv_size_detail

constexpr int tlv_int_size(uint16_t tag)
{
    using namespace tlv_size_detail;
    return tabs.size[tabs.row_of[tag >> 8]][tag & 0xFF];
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
