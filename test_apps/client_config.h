// The clients' configuration read whole before anything is sent: the TCP
// endpoint, the bind request and the messages, every value checked against
// what it feeds. A refusal prints one line (config_attr.h) and stops the
// run before it connects.
#ifndef TARVEX_CLIENTS_CLIENT_CONFIG_H
#define TARVEX_CLIENTS_CLIENT_CONFIG_H

#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarvex/tarvex.hpp"

// Seconds that each wait lasts when conn_tcp sets no timeout, and the
// bounds of the attribute: a millisecond, and a day (more is no time-out at
// all, and stays well within the engine's and the loop's clocks).
constexpr double default_timeout_s = 30;
constexpr double min_timeout_s = 0.001;
constexpr double max_timeout_s = 86400;

// conn_tcp: host (a name or an IPv4 address) and port are required;
// src_addr, a dotted IPv4 address, asks for a local bind first, to
// src_port (any when 0).
struct tcp_settings {
    std::string host;
    uint16_t port = 0;
    std::string src_addr;
    uint16_t src_port = 0;
    double timeout_s = default_timeout_s;
};
bool read_tcp_settings(xmlNodePtr conn_tcp, tcp_settings &out);

// conn_smpp: the bind_transmitter's credentials (SMPP v3.4).
bool read_bind(xmlNodePtr conn_smpp, tarvex::record<bind_transmitter_t> &out);

// One submit_sm to send, and the message_payload that its record cannot
// hold (above the 1024 octets of a node), which goes after its list.
struct outgoing_message {
    tarvex::record<submit_sm_t> sm;
    std::vector<uint8_t> payload;
};

// smsubmit's message: source_addr from src, destination_addr from dst,
// and the text of msg in a message_payload (at most 65535 octets) with a
// user_message_reference of 36. ASCII text goes as its octets; other text
// in GSM 03.38 (data_coding 0x00) where it fits, else UCS-2 (0x08).
bool read_text_message(xmlNodePtr smpp_msg, outgoing_message &out);
// smbatch's message: every submit_sm field from the attribute of its name
// (the addresses from src and dst), short_message from the hex text of hex.
bool read_hex_message(xmlNodePtr smpp_msg, outgoing_message &out);

#endif
