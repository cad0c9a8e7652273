#include "client_trace.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "record_fields.h"
#include "tarvex/tarvex.hpp"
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

} // namespace

int encode_record(void *rec, std::vector<uint8_t> &out)
{
    for (size_t room = 1024;; room *= 2) {
        out.assign(room, 0);
        int len = 0;
        if (tarvex_pack2(out.data(), static_cast<int>(room), &len, rec) == 0) {
            out.resize(static_cast<size_t>(len));
            return 0;
        }
        if (tarvex_errno != TARVEX_ENOSPC || room >= max_request)
            return codec_failed("tarvex_pack");
    }
}

void trace_sent(const void *shown, std::span<const uint8_t> shown_wire, const char *more_text)
{
    dump_text text;
    puts(trace_separator);
    int rc = text.record(0, const_cast<void *>(shown));
    if (rc == 0 && more_text[0] != '\0')
        printf("SENDING PDU \n%s\n%s", text.c_str(), more_text);
    else
        print_traced("SENDING PDU", rc, text, "tarvex_dumpPdu");
    print_traced("SENDING BUFFER",
                 text.bytes(shown_wire.data(), static_cast<int>(shown_wire.size())), text,
                 "tarvex_dumpBuf");
}

void trace_answer(uint32_t response_id, uint32_t sequence, uint32_t status)
{
    // Both answers are the header alone, as every record begins.
    enquire_link_resp_t resp;
    std::memset(&resp, 0, sizeof resp);
    resp.command_id = response_id;
    resp.command_status = status;
    resp.sequence_number = sequence;
    std::vector<uint8_t> wire;
    if (encode_record(&resp, wire) == 0)
        trace_sent(&resp, wire);
}

void trace_received(std::span<const uint8_t> pdu)
{
    dump_text text;
    int rc = text.bytes(pdu.data(), static_cast<int>(pdu.size()));
    puts(trace_separator);
    print_traced("RECEIVE BUFFER", rc, text, "tarvex_dumpBuf");
}

int decode_received(std::span<const uint8_t> pdu, tarvex_any_record &rec)
{
    std::memset(&rec, 0, sizeof rec);
    if (tarvex_unpack2(&rec, pdu.data(), static_cast<int>(pdu.size())) != 0)
        return codec_failed("tarvex_unpack", "");
    // The decoder's status text is kept before the dump call clears it.
    char status[sizeof tarvex_strerror];
    std::memcpy(status, tarvex_strerror, sizeof status);

    dump_text text;
    print_traced("RECEIVE PDU", text.record(0, &rec), text, "tarvex_dumpPdu");
    // The status text names the optional parameters that the record has no
    // list for, checked and skipped; they follow, one a line, as the text
    // of the PDU's view shows them.
    if (status[0] != '\0')
        printf("%s\n", status);
    if (!pdu_has_tlv_list(load_be32(pdu.data() + 4)))
        if (tarvex::result<tarvex::pdu_view> view = tarvex::decode(pdu))
            print_lines_from(tarvex::to_string(*view).c_str(), "tlv[");
    return 0;
}

void print_refusal(uint32_t request_id, uint32_t response_id, uint32_t status)
{
    std::string name = tarvex::to_string(tarvex::command_status{status});
    char hex[sizeof "0x00000000"];
    std::snprintf(hex, sizeof hex, "0x%08X", status);
    std::string shown = name == hex ? name : name + " (" + hex + ")";
    printf("%s refused%s: %s\n", pdu_name(request_id),
           response_id == GENERIC_NACK ? " by generic_nack" : "", shown.c_str());
}
