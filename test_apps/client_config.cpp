#include "client_config.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "config_attr.h"
#include "record_fields.h"
#include "config_hex.h"
#include "tarvex/text.hpp"

bool read_tcp_settings(xmlNodePtr p, tcp_settings &out)
{
    long port = 0;
    long src_port = 0;
    out.host = attr_value(p, "host");
    if (out.host.empty())
        return config_refused(p, "no host, the SMSC's name or address");
    if (!attr_whole(p, "port", 1, 65535, false, 0, &port) ||
        !attr_whole(p, "src_port", 0, 65535, true, 0, &src_port) ||
        !attr_seconds(p, "timeout", min_timeout_s, max_timeout_s, default_timeout_s,
                      &out.timeout_s))
        return false;
    out.port = static_cast<uint16_t>(port);
    out.src_port = static_cast<uint16_t>(src_port);
    out.src_addr = attr_value(p, "src_addr");
    struct in_addr local;
    if (!out.src_addr.empty() && inet_pton(AF_INET, out.src_addr.c_str(), &local) != 1)
        return config_refused(p, "src_addr \"%s\" is not an IPv4 address in dotted notation",
                              out.src_addr.c_str());
    return true;
}

namespace {

// SMPP v3.4 interface_version of a bind, and smsubmit's fixed
// user_message_reference.
constexpr uint8_t smpp_version_34 = 0x34;
constexpr uint16_t user_message_reference = 0x0024;
// The octets of a message_payload: its length is a 16-bit integer.
constexpr size_t max_payload = 65535;

// The attribute of smbatch's smpp_msg element that feeds a submit_sm field.
const char *attribute_of(const char *field)
{
    if (std::strcmp(field, "source_addr") == 0)
        return "src";
    if (std::strcmp(field, "destination_addr") == 0)
        return "dst";
    return field;
}

bool is_ascii(const std::string &s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
    return true;
}

} // namespace

bool read_bind(xmlNodePtr p, tarvex::record<bind_transmitter_t> &out)
{
    bind_transmitter_t &req = out.get();
    req.sequence_number = 1;
    req.interface_version = smpp_version_34;
    return attr_cstr(p, "system_id", "system_id", req.system_id, sizeof req.system_id) &&
           attr_cstr(p, "password", "password", req.password, sizeof req.password) &&
           attr_cstr(p, "system_type", "system_type", req.system_type, sizeof req.system_type);
}

bool read_text_message(xmlNodePtr p, outgoing_message &out)
{
    submit_sm_t &req = out.sm.get();
    if (!attr_cstr(p, "src", "source_addr", req.source_addr, sizeof req.source_addr) ||
        !attr_cstr(p, "dst", "destination_addr", req.destination_addr,
                   sizeof req.destination_addr))
        return false;

    // ASCII goes as its own octets, as it always has; other text as the
    // phone reads it: GSM 03.38 where it fits, else UCS-2, with its
    // data_coding.
    std::string text = attr_value(p, "msg");
    std::vector<uint8_t> octets(text.begin(), text.end());
    const char *coding = "ASCII";
    if (!is_ascii(text)) {
        bool gsm = tarvex::text::fits_gsm7(text).fits;
        auto encoded = gsm ? tarvex::text::to_gsm7(text) : tarvex::text::to_ucs2(text);
        if (!encoded)
            return config_refused(p, "msg cannot be encoded: %s",
                                  std::string(encoded.error().text()).c_str());
        octets = std::move(*encoded);
        req.data_coding = gsm ? tarvex::text::gsm7_coding : tarvex::text::ucs2_coding;
        coding = gsm ? "GSM 03.38" : "UCS-2";
    }
    if (octets.size() > max_payload)
        return config_refused(p, "msg is %zu octets in %s, a message_payload holds at most %zu",
                              octets.size(), coding, max_payload);

    if (octets.size() <= sizeof(tlv_t::value.octet)) {
        if (auto ok = out.sm.add_tlv(tarvex::tlv::message_payload, octets); !ok)
            return config_refused(p, "msg: %s", std::string(ok.error().text()).c_str());
    } else {
        out.payload = std::move(octets);
    }
    if (auto ok = out.sm.add_tlv(tarvex::tlv::user_message_reference, user_message_reference);
        !ok)
        return config_refused(p, "%s", std::string(ok.error().text()).c_str());
    return true;
}

bool read_hex_message(xmlNodePtr p, outgoing_message &out)
{
    submit_sm_t &req = out.sm.get();
    // Every field of the body from the attribute of its name, in wire
    // order; sm_length follows from the hex text.
    bool filled = fill_submit_sm_body(
        req,
        [&](const char *name, uint8_t *field, int width) {
            return attr_cstr(p, attribute_of(name), name, field, static_cast<size_t>(width));
        },
        [&](const char *name, uint8_t &field) {
            return std::strcmp(name, "sm_length") == 0 || attr_u8(p, attribute_of(name), &field);
        });
    if (!filled)
        return false;

    std::string value = attr_value(p, "hex");
    std::vector<char> hex(value.begin(), value.end());
    hex.push_back('\0');
    cut_hex_comment(hex.data());
    long bad = hex_fault(hex.data());
    if (bad >= 0) {
        auto c = static_cast<unsigned char>(hex[static_cast<size_t>(bad)]);
        return config_refused(p, "hex has '%c' (0x%02X) at character %ld, neither a hex digit "
                                 "nor a separator",
                              c >= 0x20 && c < 0x7F ? c : '?', c, bad + 1);
    }
    std::vector<unsigned char> bytes(hex.size() / 2 + 1);
    int n = hex2bin(hex.data(), bytes.data());
    if (auto ok = out.sm.set_short_message(
            std::span<const uint8_t>(bytes.data(), static_cast<size_t>(n > 0 ? n : 0)));
        !ok)
        return config_refused(p, "hex is %d octets, short_message holds at most %zu", n,
                              sizeof req.short_message);
    return true;
}
