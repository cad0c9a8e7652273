// tarvex-smsc as a program: its options, its first line, a whole set of
// exchanges with the npm smpp client as an independent ESME, and SIGTERM
// with sessions bound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include <httplib.h>

#include "child_process.h"
#include "http_port.h"
#include "temp_dir.h"

namespace sim_test {
namespace {

using namespace std::chrono_literals;

// Shared by the npm client's exchanges and the window test, each of which writes it to a file,
// starts the simulator on it and runs a scenario of the node script against the port it prints.
// "sender" may bind as a transmitter alone, "windowed" has two places in its window and holds each
// answer 300 ms, and the last rule refuses destinations starting 4479 for accounts without a
// profile of their own.
const char *const config = R"(
[[account]]
system_id = "demo"
password = "demo"

[[account]]
system_id = "sender"
password = "pw"
bind_types = ["transmitter"]

[[account]]
system_id = "windowed"
password = "pw"
window = 2
profile = "held"

[[profile]]
name = "held"
[[profile.rule]]
kind = "delay"
delay_ms = 300

[[rule]]
kind = "refuse"
prefix = "4479"
status = "ESME_RINVDSTADR"
)";

// The simulator on a free port; its port, or 0 when it did not say one.
int start_smsc(child_process &smsc, std::vector<std::string> args)
{
    // Put in front, because the first element is the program to run; the caller's options follow
    // these.
    args.insert(args.begin(), {TARVEX_SMSC_PATH, "--port", "0", "--log-level", "warn"});
    if (!smsc.start(args) || !smsc.wait_for("\n", 10s))
        return 0;
    std::smatch m;
    // The newline at the end of the pattern makes sure the port was read whole and not cut off
    // between two reads.
    std::regex first("^listening on 127\\.0\\.0\\.1:([0-9]+)\n");
    if (!std::regex_search(smsc.out, m, first))
        return 0;
    return std::stoi(m[1]);
}

// The script takes the scenario, then the port, then whatever that scenario needs, in this order.
std::vector<std::string> node_client(const std::string &scenario, int port,
                                     const std::vector<std::string> &extra = {})
{
    std::vector<std::string> argv = {TARVEX_NODE, TARVEX_NPM_CLIENT, scenario,
                                     std::to_string(port)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
}

// The PDUs of the SMSC before the client's unbind: all of `pdus` but the
// unbind's answer and the close.
std::string before_unbind(const std::string &pdus)
{
    // "bind_transceiver_resp 0,submit_sm_resp 69,unbind_resp 0,closed" gives 2. An unbind sent by
    // the simulator itself and a "partial" are counted too, since neither matches the two
    // exclusions.
    int n = 0;
    std::size_t at = 0;
    while (at < pdus.size()) {
        // Without a further comma find() gives npos, which min() turns into the end of the string;
        // at then moves past it and the loop ends.
        std::size_t end = std::min(pdus.find(',', at), pdus.size());
        std::string item = pdus.substr(at, end - at);
        // rfind() with position 0 tests for a prefix, so the status after the name does not
        // matter.
        n += item != "closed" && item.rfind("unbind_resp", 0) != 0;
        at = end + 1;
    }
    return std::to_string(n);
}

TEST(Program, HelpNamesEveryOption)
{
    child_process p;
    ASSERT_TRUE(p.start({TARVEX_SMSC_PATH, "--help"}));
    EXPECT_EQ(p.finish(10s), 0);
    for (const char *o : {"--port", "--listen", "--config", "--threads", "--json", "--log-level",
                          "--capture", "--drain-ms", "--mo", "--tls-port", "--tls-cert", "--tls-key",
                          "--http-port", "--http-listen", "--outbind", "--help"})
        EXPECT_NE(p.out.find(o), std::string::npos) << o << "\n" << p.out;
}

TEST(Program, BadConfigurationNamesFileLineAndKey)
{
    testutil::TempDir dir;
    std::string file = dir.write("smsc.toml", "seed = 1\n[[account]]\nsystem_id = 5\n");
    child_process p;
    ASSERT_TRUE(p.start({TARVEX_SMSC_PATH, "--config", file}));
    EXPECT_EQ(p.finish(10s), 2);
    EXPECT_EQ(p.err, "tarvex-smsc: " + file + ":3: account[0].system_id: wants a string\n");
    EXPECT_EQ(p.out, "");
}

// Checks the same run from three sides: the client's own verdict, the statistics printed at exit
// and the capture written on the way.
TEST(Program, ExchangesWithTheNpmClient)
{
    testutil::TempDir dir;
    child_process smsc;
    int port = start_smsc(smsc, {"--threads", "2", "--json", "--capture", dir.path(),
                                 "--config", dir.write("smsc.toml", config)});
    ASSERT_NE(port, 0) << smsc.out << smsc.err;
    child_process client;
    ASSERT_TRUE(client.start(node_client("exchanges", port)));
    EXPECT_EQ(client.finish(30s), 0) << client.out << client.err;
    EXPECT_EQ(client.out, "ok\n") << client.err;

    // The statistics are read after the process has ended, when its output is complete.
    smsc.signal(SIGTERM);
    EXPECT_EQ(smsc.finish(15s), 0) << smsc.err;
    // The statistics: one JSON object after the first line.
    std::string stats = smsc.out.substr(smsc.out.find('\n') + 1);
    // The closing brace after "refused":3 ties that count to the end of its object.
    for (const char *want : {"\"transmitter\":1", "\"receiver\":1", "\"transceiver\":2",
                             "\"refused\":3}", "\"accepted\":4", "\"sent\":1",
                             "\"acknowledged\":1", "\"ESME_RCANCELFAIL\":1"})
        EXPECT_NE(stats.find(want), std::string::npos) << want << "\n" << stats;

    // The capture of the first session (a bind_transmitter and its answer),
    // the password masked, read back by pduview.
    std::ifstream in(dir.path() + "/session-1.txt");
    std::string cap((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each octet of the password "demo" is shown as 2A, an asterisk, so the length and the offsets
    // stay those of the real PDU.
    EXPECT_NE(cap.find("Z ESME -> SMSC\n"
                       "   00 00 00 1F 00 00 00 02   00 00 00 00 00 00 00 01   ........ ........\n"
                       "   64 65 6D 6F 00 2A 2A 2A   2A 00 00 34 00 00 00      demo.*** *..4...\n"),
              std::string::npos)
        << cap;
    EXPECT_NE(cap.find("Z SMSC -> ESME\n   00 00 00 21 80 00 00 02"), std::string::npos) << cap;
    child_process view;
    ASSERT_TRUE(view.start({TARVEX_PDUVIEW_PATH, "-f", dir.path() + "/session-1.txt"}));
    EXPECT_EQ(view.finish(10s), 0) << view.out << view.err;
    // The bind is 31 octets long (0x1F), so its answer starts at octet 31; its own length, 0x21 in
    // the dump above, is 33.
    EXPECT_NE(view.out.find("=== PDU 2 at octet 31, 33 octets"), std::string::npos) << view.out;
}

// With a window of 2 and both answers held, a third request finds no room and is refused.
TEST(Program, AccountWindowRefusesWhatGoesBeyond)
{
    testutil::TempDir dir;
    child_process smsc;
    int port = start_smsc(smsc, {"--threads", "1", "--config", dir.write("smsc.toml", config)});
    ASSERT_NE(port, 0) << smsc.out << smsc.err;
    child_process client;
    ASSERT_TRUE(client.start(node_client("window", port)));
    EXPECT_EQ(client.finish(30s), 0) << client.out << client.err;
    EXPECT_EQ(client.out, "ok\n") << client.err;
    smsc.signal(SIGTERM);
    EXPECT_EQ(smsc.finish(15s), 0) << smsc.err;
    // The bind and the refusal at once, the two held 300 ms each: the
    // latency counts from the request's arrival, through the hold.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(smsc.out, m,
                                  std::regex("\nresponse latency: 4 answers, mean ([0-9.]+) ms")))
        << smsc.out;
    // Two answers at about 0 ms and two at 300 ms or more give a mean of at least 600 / 4 = 150.
    // Slowness of the machine can raise it but not lower it, so there is no upper limit.
    EXPECT_GE(std::stod(m[1]), 150.0) << smsc.out;
}

// An account per fault kind, each with a profile of that rule alone.
std::string fault_accounts()
{
    std::string c;
    for (const char *kind : {"refuse", "throttle", "queue_full", "delay", "drop", "duplicate",
                             "generic_nack", "receipt_first", "unbind", "close", "reorder",
                             "split", "close_mid"}) {
        std::string k = kind;
        // An SMPP system_id holds at most 15 characters. The names listed are shorter and pass
        // unchanged; a longer one would be cut here, while its profile would keep the full name.
        std::string id = k.substr(0, 15);
        // The rule's table comes last on purpose: in TOML the keys appended below belong to the
        // table opened most recently, so they land in this rule.
        c += "[[account]]\nsystem_id = \"" + id + "\"\npassword = \"pw\"\nprofile = \"" + k +
             "\"\n[[profile]]\nname = \"" + k + "\"\n[[profile.rule]]\nkind = \"" + k + "\"\n";
        // These kinds answer with a status, and the tests expect 69, which is ESME_RSUBMITFAIL.
        if (k == "refuse" || k == "generic_nack")
            c += "status = \"ESME_RSUBMITFAIL\"\n";
        if (k == "throttle")
            c += "rate = 0.01\n";
        if (k == "delay")
            c += "delay_ms = 300\n";
        // Long enough for the second request of the pair to come.
        if (k == "reorder")
            c += "delay_ms = 5000\n";
    }
    // A window of 1: a request nacked or dropped leaves no answer owed, so
    // the next one is taken in the window and not refused beyond it.
    c += "[[account]]\nsystem_id = \"nack_window\"\npassword = \"pw\"\nwindow = 1\n"
         "profile = \"generic_nack\"\n"
         "[[account]]\nsystem_id = \"drop_window\"\npassword = \"pw\"\nwindow = 1\n"
         "profile = \"drop\"\n";
    return c;
}

// Runs one client per row against a single simulator. Rows share its state, so their order
// matters: the second "throttle" row is refused only because the first has just used up that
// account's allowance.
TEST(Program, EachFaultSeenByTheClient)
{
    testutil::TempDir dir;
    child_process smsc;
    // One thread: the order of what one session sends is then fixed.
    int port = start_smsc(smsc, {"--threads", "1", "--config",
                                 dir.write("smsc.toml", fault_accounts())});
    ASSERT_NE(port, 0) << smsc.out << smsc.err;
    // pdus is exactly what the client must print: the names of what it received with their status,
    // in order of arrival.
    struct seen {
        const char *account, *pdus;
        int messages = 1;
    };
    const seen cases[] = {
        // 0x45 ESME_RSUBMITFAIL, 0x58 ESME_RTHROTTLED, 0x14 ESME_RMSGQFUL.
        {"refuse", "bind_transceiver_resp 0,submit_sm_resp 69,unbind_resp 0,closed"},
        // One message in 100 s: the first passes, the next is throttled.
        {"throttle", "bind_transceiver_resp 0,submit_sm_resp 0,deliver_sm 0,unbind_resp 0,closed"},
        {"throttle", "bind_transceiver_resp 0,submit_sm_resp 88,unbind_resp 0,closed"},
        // A backlog of 0 pending messages: none is taken.
        {"queue_full", "bind_transceiver_resp 0,submit_sm_resp 20,unbind_resp 0,closed"},
        {"delay", "bind_transceiver_resp 0,deliver_sm 0,submit_sm_resp 0,unbind_resp 0,closed"},
        // The message is taken and its receipt sent; its answer never comes.
        {"drop", "bind_transceiver_resp 0,deliver_sm 0,unbind_resp 0,closed"},
        {"duplicate", "bind_transceiver_resp 0,submit_sm_resp 0,deliver_sm 0,submit_sm_resp 0,"
                      "unbind_resp 0,closed"},
        {"generic_nack", "bind_transceiver_resp 0,generic_nack 69,unbind_resp 0,closed"},
        {"receipt_first", "bind_transceiver_resp 0,deliver_sm 0,submit_sm_resp 0,unbind_resp 0,"
                          "closed"},
        {"unbind", "bind_transceiver_resp 0,submit_sm_resp 0,unbind 0,closed"},
        {"close", "bind_transceiver_resp 0,closed"},
        // Whole PDUs, though each came one octet at a time.
        {"split", "bind_transceiver_resp 0,submit_sm_resp 0,deliver_sm 0,unbind_resp 0,closed"},
        {"close_mid", "bind_transceiver_resp 0,partial,closed"},
        {"nack_window",
         "bind_transceiver_resp 0,generic_nack 69,generic_nack 69,generic_nack 69,unbind_resp 0,"
         "closed",
         3},
        {"drop_window",
         "bind_transceiver_resp 0,deliver_sm 0,deliver_sm 0,deliver_sm 0,unbind_resp 0,closed", 3},
    };
    for (const seen &c : cases) {
        SCOPED_TRACE(c.account);
        child_process client;
        // The script is told how many PDUs come before its unbind, worked out from the expected
        // text, and how many messages to submit.
        ASSERT_TRUE(client.start(node_client(
            "fault", port, {c.account, before_unbind(c.pdus), std::to_string(c.messages)})));
        EXPECT_EQ(client.finish(20s), 0) << client.err;
        EXPECT_EQ(client.out, std::string(c.pdus) + "\n") << client.err;
    }
    // The first answer waits for the second and goes after it.
    child_process client;
    // In the rows above the figure after a name is a status; here it tells the two requests apart,
    // and the later one, 3, is answered first. The 5000 ms of the rule leave ample time for both
    // to be in hand.
    ASSERT_TRUE(client.start(node_client("order", port, {"reorder"})));
    EXPECT_EQ(client.finish(20s), 0) << client.err;
    EXPECT_EQ(client.out, "submit_sm_resp 3,submit_sm_resp 2\n") << client.err;
    smsc.signal(SIGTERM);
    EXPECT_EQ(smsc.finish(15s), 0) << smsc.err;
}

// Five sessions are bound by one client process, and the simulator must say goodbye to each before
// it exits.
TEST(Program, SigtermUnbindsEverySession)
{
    child_process smsc;
    int port = start_smsc(smsc, {"--threads", "2", "--json"});
    ASSERT_NE(port, 0) << smsc.out << smsc.err;
    child_process client;
    ASSERT_TRUE(client.start(node_client("hold", port, {"5"})));
    // The signal has to wait for this line; sent earlier, it could find some of the sessions not
    // yet bound and the counts below would fall short.
    ASSERT_TRUE(client.wait_for("bound 5\n", 20s)) << client.out << client.err;

    smsc.signal(SIGTERM);
    EXPECT_EQ(smsc.finish(15s), 0) << smsc.err;
    // The client too must end by itself with status 0, so it took the unbinds as an orderly close
    // and not as a broken connection.
    EXPECT_EQ(client.finish(15s), 0) << client.out << client.err;
    EXPECT_NE(client.out.find("unbound 5\n"), std::string::npos) << client.out;
    std::string stats = smsc.out.substr(smsc.out.find('\n') + 1);
    EXPECT_NE(stats.find("\"transceiver\":5"), std::string::npos) << stats;
    EXPECT_NE(stats.find("\"unbind\":5"), std::string::npos) << stats;
}

// Runs without a configuration file, so the account "demo" and the profiles "slow" and "healthy"
// are the program's own. The order of the requests matters, since the metrics at the end count
// what went before.
TEST(Program, HttpApi)
{
    child_process smsc;
    int port = start_smsc(smsc, {"--threads", "1", "--http-port", "0"});
    ASSERT_NE(port, 0) << smsc.out << smsc.err;
    int http = http_port(smsc);
    ASSERT_NE(http, 0) << smsc.out;
    httplib::Client api("127.0.0.1", http);
    api.set_read_timeout(10, 0);

    auto stats = api.Get("/stats");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->status, 200);
    // Asked before any client connects, hence no sessions.
    EXPECT_EQ(stats->body.rfind("{\"sessions\":0,", 0), 0u) << stats->body;

    auto ok = api.Post("/profile?account=demo&profile=slow", "", "text/plain");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "ok\n");
    auto bad = api.Post("/profile?account=demo&profile=calm", "", "text/plain");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 404);
    EXPECT_EQ(bad->body, "no profile named \"calm\"\n");
    // Back to "healthy" before the client binds, so that "slow" does not bear on the exchange
    // below.
    ASSERT_TRUE(api.Post("/profile?account=demo&profile=healthy", "", "text/plain"));

    // An MO message reaches the bound receiver.
    child_process client;
    ASSERT_TRUE(client.start(node_client("mo", port)));
    // Posting after the bind is reported fixes the order of the client's lines, which are compared
    // whole further down.
    ASSERT_TRUE(client.wait_for("bound\n", 20s)) << client.out << client.err;
    auto mo = api.Post("/mo?account=demo&from=447700900001&to=12345", "Hello MO", "text/plain");
    ASSERT_TRUE(mo);
    EXPECT_EQ(mo->status, 200);
    EXPECT_EQ(mo->body, "{\"parts\":1}\n");
    EXPECT_EQ(client.finish(20s), 0) << client.out << client.err;
    EXPECT_EQ(client.out, "bound\nmo 447700900001 12345 0 Hello MO\n");
    // There is no "from" here; the request is turned down and adds nothing to the deliver_sm count
    // checked below.
    auto missing = api.Post("/mo?account=demo&to=1", "x", "text/plain");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 400);

    auto metrics = api.Get("/metrics");
    ASSERT_TRUE(metrics);
    // One bind and one deliver_sm went through. The latency count is 1 because the bind is the one
    // request the simulator answered; the deliver_sm is its own request. The +Inf bucket of a
    // histogram takes in each observation, so it equals that count.
    for (const char *want : {"# TYPE tarvex_smsc_binds_total counter\n",
                             "tarvex_smsc_binds_total{type=\"receiver\"} 1\n",
                             "tarvex_smsc_pdus_out_total{pdu=\"deliver_sm\"} 1\n",
                             "tarvex_smsc_store_messages 0\n",
                             "# TYPE tarvex_smsc_response_latency_seconds histogram\n",
                             "tarvex_smsc_response_latency_seconds_bucket{le=\"+Inf\"} 1\n",
                             "tarvex_smsc_response_latency_seconds_count 1\n"})
        EXPECT_NE(metrics->body.find(want), std::string::npos) << want << metrics->body;

    // SIGINT here, SIGTERM in the other tests: both must end the program with status 0.
    smsc.signal(SIGINT);
    EXPECT_EQ(smsc.finish(15s), 0) << smsc.err;
}

// The client turns down the first try with an error, or leaves it without an answer until the 300
// ms timeout. In both cases the same message must come again, 200 ms later.
TEST(Program, MoRefusedOrUnansweredGoesAgain)
{
    testutil::TempDir dir;
    child_process smsc;
    int port = start_smsc(smsc, {"--threads", "1", "--http-port", "0", "--json", "--config",
                                 dir.write("smsc.toml", "mo_retry_ms = 200\nmo_tries = 2\n"
                                                        "deliver_timeout_ms = 300\n")});
    ASSERT_NE(port, 0) << smsc.out << smsc.err;
    int http = http_port(smsc);
    ASSERT_NE(http, 0) << smsc.out;
    httplib::Client api("127.0.0.1", http);
    // The mode is also the text of the message, so the client's output shows that the second
    // delivery carries the same text as the first.
    for (const char *mode : {"refuse", "ignore"}) {
        SCOPED_TRACE(mode);
        child_process client;
        ASSERT_TRUE(client.start(node_client("mo_retry", port, {mode})));
        ASSERT_TRUE(client.wait_for("bound\n", 20s)) << client.out << client.err;
        auto mo = api.Post("/mo?account=demo&from=447700900001&to=12345", mode, "text/plain");
        ASSERT_TRUE(mo);
        EXPECT_EQ(mo->status, 200);
        EXPECT_EQ(client.finish(20s), 0) << client.out << client.err;
        EXPECT_EQ(client.out, "bound\nfirst " + std::string(mode) + "\nagain " + mode + "\n");
    }
    smsc.signal(SIGTERM);
    EXPECT_EQ(smsc.finish(15s), 0) << smsc.err;
    // Two messages of two tries each: four sent, two of them repeats. Nothing is given up,
    // although mo_tries is 2, because the second try of each succeeds.
    EXPECT_NE(smsc.out.find("\"mo\":{\"sent\":4,\"redelivered\":2,\"given_up\":0}"),
              std::string::npos)
        << smsc.out;
}

// A message to a prefix marked unavailable waits. Making the prefix available alerts the submitter
// and then lets the message through.
TEST(Program, AlertWhenADestinationIsBack)
{
    testutil::TempDir dir;
    std::string conf = dir.write("smsc.toml", "[[unavailable]]\nprefix = \"4477\"\n");
    child_process smsc;
    int port = start_smsc(smsc, {"--threads", "1", "--config", conf, "--http-port", "0"});
    ASSERT_NE(port, 0) << smsc.out << smsc.err;
    int http = http_port(smsc);
    ASSERT_NE(http, 0) << smsc.out;
    httplib::Client api("127.0.0.1", http);
    api.set_read_timeout(10, 0);

    child_process client;
    ASSERT_TRUE(client.start(node_client("alert", port, {"447700900001"})));
    // The message must be waiting before the prefix comes back, or there would be nobody to alert.
    ASSERT_TRUE(client.wait_for("submitted\n", 20s)) << client.out << client.err;
    // A prefix that was not configured gets a 404 and leaves 4477 unavailable, as the single alert
    // further down confirms.
    auto unknown = api.Post("/available?prefix=33", "", "text/plain");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(unknown->body, "no unavailable prefix \"33\"\n");
    auto back = api.Post("/available?prefix=4477", "", "text/plain");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, 200);
    EXPECT_EQ(back->body, "{\"alerts\":1}\n");
    EXPECT_EQ(client.finish(20s), 0) << client.out << client.err;
    // The order is part of the check: the alert goes first, then the receipt of the message that
    // had been waiting.
    EXPECT_EQ(client.out, "submitted\nalert 447700900001 447700900999 0\nreceipt DELIVRD\n");

    smsc.signal(SIGTERM);
    EXPECT_EQ(smsc.finish(15s), 0) << smsc.err;
}

// A line for an unknown account is reported with its number, 3, counting the comment line as well,
// and does not keep the program from starting or from delivering the line before it.
TEST(Program, MoFromAFile)
{
    testutil::TempDir dir;
    std::string mo = dir.write("mo.txt", "# account from to text\n"
                                         "demo 447700900001 12345 From the file\n"
                                         "nobody 1 2 lost\n");
    child_process smsc;
    int port = start_smsc(smsc, {"--threads", "1", "--mo", mo});
    ASSERT_NE(port, 0) << smsc.out << smsc.err;
    child_process client;
    ASSERT_TRUE(client.start(node_client("mo", port)));
    EXPECT_EQ(client.finish(20s), 0) << client.out << client.err;
    // The message waited for the bind; node may report it before the bind's
    // callback, as both came in one read.
    EXPECT_NE(client.out.find("mo 447700900001 12345 0 From the file\n"), std::string::npos)
        << client.out;
    smsc.signal(SIGTERM);
    EXPECT_EQ(smsc.finish(15s), 0);
    // Read after the process has finished, so that its stderr is complete.
    EXPECT_NE(smsc.err.find(mo + ":3: no account with system_id \"nobody\"\n"), std::string::npos)
        << smsc.err;
}

// Sequence numbers run up to 0x7FFFFFFF and start again at 1, not 0. Starting two below the wrap
// lets three receipts cross it.
TEST(Program, SequenceNumbersWrapAndEnquireLink)
{
    testutil::TempDir dir;
    child_process smsc;
    int port = start_smsc(smsc, {"--threads", "1", "--config",
                                 dir.write("smsc.toml", "first_sequence_number = 2147483646\n"
                                                        "enquire_link_ms = 1000\n")});
    ASSERT_NE(port, 0) << smsc.out << smsc.err;
    child_process client;
    ASSERT_TRUE(client.start(node_client("sequence", port)));
    // The receipts take 2147483646, 2147483647 and 1, and the enquire_link takes the next number
    // from the same counter, 2.
    EXPECT_EQ(client.finish(20s), 0) << client.out << client.err;
    // 0x7FFFFFFE, 0x7FFFFFFF, then 1; an enquire_link after 1 s of silence
    // (longer than a loaded machine keeps the client from its next submit).
    EXPECT_EQ(client.out, "deliver_sm 2147483646,deliver_sm 2147483647,deliver_sm 1,"
                          "enquire_link 2\n")
        << client.err;
    smsc.signal(SIGTERM);
    EXPECT_EQ(smsc.finish(15s), 0);
}

// smload (an ESME on the session engine) with a transceiver bind and
// receipts: its summary says what it got.
struct load_run {
    // -1 stays when a run ends early, so a test that expects 0 fails instead of passing on a load
    // that never ran.
    int smsc_status = -1, load_status = -1;
    std::string summary, stats;
};
// Starts a simulator without a configuration, runs smload against it to its end, then stops it and
// returns both outputs. It asserts nothing itself; the callers check the statuses first and then
// look for pieces of the JSON.
load_run run_smload(const std::vector<std::string> &args)
{
    load_run r;
    child_process smsc;
    int port = start_smsc(smsc, {"--json"});
    if (port == 0)
        return r;
    child_process load;
    std::vector<std::string> argv = {TARVEX_SMLOAD_PATH, "--port", std::to_string(port),
                                     "--system-id", "demo", "--password", "demo", "--json"};
    // The test's own options come after the address and the login, which are the same for each
    // run.
    argv.insert(argv.end(), args.begin(), args.end());
    if (!load.start(argv))
        return r;
    // smload finishes before the signal is sent, so the simulator's statistics cover the whole
    // load and no session is cut short.
    r.load_status = load.finish(60s);
    // Error text is joined to the summary so that a failed expectation prints the reason too.
    r.summary = load.out + load.err;
    smsc.signal(SIGTERM);
    r.smsc_status = smsc.finish(15s);
    r.stats = smsc.out;
    return r;
}

TEST(Program, TlsPort)
{
    testutil::TempDir dir;
    // The certificate is made afresh for the test and signed by its own key, so the one file
    // serves as the server's certificate and, through --ca, as the authority smload trusts. It
    // names both localhost and 127.0.0.1.
    std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
    std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                       "-nodes -days 2 -subj /CN=localhost -addext "
                       "subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
                       key + " -out " + cert + " >/dev/null 2>&1";
    // Needs the openssl command on the path; without it the test fails here, with this message,
    // and not later in the handshake.
    ASSERT_EQ(std::system(make.c_str()), 0) << "the openssl command made no certificate";
    child_process smsc;
    // This port is the plain one and is just checked. The TLS port is announced on a line of its
    // own, read below.
    ASSERT_NE(start_smsc(smsc, {"--tls-port", "0", "--tls-cert", cert, "--tls-key", key}), 0)
        << smsc.out << smsc.err;
    ASSERT_TRUE(smsc.wait_for("\ntls on 127.0.0.1:", 10s)) << smsc.out;
    ASSERT_TRUE(smsc.wait_for("\n", 1s));
    std::smatch m;
    std::regex tls_line("\ntls on 127\\.0\\.0\\.1:([0-9]+)\n");
    ASSERT_TRUE(std::regex_search(smsc.out, m, tls_line)) << smsc.out;
    child_process load;
    ASSERT_TRUE(load.start({TARVEX_SMLOAD_PATH, "--port", m[1], "--tls", "--ca", cert,
                            "--system-id", "demo", "--password", "demo", "--bind", "trx",
                            "--dlr", "--count", "500", "--json"}));
    EXPECT_EQ(load.finish(60s), 0) << load.out << load.err;
    // The comma after the number matters: without it 5000 would match as well.
    EXPECT_NE(load.out.find("\"accepted\":500,"), std::string::npos) << load.out;
    EXPECT_NE(load.out.find("\"receipts\":500,"), std::string::npos) << load.out;
    smsc.signal(SIGTERM);
    EXPECT_EQ(smsc.finish(15s), 0) << smsc.err;
}

// Checks receipts from both ends: smload matched each of the 5000 to a message it had sent, and
// the simulator got an answer to each one it delivered.
TEST(Program, SmloadWithReceiptsOnTransceivers)
{
    load_run r = run_smload({"--bind", "trx", "--dlr", "--count", "5000", "--connections", "4",
                             "--window", "20"});
    EXPECT_EQ(r.load_status, 0) << r.summary;
    EXPECT_EQ(r.smsc_status, 0) << r.stats;
    // The status object is matched up to its closing brace, so a second status beside ESME_ROK
    // would make this fail.
    for (const char *want : {"\"accepted\":5000,", "\"failed\":0,", "\"receipts\":5000,",
                             "\"receipts_unmatched\":0,", "\"status\":{\"ESME_ROK\":5000}"})
        EXPECT_NE(r.summary.find(want), std::string::npos) << want << "\n" << r.summary;
    EXPECT_NE(r.stats.find("\"sent\":5000,\"acknowledged\":5000"), std::string::npos)
        << r.stats;
}

// The longest message_payload a parameter holds, 65535 octets of GSM 03.38,
// in a PDU above the engine's default largest.
TEST(Program, SmloadWithTheLongestMessagePayload)
{
    // 65535 is the most a TLV's 16-bit length can state. The letter 'a' takes one octet in GSM
    // 03.38, so the text fills the parameter exactly.
    load_run r = run_smload({"--bind", "trx", "--dlr", "--count", "20", "--window", "4",
                             "--split", "payload", "--text", std::string(65535, 'a')});
    EXPECT_EQ(r.load_status, 0) << r.summary;
    EXPECT_EQ(r.smsc_status, 0) << r.stats;
    // No protocol errors means that smload read what came back without complaint, besides having
    // its large requests accepted.
    for (const char *want : {"\"accepted\":20,", "\"receipts\":20,", "\"protocol_errors\":0,"})
        EXPECT_NE(r.summary.find(want), std::string::npos) << want << "\n" << r.summary;
}

// 2000 messages over 1000 connections is two for each on average; the point is the number of
// sessions, not the traffic.
TEST(Program, ThousandSessionsAtOnce)
{
    load_run r = run_smload({"--bind", "trx", "--dlr", "--count", "2000", "--connections",
                             "1000", "--window", "2"});
    EXPECT_EQ(r.load_status, 0) << r.summary;
    EXPECT_EQ(r.smsc_status, 0) << r.stats;
    for (const char *want : {"\"accepted\":2000,", "\"bound\":1000,", "\"receipts\":2000,"})
        EXPECT_NE(r.summary.find(want), std::string::npos) << want << "\n" << r.summary;
    // The simulator's own count of transceiver binds must agree with the 1000 that smload reports
    // as bound.
    EXPECT_NE(r.stats.find("\"transceiver\":1000,"), std::string::npos) << r.stats;
}

} // namespace
} // namespace sim_test
