// The configuration as untrusted input, run through the programs: every
// value that does not fit what it feeds is refused before any connection,
// with one line naming the element, its line, the attribute, the value's
// length or text and the limit, and exit status 255. Values at the limits
// go out whole, and message text goes out in the coding that a phone reads.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "checks.h"
#include "npm_peer.h"
#include "support.h"

namespace {

using namespace clients;

// One configuration and the one line that refuses it.
struct Refusal {
    std::string name;
    std::string program;
    std::string tcp, smpp;  // attributes of conn_tcp and conn_smpp
    std::string messages;   // the smpp_msg elements, from line 5 on
    std::string line;       // the whole output
};

std::string repeat(const std::string &s, size_t n)
{
    std::string r;
    for (size_t i = 0; i < n; ++i)
        r += s;
    return r;
}

std::vector<Refusal> refusals()
{
    const std::string sub = SMSUBMIT_PATH, bat = SMBATCH_PATH;
    // Port 1 of loopback, where nothing listens: an attempt would show.
    const std::string tcp = "host=\"127.0.0.1\" port=\"1\"";
    const std::string at3 = "Error in configuration: <conn_tcp> at line 3: ";
    const std::string at4 = "Error in configuration: <conn_smpp> at line 4: ";
    const std::string at5 = "Error in configuration: <smpp_msg> at line 5: ";
    const std::string at6 = "Error in configuration: <smpp_msg> at line 6: ";
    const std::string u8_range = " is not a whole number from 0 to 255";
    auto msg = [](const std::string &attrs) { return "  <smpp_msg " + attrs + "/>\n"; };
    return {
        // conn_tcp, as both programs read it.
        {"NoHost", sub, "port=\"2775\"", "", msg(""),
         at3 + "no host, the SMSC's name or address"},
        {"PortMissing", bat, "host=\"127.0.0.1\"", "", msg(""),
         at3 + "no port, a whole number from 1 to 65535"},
        {"PortAbove16Bits", sub, "host=\"127.0.0.1\" port=\"67311\"", "", msg(""),
         at3 + "port \"67311\" is not a whole number from 1 to 65535"},
        {"TimeoutZero", bat, tcp + " timeout=\"0\"", "", msg(""),
         at3 + "timeout \"0\" is not a number of seconds from 0.001 to 86400"},
        {"TimeoutAboveADay", sub, tcp + " timeout=\"86401\"", "", msg(""),
         at3 + "timeout \"86401\" is not a number of seconds from 0.001 to 86400"},
        // conn_smpp: each credential one octet over its field.
        {"SystemId16", sub, tcp, "system_id=\"" + repeat("A", 16) + "\"", msg(""),
         at4 + "system_id is 16 octets, system_id holds at most 15"},
        {"SystemIdOfTwoOctetCharacters", bat, tcp, "system_id=\"" + repeat("\xC3\x84", 8) + "\"",
         msg(""), at4 + "system_id is 16 octets, system_id holds at most 15"},
        {"Password9", bat, tcp, "password=\"123456789\"", msg(""),
         at4 + "password is 9 octets, password holds at most 8"},
        {"SystemType13", sub, tcp, "system_type=\"" + repeat("t", 13) + "\"", msg(""),
         at4 + "system_type is 13 octets, system_type holds at most 12"},
        // smsubmit's message.
        {"SmsubmitSrc21", sub, tcp, "", msg("src=\"" + repeat("1", 21) + "\""),
         at5 + "src is 21 octets, source_addr holds at most 20"},
        {"SmsubmitDst21", sub, tcp, "", msg("dst=\"" + repeat("2", 21) + "\""),
         at5 + "dst is 21 octets, destination_addr holds at most 20"},
        {"SmsubmitAsciiAbovePayload", sub, tcp, "", msg("msg=\"" + repeat("a", 65536) + "\""),
         at5 + "msg is 65536 octets in ASCII, a message_payload holds at most 65535"},
        {"SmsubmitGsmAbovePayload", sub, tcp, "", msg("msg=\"" + repeat("\xC3\xA9", 65536) + "\""),
         at5 + "msg is 65536 octets in GSM 03.38, a message_payload holds at most 65535"},
        {"SmsubmitUcs2AbovePayload", sub, tcp, "",
         msg("msg=\"" + repeat("\xE2\x98\xBA", 32768) + "\""),
         at5 + "msg is 65536 octets in UCS-2, a message_payload holds at most 65535"},
        // smbatch's message: every text field one octet over its width.
        {"ServiceType6", bat, tcp, "", msg("service_type=\"ABCDEF\""),
         at5 + "service_type is 6 octets, service_type holds at most 5"},
        {"SmbatchSrc21", bat, tcp, "", msg("src=\"" + repeat("1", 21) + "\""),
         at5 + "src is 21 octets, source_addr holds at most 20"},
        {"SmbatchDst25", bat, tcp, "", msg("dst=\"" + repeat("2", 25) + "\""),
         at5 + "dst is 25 octets, destination_addr holds at most 20"},
        {"ScheduleDeliveryTime17", bat, tcp, "",
         msg("schedule_delivery_time=\"" + repeat("0", 17) + "\""),
         at5 + "schedule_delivery_time is 17 octets, schedule_delivery_time holds at most 16"},
        {"ValidityPeriod17", bat, tcp, "", msg("validity_period=\"" + repeat("0", 17) + "\""),
         at5 + "validity_period is 17 octets, validity_period holds at most 16"},
        // ... and every number checked against its octet.
        {"TonAbove255", bat, tcp, "", msg("source_addr_ton=\"300\""),
         at5 + "source_addr_ton \"300\"" + u8_range},
        {"NpiNegative", bat, tcp, "", msg("source_addr_npi=\"-1\""),
         at5 + "source_addr_npi \"-1\"" + u8_range},
        {"DestTonTrailingText", bat, tcp, "", msg("dest_addr_ton=\"12abc\""),
         at5 + "dest_addr_ton \"12abc\"" + u8_range},
        {"EsmClassInHex", bat, tcp, "", msg("esm_class=\"0x40\""),
         at5 + "esm_class \"0x40\"" + u8_range},
        {"ProtocolIdText", bat, tcp, "", msg("protocol_id=\"abc\""),
         at5 + "protocol_id \"abc\"" + u8_range},
        {"PriorityDecimal", bat, tcp, "", msg("priority_flag=\"1.5\""),
         at5 + "priority_flag \"1.5\"" + u8_range},
        {"DataCoding264", bat, tcp, "", msg("data_coding=\"264\""),
         at5 + "data_coding \"264\"" + u8_range},
        {"DataCodingHex", bat, tcp, "", msg("data_coding=\"0x08\""),
         at5 + "data_coding \"0x08\"" + u8_range},
        {"SmDefaultMsgIdHuge", bat, tcp, "", msg("sm_default_msg_id=\"4294967297\""),
         at5 + "sm_default_msg_id \"4294967297\"" + u8_range},
        // ... and the hex text read whole: no digit pair cut at any length.
        {"HexBadDigit", bat, tcp, "", msg("hex=\"0x41\""),
         at5 + "hex has 'x' (0x78) at character 2, neither a hex digit nor a separator"},
        {"HexBadDigitLate", bat, tcp, "", msg("hex=\"" + repeat("ab ", 300) + "zz\""),
         at5 + "hex has 'z' (0x7A) at character 901, neither a hex digit nor a separator"},
        {"Hex255Octets", bat, tcp, "", msg("hex=\"" + repeat("a", 510) + "\""),
         at5 + "hex is 255 octets, short_message holds at most 254"},
        {"Hex256Octets", bat, tcp, "", msg("hex=\"" + repeat("0", 510) + "1\""),
         at5 + "hex is 256 octets, short_message holds at most 254"},
        {"Hex2000Octets", bat, tcp, "", msg("hex=\"" + repeat("0f", 2000) + "\""),
         at5 + "hex is 2000 octets, short_message holds at most 254"},
        // A refusal of any message stops the run before the first is sent,
        // and names the message by its line, or past the lines that the parser
        // counts by its number.
        {"SecondMessageRefused", bat, tcp, "",
         msg("src=\"1\" hex=\"01\"") + msg("src=\"2\" data_coding=\"-8\""),
         at6 + "data_coding \"-8\"" + u8_range},
        {"MessagePastLine65535", bat, tcp, "",
         msg("src=\"1\"") + repeat("  <!-- -->\n", 70000) + msg("dst=\"" + repeat("9", 21) + "\""),
         "Error in configuration: <smpp_msg> number 2, after line 65534: dst is 21 octets, "
         "destination_addr holds at most 20"},
    };
}

void PrintTo(const Refusal &c, std::ostream *os)
{
    *os << c.name;
}

class ConfigRefused : public testing::TestWithParam<Refusal> {};

TEST_P(ConfigRefused, BeforeConnectingWithOneLine)
{
    const Refusal &c = GetParam();
    TempDir dir;
    std::string config = dir.write("config.xml", config_xml(c.tcp, c.smpp, c.messages));
    testutil::Run r = run_client(c.program, config);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.line + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, ConfigRefused, testing::ValuesIn(refusals()),
                         [](const testing::TestParamInfo<Refusal> &i) { return i.param.name; });

// smsubmit's text as the SMSC received it: ASCII as its own octets, other
// text in GSM 03.38 where it fits (data_coding 0x00) or else UCS-2 (0x08),
// and the trace shows the text decoded. Octets worked out from the GSM
// 03.38 default alphabet and extension table, and from UTF-16BE.
TEST(MessageText, SmsubmitEncodesAsThePhoneReads)
{
    struct Case {
        std::string msg;
        int data_coding;
        std::string payload_hex;
        std::string shown; // in the trace's tlv line, empty for ASCII
    };
    const Case cases[] = {
        // ASCII keeps its octets, the characters that GSM 03.38 places
        // elsewhere ('_', '@') included.
        {"Hello_@", 0x00, "48656c6c6f5f40", ""},
        // Fits GSM 03.38: é 0x05, _ 0x11, @ 0x00; Δ 0x10, Ω 0x15; € the
        // escape 0x1B and 0x65.
        {"caf\xC3\xA9_@", 0x00, "636166051100", "text \"caf\xC3\xA9_@\""},
        {"\xCE\x94\xCE\xA9 \xE2\x82\xAC", 0x00, "1015201b65", "text \"\xCE\x94\xCE\xA9 \xE2\x82\xAC\""},
        // Does not: UCS-2, a character above U+FFFF as its surrogate pair.
        {"Hi \xE2\x98\xBA", 0x08, "004800690020263a", "text \"Hi \xE2\x98\xBA\""},
        {"\xF0\x9F\x98\x80", 0x08, "d83dde00", "text \"\xF0\x9F\x98\x80\""},
        {"\xCE\xAC", 0x08, "03ac", "text \"\xCE\xAC\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("msg " + c.msg);
        PeerSession s = run_against_peer(SMSUBMIT_PATH, "system_id=\"text\"",
                                         "  <smpp_msg src=\"1\" dst=\"2\" msg=\"" + c.msg + "\"/>\n");
        ASSERT_EQ(s.problem, "");
        expect_clean_run(s.run);
        ASSERT_EQ(s.pdus().size(), 3u) << s.run.out;
        const json::Value &sm = s.pdus()[1];
        EXPECT_EQ(sm["data_coding"].integer(), c.data_coding);
        EXPECT_EQ(sm["message_payload"].text, c.payload_hex);
        EXPECT_EQ(sm["short_message"].text, "");
        EXPECT_EQ(sm["user_message_reference"].integer(), 36);
        if (!c.shown.empty()) {
            auto texts = sections(s.run.out, "SENDING PDU");
            ASSERT_GE(texts.size(), 2u);
            EXPECT_NE(texts[1].find(c.shown), std::string::npos) << texts[1];
        }
    }
}

// Long messages go out whole, in each coding, up to the 65535 octets of a
// message_payload. Up to the 1024 octets of a record's node the payload
// comes first, as it always has; above them it follows the
// user_message_reference (tag 0x0204, length 2, 36). The SMSC's copy of
// each PDU is compared octet by octet at its end, and the trace shows the
// long payload too.
TEST(MessageText, SmsubmitSendsLongMessagesWhole)
{
    struct Case {
        std::string msg;
        std::string payload_hex;
        std::string length_hex; // of the message_payload
    };
    const Case cases[] = {
        {repeat("z", 1024), repeat("7a", 1024), "0400"},
        {repeat("\xC3\xA9", 1024), repeat("05", 1024), "0400"},
        {repeat("z", 1025), repeat("7a", 1025), "0401"},
        {repeat("z", 65535), repeat("7a", 65535), "ffff"},
        {repeat("\xC3\xA9", 65535), repeat("05", 65535), "ffff"},
        {repeat("\xE2\x98\xBA", 32767), repeat("263a", 32767), "fffe"},
    };
    const std::string reference = "020400020024";
    for (const auto &c : cases) {
        const size_t octets = c.payload_hex.size() / 2;
        SCOPED_TRACE(std::to_string(octets) + " octets");
        PeerSession s = run_against_peer(SMSUBMIT_PATH, "system_id=\"long\"",
                                         "  <smpp_msg msg=\"" + c.msg + "\"/>\n");
        ASSERT_EQ(s.problem, "");
        expect_clean_run(s.run);
        ASSERT_EQ(s.pdus().size(), 3u) << s.run.out.substr(0, 4000);
        const json::Value &sm = s.pdus()[1];
        EXPECT_EQ(sm["message_payload"].text, c.payload_hex);
        const std::string payload = "0424" + c.length_hex + c.payload_hex;
        const std::string tail = octets <= 1024 ? payload + reference : reference + payload;
        const std::string &raw = sm["raw"].text;
        ASSERT_GE(raw.size(), tail.size());
        EXPECT_TRUE(raw.compare(raw.size() - tail.size(), tail.size(), tail) == 0);
        EXPECT_EQ(be32(from_hex(raw), 0), raw.size() / 2); // command_length counts it all
        auto texts = sections(s.run.out, "SENDING PDU");
        ASSERT_GE(texts.size(), 2u);
        std::string length = c.length_hex;
        for (char &ch : length)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_NE(texts[1].find("tag 0x0424 (1060) message_payload, length 0x" + length + " (" +
                                std::to_string(octets) + ")"),
                  std::string::npos)
            << texts[1].substr(0, 3000);
        EXPECT_EQ(dumped_bytes(s.run.out, "SENDING BUFFER")[1].size(), raw.size() / 2);
    }
}

} // namespace
