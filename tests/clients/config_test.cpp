// Reading the XML configuration: every attribute at its field's full width
// and its conversion, missing and empty attributes, the order of the
// elements, smbatch's walk over its messages, and the options. What the
// clients read is checked in what the test SMSC received; the values that
// are refused are in config_limits_test.cpp.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstring>
#include <string>
#include <vector>

#include "checks.h"
#include "long_path.h"
#include "npm_peer.h"
#include "client_config.h"
#include "support.h"

namespace {

using namespace clients;

const std::string digits20 = "12345678901234567890";
const std::string letters20 = "ABCDEFGHIJKLMNOPQRST";

// The value that a submit_sm field must have: text, or a number.
struct Want {
    bool is_text;
    std::string text;
    long long number;
};
Want T(const std::string &s) { return {true, s, 0}; }
Want N(long long n) { return {false, "", n}; }

// The submit_sm fields that smbatch fills, with their value when nothing
// is configured (short_message as the hex of its octets).
const std::vector<std::pair<std::string, Want>> submit_defaults = {
    {"service_type", T("")},        {"source_addr_ton", N(0)},
    {"source_addr_npi", N(0)},      {"source_addr", T("")},
    {"dest_addr_ton", N(0)},        {"dest_addr_npi", N(0)},
    {"destination_addr", T("")},    {"esm_class", N(0)},
    {"protocol_id", N(0)},          {"priority_flag", N(0)},
    {"schedule_delivery_time", T("")}, {"validity_period", T("")},
    {"registered_delivery", N(0)},  {"replace_if_present_flag", N(0)},
    {"data_coding", N(0)},          {"sm_default_msg_id", N(0)},
    {"short_message", T("")},
};

struct FieldCase {
    std::string attrs; // of the smpp_msg element
    std::string field; // the field that they set, empty for none
    Want want;
};

TEST(ConfigReading, SmbatchReadsEachFieldWithItsWidthAndConversion)
{
    const FieldCase cases[] = {
        // Text: up to the field's width less its NUL, entities resolved.
        {"service_type=\"ABCDE\"", "service_type", T("ABCDE")},
        {"src=\"" + digits20 + "\"", "source_addr", T(digits20)},
        {"src=\"a&amp;b&lt;c\"", "source_addr", T("a&b<c")},
        {"dst=\"" + digits20 + "\"", "destination_addr", T(digits20)},
        {"schedule_delivery_time=\"" + letters20.substr(0, 16) + "\"", "schedule_delivery_time",
         T(letters20.substr(0, 16))},
        {"validity_period=\"" + letters20.substr(0, 16) + "\"", "validity_period",
         T(letters20.substr(0, 16))},
        // Numbers: whole and decimal, from 0 to 255, blanks around them
        // allowed.
        {"source_addr_ton=\"255\"", "source_addr_ton", N(255)},
        {"source_addr_npi=\"0\"", "source_addr_npi", N(0)},
        {"dest_addr_ton=\" 7\"", "dest_addr_ton", N(7)},
        {"dest_addr_npi=\"12 \"", "dest_addr_npi", N(12)},
        {"esm_class=\"64\"", "esm_class", N(64)},
        {"protocol_id=\"0127\"", "protocol_id", N(127)},
        {"priority_flag=\"1\"", "priority_flag", N(1)},
        {"registered_delivery=\"255\"", "registered_delivery", N(255)},
        {"replace_if_present_flag=\"1\"", "replace_if_present_flag", N(1)},
        {"data_coding=\"8\"", "data_coding", N(8)},
        {"data_coding=\"240\"", "data_coding", N(240)},
        {"sm_default_msg_id=\"254\"", "sm_default_msg_id", N(254)},
        // Hex text into short_message.
        {"hex=\"48-65 6c,6C 6f\"", "short_message", T("48656c6c6f")},
        {"hex=\"1 2 3\"", "short_message", T("010203")},
        {"hex=\"abc\"", "short_message", T("ab0c")},
        {"hex=\"41 # greeting\"", "short_message", T("41")},
        {"hex=\"- . ,\"", "short_message", T("")},
        // Empty attributes read as missing ones; msg is not smbatch's.
        {"hex=\"\"", "short_message", T("")},
        {"service_type=\"\" data_coding=\"\"", "", T("")},
        {"msg=\"not read\"", "", T("")},
        {"", "", T("")},
    };
    std::string xml;
    for (const auto &c : cases)
        xml += "  <smpp_msg " + c.attrs + "/>\n";
    PeerSession s = run_against_peer(SMBATCH_PATH, "system_id=\"fields\"", xml);
    ASSERT_EQ(s.problem, "");
    expect_clean_run(s.run);
    const json::Value &pdus = s.pdus();
    const size_t n = sizeof cases / sizeof cases[0];
    ASSERT_EQ(pdus.size(), n + 2) << s.run.out;

    for (size_t i = 0; i < n; ++i) {
        const FieldCase &c = cases[i];
        const json::Value &sm = pdus[i + 1];
        SCOPED_TRACE("smpp_msg " + c.attrs);
        EXPECT_EQ(sm["sequence_number"].integer(), static_cast<long long>(2 + i));
        for (const auto &[field, none] : submit_defaults) {
            const Want &want = field == c.field ? c.want : none;
            if (want.is_text) {
                EXPECT_EQ(sm[field].text, want.text) << field;
            } else {
                EXPECT_EQ(sm[field].integer(), want.number) << field;
            }
        }
    }
}

struct BindCase {
    std::string attrs;
    std::string system_id, password, system_type;
};

TEST(ConfigReading, BindCredentialsAtTheirFullWidths)
{
    const BindCase cases[] = {
        {"system_id=\"" + letters20.substr(0, 15) + "\" password=\"87654321\" system_type=\"" +
             letters20.substr(0, 12) + "\"",
         letters20.substr(0, 15), "87654321", letters20.substr(0, 12)},
        {"system_id=\"a&amp;b\" password=\"&lt;&gt;\"", "a&b", "<>", ""},
        {"system_id=\"\" password=\"\" system_type=\"\"", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("conn_smpp " + c.attrs);
        PeerSession s = run_against_peer(SMSUBMIT_PATH, c.attrs, "  <smpp_msg/>\n");
        ASSERT_EQ(s.problem, "");
        expect_clean_run(s.run);
        ASSERT_EQ(s.pdus().size(), 3u) << s.run.out;
        expect_bind(s.pdus()[0], c.system_id, c.password, c.system_type);
        expect_password_masked(s.run.out, s.pdus()[0]["raw"].text, c.system_id, c.password);
    }
}

TEST(ConfigReading, SmsubmitSendsAddressesAndMessageWhole)
{
    struct Case {
        std::string attrs;
        std::string src, dst, payload;
    };
    const std::string text300 = std::string(100, 'a') + std::string(100, 'b') +
                                std::string(100, 'c');
    const Case cases[] = {
        {"src=\"" + digits20 + "\" dst=\"" + digits20 + "\" msg=\"" + text300 + "\"", digits20,
         digits20, text300},
        // No attribute: empty addresses and an empty message_payload, with
        // the user_message_reference all the same.
        {"", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("smpp_msg " + c.attrs);
        PeerSession s =
            run_against_peer(SMSUBMIT_PATH, "system_id=\"cut\"", "  <smpp_msg " + c.attrs + "/>\n");
        ASSERT_EQ(s.problem, "");
        expect_clean_run(s.run);
        ASSERT_EQ(s.pdus().size(), 3u) << s.run.out;
        const json::Value &sm = s.pdus()[1];
        EXPECT_EQ(sm["source_addr"].text, c.src);
        EXPECT_EQ(sm["destination_addr"].text, c.dst);
        EXPECT_TRUE(sm.has("message_payload"));
        EXPECT_EQ(sm["message_payload"].text, hex_of(c.payload));
        EXPECT_EQ(sm["user_message_reference"].integer(), 36);
    }
}

// A port that nothing listens on at the moment.
int free_port()
{
    int port = 0;
    int fd = loopback_socket(&port);
    if (fd >= 0)
        close(fd);
    return port;
}

TEST(ConfigReading, TcpEndpointAndLocalBind)
{
    const int local = free_port();
    ASSERT_GT(local, 0);
    struct Case {
        const char *name;
        TcpAttrs tcp;
        int remote_port; // what the SMSC sees, 0 for any
    };
    const Case cases[] = {
        {"host name looked up", [](int p) { return "host=\"localhost\" port=\"" + std::to_string(p) + "\""; }, 0},
        {"decimal time-out", [](int p) { return loopback(p) + " timeout=\"2.5\""; }, 0},
        {"local address and port",
         [local](int p) {
             return loopback(p) + " src_addr=\"127.0.0.1\" src_port=\"" + std::to_string(local) +
                    "\"";
         },
         local},
        {"local address, any port", [](int p) { return loopback(p) + " src_addr=\"127.0.0.1\""; },
         0},
        {"empty local address: no bind",
         [](int p) { return loopback(p) + " src_addr=\"\" src_port=\"1\""; }, 0},
        {"local port 0: any", [](int p) { return loopback(p) + " src_addr=\"127.0.0.1\" src_port=\"0\""; },
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PeerSession s = run_against_peer(SMSUBMIT_PATH, "system_id=\"tcp\"", "  <smpp_msg/>\n", c.tcp);
        ASSERT_EQ(s.problem, "");
        expect_clean_run(s.run);
        EXPECT_EQ(s.pdus().size(), 3u) << s.run.out;
        EXPECT_EQ(s.record["sessions"][0]["remote_address"].text, "127.0.0.1");
        if (c.remote_port) {
            EXPECT_EQ(s.record["sessions"][0]["remote_port"].integer(), c.remote_port);
        } else {
            EXPECT_NE(s.record["sessions"][0]["remote_port"].integer(), 1);
        }
    }
}

std::vector<std::string> sources_of_submits(const json::Value &pdus)
{
    std::vector<std::string> found;
    for (const auto &p : pdus.items)
        if (p["command"].text == "submit_sm")
            found.push_back(p["source_addr"].text + "@" + std::to_string(p["sequence_number"].integer()));
    return found;
}

TEST(ConfigReading, SmbatchSendsEveryMessageElementAfterConnSmppInOrder)
{
    // Comments, other elements, a processing instruction of the same name,
    // messages on one line, a nested message and one before conn_smpp: only
    // the smpp_msg elements among config's children after conn_smpp go,
    // and the last one right before </config> as well.
    const std::string doc = "<?xml version=\"1.0\"?>\n"
                            "<config>\n"
                            "  <conn_tcp host=\"127.0.0.1\" port=\"@PORT@\"/>\n"
                            "  <smpp_msg src=\"before\"/>\n"
                            "  <conn_smpp system_id=\"walk\"/>\n"
                            "  <!-- a comment line -->\n"
                            "  <smpp_msg src=\"1\"/>\n"
                            "  <!-- a comment --><smpp_msg src=\"2\"/>\n"
                            "  <smpp_msg src=\"3\"/><smpp_msg src=\"4\"/><smpp_msg src=\"5\"/>\n"
                            "  <other src=\"x\"/>\n"
                            "  <?smpp_msg src=\"pi\"?>\n"
                            "  <smpp_msg src=\"6\">text<smpp_msg src=\"nested\"/></smpp_msg>\n"
                            "  <smpp_msg src=\"7\"/></config>\n";
    PeerSession s = run_against_peer_doc(SMBATCH_PATH, doc);
    ASSERT_EQ(s.problem, "");
    expect_clean_run(s.run);
    EXPECT_EQ(sources_of_submits(s.pdus()),
              (std::vector<std::string>{"1@2", "2@3", "3@4", "4@5", "5@6", "6@7", "7@8"}));
    ASSERT_GE(s.pdus().size(), 1u);
    EXPECT_EQ(s.pdus()[s.pdus().size() - 1]["command"].text, "unbind");
    // The unbind takes the number after the last submit_sm.
    EXPECT_EQ(s.pdus()[s.pdus().size() - 1]["sequence_number"].integer(), 9);
}

TEST(ConfigReading, SmsubmitSendsOnlyTheFirstMessage)
{
    PeerSession s = run_against_peer(SMSUBMIT_PATH, "system_id=\"first\"",
                                     "  <!-- c -->\n  <smpp_msg src=\"1\"/>\n  <smpp_msg src=\"2\"/>\n"
                                     "  <smpp_msg src=\"3\"/>\n");
    ASSERT_EQ(s.problem, "");
    expect_clean_run(s.run);
    EXPECT_EQ(sources_of_submits(s.pdus()), (std::vector<std::string>{"1@2"}));
}

// Runs that end before any connection attempt: exit status 255 and the
// exact output, each line naming what is wrong. conn_tcp points at port 1
// of loopback, where nothing listens, so an attempt would show.
TEST(ConfigReading, ElementsAndOptionsRefusedBeforeConnecting)
{
    TempDir dir;
    const std::string tcp = "  <conn_tcp host=\"127.0.0.1\" port=\"1\"/>\n";
    const std::string smpp = "  <conn_smpp system_id=\"x\"/>\n";
    const std::string msg = "  <smpp_msg/>\n";
    auto doc = [&](const std::string &name, const std::string &text) {
        return dir.write(name, text);
    };
    const std::string good = doc("good.xml", "<config>\n" + tcp + smpp + msg + "</config>\n");
    const std::string missing = dir.path() + "/none.xml";
    // Paths used as given, never cut: the 256-character path's first 255
    // characters are the 255-character path, which holds another file.
    auto at_length = [&](size_t length, const std::string &text) {
        std::string path = testutil::long_path(dir.path(), length);
        return length < 4096 ? doc(path.substr(dir.path().size() + 1), text) : path;
    };
    const std::string path255 = at_length(255, "<config>\n" + smpp + msg + "</config>\n");
    const std::string path256 = at_length(256, "<config>\n" + tcp + smpp + "</config>\n");
    const std::string path4097 = at_length(4097, "");
    const std::string bad = doc("bad.xml", "<config><conn_tcp></config>");
    struct Case {
        std::vector<std::string> args;
        std::string out; // before the usage text when `usage`
        bool usage;
    };
    const Case cases[] = {
        {{}, "Error in parameters\n", true},
        {{"-h"}, "", true},
        {{"-c", good, "-h"}, "", true},
        {{"-x"}, "Error: unrecognized option\n", true},
        {{"-c"}, "Error: unrecognized option\n", true},
        // A file that cannot be read or parsed: its path and the reason.
        {{"-c", missing},
         "Error in xmlParseFile(): cannot read " + missing + ": No such file or directory\n", true},
        {{"-c", bad},
         "Error in xmlParseFile(): " + bad + ", line 1: Premature end of data in tag config "
         "line 1\n",
         true},
        {{"-c", doc("empty.xml", "")},
         "Error in xmlParseFile(): " + dir.path() + "/empty.xml, line 1: Document is empty\n",
         true},
        {{"-c", dir.path()},
         "Error in xmlParseFile(): cannot read " + dir.path() + ": Is a directory\n", true},
        // A later -c replaces an earlier one.
        {{"-c", good, "-c", missing},
         "Error in xmlParseFile(): cannot read " + missing + ": No such file or directory\n", true},
        // Each missing element is named, with where it was looked for.
        {{"-c", missing, "-c", doc("root.xml", "<foo>" + tcp + smpp + msg + "</foo>")},
         "Can't find tag <config>: the root element is <foo>.\n", false},
        {{"-c", doc("childless.xml", "<config/>")}, "Can't find tag <conn_tcp> in <config>.\n",
         false},
        {{"-c", doc("blank.xml", "<config>\n</config>")},
         "Can't find tag <conn_tcp> in <config>.\n", false},
        {{"-c", doc("case.xml", "<config><Conn_tcp/>" + smpp + msg + "</config>")},
         "Can't find tag <conn_tcp> in <config>.\n", false},
        // A processing instruction of the name is not the element.
        {{"-c", doc("pi.xml", "<config><?conn_tcp host=\"x\"?>" + smpp + msg + "</config>")},
         "Can't find tag <conn_tcp> in <config>.\n", false},
        {{"-c", doc("order.xml", "<config>\n" + smpp + tcp + msg + "</config>\n")},
         "Can't find tag <conn_smpp> after <conn_tcp>.\n", false},
        {{"-c", doc("nomsg.xml", "<config>\n" + tcp + smpp + "</config>\n")},
         "Can't find tag <smpp_msg> after <conn_smpp>.\n", false},
        {{"-c", doc("early.xml", "<config>\n" + tcp + msg + smpp + "</config>\n")},
         "Can't find tag <smpp_msg> after <conn_smpp>.\n", false},
        {{"-c", path255}, "Can't find tag <conn_tcp> in <config>.\n", false},
        {{"-c", path256}, "Can't find tag <smpp_msg> after <conn_smpp>.\n", false},
        {{"-c", path4097}, "Error in xmlParseFile(): cannot read " + path4097 + ": File name too long\n",
         true},
    };
    for (const std::string program : {SMSUBMIT_PATH, SMBATCH_PATH}) {
        const std::string usage = "usage: " + program +
                                  "  -c file.xml [-h]\n"
                                  "    -c /path/to/file.xml: config file path.\n"
                                  "    -h : Help, show this message.\n"
                                  "exit status:\n"
                                  "    0   every message was accepted and the unbind answered.\n"
                                  "    1   the session failed from the connection on; the last line counts the\n"
                                  "        messages that the SMSC accepted. Those were accepted before the\n"
                                  "        failure (a later message refused or unanswered, a failed unbind): a\n"
                                  "        retry of the same file sends them again. A message that went\n"
                                  "        unanswered may have been accepted too.\n"
                                  "    255 nothing was sent: help, options, or the configuration refused.\n\n";
        for (const auto &c : cases) {
            std::vector<std::string> argv = {program};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            std::string shown;
            for (const auto &a : c.args)
                shown += " " + a;
            SCOPED_TRACE(program + shown.substr(0, 300));
            testutil::Run r = testutil::run(argv);
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.out, c.out + (c.usage ? usage : ""));
            EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        }
    }
}

// conn_tcp read on its own: what each attribute gives, and the one line
// that refuses a value, naming the attribute and the limit.
TEST(ConfigReading, ConnTcpAttributes)
{
    struct Case {
        std::string attrs;
        std::string refusal; // empty: read
        uint16_t port, src_port;
        double timeout_s;
    };
    const std::string at = "Error in configuration: <conn_tcp> at line 1: ";
    const std::string seconds = " is not a number of seconds from 0.001 to 86400\n";
    const std::string port_range = " is not a whole number from 1 to 65535\n";
    const Case cases[] = {
        {"host=\"h\" port=\"2775\"", "", 2775, 0, 30},
        {"host=\"h\" port=\" 1 \" timeout=\"7\"", "", 1, 0, 7},
        {"host=\"h\" port=\"65535\" timeout=\"0.5\" src_port=\"65535\"", "", 65535, 65535, 0.5},
        {"host=\"h\" port=\"2\" timeout=\".25\" src_port=\"0\"", "", 2, 0, 0.25},
        {"host=\"h\" port=\"2\" timeout=\"3.\"", "", 2, 0, 3},
        {"host=\"h\" port=\"2\" timeout=\"0.001\"", "", 2, 0, 0.001},
        {"host=\"h\" port=\"2\" timeout=\"86400\"", "", 2, 0, 86400},
        {"host=\"h\" port=\"2\" timeout=\"\"", "", 2, 0, 30},
        // Refused: never wrapped, cut or taken in part.
        {"port=\"2775\"", at + "no host, the SMSC's name or address\n", 0, 0, 0},
        {"host=\"h\"", at + "no port, a whole number from 1 to 65535\n", 0, 0, 0},
        {"host=\"h\" port=\"\"", at + "no port, a whole number from 1 to 65535\n", 0, 0, 0},
        {"host=\"h\" port=\"0\"", at + "port \"0\"" + port_range, 0, 0, 0},
        {"host=\"h\" port=\"65536\"", at + "port \"65536\"" + port_range, 0, 0, 0},
        {"host=\"h\" port=\"-1\"", at + "port \"-1\"" + port_range, 0, 0, 0},
        {"host=\"h\" port=\"+1\"", at + "port \"+1\"" + port_range, 0, 0, 0},
        {"host=\"h\" port=\"27 75\"", at + "port \"27 75\"" + port_range, 0, 0, 0},
        {"host=\"h\" port=\"12abc\"", at + "port \"12abc\"" + port_range, 0, 0, 0},
        {"host=\"h\" port=\"0x50\"", at + "port \"0x50\"" + port_range, 0, 0, 0},
        {"host=\"h\" port=\"2775.0\"", at + "port \"2775.0\"" + port_range, 0, 0, 0},
        {"host=\"h\" port=\"4294969071\"", at + "port \"4294969071\"" + port_range, 0, 0, 0},
        {"host=\"h\" port=\"99999999999999999999999\"",
         at + "port \"99999999999999999999999\"" + port_range, 0, 0, 0},
        {"host=\"h\" port=\"1\" src_port=\"65536\"",
         at + "src_port \"65536\" is not a whole number from 0 to 65535\n", 0, 0, 0},
        {"host=\"h\" port=\"1\" timeout=\"0\"", at + "timeout \"0\"" + seconds, 0, 0, 0},
        {"host=\"h\" port=\"1\" timeout=\"0.0001\"", at + "timeout \"0.0001\"" + seconds, 0, 0, 0},
        {"host=\"h\" port=\"1\" timeout=\"-3\"", at + "timeout \"-3\"" + seconds, 0, 0, 0},
        {"host=\"h\" port=\"1\" timeout=\"abc\"", at + "timeout \"abc\"" + seconds, 0, 0, 0},
        {"host=\"h\" port=\"1\" timeout=\".\"", at + "timeout \".\"" + seconds, 0, 0, 0},
        {"host=\"h\" port=\"1\" timeout=\"1e3\"", at + "timeout \"1e3\"" + seconds, 0, 0, 0},
        {"host=\"h\" port=\"1\" timeout=\"inf\"", at + "timeout \"inf\"" + seconds, 0, 0, 0},
        {"host=\"h\" port=\"1\" timeout=\"1,5\"", at + "timeout \"1,5\"" + seconds, 0, 0, 0},
        {"host=\"h\" port=\"1\" timeout=\"86400.5\"", at + "timeout \"86400.5\"" + seconds, 0, 0, 0},
        {"host=\"h\" port=\"1\" timeout=\"4294967297\"", at + "timeout \"4294967297\"" + seconds, 0,
         0, 0},
        {"host=\"h\" port=\"1\" src_addr=\"localhost\"",
         at + "src_addr \"localhost\" is not an IPv4 address in dotted notation\n", 0, 0, 0},
        {"host=\"h\" port=\"1\" src_addr=\"256.0.0.1\"",
         at + "src_addr \"256.0.0.1\" is not an IPv4 address in dotted notation\n", 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.attrs);
        std::string xml = "<conn_tcp " + c.attrs + "/>";
        xmlDocPtr d = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "conn_tcp.xml",
                                    nullptr, 0);
        ASSERT_NE(d, nullptr);
        tcp_settings t;
        testing::internal::CaptureStdout();
        bool ok = read_tcp_settings(xmlDocGetRootElement(d), t);
        std::string out = testing::internal::GetCapturedStdout();
        xmlFreeDoc(d);
        EXPECT_EQ(out, c.refusal);
        EXPECT_EQ(ok, c.refusal.empty());
        if (ok) {
            EXPECT_EQ(t.host, "h");
            EXPECT_EQ(t.port, c.port);
            EXPECT_EQ(t.src_port, c.src_port);
            EXPECT_DOUBLE_EQ(t.timeout_s, c.timeout_s);
        }
    }
}

} // namespace
