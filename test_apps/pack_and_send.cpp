// The sending step of every exchange: encode, print, send.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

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

namespace {

// The room that no request of the clients comes near: a message_payload of
// 65535 octets and every field of a submit_sm.
constexpr size_t max_request = 1 << 20;

// Encodes the record `rec` (by its own command_id) into `out`, whose room
// grows while the PDU does not fit. 0, or -1 after the "Error in" line.
int encode_record(void *rec, std::vector<uint8_t> &out)
{
    for (size_t room = 1024;; room *= 2) {
        out.assign(room, 0);
        int len = 0;
        ret = tarvex_pack2(out.data(), static_cast<int>(room), &len, rec);
        if (ret == 0) {
            out.resize(static_cast<size_t>(len));
            return 0;
        }
        if (tarvex_errno != TARVEX_ENOSPC || room >= max_request)
            return codec_failed("tarvex_pack");
    }
}

} // namespace

int pack_and_send(int sock, void *request, void *shown)
{
    std::vector<uint8_t> wire;
    std::vector<uint8_t> shown_wire;
    if (encode_record(request, wire) != 0)
        return -1;
    if (shown == request)
        return send_encoded(sock, shown, wire, wire);
    // The copy differs only in characters of a text field, replaced one for
    // one, so its encoding is the request's octets with those replaced; a
    // different length would mean it is not such a copy.
    if (encode_record(shown, shown_wire) != 0)
        return -1;
    if (shown_wire.size() != wire.size()) {
        puts("Error in pack_and_send(): the printed copy of the request does not match it");
        return -1;
    }
    return send_encoded(sock, shown, wire, shown_wire);
}

int send_encoded(int sock, const void *shown, std::span<const uint8_t> wire,
                 std::span<const uint8_t> shown_wire, const char *more_text)
{
    dump_text text;
    puts(trace_separator);
    int rc = text.record(0, const_cast<void *>(shown));
    if (rc == 0 && more_text[0] != '\0')
        printf("SENDING PDU \n%s\n%s", text.c_str(), more_text);
    else
        print_traced("SENDING PDU", rc, text, "tarvex_dumpPdu");
    print_traced("SENDING BUFFER", text.bytes(shown_wire.data(), static_cast<int>(shown_wire.size())),
                 text, "tarvex_dumpBuf");

    const char *name = pdu_name(load_be32(wire.data() + 4));
    const int len = static_cast<int>(wire.size());
    int sent = 0;
    errno = 0;
    io_result r = send_all(sock, wire.data(), len, deadline(session_timeout_s), &sent);
    if (r == io_timed_out) {
        session_timed_out = true;
        printf("Error in send(): %s not sent within %g s, the SMSC took %d of %d octets\n", name,
               session_timeout_s, sent, len);
        return -1;
    }
    if (r == io_closed) {
        printf("Error in send(): the SMSC closed the connection, %s not sent\n", name);
        return -1;
    }
    if (r != io_done) {
        printf("Error in send(): %s not sent: %s\n", name, std::strerror(errno));
        return -1;
    }
    ret = len;
    return 0;
}
