/*
 * Turns outbind settings into what a connection needs: a host and port from text, the account to
 * call, and the encoded PDU. The parser and the lookup report bad input as errors with a message,
 * while outbind_pdu() signals failure by an empty vector.
 */
#include "outbind.hpp"

#include <charconv>
#include <string>

#include <tarvex/tarvex.hpp>

namespace tarvex::smsc {

result<outbind_address> parse_outbind_address(std::string_view text)
{
    // The last colon splits off the port: "[::1]:2775" gives "[::1]" and "2775", while a bare
    // "::1:2775" leaves colons in the host and is refused below.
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
    // from_chars stops at the first character that is no digit, so "80x" fails the end test. A
    // number too large for unsigned sets ec, and the range is checked before the value is narrowed
    // to 16 bits.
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
            // The pointer goes into s.accounts, so it holds only while that vector stays
            // unchanged.
            return &a;
        }
    return error(outbind_no_account, "no account with system_id \"" + std::string(system_id) + "\"");
}

std::vector<std::uint8_t> outbind_pdu(const account &a)
{
    // The configuration bounds both fields, so that set_text cannot refuse
    // them; an empty vector would say otherwise.
    record<outbind_t> ob;
    std::vector<std::uint8_t> pdu;
    if (!ob.set_text(&outbind_t::system_id, a.system_id) ||
        !ob.set_text(&outbind_t::password, a.password) || !encode(ob, pdu))
        pdu.clear();
    return pdu;
}

} // namespace tarvex::smsc
