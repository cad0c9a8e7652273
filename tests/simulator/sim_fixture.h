// A simulator driven as a session would drive it: requests built as
// records, answers decoded as views, the clock a number the test moves.
#ifndef TARVEX_TESTS_SIM_FIXTURE_H
#define TARVEX_TESTS_SIM_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include <tarvex/tarvex.hpp>
#include <tarvex/text.hpp>

#include "settings.hpp"
#include "simulator.hpp"

namespace sim_test {

using namespace tarvex;
using namespace tarvex::smsc;

// 2026-12-20 19:30:00 UTC.
inline constexpr millis t0 = 1797795000000;
inline constexpr millis minute = 60000;

template <class T> std::vector<std::uint8_t> pdu_of(record<T> &r, std::uint32_t seq)
{
    r->sequence_number = seq;
    std::vector<std::uint8_t> out;
    auto n = encode(r, out);
    EXPECT_TRUE(n) << (n ? "" : n.error().text());
    return out;
}

// The answer's view of type View; fails the test when it is another. The
// view borrows the reply.
template <class View> View answer_as(const reply &r)
{
    auto v = decode_as<View>(r.pdu);
    EXPECT_TRUE(v) << (v ? "" : v.error().text());
    return *v;
}

// The same for a reply made in the call: it is kept for the rest of the
// run, so that the view stays valid.
template <class View> View answer_as(reply &&r)
{
    static std::list<reply> kept;
    kept.push_back(std::move(r));
    return answer_as<View>(static_cast<const reply &>(kept.back()));
}

inline command_status status_of(const reply &r)
{
    EXPECT_GE(r.pdu.size(), 16u);
    auto v = decode(r.pdu);
    EXPECT_TRUE(v);
    return v->command_status();
}

class sim_fixture : public ::testing::Test {
  protected:
    explicit sim_fixture(settings s = default_settings()) : sim(std::move(s)) {}

    void remake(settings s) { sim = simulator(std::move(s)); }

    reply bind(session_id sid, bind_type type, std::string_view id = "demo",
               std::string_view password = "demo", std::string_view system_type = "")
    {
        auto go = [&](auto rec) {
            using R = typename decltype(rec)::record_type;
            EXPECT_TRUE(rec.set_text(&R::system_id, id));
            EXPECT_TRUE(rec.set_text(&R::password, password));
            EXPECT_TRUE(rec.set_text(&R::system_type, system_type));
            rec->interface_version = 0x34;
            return sim.handle(sid, pdu_of(rec, ++seq), now);
        };
        if (type == bind_tx)
            return go(record<bind_transmitter_t>{});
        if (type == bind_rx)
            return go(record<bind_receiver_t>{});
        return go(record<bind_transceiver_t>{});
    }
    void bound(session_id sid, bind_type type)
    {
        ASSERT_EQ(status_of(bind(sid, type)), command_status::ESME_ROK);
    }

    record<submit_sm_t> message(std::string_view to = "447700900001",
                                std::string_view text = "Hello from tarvex",
                                std::uint8_t registered_delivery = 1)
    {
        record<submit_sm_t> r;
        r->source_addr_ton = 1;
        r->source_addr_npi = 1;
        EXPECT_TRUE(r.set_text(&submit_sm_t::source_addr, "447700900999"));
        r->dest_addr_ton = 1;
        r->dest_addr_npi = 1;
        EXPECT_TRUE(r.set_text(&submit_sm_t::destination_addr, to));
        r->registered_delivery = registered_delivery;
        EXPECT_TRUE(r.set_short_message(text));
        return r;
    }
    template <class T> reply send(session_id sid, record<T> &r)
    {
        return sim.handle(sid, pdu_of(r, ++seq), now);
    }
    // Submits and gives the message_id, failing the test on a refusal.
    std::string submit(session_id sid, record<submit_sm_t> r)
    {
        reply a = send(sid, r);
        auto v = answer_as<submit_sm_resp_view>(a);
        EXPECT_EQ(v.command_status(), command_status::ESME_ROK);
        return std::string(v.message_id());
    }

    simulator sim;
    millis now = t0;
    std::uint32_t seq = 0;
};

// The text of a receipt's deliver_sm, as the GSM 03.38 octets it carries.
inline std::string receipt_text_of(const delivery &d)
{
    auto t = text::decode(std::span<const std::uint8_t>(d.pdu->short_message, d.pdu->sm_length),
                          d.pdu->data_coding);
    return t ? *t : std::string("(undecodable)");
}

} // namespace sim_test

#endif
