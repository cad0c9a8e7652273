#include "rt_fill.h"

void append_tlv_val08(tlv_t **head, tlv_t &scratch, uint16_t tag, uint8_t value)
{
    scratch.tag = tag;
    scratch.length = 1;
    scratch.value.val08 = value;
    build_tlv(head, &scratch);
}

void append_tlv_val16(tlv_t **head, tlv_t &scratch, uint16_t tag, uint16_t length,
                      uint16_t value)
{
    scratch.tag = tag;
    scratch.length = length;
    scratch.value.val16 = value;
    build_tlv(head, &scratch);
}

void append_tlv_message(tlv_t **head, tlv_t &scratch, uint16_t tag)
{
    scratch.tag = tag;
    scratch.length = message_length;
    set_message(scratch.value.octet);
    build_tlv(head, &scratch);
}

void append_interface_version(tlv_t **head, tlv_t &scratch)
{
    append_tlv_val16(head, scratch, TAG_SC_INTERFACE_VERSION, 1, 0x0034);
}

void append_message_tlvs(tlv_t **head, tlv_t &scratch)
{
    append_tlv_val16(head, scratch, TAG_USER_MESSAGE_REFERENCE, 2, 36);
    append_tlv_message(head, scratch, TAG_MESSAGE_PAYLOAD);
}
