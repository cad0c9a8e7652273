// The module buffers and the session operations: bind, submit, unbind.
#include "smpp.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "record_fields.h"
#include "tarvex_params.h"
#include "tarvex_structs.h"

uint8_t local_buffer[1024];
int local_buffer_len;
int ret;
uint32_t tempo;

void print_refusal(uint32_t request_id, uint32_t response_id, uint32_t status)
{
    std::string name = tarvex::to_string(tarvex::command_status{status});
    char hex[sizeof "0x00000000"];
    std::snprintf(hex, sizeof hex, "0x%08X", status);
    std::string shown = name == hex ? name : name + " (" + hex + ")";
    printf("%s refused%s: %s\n", pdu_name(request_id),
           response_id == GENERIC_NACK ? " by generic_nack" : "", shown.c_str());
}

namespace {

// The answer's verdict: 0 when it is the awaited response with
// command_status 0, else -1 after the refusal line.
int verdict(uint32_t request_id, uint32_t response_id, uint32_t status)
{
    if (response_id == GENERIC_NACK || status != 0) {
        print_refusal(request_id, response_id, status);
        return -1;
    }
    return 0;
}

// Sends the submit_sm of `m`. A message_payload that its record cannot
// hold goes after the record's own parameters, and the trace shows it
// after them as the PDU's view does.
int send_request(int sock_tcp, outgoing_message &m)
{
    if (m.payload.empty())
        return pack_and_send(sock_tcp, &m.sm.get(), &m.sm.get());
    std::vector<uint8_t> wire;
    const tarvex::tlv_param extra[] = {{tarvex::tlv::message_payload.tag, m.payload}};
    if (auto n = tarvex::encode(m.sm, extra, wire); !n) {
        printf("Error in tarvex::encode(): %s\n", std::string(n.error().text()).c_str());
        return -1;
    }
    std::string more;
    if (auto view = tarvex::decode(wire))
        more = lines_from(tarvex::to_string(*view).c_str(), "tlv[", m.sm.tlvs().size());
    return send_encoded(sock_tcp, &m.sm.get(), wire, wire, more.c_str());
}

} // namespace

int do_smpp_connect(const tarvex::record<bind_transmitter_t> &bind, int sock_tcp)
{
    bind_transmitter_t req = bind.get();
    bind_transmitter_t shown = req;
    bind_transmitter_resp_t resp;
    std::memset(&resp, 0, sizeof resp);

    // The trace shows the password as one '*' per character; the SMSC gets
    // the real one.
    std::memset(shown.password, '*', std::strlen(reinterpret_cast<char *>(req.password)));

    int rc = pack_and_send(sock_tcp, &req, &shown);
    if (rc == 0)
        rc = recv_and_unpack(sock_tcp, &resp, BIND_TRANSMITTER_RESP, req.sequence_number);
    destroy_tlv(resp.tlv);
    if (rc != 0)
        return -1;
    return verdict(BIND_TRANSMITTER, resp.command_id, resp.command_status);
}

int do_smpp_close(int sock_tcp)
{
    unbind_t req;
    unbind_resp_t resp;

    std::memset(&req, 0, sizeof req);
    std::memset(&resp, 0, sizeof resp);
    req.command_id = UNBIND;
    req.sequence_number = 3;
    if (pack_and_send(sock_tcp, &req, &req) != 0 ||
        recv_and_unpack(sock_tcp, &resp, UNBIND_RESP, req.sequence_number) != 0)
        return -1;
    return verdict(UNBIND, resp.command_id, resp.command_status);
}

submit_outcome submit_message(int sock_tcp, outgoing_message &m, uint32_t sequence)
{
    submit_sm_resp_t resp;
    std::memset(&resp, 0, sizeof resp);
    m.sm->sequence_number = sequence;

    if (send_request(sock_tcp, m) != 0)
        return submit_outcome::not_sent;
    if (recv_and_unpack(sock_tcp, &resp, SUBMIT_SM_RESP, sequence) != 0)
        return submit_outcome::unanswered;
    if (verdict(SUBMIT_SM, resp.command_id, resp.command_status) != 0)
        return submit_outcome::refused;
    return submit_outcome::accepted;
}
