#include "core.h"

#include <cstdio>

#include "program_text.h"

namespace {

constexpr int buf_size = 2048;

const char *text(const uint8_t *s) { return reinterpret_cast<const char *>(s); }

// The record dump, framed by separator lines; the dump has no line end.
void print_dump(const uint8_t *dump)
{
    puts(trace_separator);
    puts(text(dump));
    puts(trace_separator);
}

} // namespace

int doTest(uint32_t id, void *dst, void *src)
{
    uint8_t bufPDU[buf_size];
    int bufPDULen = 0;
    uint8_t bPrint[buf_size];

    std::memset(bufPDU, 0, sizeof bufPDU);
    if (tarvex_pack(id, bufPDU, buf_size, &bufPDULen, src) != 0)
        return codec_failed("tarvex_pack");
    printf("parse tarvex_pack()\n%s\n", tarvex_strerror);

    std::memset(bPrint, 0, sizeof bPrint);
    if (tarvex_dumpPdu(id, bPrint, buf_size, src) != 0)
        return codec_failed("tarvex_dumpPdu");
    printf("parse tarvex_dumpPdu()\n%s\n", tarvex_strerror);
    print_dump(bPrint);

    std::memset(bPrint, 0, sizeof bPrint);
    if (tarvex_dumpBuf(bPrint, buf_size, bufPDU, bufPDULen) != 0)
        return codec_failed("tarvex_dumpBuf");
    printf("parse tarvex_dumpBuf()\n%s\n", tarvex_strerror);
    puts(trace_separator);
    // The hex dump ends with its own line end.
    printf("%s", text(bPrint));
    puts(trace_separator);

    if (tarvex_unpack(id, dst, bufPDU, bufPDULen) != 0)
        return codec_failed("tarvex_unpack");
    printf("parse tarvex_unpack()\n%s\n", tarvex_strerror);

    std::memset(bPrint, 0, sizeof bPrint);
    if (tarvex_dumpPdu(id, bPrint, buf_size, dst) != 0)
        return codec_failed("tarvex_dumpPdu");
    printf("parse tarvex_dumpPdu()\n%s\n", tarvex_strerror);
    print_dump(bPrint);
    return 0;
}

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
