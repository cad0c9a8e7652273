// The receiving step of every exchange: read one whole PDU, check its
// framing, type and sequence_number, print it, decode it; answer the
// SMSC's enquire_link met on the way.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "exchange_io.h"
#include "program_text.h"
#include "record_fields.h"
#include "smpp.h"
#include "tarvex/tarvex.hpp"
#include "tarvex_structs.h"
#include "wire_be32.h"

namespace {

// The line of a wait that ran out: what was awaited, and how much of a PDU
// had come (`got` octets, of `announced` once its command_length is in).
int timed_out(uint32_t expected_id, uint32_t sequence, int got, uint32_t announced)
{
    session_timed_out = true;
    if (got == 0)
        printf("Error in recv(): no %s (sequence_number %u) within %g s\n", pdu_name(expected_id),
               sequence, session_timeout_s);
    else if (announced == 0)
        printf("Error in recv(): no whole %s (sequence_number %u) within %g s, %d octets arrived\n",
               pdu_name(expected_id), sequence, session_timeout_s, got);
    else
        printf("Error in recv(): no whole %s (sequence_number %u) within %g s, %d of %u octets "
               "arrived\n",
               pdu_name(expected_id), sequence, session_timeout_s, got, announced);
    return -1;
}

// The line of a read that ended otherwise: the SMSC closed the connection
// (with `got` octets of a PDU in, of `announced` once known), or an error.
int read_failed(io_result r, uint32_t expected_id, uint32_t sequence, int got,
                uint32_t announced)
{
    if (r != io_closed)
        printf("Error in recv(): %s\n", std::strerror(errno));
    else if (got == 0)
        printf("Error in recv(): the SMSC closed the connection before %s (sequence_number %u) "
               "came\n",
               pdu_name(expected_id), sequence);
    else if (announced == 0)
        printf("Error in recv(): the SMSC closed the connection after %d octets of a PDU\n", got);
    else
        printf("Error in recv(): the SMSC closed the connection after %d of the %u octets of a "
               "PDU\n",
               got, announced);
    return -1;
}

// Reads one PDU into local_buffer before `until`; -1 after printing why.
int read_pdu(int sock, const deadline &until, uint32_t expected_id, uint32_t sequence)
{
    int got = 0;
    std::memset(local_buffer, 0, sizeof local_buffer);
    io_result r = recv_all(sock, local_buffer, 4, until, &got);
    if (r == io_timed_out)
        return timed_out(expected_id, sequence, got, 0);
    if (r != io_done)
        return read_failed(r, expected_id, sequence, got, 0);
    std::memcpy(&tempo, local_buffer, sizeof tempo);
    // Nothing longer than the receive buffer is ever read into it.
    uint32_t announced = load_be32(local_buffer);
    if (announced < header_octets || announced > sizeof local_buffer) {
        printf("Error in recv(): command_length %u is outside %u to %u octets, PDU refused\n",
               announced, header_octets, static_cast<unsigned>(sizeof local_buffer));
        return -1;
    }
    local_buffer_len = static_cast<int>(announced);
    r = recv_all(sock, local_buffer + 4, local_buffer_len - 4, until, &got);
    if (r == io_timed_out)
        return timed_out(expected_id, sequence, 4 + got, announced);
    if (r != io_done)
        return read_failed(r, expected_id, sequence, 4 + got, announced);
    return 0;
}

// The decoder's status text of a received PDU, when there is one (it names
// the optional parameters that the record has no list for, checked and
// skipped), and those parameters themselves, one a line as the text of the
// PDU's view shows them.
void show_skipped_tlvs(const char *status)
{
    if (status[0] != '\0')
        printf("%s\n", status);
    if (pdu_has_tlv_list(load_be32(local_buffer + 4)))
        return;
    tarvex::result<tarvex::pdu_view> view = tarvex::decode(
        std::span<const uint8_t>(local_buffer, static_cast<size_t>(local_buffer_len)));
    if (view)
        print_lines_from(tarvex::to_string(*view).c_str(), "tlv[");
}

// Decodes local_buffer into `record` and prints it as "RECEIVE PDU".
int unpack_and_print(void *record)
{
    ret = tarvex_unpack2(record, local_buffer, local_buffer_len);
    if (ret != 0)
        return codec_failed("tarvex_unpack", "");
    // The decoder's status text is kept before the dump call clears it.
    char status[sizeof tarvex_strerror];
    std::memcpy(status, tarvex_strerror, sizeof status);

    dump_text text;
    print_traced("RECEIVE PDU", text.record(0, record), text, "tarvex_dumpPdu");
    show_skipped_tlvs(status);
    return 0;
}

// An enquire_link of the SMSC: printed, and answered at once with an
// enquire_link_resp of its sequence_number.
int answer_enquire_link(int sock)
{
    enquire_link_t req;
    enquire_link_resp_t resp;
    std::memset(&req, 0, sizeof req);
    std::memset(&resp, 0, sizeof resp);
    if (unpack_and_print(&req) != 0)
        return -1;
    resp.command_id = ENQUIRE_LINK_RESP;
    resp.sequence_number = req.sequence_number;
    return pack_and_send(sock, &resp, &resp);
}

} // namespace

int recv_and_unpack(int sock, void *response, uint32_t expected_id, uint32_t sequence)
{
    // One deadline for the whole wait: PDUs of the SMSC's own on the way do
    // not make it longer.
    deadline until(session_timeout_s);
    for (;;) {
        if (read_pdu(sock, until, expected_id, sequence) != 0)
            return -1;

        dump_text text;
        int rc = text.bytes(local_buffer, local_buffer_len);
        puts(trace_separator);
        print_traced("RECEIVE BUFFER", rc, text, "tarvex_dumpBuf");

        // Only the awaited response is decoded into its record, or a
        // generic_nack, with which an SMSC answers a request it cannot take:
        // that is the header alone, which every record begins with, so the
        // caller's comparison then shows its command_id and command_status.
        uint32_t id = load_be32(local_buffer + 4);
        uint32_t seq = load_be32(local_buffer + 12);
        if (id == ENQUIRE_LINK) {
            if (answer_enquire_link(sock) != 0)
                return -1;
            // An SMSC that sends nothing but enquire_link, as fast as they
            // are answered, would otherwise keep the wait from ending.
            if (until.left_ms() == 0)
                return timed_out(expected_id, sequence, 0, 0);
            continue;
        }
        if (id != expected_id && id != GENERIC_NACK) {
            printf("Error in recv(): %s (command_id 0x%08X) is neither the awaited %s nor "
                   "generic_nack, PDU refused\n",
                   std::string(pdu_name(id)).c_str(), id, pdu_name(expected_id));
            return -1;
        }
        if (seq != sequence) {
            printf("Error in recv(): %s with sequence_number %u does not answer sequence_number "
                   "%u, PDU refused\n",
                   pdu_name(id), seq, sequence);
            return -1;
        }
        return unpack_and_print(response);
    }
}
