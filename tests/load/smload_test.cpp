// smload against the npm SMSC of tests/smsc/load_peer.js, which answers each
// submit_sm a little later and counts the requests outstanding at once in
// each session: every message answered, every receipt matched, the window
// never exceeded; and smload's refusals and exit statuses.
#include <gtest/gtest.h>

#include "node_peer.h"
#include "run.h"

namespace {

using loadtest::node_peer;

struct Outcome {
    testutil::Run run;
    json::Value summary; // smload's --json
    json::Value peer;    // what the peer counted
};

// Runs smload with `args` (and --port, --json) against a fresh peer started
// with `peer_args` for `sessions` sessions.
Outcome run_smload(std::vector<std::string> args, std::vector<std::string> peer_args = {},
                   int sessions = 1)
{
    Outcome o;
    node_peer peer;
    peer_args.insert(peer_args.end(), {"--sessions", std::to_string(sessions), "--timeout", "25"});
    std::string problem = peer.start("load_peer.js", peer_args);
    EXPECT_EQ(problem, "");
    if (!problem.empty())
        return o;
    std::vector<std::string> argv = {SMLOAD_PATH, "--port", std::to_string(peer.port()), "--json"};
    argv.insert(argv.end(), args.begin(), args.end());
    o.run = testutil::run(argv);
    std::string error;
    EXPECT_TRUE(json::Parser(o.run.out).parse(o.summary, error)) << error << "\n" << o.run.out;
    EXPECT_EQ(peer.finish(o.peer), "");
    return o;
}

struct LoadCase {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> peer_args;
    int connections;
    int window;
    long long submits; // submit_sm in all
    bool receipts;
};

TEST(Smload, EveryMessageAnsweredWithinTheWindow)
{
    const std::string long_text(400, 'a'); // 3 parts of GSM 03.38
    const LoadCase cases[] = {
        {"one connection", {"--count", "300", "--window", "4", "--bind", "tx"}, {}, 1, 4, 300,
         false},
        {"three connections, receipts",
         {"--count", "600", "--connections", "3", "--window", "6", "--dlr"}, {}, 3, 6, 600, true},
        {"hex ids, receipts before their responses",
         {"--count", "200", "--window", "8", "--dlr"},
         {"--ids", "hex", "--receipt-first"}, 1, 8, 200, true},
        {"a long text in parts", {"--count", "50", "--window", "5", "--text", long_text, "--dlr"},
         {}, 1, 5, 150, true},
        {"sar parameters", {"--count", "20", "--text", long_text, "--split", "sar"}, {}, 1, 10,
         60, false},
        {"at a rate", {"--count", "60", "--rate", "300", "--connections", "2"}, {}, 2, 10, 60,
         false},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = run_smload(c.args, c.peer_args, c.connections);
        EXPECT_EQ(o.run.status, 0) << o.run.err;
        const json::Value &s = o.summary;
        EXPECT_EQ(s["submitted"].integer(), c.submits);
        EXPECT_EQ(s["accepted"].integer(), c.submits);
        EXPECT_EQ(s["failed"].integer(), 0);
        EXPECT_EQ(s["timed_out"].integer(), 0);
        EXPECT_EQ(s["status"]["ESME_ROK"].integer(), c.submits);
        EXPECT_EQ(s["receipts"].integer(), c.receipts ? c.submits : 0);
        EXPECT_TRUE(s["latency_ms"].has("p50") && s["latency_ms"].has("p90") &&
                    s["latency_ms"].has("p99") && s["latency_ms"].has("max"));
        EXPECT_TRUE(s.has("messages_per_second"));
        const json::Value &sessions = o.peer["sessions"];
        ASSERT_EQ(sessions.size(), static_cast<size_t>(c.connections));
        long long submits = 0;
        for (size_t i = 0; i < sessions.size(); ++i) {
            const json::Value &p = sessions[i];
            submits += p["submits"].integer();
            EXPECT_EQ(p["answered"].integer(), p["submits"].integer());
            EXPECT_LE(p["max_outstanding"].integer(), c.window);
            EXPECT_GE(p["max_outstanding"].integer(), 1);
            EXPECT_TRUE(p["unbind"].boolean) << "session " << i << " ended without unbind";
            EXPECT_EQ(p["receipt_resps"].integer(), p["receipts_sent"].integer());
        }
        EXPECT_EQ(submits, c.submits);
    }
}

// --split payload: the whole text in one message_payload, above the 1024
// octets of a record's parameter up to the 65535 that the parameter's length
// allows; the peer decodes each and keeps what it got.
TEST(Smload, OneMessagePayloadUpToItsLimit)
{
    std::string cyrillic;
    for (int i = 0; i < 2000; ++i)
        cyrillic += "\xD0\xB6"; // U+0436, 2 octets of UCS-2 each
    struct Case {
        const char *name;
        std::string text;
        int data_coding;
    };
    const Case cases[] = {
        {"a short text", "hello", 0},
        {"3000 septets of GSM 03.38", std::string(3000, 'a'), 0},
        {"4000 octets of UCS-2", cyrillic, 8},
        {"65535 octets, the most a parameter holds", std::string(65535, 'b'), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = run_smload({"--count", "3", "--window", "2", "--split", "payload", "--text",
                                c.text});
        EXPECT_EQ(o.run.status, 0) << o.run.err;
        EXPECT_EQ(o.summary["submitted"].integer(), 3);
        EXPECT_EQ(o.summary["accepted"].integer(), 3);
        const json::Value &payloads = o.peer["sessions"][0]["payloads"];
        ASSERT_EQ(payloads.size(), 3u);
        for (size_t i = 0; i < payloads.size(); ++i) {
            EXPECT_EQ(payloads[i]["data_coding"].integer(), c.data_coding);
            EXPECT_EQ(payloads[i]["sm_length"].integer(), 0);
            EXPECT_TRUE(payloads[i]["text"].text == c.text)
                << payloads[i]["text"].text.size() << " characters arrived";
        }
    }
}

// The open loop: 60 messages at 300/s take at least the 0.2 s of their
// schedule, whatever the SMSC's speed.
TEST(Smload, ARateSpreadsTheMessagesOverTheirSchedule)
{
    Outcome o = run_smload({"--count", "60", "--rate", "300"});
    EXPECT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_GE(o.summary["seconds"].number, 0.19);
}

// --duration alone ends the sending by time; a receiver only listens.
TEST(Smload, ByDurationAndAsAReceiver)
{
    Outcome o = run_smload({"--duration", "0.3", "--rate", "200"});
    EXPECT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_GT(o.summary["submitted"].integer(), 20);
    EXPECT_EQ(o.summary["accepted"].integer(), o.summary["submitted"].integer());
    EXPECT_EQ(o.peer["sessions"][0]["submits"].integer(), o.summary["submitted"].integer());

    Outcome rx = run_smload({"--bind", "rx", "--duration", "0.2"});
    EXPECT_EQ(rx.run.status, 0) << rx.run.err;
    EXPECT_EQ(rx.summary["submitted"].integer(), 0);
    EXPECT_EQ(rx.peer["sessions"][0]["bind"].text, "bind_receiver");
    EXPECT_TRUE(rx.peer["sessions"][0]["unbind"].boolean);
}

TEST(Smload, ARefusedBindFailsTheRun)
{
    Outcome o = run_smload({"--count", "10"}, {"--refuse-bind", "5"});
    EXPECT_EQ(o.run.status, 1);
    EXPECT_NE(o.run.err.find("bind refused: ESME_RALYBND"), std::string::npos) << o.run.err;
    EXPECT_EQ(o.summary["submitted"].integer(), 0);
}

TEST(Smload, RefusesWrongOptions)
{
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{"--dlr", "--bind", "tx"}, "--dlr needs a bind that receives"},
        {{"--count", "0"}, "--count must be at least 1"},
        {{"--window", "0"}, "--window must be at least 1"},
        {{"--ca", "x.pem"}, "--ca is for --tls"},
        {{"--bind", "rx"}, "--bind rx takes deliver_sm until --count or --duration"},
        {{"--bind", "xx"}, "--bind"},
        {{"--split", "other"}, "--split"},
        {{"--text", std::string(256 * 160, 'x')}, "--text"},
        {{"--split", "payload", "--text", std::string(65536, 'x')},
         "--text: split: 65536 octets, above the 65535 of a message_payload"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv = {SMLOAD_PATH, "--port", "1"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        testutil::Run r = testutil::run(argv);
        EXPECT_NE(r.status, 0) << c.message;
        EXPECT_NE(r.status, 1) << c.message; // 1 is a failed run, not a wrong option
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// TLS with a certificate the test makes: verified against --ca; without
// it the SMSC's self-signed certificate is refused, since verification is
// on by default.
TEST(Smload, Tls)
{
    testutil::TempDir dir;
    const std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                             "-nodes -days 2 -subj /CN=localhost -addext "
                             "subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                             " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    Outcome o = run_smload({"--count", "100", "--dlr", "--tls", "--ca", cert},
                           {"--cert", cert, "--key", key});
    EXPECT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_EQ(o.summary["receipts"].integer(), 100);

    // No session starts, so the peer does not stop by itself: it is killed.
    node_peer peer;
    ASSERT_EQ(peer.start("load_peer.js", {"--cert", cert, "--key", key, "--timeout", "25"}), "");
    testutil::Run refused = testutil::run(
        {SMLOAD_PATH, "--port", std::to_string(peer.port()), "--count", "10", "--tls"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("certificate"), std::string::npos) << refused.err;
}

TEST(Smload, NoSmscThere)
{
    testutil::Run r = testutil::run({SMLOAD_PATH, "--port", "1", "--count", "5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("connect to 127.0.0.1:1: Connection refused"), std::string::npos)
        << r.err;
}

} // namespace
