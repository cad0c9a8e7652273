#include "outbind.hpp"

#include <charconv>
#include <string>

#include <tarvex/codes.hpp>

namespace tarvex::smsc {

result<outbind_address> parse_outbind_address(std::string_view text)
{
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return error(TARVEX_EARG, "\"" + std::string(text) + "\" wants host:port");
    std::string_view host = text.substr(0, colon), port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string_view::npos)
        return error(TARVEX_EARG,
                     "\"" + std::string(text) + "\": an IPv6 address goes in brackets");
    if (host.empty())
        return error(TARVEX_EARG, "\"" + std::string(text) + "\" names no host");
    unsigned v = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), v);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || v == 0 ||
        v > 65535)
        return error(TARVEX_EARG,
                     "\"" + std::string(text) + "\": the port is not a number from 1 to 65535");
    return outbind_address{std::string(host), static_cast<std::uint16_t>(v)};
}

result<const account *> outbind_account(const settings &s, std::string_view system_id)
{
    for (const account &a : s.accounts)
        if (a.system_id == system_id) {
            if (!a.outbind)
                return error(outbind_no_address,
                             "account \"" + a.system_id + "\" has no outbind address");
            return &a;
        }
    return error(outbind_no_account, "no account with system_id \"" + std::string(system_id) + "\"");
}

std::vector<std::uint8_t> outbind_pdu(const account &a)
{
    // The configuration bounds both fields (15 and 8 octets and their NULs).
    std::vector<std::uint8_t> pdu(16);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            pdu[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    for (const std::string *s : {&a.system_id, &a.password}) {
        pdu.insert(pdu.end(), s->begin(), s->end());
        pdu.push_back(0);
    }
    put32(0, static_cast<std::uint32_t>(pdu.size()));
    put32(4, static_cast<std::uint32_t>(command_id::outbind));
    return pdu;
}

} // namespace tarvex::smsc
