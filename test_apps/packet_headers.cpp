#include "packet_headers.h"

namespace {

uint16_t be16(std::span<const uint8_t> p, size_t at)
{
    return static_cast<uint16_t>(p[at] << 8 | p[at + 1]);
}

constexpr uint16_t ipv4_type = 0x0800, ipv6_type = 0x86DD, vlan_type = 0x8100;
constexpr size_t ethernet_minimum = 60; // a frame without its FCS

// IP and TCP from `at` on; `link` names what came before ("" for none).
packet_payload ip_and_tcp(std::span<const uint8_t> p, size_t at, const std::string &link,
                          bool padded)
{
    packet_payload none;
    size_t left = p.size() - at;
    if (left < 20)
        return none;
    std::span<const uint8_t> ip = p.subspan(at);
    size_t ip_header = 0, ip_total = 0;
    std::string name;
    if (ip[0] >> 4 == 4) {
        ip_header = static_cast<size_t>(ip[0] & 0x0F) * 4;
        ip_total = be16(ip, 2);
        if (ip_header < 20 || ip_total < ip_header || ip_total > left || ip[9] != 6)
            return none;
        uint32_t sum = 0;
        for (size_t i = 0; i < ip_header; i += 2)
            sum += be16(ip, i);
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        if (sum != 0xFFFF)
            return none;
        name = "IPv4";
    } else if (ip[0] >> 4 == 6 && left >= 40) {
        ip_header = 40;
        ip_total = 40 + static_cast<size_t>(be16(ip, 4));
        if (ip_total > left || ip[6] != 6)
            return none;
        name = "IPv6";
    } else {
        return none;
    }
    // Only an Ethernet frame padded to its minimum may hold octets after the
    // IP packet.
    if (ip_total != left &&
        !(padded && at + ip_total < ethernet_minimum && p.size() == ethernet_minimum))
        return none;
    if (ip_total - ip_header < 20)
        return none;
    size_t tcp_header = static_cast<size_t>(ip[ip_header + 12] >> 4) * 4;
    if (tcp_header < 20 || tcp_header > ip_total - ip_header)
        return none;
    packet_payload found;
    found.found = true;
    found.offset = at + ip_header + tcp_header;
    found.length = ip_total - ip_header - tcp_header;
    found.layers = (link.empty() ? "" : link + ", ") + name + ", TCP";
    return found;
}

} // namespace

packet_payload find_tcp_payload(std::span<const uint8_t> p)
{
    packet_payload found = ip_and_tcp(p, 0, "", false);
    if (found.found)
        return found;
    if (p.size() >= 14) {
        size_t at = 12;
        std::string link = "Ethernet";
        if (be16(p, at) == vlan_type && p.size() >= 18) {
            at += 4;
            link += " 802.1Q";
        }
        uint16_t type = be16(p, at);
        if (type == ipv4_type || type == ipv6_type) {
            found = ip_and_tcp(p, at + 2, link, true);
            if (found.found)
                return found;
        }
    }
    // Linux cooked capture: SLL ends with the protocol at 14, SLL2 begins with it.
    if (p.size() >= 16 && (be16(p, 14) == ipv4_type || be16(p, 14) == ipv6_type)) {
        found = ip_and_tcp(p, 16, "Linux cooked", false);
        if (found.found)
            return found;
    }
    if (p.size() >= 20 && (be16(p, 0) == ipv4_type || be16(p, 0) == ipv6_type))
        return ip_and_tcp(p, 20, "Linux cooked v2", false);
    return {};
}
