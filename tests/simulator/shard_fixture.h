// A hub of several shards driven as the loops would drive it, without
// threads: each request names the shard of its session's loop.
#ifndef TARVEX_TESTS_SHARD_FIXTURE_H
#define TARVEX_TESTS_SHARD_FIXTURE_H

#include <memory>

#include "hub.hpp"
#include "sim_fixture.h"

namespace sim_test {

// Builds a hub with a chosen number of shards and speaks to it as one client per session, with no
// threads or sockets. The bind, submit and query helpers fill in a record and pass it to send,
// which encodes it, hands it to the hub at the current test time and returns the reply. The caller
// has to name the shard on which the session was bound. A test must call start first, since until
// then there is no hub.
class shard_fixture : public ::testing::Test {
  protected:
    void start(settings s, std::size_t shards) { h = std::make_unique<hub>(std::move(s), shards); }

    template <class T> reply send(std::size_t shard, session_id sid, record<T> &r)
    {
        std::vector<session_id> woken;
        // One sequence counter serves all sessions, so no two requests of a test share a number.
        reply out = h->handle(shard, sid, pdu_of(r, ++seq), now, woken);
        for (session_id w : woken)
            this->woken.push_back(w);
        return out;
    }
    command_status bind(std::size_t shard, session_id sid, bind_type type)
    {
        // The lambda is generic because each bind type is a record of its own, with its own
        // members to point at.
        auto go = [&](auto rec) {
            using R = typename decltype(rec)::record_type;
            EXPECT_TRUE(rec.set_text(&R::system_id, "demo"));
            EXPECT_TRUE(rec.set_text(&R::password, "demo"));
            return status_of(send(shard, sid, rec));
        };
        if (type == bind_tx)
            return go(record<bind_transmitter_t>{});
        if (type == bind_rx)
            return go(record<bind_receiver_t>{});
        return go(record<bind_transceiver_t>{});
    }
    // A submit_sm from 447700900999 to `to`, held for a minute when
    // `later`; its message_id, or its refusal as "!" and the status.
    std::string submit(std::size_t shard, session_id sid, bool later = false,
                       std::string_view to = "447700900001")
    {
        record<submit_sm_t> r;
        // These helpers return values, so they use EXPECT: the ASSERT macros work only in
        // functions returning void.
        EXPECT_TRUE(r.set_text(&submit_sm_t::source_addr, "447700900999"));
        EXPECT_TRUE(r.set_text(&submit_sm_t::destination_addr, to));
        if (later) {
            // A relative time, read as YYMMDDhhmmss, then tenths and offset: the 01 in the minutes
            // place is one minute.
            EXPECT_TRUE(r.set_text(&submit_sm_t::schedule_delivery_time, "000000000100000R"));
        }
        r->registered_delivery = 1;
        EXPECT_TRUE(r.set_short_message(std::string_view("Hi")));
        reply a = send(shard, sid, r);
        auto v = answer_as<submit_sm_resp_view>(a);
        if (v.command_status() != command_status::ESME_ROK)
            return "!" + to_string(v.command_status());
        return std::string(v.message_id());
    }
    query_sm_resp_view query(std::size_t shard, session_id sid, std::string_view id)
    {
        record<query_sm_t> q;
        EXPECT_TRUE(q.set_text(&query_sm_t::message_id, id));
        EXPECT_TRUE(q.set_text(&query_sm_t::source_addr, "447700900999"));
        return answer_as<query_sm_resp_view>(send(shard, sid, q));
    }

    std::unique_ptr<hub> h;
    // Time stands still unless a test moves it.
    millis now = t0;
    std::uint32_t seq = 0;
    // Gathers over all requests and is never cleared here.
    std::vector<session_id> woken;
};

} // namespace sim_test

#endif
