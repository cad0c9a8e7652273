// The helpers with which the round-trip programs (and the unit tests that
// check the same records) clear and fill a record and its lists: the fixed
// texts, the message and the optional parameters of the programs.
#ifndef TARVEX_TEST_PDU_RT_FILL_H
#define TARVEX_TEST_PDU_RT_FILL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tarvex_params.h"
#include "tarvex_structs.h"

// Zeroes a record or list node over its whole size.
template <class T> void clear(T &x) { std::memset(&x, 0, sizeof x); }

// The two header fields a source record sets: command_id, the same value
// that is passed to doTest, and sequence_number 1.
template <class Rec> void set_header(Rec &rec, uint32_t id)
{
    rec.command_id = id;
    rec.sequence_number = 1;
}

// Copies a text and its NUL into a text field; the rest of the field keeps
// its zeros. A text that does not fit with its NUL does not compile.
template <size_t Width, size_t Size>
void set_text(uint8_t (&field)[Width], const char (&text)[Size])
{
    static_assert(Size <= Width, "text and NUL exceed the field");
    std::memcpy(field, text, Size);
}

// The message of the message PDUs: its 20 octets travel without a NUL.
inline constexpr char message_text[] = "Zarnof Quilbe Tevrin";
inline constexpr uint8_t message_length = sizeof message_text - 1;

template <size_t Width> void set_message(uint8_t (&octets)[Width])
{
    static_assert(message_length <= Width, "message exceeds the field");
    std::memcpy(octets, message_text, message_length);
}

// short_message and sm_length of a record that has them.
template <class Rec> void set_short_message(Rec &rec)
{
    rec.sm_length = message_length;
    set_message(rec.short_message);
}

// SMPP v3.4 optional parameter tags that the programs put into lists.
enum : uint16_t {
    TAG_USER_MESSAGE_REFERENCE = 0x0204,
    TAG_SC_INTERFACE_VERSION = 0x0210,
    TAG_MS_AVAILABILITY_STATUS = 0x0422,
    TAG_MESSAGE_PAYLOAD = 0x0424,
    TAG_VENDOR_1501 = 0x1501 // in the range left to SMSC vendors
};

// Sets every field of the scratch TLV node that an entry uses and appends a
// copy of it to the list at *head. The node is reused between entries, not
// cleared.
void append_tlv_val08(tlv_t **head, tlv_t &scratch, uint16_t tag, uint8_t value);
void append_tlv_val16(tlv_t **head, tlv_t &scratch, uint16_t tag, uint16_t length,
                      uint16_t value);
void append_tlv_message(tlv_t **head, tlv_t &scratch, uint16_t tag);

// The list of the three bind responses: sc_interface_version 3.4, length 1,
// its value written through the 16-bit member (0x34 is its first octet on a
// little-endian host, the one that val08 shares).
void append_interface_version(tlv_t **head, tlv_t &scratch);

// The first two entries of the message requests: user_message_reference 36,
// then the message text as message_payload.
void append_message_tlvs(tlv_t **head, tlv_t &scratch);

#endif
