// The module buffers, the session operations and the two submissions.
#include "smpp.h"

#include <cstdio>
#include <cstring>

#include "config_attr.h"
#include "record_fields.h"
#include "tarvex_params.h"
#include "tarvex_structs.h"

uint8_t local_buffer[1024];
int local_buffer_len;
int ret;
uint32_t tempo;

namespace {

// SMPP v3.4 interface_version of a bind, and the optional parameters that
// smsubmit sends.
constexpr uint8_t smpp_version_34 = 0x34;
constexpr uint16_t tag_message_payload = 0x0424;
constexpr uint16_t tag_user_message_reference = 0x0204;
constexpr uint16_t user_message_reference = 0x0024;

// The hex attribute holds at most 511 characters, which decode to at most
// 256 bytes (one per two characters, rounded up).
constexpr int hex_width = 512;
constexpr int hex_max_bytes = hex_width / 2;

// The attribute of smbatch's smpp_msg element that feeds a submit_sm field.
const char *attribute_of(const char *field)
{
    if (std::strcmp(field, "source_addr") == 0)
        return "src";
    if (std::strcmp(field, "destination_addr") == 0)
        return "dst";
    return field;
}

} // namespace

int do_smpp_connect(xmlNodePtr p, int sock_tcp)
{
    bind_transmitter_t req;
    bind_transmitter_t shown;
    bind_transmitter_resp_t resp;

    std::memset(&req, 0, sizeof req);
    std::memset(&resp, 0, sizeof resp);
    req.command_id = BIND_TRANSMITTER;
    req.sequence_number = 1;
    attr_text(p, "system_id", req.system_id, sizeof req.system_id);
    attr_text(p, "password", req.password, sizeof req.password);
    attr_text(p, "system_type", req.system_type, sizeof req.system_type);
    req.interface_version = smpp_version_34;

    // The trace shows the password as one '*' per character; the SMSC gets
    // the real one.
    std::memcpy(&shown, &req, sizeof shown);
    std::memset(shown.password, '*', std::strlen(reinterpret_cast<char *>(req.password)));

    int rc = pack_and_send(sock_tcp, &req, &shown);
    if (rc == 0)
        rc = recv_and_unpack(sock_tcp, &resp, BIND_TRANSMITTER_RESP, req.sequence_number);
    destroy_tlv(resp.tlv);
    if (rc != 0)
        return -1;
    if (resp.command_id != BIND_TRANSMITTER_RESP || resp.command_status != 0) {
        printf("Error in BIND(BIND_TRANSMITTER)[%d:%d]\n", static_cast<int>(resp.command_id),
               static_cast<int>(resp.command_status));
        return -1;
    }
    return 0;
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
    if (resp.command_id != UNBIND_RESP || resp.command_status != 0) {
        printf("Error in send(UNBIND)[%d:%d]\n", static_cast<int>(resp.command_id),
               static_cast<int>(resp.command_status));
        return -1;
    }
    return 0;
}

int do_smpp_send_message(xmlNodePtr p, int sock_tcp)
{
    char msg[256];
    tlv_t node;
    submit_sm_t req;
    submit_sm_resp_t resp;

    std::memset(&req, 0, sizeof req);
    std::memset(&resp, 0, sizeof resp);
    req.command_id = SUBMIT_SM;
    req.sequence_number = 2;
    attr_text(p, "src", req.source_addr, sizeof req.source_addr);
    attr_text(p, "dst", req.destination_addr, sizeof req.destination_addr);
    attr_text(p, "msg", msg, sizeof msg);

    std::memset(&node, 0, sizeof node);
    node.tag = tag_message_payload;
    node.length = static_cast<uint16_t>(std::strlen(msg));
    std::memcpy(node.value.octet, msg, node.length);
    build_tlv(&req.tlv, &node);
    std::memset(&node, 0, sizeof node);
    node.tag = tag_user_message_reference;
    node.length = sizeof node.value.val16;
    node.value.val16 = user_message_reference;
    build_tlv(&req.tlv, &node);

    int rc = pack_and_send(sock_tcp, &req, &req);
    destroy_tlv(req.tlv);
    if (rc != 0 || recv_and_unpack(sock_tcp, &resp, SUBMIT_SM_RESP, req.sequence_number) != 0)
        return -1;
    if (resp.command_id != SUBMIT_SM_RESP || resp.command_status != 0) {
        printf("Error in send(SUBMIT_SM)[%08X:%08X]\n", resp.command_id, resp.command_status);
        return -1;
    }
    return 0;
}

int do_smpp_send_message2(xmlNodePtr p, int sock_tcp, int sequence)
{
    char hex[hex_width];
    unsigned char bytes[hex_max_bytes];
    submit_sm_t req;
    submit_sm_resp_t resp;

    std::memset(&req, 0, sizeof req);
    std::memset(&resp, 0, sizeof resp);
    req.command_id = SUBMIT_SM;
    req.sequence_number = static_cast<uint32_t>(sequence);
    // Every field of the submit_sm body from the attribute of its name (the
    // addresses from src and dst), in wire order: texts cut to their width,
    // one-octet numbers read as decimal. The message itself comes from hex.
    fill_submit_sm_body(
        req,
        [&](const char *name, uint8_t *field, int width) {
            attr_text(p, attribute_of(name), field, width);
        },
        [&](const char *name) { return attr_u8(p, attribute_of(name)); });

    // The text decodes into a buffer with room for its longest result; only
    // a result that fits short_message is copied there and sent.
    attr_text(p, "hex", hex, sizeof hex);
    std::memset(bytes, 0, sizeof bytes);
    int n = hex2bin(hex, bytes);
    if (n < 0)
        return -1;
    if (n > static_cast<int>(sizeof req.short_message)) {
        printf("Error in hex text: it decodes to %d bytes, short_message holds at most %d; "
               "message not sent\n",
               n, static_cast<int>(sizeof req.short_message));
        return -1;
    }
    std::memcpy(req.short_message, bytes, static_cast<size_t>(n));
    req.sm_length = static_cast<uint8_t>(n);

    int rc = pack_and_send(sock_tcp, &req, &req);
    destroy_tlv(req.tlv);
    if (rc != 0 || recv_and_unpack(sock_tcp, &resp, SUBMIT_SM_RESP, req.sequence_number) != 0)
        return -1;
    if (resp.command_id != SUBMIT_SM_RESP || resp.command_status != 0) {
        printf("Error in send(SUBMIT_SM)[%d:%d]\n", static_cast<int>(resp.command_id),
               static_cast<int>(resp.command_status));
        return -1;
    }
    return 0;
}

int hex2bin(char *hex, unsigned char *bin)
{
    // Each of the three comment characters ends the text where it first
    // stands in what is left.
    const char comment_marks[] = {'#', '*', '\''};
    for (char mark : comment_marks) {
        char *at = std::strchr(hex, mark);
        if (at)
            *at = '\0';
    }

    // Bytes up to 0x2F as a signed char (0x80 and above are negative)
    // separate digits; any other byte must be a digit.
    auto separator = [](char c) { return static_cast<signed char>(c) <= 0x2F; };
    for (const char *q = hex; *q; ++q) {
        if (!separator(*q) && unhex(*q) < 0) {
            puts("Bad hex digit encountered.");
            return -1;
        }
    }

    int count = 0;
    for (const char *q = hex; *q;) {
        if (separator(*q)) {
            ++q;
        } else if (q[1] != '\0' && !separator(q[1])) {
            bin[count++] = static_cast<unsigned char>(unhex(q[0]) * 16 + unhex(q[1]));
            q += 2;
        } else {
            bin[count++] = static_cast<unsigned char>(unhex(q[0]));
            ++q;
        }
    }
    return count;
}
