// The configuration file: what a full one sets, and errors that name the
// file, the line and the key.
#include <gtest/gtest.h>

#include "config_file.hpp"
#include "sim_fixture.h"

namespace sim_test {
namespace {

// Other tests build on these defaults: they bind as demo with password demo, and they change
// accounts[0] to give that account a rate or a profile.
TEST(Config, DefaultsHaveTheDemoAccount)
{
    settings s = default_settings();
    // Stops the test if the list is empty, because the next lines index element 0.
    ASSERT_EQ(s.accounts.size(), 1u);
    EXPECT_EQ(s.accounts[0].system_id, "demo");
    EXPECT_EQ(s.accounts[0].password, "demo");
    EXPECT_EQ(s.accounts[0].bind_types, all_bind_types);
    // find_profile gives null for an unknown name. These five can be named by an account without a
    // [[profile]] table to define them.
    for (const char *name : {"healthy", "flaky", "throttling", "slow", "dead"})
        EXPECT_NE(find_profile(s, name), nullptr) << name;
}

// Parses one text that uses the tables together, then checks that each value reached its place in
// settings. Defaults that a file leaves alone are seen through bob, who sets only a name and a
// password.
TEST(Config, AFullFile)
{
    // The order matters in TOML: a key after a table header belongs to that table, so seed and the
    // other plain keys come before [final_states]. Likewise [[profile.rule]] attaches to the
    // latest [[profile]], while a bare [[rule]] goes to the settings' own list.
    auto s = parse_config(R"(
seed = 7
first_sequence_number = 2147483600
enquire_link_ms = 250
mo_retry_ms = 1500
mo_tries = 5
deliver_timeout_ms = 4000
system_id = "SMSC1"
message_id = "uuid"
store_limit = 5000
receipt_delay_ms = [100, 2000]

[final_states]
DELIVRD = 90
UNDELIV = { share = 6, error = 1 }
EXPIRED = 2
REJECTD = 2

[[route]]
prefix = "4479"
state = "UNDELIV"
error = 11

[[profile]]
name = "picky"
[[profile.rule]]
kind = "refuse"
share = 50
status = "ESME_RINVSRCADR"

[[account]]
system_id = "alice"
password = "pw1"
bind_types = ["tx", "receiver"]
system_type = "VMA"
max_binds = 2
window = 20
rate = 100.5
profile = "picky"

[[account]]
system_id = "bob"
password = "pw2"

[[rule]]
kind = "vendor_tlv"
account = "bob"
tag = 0x1403
value = "0102ff"

[[rule]]
kind = "throttle"
rate = 10
)",
                          "smsc.toml");
    // Everything below dereferences s, so a failed parse ends the test here and prints its error.
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(s->seed, 7u);
    // Near the top of the allowed range, 47 below the 2147483647 that the error cases show as the
    // limit.
    EXPECT_EQ(s->first_sequence_number, 2147483600u);
    EXPECT_EQ(s->enquire_link_ms, 250);
    EXPECT_EQ(s->mo_retry_ms, 1500);
    EXPECT_EQ(s->mo_tries, 5u);
    EXPECT_EQ(s->deliver_timeout_ms, 4000);
    EXPECT_EQ(s->system_id, "SMSC1");
    EXPECT_EQ(s->message_ids, id_format::uuid);
    EXPECT_EQ(s->store_limit, 5000u);
    // The two-element array is read as min, then max.
    EXPECT_EQ(s->receipt_delay.min, 100);
    EXPECT_EQ(s->receipt_delay.max, 2000);
    ASSERT_EQ(s->final_states.size(), 4u);
    // A share may be a bare number or a table with an error code. Both forms must add up here: 90
    // + 6 + 2 + 2 = 100, exact in a double.
    double total = 0;
    for (const state_share &sh : s->final_states) {
        total += sh.share;
        // Found by state, so the test does not depend on the order in which the table's entries
        // are stored.
        if (sh.state == message_state::undeliverable) {
            EXPECT_EQ(sh.error, 1u);
        }
    }
    EXPECT_EQ(total, 100);
    ASSERT_EQ(s->routes.size(), 1u);
    EXPECT_EQ(s->routes[0].state, message_state::undeliverable);
    EXPECT_EQ(s->routes[0].error, 11u);
    ASSERT_EQ(s->accounts.size(), 2u); // the demo account goes when a file has accounts
    const account &a = s->accounts[0];
    EXPECT_EQ(a.system_id, "alice");
    // Bind types are bits joined by or. Both the short spelling "tx" and the long one "receiver"
    // are accepted.
    EXPECT_EQ(a.bind_types, bind_tx | bind_rx);
    EXPECT_EQ(a.system_type, std::optional<std::string>("VMA"));
    EXPECT_EQ(a.max_binds, 2u);
    EXPECT_EQ(a.window, 20u);
    EXPECT_EQ(a.rate, 100.5);
    EXPECT_EQ(a.profile, "picky");
    // bob names no profile and gets "healthy".
    EXPECT_EQ(s->accounts[1].profile, "healthy");
    const profile *p = find_profile(*s, "picky");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->rules.size(), 1u);
    EXPECT_EQ(p->rules[0].status, command_status::ESME_RINVSRCADR);
    EXPECT_EQ(p->rules[0].share, 50);
    // Two, not three: the refuse rule under picky stays in that profile.
    ASSERT_EQ(s->rules.size(), 2u);
    EXPECT_EQ(s->rules[0].tag, 0x1403);
    // Each pair of hex digits gives one octet, so "0102ff" is three octets, with lower-case digits
    // accepted.
    EXPECT_EQ(s->rules[0].value, (std::vector<std::uint8_t>{0x01, 0x02, 0xFF}));
    EXPECT_EQ(s->rules[1].kind, fault_kind::throttle);
    EXPECT_EQ(s->rules[1].rate, 10);
}

TEST(Config, ErrorsNameFileLineAndKey)
{
    // The error is only the start of the expected text, so a case can stop before a limit or the
    // TOML parser's own wording.
    struct bad {
        const char *text;
        const char *error;
    };
    const bad cases[] = {
        {"seed = 1\nsed = 2\n", "smsc.toml:2: sed: not a known key"},
        {"message_id = \"base64\"\n", "smsc.toml:1: message_id: \"base64\" is not decimal, hex "
                                      "or uuid"},
        {"store_limit = 0\n", "smsc.toml:1: store_limit: 0 is outside 1 to"},
        {"mo_tries = 0\n", "smsc.toml:1: mo_tries: 0 is outside 1 to 1000"},
        {"deliver_timeout_ms = 0\n", "smsc.toml:1: deliver_timeout_ms: 0 is outside 1 to"},
        {"first_sequence_number = 2147483648\n",
         "smsc.toml:1: first_sequence_number: 2147483648 is outside 1 to 2147483647"},
        {"[[account]]\nsystem_id = \"a\"\n", "smsc.toml:1: account[0].password: is missing"},
        {"[[account]]\nsystem_id = \"abcdefghijklmnop\"\npassword = \"x\"\n",
         "smsc.toml:2: account[0].system_id: \"abcdefghijklmnop\" is longer than the 15"},
        {"[[account]]\nsystem_id = \"a\"\npassword = \"x\"\nbind_types = [\"rx\", \"both\"]\n",
         "smsc.toml:4: account[0].bind_types: \"both\" is not transmitter, receiver or "
         "transceiver"},
        {"[[account]]\nsystem_id = \"a\"\npassword = \"x\"\nprofile = \"calm\"\n",
         "smsc.toml:1: account[0].profile: no profile named \"calm\""},
        {"[[account]]\nsystem_id = \"a\"\npassword = \"x\"\n[[account]]\nsystem_id = \"a\"\n"
         "password = \"y\"\n",
         "smsc.toml:4: account[1].system_id: \"a\" has an account already"},
        {"[final_states]\nDELIVRD = 90\nENROUTE = 10\n",
         "smsc.toml:3: final_states.ENROUTE: \"ENROUTE\" is not a final state"},
        {"[final_states]\nDELIVRD = 190\n", "smsc.toml:2: final_states.DELIVRD: is outside"},
        {"[[rule]]\nkind = \"explode\"\n", "smsc.toml:2: rule[0].kind: \"explode\" is not a "
                                           "fault kind"},
        {"[[rule]]\nkind = \"refuse\"\nstatus = \"ESME_RNOPE\"\n",
         "smsc.toml:3: rule[0].status: \"ESME_RNOPE\" is not a command_status"},
        {"[[rule]]\nkind = \"throttle\"\n", "smsc.toml:1: rule[0].rate: a throttle rule needs "
                                            "a rate above 0"},
        {"[[rule]]\nkind = \"delay\"\ndelay_ms = [5, 1]\n",
         "smsc.toml:3: rule[0].delay_ms: its max is below its min"},
        {"[[rule]]\nkind = \"vendor_tlv\"\nvalue = \"0g\"\n",
         "smsc.toml:3: rule[0].value: \"0g\" is not hex digits"},
        {"[[rule]]\nkind = \"drop\"\naccount = \"zed\"\n",
         "smsc.toml:1: rule[0].account: no account with system_id \"zed\""},
        {"seed = \n", "smsc.toml:1: "},
    };
    for (const bad &c : cases) {
        // The cases share the same checks, so the trace tells which text failed.
        SCOPED_TRACE(c.text);
        auto s = parse_config(c.text, "smsc.toml");
        // A text that parses has no error to read. This also ends the whole test, leaving the
        // later cases unrun.
        ASSERT_FALSE(s);
        // rfind with position 0 can match only at the very start, so a message that merely
        // contains the expected text fails.
        EXPECT_EQ(s.error().text().rfind(c.error, 0), 0u) << s.error().text();
    }
}

// The ten-character password is refused, as SMPP's password field holds eight and a terminating
// NUL. Errors for other keys quote the bad value, as with system_id; this one must name the key
// and line without it.
TEST(Config, PasswordNeverInAnError)
{
    auto s = parse_config("[[account]]\nsystem_id = \"a\"\npassword = \"topsecret1\"\n",
                          "smsc.toml");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text().find("topsecret1"), std::string::npos) << s.error().text();
    EXPECT_NE(s.error().text().find("smsc.toml:3: account[0].password"), std::string::npos)
        << s.error().text();
}

// A status may be given by name, as hex after 0x or in decimal: 0x58 is ESME_RTHROTTLED, and 1025
// is 0x401.
TEST(Config, StatusNames)
{
    EXPECT_EQ(status_of_name("ESME_RTHROTTLED"), command_status::ESME_RTHROTTLED);
    EXPECT_EQ(status_of_name("0x58"), command_status::ESME_RTHROTTLED);
    EXPECT_EQ(status_of_name("1025"), command_status{0x401});
    // A prefix with no digits is no number, and digits followed by other characters are refused
    // rather than read as 12.
    EXPECT_FALSE(status_of_name("0x"));
    EXPECT_FALSE(status_of_name("12abc"));
}

// Nothing was parsed, so the error has the path but no line or key.
TEST(Config, MissingFile)
{
    auto s = load_config("/nonexistent/smsc.toml");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(), "/nonexistent/smsc.toml: cannot be read");
}

} // namespace
} // namespace sim_test

#include "mo_lines.hpp"

namespace sim_test {
namespace {

// parse_mo_line has three outcomes: an error, success without a message for a blank or comment
// line, and success with a message. The outer result tells the first from the others, the inner
// one the second from the third.
TEST(MoLines, Fields)
{
    struct line_case {
        const char *line;
        bool ok, message;
        const char *account, *from, *to, *text;
    };
    // Spaces and tabs before and between the first three fields are skipped in runs. The text then
    // keeps its inner and trailing spaces and loses only the final carriage return. An empty text
    // is allowed, but a missing TO is an error.
    const line_case cases[] = {
        {"demo 447700900001 12345 Hello there", true, true, "demo", "447700900001", "12345",
         "Hello there"},
        {"  demo\t1  2   spaced  text \r", true, true, "demo", "1", "2", "spaced  text "},
        {"demo 1 2", true, true, "demo", "1", "2", ""},
        {"", true, false, "", "", "", ""},
        {"   ", true, false, "", "", "", ""},
        {"# demo 1 2 x", true, false, "", "", "", ""},
        {"demo 1", false, false, "", "", "", ""},
    };
    for (const line_case &c : cases) {
        SCOPED_TRACE(c.line);
        auto m = parse_mo_line(c.line);
        ASSERT_EQ(bool(m), c.ok);
        if (!c.ok) {
            EXPECT_EQ(m.error().text(), "wants ACCOUNT FROM TO TEXT");
            // A failed result holds no value, so the checks that dereference m must be skipped.
            continue;
        }
        ASSERT_EQ(bool(*m), c.message);
        if (!c.message)
            continue;
        EXPECT_EQ((*m)->account, c.account);
        EXPECT_EQ((*m)->from, c.from);
        EXPECT_EQ((*m)->to, c.to);
        EXPECT_EQ((*m)->text, c.text);
    }
}

} // namespace
} // namespace sim_test
