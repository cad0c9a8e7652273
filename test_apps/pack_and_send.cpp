// The sending step of every exchange: encode, print, send.
#include <cstdio>
#include <cstring>

#include "exchange_io.h"
#include "program_text.h"
#include "record_fields.h"
#include "smpp.h"
#include "tarvex_structs.h"
#include "wire_be32.h"

void print_traced(const char *heading, int rc, const dump_text &text, const char *call)
{
    if (rc == 0) {
        printf("%s \n%s\n", heading, text.c_str());
    } else {
        printf("%s \n", heading);
        codec_failed(call);
    }
}

int pack_and_send(int sock, void *request, void *shown)
{
    // The bytes whose dump is printed: the request's own, or those of the
    // copy that hides a secret.
    uint8_t shown_bytes[sizeof local_buffer];
    int shown_len = 0;
    const uint8_t *dumped = local_buffer;
    dump_text text;

    std::memset(local_buffer, 0, sizeof local_buffer);
    ret = tarvex_pack2(local_buffer, sizeof local_buffer, &local_buffer_len, request);
    if (ret != 0)
        return codec_failed("tarvex_pack");
    if (shown != request) {
        // The copy differs only in characters of a text field, replaced one
        // for one, so its encoding is the request's bytes with those octets
        // replaced; a different length would mean it is not such a copy.
        std::memset(shown_bytes, 0, sizeof shown_bytes);
        ret = tarvex_pack2(shown_bytes, sizeof shown_bytes, &shown_len, shown);
        if (ret != 0)
            return codec_failed("tarvex_pack");
        if (shown_len != local_buffer_len) {
            puts("Error in pack_and_send(): the printed copy of the request does not match it");
            return -1;
        }
        dumped = shown_bytes;
    }

    puts(trace_separator);
    print_traced("SENDING PDU", text.record(0, shown), text, "tarvex_dumpPdu");
    print_traced("SENDING BUFFER", text.bytes(dumped, local_buffer_len), text, "tarvex_dumpBuf");

    int sent = 0;
    io_result r = send_all(sock, local_buffer, local_buffer_len, deadline(session_timeout_s), &sent);
    if (r == io_timed_out) {
        session_timed_out = true;
        printf("Error in send(): %s not sent within %d s, the SMSC took %d of %d octets\n",
               pdu_name(load_be32(local_buffer + 4)), session_timeout_s, sent, local_buffer_len);
        return -1;
    }
    if (r != io_done) {
        puts("Error in send()");
        return -1;
    }
    ret = local_buffer_len;
    return 0;
}
