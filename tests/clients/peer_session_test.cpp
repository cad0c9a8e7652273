// Whole sessions of smsubmit and smbatch against the test SMSC built on the
// npm package smpp, an SMPP implementation of its own: what it received
// must be what the configuration says.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "checks.h"
#include "npm_peer.h"
#include "support.h"

namespace {

using namespace clients;

TEST(PeerSession, SmsubmitDeliversItsConfiguration)
{
    PeerSession s = run_against_peer(
        SMSUBMIT_PATH, R"(system_id="tarvex" password="pw123456" system_type="demo")",
        "  <smpp_msg src=\"12345\" dst=\"5551234\" msg=\"Hello, SMSC! &lt;1&gt;\"/>\n");
    ASSERT_EQ(s.problem, "");
    expect_clean_run(s.run);
    const json::Value &pdus = s.pdus();
    ASSERT_EQ(pdus.size(), 3u) << s.run.out;

    expect_bind(pdus[0], "tarvex", "pw123456", "demo");
    expect_password_masked(s.run.out, pdus[0]["raw"].text, "tarvex", "pw123456");

    const json::Value &sm = pdus[1];
    EXPECT_EQ(sm["command"].text, "submit_sm");
    EXPECT_EQ(sm["sequence_number"].integer(), 2);
    EXPECT_EQ(sm["source_addr"].text, "12345");
    EXPECT_EQ(sm["destination_addr"].text, "5551234");
    const std::string text = "Hello, SMSC! <1>";
    EXPECT_EQ(sm["message_payload"].text, hex_of(text));
    EXPECT_EQ(sm["user_message_reference"].integer(), 36);
    // Everything else stays zero, the message goes in the payload alone.
    for (const char *f : {"service_type", "schedule_delivery_time", "validity_period",
                          "short_message"})
        EXPECT_EQ(sm[f].text, "") << f;
    for (const char *f : {"source_addr_ton", "source_addr_npi", "dest_addr_ton", "dest_addr_npi",
                          "esm_class", "protocol_id", "priority_flag", "registered_delivery",
                          "replace_if_present_flag", "data_coding", "sm_default_msg_id"})
        EXPECT_EQ(sm[f].integer(), 0) << f;
    // The two TLVs close the PDU, message_payload first: tag 0x0424 with
    // the text's length, then user_message_reference 0x0204, length 2, 36.
    const std::string tail = "0424" + std::string("0010") + hex_of(text) + "020400020024";
    const std::string &raw = sm["raw"].text;
    ASSERT_GE(raw.size(), tail.size());
    EXPECT_EQ(raw.substr(raw.size() - tail.size()), tail);

    EXPECT_EQ(pdus[2]["command"].text, "unbind");
    EXPECT_EQ(pdus[2]["sequence_number"].integer(), 3);
}

// One smbatch message: its attributes and the submit_sm fields that the
// SMSC must see.
struct Message {
    std::string attrs;
    std::string service_type;
    int source_addr_ton, source_addr_npi;
    std::string source_addr;
    int dest_addr_ton, dest_addr_npi;
    std::string destination_addr;
    int esm_class, protocol_id, priority_flag;
    std::string schedule_delivery_time, validity_period;
    int registered_delivery, replace_if_present_flag, data_coding, sm_default_msg_id;
    std::string short_message_hex;
};

void expect_submit(const json::Value &sm, const Message &m, int sequence)
{
    EXPECT_EQ(sm["command"].text, "submit_sm");
    EXPECT_EQ(sm["sequence_number"].integer(), sequence);
    EXPECT_EQ(sm["service_type"].text, m.service_type);
    EXPECT_EQ(sm["source_addr_ton"].integer(), m.source_addr_ton);
    EXPECT_EQ(sm["source_addr_npi"].integer(), m.source_addr_npi);
    EXPECT_EQ(sm["source_addr"].text, m.source_addr);
    EXPECT_EQ(sm["dest_addr_ton"].integer(), m.dest_addr_ton);
    EXPECT_EQ(sm["dest_addr_npi"].integer(), m.dest_addr_npi);
    EXPECT_EQ(sm["destination_addr"].text, m.destination_addr);
    EXPECT_EQ(sm["esm_class"].integer(), m.esm_class);
    EXPECT_EQ(sm["protocol_id"].integer(), m.protocol_id);
    EXPECT_EQ(sm["priority_flag"].integer(), m.priority_flag);
    EXPECT_EQ(sm["schedule_delivery_time"].text, m.schedule_delivery_time);
    EXPECT_EQ(sm["validity_period"].text, m.validity_period);
    EXPECT_EQ(sm["registered_delivery"].integer(), m.registered_delivery);
    EXPECT_EQ(sm["replace_if_present_flag"].integer(), m.replace_if_present_flag);
    EXPECT_EQ(sm["data_coding"].integer(), m.data_coding);
    EXPECT_EQ(sm["sm_default_msg_id"].integer(), m.sm_default_msg_id);
    EXPECT_EQ(sm["short_message"].text, m.short_message_hex);
    // smbatch sends no optional parameter.
    EXPECT_FALSE(sm.has("message_payload"));
    EXPECT_FALSE(sm.has("user_message_reference"));
}

TEST(PeerSession, SmbatchDeliversEveryFieldOfEveryMessage)
{
    // The third message fills short_message to its 254 octets with 508
    // digits; the fourth with the same octets written apart and a comment,
    // 800 characters, read whole.
    std::string full_hex, spaced_hex;
    for (int i = 0; i < 254; ++i) {
        full_hex += std::string{"0123456789abcdef"[i >> 4], "0123456789abcdef"[i & 15]};
        spaced_hex += full_hex.substr(full_hex.size() - 2) + " ";
    }
    spaced_hex += "# all 254 octets, more than 511 characters";
    const Message messages[] = {
        {R"(service_type="CMT" source_addr_ton="1" source_addr_npi="1" src="447700900001" )"
         R"(dest_addr_ton="2" dest_addr_npi="8" dst="447700900002" esm_class="3" )"
         R"(protocol_id="0" priority_flag="1" registered_delivery="1" )"
         R"(replace_if_present_flag="0" data_coding="0" sm_default_msg_id="0" )"
         R"(hex="48 65 6c 6c 6f")",
         "CMT", 1, 1, "447700900001", 2, 8, "447700900002", 3, 0, 1, "", "", 1, 0, 0, 0,
         "48656c6c6f"},
        {R"(service_type="WAP" source_addr_ton="5" source_addr_npi="9" src="Tarvex" )"
         R"(dest_addr_ton="1" dest_addr_npi="1" dst="15551234567" esm_class="64" )"
         R"(protocol_id="127" priority_flag="3" schedule_delivery_time="240101120000000+" )"
         R"(validity_period="000001000000000R" registered_delivery="17" )"
         R"(replace_if_present_flag="1" data_coding="8" sm_default_msg_id="2" )"
         R"(hex="00 48 00 69 # UCS-2 Hi")",
         "WAP", 5, 9, "Tarvex", 1, 1, "15551234567", 64, 127, 3, "240101120000000+",
         "000001000000000R", 17, 1, 8, 2, "00480069"},
        {"src=\"3\" hex=\"" + full_hex + "\"", "", 0, 0, "3", 0, 0, "", 0, 0, 0, "", "", 0, 0, 0, 0,
         full_hex},
        {"src=\"4\" hex=\"" + spaced_hex + "\"", "", 0, 0, "4", 0, 0, "", 0, 0, 0, "", "", 0, 0, 0,
         0, full_hex},
    };
    std::string xml;
    for (const auto &m : messages)
        xml += "  <smpp_msg " + m.attrs + "/>\n";
    PeerSession s = run_against_peer(
        SMBATCH_PATH, R"(system_id="batch" password="b4tch" system_type="bulk")", xml);
    ASSERT_EQ(s.problem, "");
    expect_clean_run(s.run);
    const json::Value &pdus = s.pdus();
    ASSERT_EQ(pdus.size(), 6u) << s.run.out;

    expect_bind(pdus[0], "batch", "b4tch", "bulk");
    expect_password_masked(s.run.out, pdus[0]["raw"].text, "batch", "b4tch");
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("message " + std::to_string(i + 1));
        expect_submit(pdus[static_cast<size_t>(i + 1)], messages[i], 2 + i);
    }
    // The unbind has a number of its own, after the last submit_sm's: no
    // response to it can be taken for another's.
    EXPECT_EQ(pdus[5]["command"].text, "unbind");
    EXPECT_EQ(pdus[5]["sequence_number"].integer(), 6);
}

// A refusal as another SMPP implementation writes it: the second of three
// messages refused, the third never sent, the unbind sent all the same, and
// exit status 1, since not everything was sent.
TEST(PeerSession, SmbatchStopsAtARefusedMessageAndStillUnbinds)
{
    PeerSession s = run_against_peer(SMBATCH_PATH, "system_id=\"refuse\"",
                                     "  <smpp_msg src=\"1\" hex=\"01\"/>\n"
                                     "  <smpp_msg src=\"2\" hex=\"02\"/>\n"
                                     "  <smpp_msg src=\"3\" hex=\"03\"/>\n",
                                     nullptr, {"--refuse-submit", "2:0x45"});
    ASSERT_EQ(s.problem, "");
    EXPECT_EQ(s.run.status, 1);
    EXPECT_EQ(s.run.err, "");
    EXPECT_EQ(failure_lines(s.run.out),
              (std::vector<std::string>{"submit_sm refused: ESME_RSUBMITFAIL (0x00000045)",
                                        "Error in smpp send message."}));
    std::vector<std::string> seen;
    for (const auto &p : s.pdus().items)
        seen.push_back(p["command"].text + " " + std::to_string(p["sequence_number"].integer()));
    EXPECT_EQ(seen, (std::vector<std::string>{"bind_transmitter 1", "submit_sm 2", "submit_sm 3",
                                              "unbind 4"}));
}

// The sample configurations of the demo, pointed at the peer's port in
// place of SMPP's usual 2775.
TEST(PeerSession, DemoSamplesRunCleanly)
{
    struct Sample {
        const char *file;
        std::string program;
        size_t submits;
    };
    const Sample samples[] = {{"smsubmit.xml", SMSUBMIT_PATH, 1}, {"smbatch.xml", SMBATCH_PATH, 3}};
    for (const auto &sample : samples) {
        SCOPED_TRACE(sample.file);
        std::ifstream in(std::string(TARVEX_SAMPLES_DIR) + "/" + sample.file);
        std::stringstream text;
        text << in.rdbuf();
        std::string doc = text.str();
        const std::string usual = "port=\"2775\"";
        size_t at = doc.find(usual);
        ASSERT_NE(at, std::string::npos);
        doc.replace(at, usual.size(), "port=\"@PORT@\"");
        PeerSession s = run_against_peer_doc(sample.program, doc);
        ASSERT_EQ(s.problem, "");
        expect_clean_run(s.run);
        EXPECT_EQ(s.pdus().size(), sample.submits + 2) << s.run.out;
    }
}

} // namespace
