// An account's outbind address in the configuration, and the outbind PDU
// the simulator sends to it.
#include <gtest/gtest.h>

#include "config_file.hpp"
#include "outbind.hpp"

namespace sim_test {
namespace {

using namespace tarvex::smsc;

std::string account_with(const std::string &outbind)
{
    return "[[account]]\nsystem_id = \"esme1\"\npassword = \"pw1\"\noutbind = " + outbind + "\n";
}

// Covers the highest port, 65535, and the brackets of an IPv6 address, which are dropped from the
// stored host.
TEST(OutbindConfig, AddressesTaken)
{
    auto s = parse_config(account_with("\"127.0.0.1:2776\""), "smsc.toml");
    ASSERT_TRUE(s) << s.error().text();
    // outbind is optional, so it is checked before the lines below look inside it.
    ASSERT_TRUE(s->accounts.at(0).outbind);
    EXPECT_EQ(s->accounts[0].outbind->host, "127.0.0.1");
    EXPECT_EQ(s->accounts[0].outbind->port, 2776);
    auto v6 = parse_config(account_with("\"[::1]:65535\""), "smsc.toml");
    ASSERT_TRUE(v6) << v6.error().text();
    EXPECT_EQ(v6->accounts.at(0).outbind->host, "::1");
    EXPECT_EQ(v6->accounts[0].outbind->port, 65535);
}

TEST(OutbindConfig, BadAddressesNameFileLineAndKey)
{
    struct bad {
        const char *value, *why;
    };
    // 0 and 65536 lie just outside the port range, and "27x" starts like a number but does not end
    // as one. The last value has no quotes and fails on its type before any address is read.
    const bad cases[] = {
        {"\"esme.example\"", "\"esme.example\" wants host:port"},
        {"\":2776\"", "\":2776\" names no host"},
        {"\"h:0\"", "\"h:0\": the port is not a number from 1 to 65535"},
        {"\"h:65536\"", "\"h:65536\": the port is not a number from 1 to 65535"},
        {"\"h:27x\"", "\"h:27x\": the port is not a number from 1 to 65535"},
        {"\"::1:2776\"", "\"::1:2776\": an IPv6 address goes in brackets"},
        {"2776", "wants a string"},
    };
    for (const bad &c : cases) {
        auto s = parse_config(account_with(c.value), "smsc.toml");
        // Stops here on a success, since there would be no error to read below.
        ASSERT_FALSE(s) << c.value;
        EXPECT_EQ(s.error().text(), std::string("smsc.toml:4: account[0].outbind: ") + c.why);
    }
}

// The length is the 16 octets of the header, 4 for "abc" and 7 for "secret", each with its closing
// zero: 27, or 0x1B.
TEST(OutbindConfig, PduOctets)
{
    account a;
    a.system_id = "abc";
    a.password = "secret";
    // command_length 27, command_id 0x0B, status 0, sequence 0 (the
    // engine numbers it), "abc\0", "secret\0".
    const std::vector<std::uint8_t> want = {
        0x00, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 'a',  'b',  'c',  0x00, 's',  'e',  'c',  'r',  'e',  't',  0x00};
    EXPECT_EQ(outbind_pdu(a), want);
}

} // namespace
} // namespace sim_test
