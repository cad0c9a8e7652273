// tarvex-smsc's outbind as a program: an ESME of plain octets listens on a
// free port, the simulator connects to it with --outbind, the ESME checks
// the outbind, binds as a receiver on that connection and gets the receipt
// of a message a transmitter of the same account submitted; then the same
// outbind asked for through the HTTP API while the simulator runs.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>

#include <tarvex/io/loop.hpp>

#include "child_process.h"
#include "http_port.h"
#include "temp_dir.h"

namespace sim_test {
namespace {

using namespace std::chrono_literals;
using octets = std::vector<std::uint8_t>;

std::uint32_t be32(const octets &p, std::size_t at)
{
    return std::uint32_t{p[at]} << 24 | std::uint32_t{p[at + 1]} << 16 |
           std::uint32_t{p[at + 2]} << 8 | p[at + 3];
}

// What the two ends of the test saw, for the test's thread to await.
struct seen {
    octets outbind;        // the first PDU of the simulator's connection
    octets bind_resp;      // the answer to the ESME's bind_receiver
    octets submit_resp;    // the answer to the transmitter's submit_sm
    std::string receipt;   // the body of the deliver_sm
    std::string fault;     // what went wrong, for the test to report
};

// A connection of plain octets: gathers the PDUs that arrive and lets
// `on_pdu` answer each one.
class octet_peer : public tarvex::io::connection_handler {
  public:
    explicit octet_peer(seen &s) : seen_(s) {}
    void on_open(const tarvex::io::link_info &, tarvex::io::time_point) override { opened(); }
    void on_bytes(std::span<const std::uint8_t> b, tarvex::io::time_point) override
    {
        in_.insert(in_.end(), b.begin(), b.end());
        while (in_.size() >= 16 && in_.size() >= be32(in_, 0)) {
            std::size_t n = be32(in_, 0);
            if (n < 16) {
                seen_.fault = "a command_length below 16";
                done_ = true;
                return;
            }
            octets pdu(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(n));
            in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(n));
            on_pdu(pdu);
        }
    }
    void on_deadline(tarvex::io::time_point) override {}
    std::size_t bytes_to_write(std::span<std::uint8_t> room) override
    {
        std::size_t n = std::min(room.size(), out_.size());
        std::copy_n(out_.begin(), n, room.begin());
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }
    tarvex::io::time_point next_deadline() const override { return tarvex::io::no_deadline; }
    bool want_close() const override { return done_ && out_.empty(); }
    void on_shutdown(tarvex::io::time_point) override { done_ = true; }
    tarvex::io::after_close on_closed(const tarvex::io::close_reason &,
                                      tarvex::io::time_point) override
    {
        return tarvex::io::after_close::stop;
    }

  protected:
    virtual void opened() {}
    virtual void on_pdu(const octets &pdu) = 0;
    void send(const octets &pdu) { out_.insert(out_.end(), pdu.begin(), pdu.end()); }
    seen &seen_;
    bool done_ = false;

  private:
    octets in_, out_;
};

// The ESME: outbind in, bind_receiver out, then the receipt answered.
class esme : public octet_peer {
  public:
    using octet_peer::octet_peer;

  protected:
    void on_pdu(const octets &pdu) override
    {
        if (seen_.outbind.empty()) {
            seen_.outbind = pdu;
            // bind_receiver: esme1, pw1, system_type "", interface_version
            // 0x34, addr_ton 0, addr_npi 0, address_range "".
            send({0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                  0x00, 0x00, 0x00, 0x01, 'e', 's', 'm', 'e', '1', 0x00, 'p', 'w', '1', 0x00,
                  0x00, 0x34, 0x00, 0x00, 0x00});
        } else if (seen_.bind_resp.empty()) {
            seen_.bind_resp = pdu;
        } else if (be32(pdu, 4) == 0x00000005) {
            // deliver_sm: its body, where the receipt's text lies.
            seen_.receipt.assign(pdu.begin() + 16, pdu.end());
            // deliver_sm_resp, message_id "".
            send({0x00, 0x00, 0x00, 0x11, 0x80, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00,
                  pdu[12], pdu[13], pdu[14], pdu[15], 0x00});
        }
    }
};

// The transmitter of the same account: binds, submits one message asking
// for its receipt.
class transmitter : public octet_peer {
  public:
    using octet_peer::octet_peer;

  protected:
    void opened() override
    {
        // bind_transmitter: esme1, pw1, as the ESME's bind.
        send({0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
              0x00, 0x00, 0x01, 'e', 's', 'm', 'e', '1', 0x00, 'p', 'w', '1', 0x00, 0x00, 0x34,
              0x00, 0x00, 0x00});
    }
    void on_pdu(const octets &pdu) override
    {
        if (be32(pdu, 4) == 0x80000002 && be32(pdu, 8) == 0) {
            // submit_sm from 1 to 2, registered_delivery 1, "hi".
            send({0x00, 0x00, 0x00, 0x25, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,
                  0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, '1',  0x00, 0x00, 0x00, '2',
                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 'h', 'i'});
        } else if (be32(pdu, 4) == 0x80000004) {
            seen_.submit_resp = pdu;
        } else {
            seen_.fault = "the transmitter got command_id " + std::to_string(be32(pdu, 4)) +
                          " status " + std::to_string(be32(pdu, 8));
            done_ = true;
        }
    }
};

// The ESME's end: a loop on the test's thread, listening on a free port.
struct esme_end {
    seen s;
    std::unique_ptr<tarvex::io::loop> loop;
    std::uint16_t port = 0;

    bool start()
    {
        auto lp = tarvex::io::loop::create();
        if (!lp)
            return false;
        loop = std::move(*lp);
        tarvex::io::server_options so;
        so.address = "127.0.0.1";
        so.port = 0;
        auto lid = loop->listen(so, [this](const tarvex::io::link_info &) {
            return std::make_unique<esme>(s);
        });
        if (!lid)
            return false;
        auto p = loop->listener_port(*lid);
        if (!p)
            return false;
        port = *p;
        return true;
    }
    // Runs the loop until `ready` holds or something went wrong; a bound
    // of rounds, not of time, keeps the test from hanging.
    template <class F> bool await(F ready)
    {
        for (int i = 0; i < 600 && !ready() && s.fault.empty(); ++i)
            if (!loop->run_once(50ms))
                return false;
        return ready();
    }
    void end()
    {
        loop->stop();
        (void)loop->run_once(0ms);
    }
};

// The outbind of esme1 and pw1, and the simulator's answer to the bind.
void expect_outbind_and_bind(const seen &s)
{
    // outbind: command_length 26, command_id 0x0B, status 0, sequence 1,
    // system_id "esme1", password "pw1".
    EXPECT_EQ(s.outbind, (octets{0x00, 0x00, 0x00, 0x1A, 0x00, 0x00, 0x00, 0x0B, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 'e',  's',
                                 'm',  'e',  '1',  0x00, 'p',  'w',  '1',  0x00}));
    // bind_receiver_resp, ESME_ROK, to sequence 1.
    ASSERT_GE(s.bind_resp.size(), 16u);
    EXPECT_EQ(be32(s.bind_resp, 4), 0x80000001u);
    EXPECT_EQ(be32(s.bind_resp, 8), 0u);
    EXPECT_EQ(be32(s.bind_resp, 12), 1u);
}

std::string esme1_account(std::uint16_t esme_port)
{
    return "[[account]]\nsystem_id = \"esme1\"\npassword = \"pw1\"\noutbind = \"127.0.0.1:" +
           std::to_string(esme_port) + "\"\n";
}

TEST(ProgramOutbind, EsmeBindsAsReceiverAndGetsTheReceipt)
{
    esme_end e;
    ASSERT_TRUE(e.start());
    seen &s = e.s;

    testutil::TempDir dir;
    std::string conf = dir.write("smsc.toml", esme1_account(e.port));
    child_process smsc;
    ASSERT_TRUE(smsc.start({TARVEX_SMSC_PATH, "--port", "0", "--threads", "1", "--log-level",
                            "info", "--config", conf, "--outbind", "esme1"}));
    ASSERT_TRUE(smsc.wait_for("\n", 10s)) << smsc.err;
    std::string first = smsc.out.substr(0, smsc.out.find('\n'));
    ASSERT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << smsc.out;
    auto port = static_cast<std::uint16_t>(std::stoi(first.substr(first.rfind(':') + 1)));

    ASSERT_TRUE(e.await([&] { return !s.bind_resp.empty(); })) << s.fault << smsc.err;
    expect_outbind_and_bind(s);

    tarvex::io::client_options co;
    co.host = "127.0.0.1";
    co.port = port;
    ASSERT_TRUE(e.loop->connect(co, std::make_unique<transmitter>(s)));
    ASSERT_TRUE(e.await([&] { return !s.receipt.empty(); })) << s.fault << smsc.err;
    ASSERT_GE(s.submit_resp.size(), 16u);
    EXPECT_EQ(be32(s.submit_resp, 8), 0u);
    EXPECT_NE(s.receipt.find(" stat:DELIVRD "), std::string::npos) << s.receipt;
    // The password is never logged.
    EXPECT_EQ(smsc.err.find("pw1"), std::string::npos) << smsc.err;

    e.end();
    smsc.signal(SIGTERM);
    EXPECT_EQ(smsc.finish(15s), 0) << smsc.err;
    EXPECT_EQ(smsc.err.find("pw1"), std::string::npos) << smsc.err;
}

// No --outbind: the HTTP API asks for it while the simulator runs.
TEST(ProgramOutbind, AskedThroughTheHttpApi)
{
    esme_end e;
    ASSERT_TRUE(e.start());

    testutil::TempDir dir;
    std::string conf = dir.write("smsc.toml", esme1_account(e.port) +
                                                  "[[account]]\nsystem_id = \"plain\"\n"
                                                  "password = \"pw2\"\n");
    child_process smsc;
    ASSERT_TRUE(smsc.start({TARVEX_SMSC_PATH, "--port", "0", "--threads", "1", "--log-level",
                            "info", "--config", conf, "--http-port", "0"}));
    int http = http_port(smsc);
    ASSERT_NE(http, 0) << smsc.out << smsc.err;
    httplib::Client api("127.0.0.1", http);
    api.set_read_timeout(30, 0);

    // The status and the body of each answer.
    auto post = [&api](const char *path) {
        auto r = api.Post(path, "", "text/plain");
        return r ? std::to_string(r->status) + " " + r->body : std::string("no answer");
    };
    EXPECT_EQ(post("/outbind?account=nobody"), "404 no account with system_id \"nobody\"\n");
    EXPECT_EQ(post("/outbind?account=plain"), "409 account \"plain\" has no outbind address\n");
    EXPECT_EQ(post("/outbind"), "400 wants the parameter account\n");
    // The simulator's connect waits in our listener's backlog until the
    // loop below accepts it.
    EXPECT_EQ(post("/outbind?account=esme1"), "202 {\"outbind\":\"esme1\"}\n");
    ASSERT_TRUE(e.await([&] { return !e.s.bind_resp.empty(); })) << e.s.fault << smsc.err;
    expect_outbind_and_bind(e.s);

    e.end();
    smsc.signal(SIGTERM);
    EXPECT_EQ(smsc.finish(15s), 0) << smsc.err;
    EXPECT_EQ(smsc.err.find("pw1"), std::string::npos) << smsc.err;
}

TEST(ProgramOutbind, AccountWithoutAddressIsRefused)
{
    child_process smsc;
    ASSERT_TRUE(smsc.start({TARVEX_SMSC_PATH, "--port", "0", "--outbind", "demo"}));
    EXPECT_EQ(smsc.finish(10s), 2);
    EXPECT_EQ(smsc.err, "tarvex-smsc: --outbind: account \"demo\" has no outbind address\n");
}

} // namespace
} // namespace sim_test
