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
