/* pduview: shows what one captured SMPP v3.4 PDU holds. Reads the file
 * named by -f, takes the command_id from octets 4 to 7 of the capture,
 * prints the bytes as a hex dump, decodes them into the record of that
 * type and prints the record. Returns 0 when all of that worked, else -1. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "path_option.h"
#include "tarvex_params.h"
#include "tarvex_structs.h"

namespace {

const char help[] = " -f file [-h]\n"
                    "    -f /path/to/file: binary file path.\n"
                    "    -h : Help, show this message.\n";
const char separator[] = "-----------------------------------------------------------";

char file_pdu[256];
uint8_t bufPDU[2048];
int bufPDULen;
uint8_t bPrint[2048];
int ret;

/* Hex dump of the capture, then decode into `dst` (the zeroed record of
 * type `id`) and print the record. */
int work(uint32_t id, void *dst)
{
    memset(bPrint, 0, sizeof bPrint);
    ret = tarvex_dumpBuf(bPrint, sizeof bPrint, bufPDU, bufPDULen);
    if (ret != 0) {
        printf("Error in tarvex_dumpBuf():%d:\n%s\n", tarvex_errno, tarvex_strerror);
        return -1;
    }
    printf("parse tarvex_dumpBuf()\n%s\n", tarvex_strerror);
    puts(separator);
    printf("%s", reinterpret_cast<char *>(bPrint));
    puts(separator);

    ret = tarvex_unpack(id, dst, bufPDU, bufPDULen);
    if (ret != 0) {
        printf("Error in tarvex_unpack():%d:\n%s\n", tarvex_errno, tarvex_strerror);
        return -1;
    }
    printf("parse tarvex_unpack()\n%s\n", tarvex_strerror);

    memset(bPrint, 0, sizeof bPrint);
    ret = tarvex_dumpPdu(id, bPrint, sizeof bPrint, dst);
    if (ret != 0) {
        printf("Error in tarvex_dumpPdu():%d:\n%s\n", tarvex_errno, tarvex_strerror);
        return -1;
    }
    printf("parse tarvex_dumpPdu()\n%s\n", tarvex_strerror);
    puts(separator);
    printf("%s\n", reinterpret_cast<char *>(bPrint));
    puts(separator);
    return 0;
}

/* Reads the whole file into bufPDU; refuses a file that does not fit. */
int read_capture()
{
    FILE *f = fopen(file_pdu, "r");
    if (f == NULL) {
        printf("Can't open file %s\n", file_pdu);
        return -1;
    }
    memset(bufPDU, 0, sizeof bufPDU);
    bufPDULen = 0;
    int c;
    while ((c = getc(f)) != EOF) {
        if (bufPDULen == static_cast<int>(sizeof bufPDU)) {
            fclose(f);
            printf("Capture %s is larger than %d bytes.\n", file_pdu,
                   static_cast<int>(sizeof bufPDU));
            return -1;
        }
        bufPDU[bufPDULen++] = static_cast<uint8_t>(c);
    }
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        printf("Can't read file %s\n", file_pdu);
        return -1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (read_path_option(argc, argv, "f:h", 'f', help, file_pdu, sizeof file_pdu) != 0)
        return -1;
    if (read_capture() != 0)
        return -1;

    // The command_id travels big-endian in octets 4 to 7 of the header.
    uint32_t cmd_id = static_cast<uint32_t>(bufPDU[4]) << 24 |
                      static_cast<uint32_t>(bufPDU[5]) << 16 |
                      static_cast<uint32_t>(bufPDU[6]) << 8 | bufPDU[7];

    // One case per PDU of the library: decode into a zeroed record, which
    // has room for any type, then free the lists that decoding created, also
    // after a failure.
    switch (cmd_id) {
#define TVX_PDU(name, constant, id) case constant:
#include "def_frame/pdus.def"
        break;
    default:
        printf("Invalid SMPP PDU [%08X].\n", cmd_id);
        return -1;
    }
    tarvex_any_record record;
    memset(&record, 0, sizeof record);
    int rc = work(cmd_id, &record);
    tarvex_destroy_lists(cmd_id, &record);
    return rc;
}
