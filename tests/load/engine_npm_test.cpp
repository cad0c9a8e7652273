// The session engine on the event loop (io::session_handler) against the
// npm SMSCs of tests/smsc: peer.js, the client tests' SMSC, records every
// PDU it got; load_peer.js sends receipts. The ESME binds, submits, answers
// the receipts, unbinds, and each request ends in its one event.
#include <gtest/gtest.h>

#include <tarvex/io/loop.hpp>
#include <tarvex/io/session_handler.hpp>
#include <tarvex/tarvex.hpp>

#include "node_peer.h"

namespace {

namespace ses = tarvex::session;
namespace io = tarvex::io;
using loadtest::node_peer;
using tarvex::command_id;
using tarvex::command_status;

// Each test starts a node peer, runs one session through the event loop until its connection is
// gone, then compares two tallies: what the handler saw, gathered in this record, and what the
// peer wrote to its JSON file. The handler is handed over to the loop and keeps only a reference
// to the record, so the record must outlive the loop and can be read after it. Events drive the
// session: each one updates the tallies, then tries to submit more or to unbind. The peer's file
// is read last, once the peer has exited.
struct esme_record {
    int bound = 0;
    // This count, other_responses and ended_otherwise are summed to decide when to unbind, so one
    // submit must raise just one of them.
    int accepted = 0;
    int other_responses = 0;
    int ended_otherwise = 0; // timed out, unanswered
    int receipts = 0;
    std::vector<std::uint32_t> sequence_numbers;
    // Stays empty until a closed event arrives, so comparing it with a reason also fails when the
    // event never came.
    std::optional<ses::close_reason> closed;
    // A list, so that a test can check for exactly one close.
    std::vector<io::close_reason> connection_closes;
};

// Binds, submits `count` messages, unbinds once each has its response (and
// its receipt, when it asks for one).
class test_esme : public io::session_handler {
  public:
    test_esme(esme_record &r, ses::bind_type type, int count, bool receipts)
        : io::session_handler(options()), r_(r), type_(type), count_(count), receipts_(receipts)
    {
    }

  private:
    // Static because it is called to build the base class, before any member of this class exists.
    static ses::options options()
    {
        ses::options o;
        o.window = 4;
        // Well below the roughly 20 s that run_esme allows, so a silent peer shows up as an event
        // and not just as a session that did not end.
        o.response_timeout = std::chrono::seconds(5);
        return o;
    }
    void on_session_open(ses::engine &e, const io::link_info &, io::time_point now) override
    {
        ASSERT_TRUE(e.bind(type_, "tarvex", "secret", "", 0, now));
    }
    void on_event(ses::engine &e, const ses::event &ev, io::time_point now) override
    {
        if (std::get_if<ses::bound>(&ev)) {
            r_.bound++;
        } else if (auto *resp = std::get_if<ses::response>(&ev)) {
            if (resp->request == command_id::submit_sm &&
                resp->status == command_status::ESME_ROK) {
                r_.accepted++;
                r_.sequence_numbers.push_back(resp->sequence_number);
            } else if (resp->request == command_id::submit_sm) {
                r_.other_responses++;
            }
        } else if (std::get_if<ses::timed_out>(&ev) || std::get_if<ses::unanswered>(&ev)) {
            r_.ended_otherwise++;
        } else if (auto *rr = std::get_if<ses::request_received>(&ev)) {
            if (rr->pdu.command_id() == command_id::deliver_sm)
                r_.receipts++;
            // The answer goes out before send_more runs below, so the last receipt is answered
            // ahead of the unbind it triggers.
            if (!rr->tok.empty()) {
                EXPECT_TRUE(e.answer(rr->tok, command_status::ESME_ROK, now));
            }
        } else if (auto *c = std::get_if<ses::closed>(&ev)) {
            r_.closed = c->why;
        }
        // Runs after every kind of event: a response may free a place in the window, and a receipt
        // may be the last one awaited.
        send_more(e, now);
    }
    void send_more(ses::engine &e, io::time_point now)
    {
        // Nothing is submitted before the bind succeeds, and events that arrive after the unbind
        // cannot send a second one.
        if (r_.bound == 0 || unbinding_)
            return;
        // Fills the window and returns; with 25 messages and a window of 4, the rest follow on
        // later events.
        while (sent_ < count_ && e.can_send()) {
            tarvex::record<submit_sm_t> sm;
            sm->registered_delivery = receipts_ ? 1 : 0;
            EXPECT_TRUE(sm.set_text(&submit_sm_t::source_addr, "1000"));
            EXPECT_TRUE(sm.set_text(&submit_sm_t::destination_addr, "2000"));
            EXPECT_TRUE(sm.set_short_message(std::string_view("hello from the engine")));
            ASSERT_TRUE(e.send(sm, static_cast<std::uint64_t>(sent_), now));
            sent_++;
        }
        // Failures count too: 38 accepted, 1 refused and 1 timed out make 40, so a count of 40 is
        // reached.
        bool answered = r_.accepted + r_.other_responses + r_.ended_otherwise == count_;
        if (answered && (!receipts_ || r_.receipts >= count_)) {
            unbinding_ = true;
            EXPECT_TRUE(e.unbind(now));
        }
    }
    io::after_close on_session_closed(const io::close_reason &why, io::time_point) override
    {
        r_.connection_closes.push_back(why);
        return io::after_close::stop;
    }

    esme_record &r_;
    ses::bind_type type_;
    int count_;
    bool receipts_;
    int sent_ = 0;
    bool unbinding_ = false;
};

// A failed ASSERT in here returns only from this function, and the calling test goes on to its own
// checks.
void run_esme(int port, esme_record &r, ses::bind_type type, int count, bool receipts)
{
    auto lp = io::loop::create();
    ASSERT_TRUE(lp);
    io::client_options o;
    o.host = "127.0.0.1";
    o.port = static_cast<std::uint16_t>(port);
    ASSERT_TRUE((*lp)->connect(o, std::make_unique<test_esme>(r, type, count, receipts)));
    // Bounded at 1000 turns of up to 20 ms, about 20 s, so a stuck session fails the check below
    // and does not hang the test.
    for (int i = 0; i < 1000 && (*lp)->connections() > 0; ++i)
        ASSERT_TRUE((*lp)->run_once(std::chrono::milliseconds(20)));
    EXPECT_EQ((*lp)->connections(), 0u) << "the session did not end";
}

TEST(EngineAgainstNpm, BindSubmitUnbindWithTheClientTestsSmsc)
{
    node_peer peer;
    ASSERT_EQ(peer.start("peer.js", {"--sessions", "1", "--timeout", "20"}, "--record"), "");
    esme_record r;
    run_esme(peer.port(), r, ses::bind_type::transmitter, 25, false);
    json::Value record;
    ASSERT_EQ(peer.finish(record), "");

    EXPECT_EQ(r.bound, 1);
    EXPECT_EQ(r.accepted, 25);
    EXPECT_EQ(r.ended_otherwise, 0);
    EXPECT_EQ(r.closed, ses::close_reason::unbound);
    ASSERT_EQ(r.connection_closes.size(), 1u);
    EXPECT_EQ(r.connection_closes[0].kind, io::close_kind::handler_closed)
        << r.connection_closes[0].text;

    // What the SMSC got: the bind, 25 submit_sm numbered on from it, unbind.
    const json::Value &pdus = record["sessions"][0]["pdus"];
    ASSERT_EQ(pdus.size(), 27u);
    EXPECT_EQ(pdus[0]["command"].text, "bind_transmitter");
    EXPECT_EQ(pdus[0]["system_id"].text, "tarvex");
    // The bind's number is the base: if it is 1, the submits must carry 2 to 26 in order, without
    // a gap.
    long long first = pdus[0]["sequence_number"].integer();
    for (size_t i = 1; i <= 25; ++i) {
        EXPECT_EQ(pdus[i]["command"].text, "submit_sm");
        EXPECT_EQ(pdus[i]["sequence_number"].integer(), first + static_cast<long long>(i));
    }
    EXPECT_EQ(pdus[26]["command"].text, "unbind");
}

TEST(EngineAgainstNpm, ReceiptsOnATransceiver)
{
    node_peer peer;
    ASSERT_EQ(peer.start("load_peer.js", {"--sessions", "1", "--timeout", "20"}), "");
    esme_record r;
    run_esme(peer.port(), r, ses::bind_type::transceiver, 40, true);
    json::Value counts;
    ASSERT_EQ(peer.finish(counts), "");

    EXPECT_EQ(r.accepted, 40);
    EXPECT_EQ(r.receipts, 40);
    EXPECT_EQ(r.closed, ses::close_reason::unbound);
    const json::Value &s = counts["sessions"][0];
    EXPECT_EQ(s["bind"].text, "bind_transceiver");
    EXPECT_EQ(s["submits"].integer(), 40);
    EXPECT_LE(s["max_outstanding"].integer(), 4); // the engine's window
    EXPECT_EQ(s["receipt_resps"].integer(), 40);
    EXPECT_TRUE(s["unbind"].boolean);
}

} // namespace
