// The TCP payload of a packet that a packet dump (tshark -x, tcpdump -X,
// Wireshark's copies, text2pcap input) shows whole, headers and all.
#ifndef TARVEX_APPS_PACKET_HEADERS_H
#define TARVEX_APPS_PACKET_HEADERS_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct packet_payload {
    bool found = false; // the octets are such a packet
    size_t offset = 0;  // where its TCP payload begins
    size_t length = 0;  // its octets
    std::string layers; // "Ethernet, IPv4, TCP"
};

// Whether `octets` are one packet: an IPv4 header (its checksum right) or an
// IPv6 one (no extension header) carrying TCP, alone (tcpdump) or after an
// Ethernet II header (maybe 802.1Q tagged) or Linux cooked header (SLL,
// SLL2), their lengths agreeing with the octets (an Ethernet frame may be
// padded to 60). Anything else, an SMPP PDU above all, is not.
packet_payload find_tcp_payload(std::span<const uint8_t> octets);

#endif
