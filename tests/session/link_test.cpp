// Both sides of a session joined back to back: the main paths end to end.
#include <gtest/gtest.h>
#include <tarvex/tarvex.hpp>

#include "session_support.h"

namespace sessiontest {
namespace {

using tarvex::command_status;
using V = std::vector<std::string>;

// The checks are EXPECT and not ASSERT because gtest's ASSERT macros return without a value, which
// a function returning a record cannot do.
tarvex::record<submit_sm_t> a_submit(const char *to)
{
    tarvex::record<submit_sm_t> sm;
    EXPECT_TRUE(sm.set_text(&submit_sm_t::destination_addr, to));
    // The length 2 leaves out the literal's NUL, so the message is exactly "hi".
    EXPECT_TRUE(sm.set_short_message(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t *>("hi"), 2)));
    return sm;
}

// Binds a transceiver: the ESME asks, the SMSC's application accepts.
void bind(link &l)
{
    // A failed ASSERT leaves only this helper and not the calling test. The user value 100 comes
    // back in the ESME's response event.
    ASSERT_TRUE(l.esme.bind(ts::bind_type::transceiver, "esme1", "pw", "", 100, at_ms(0)));
    l.pump(at_ms(0));
    ASSERT_EQ(l.smsc_tokens.size(), 1u);
    tarvex::record<bind_transceiver_resp_t> resp;
    ASSERT_TRUE(resp.set_text(&bind_transceiver_resp_t::system_id, "SMSC"));
    ASSERT_TRUE(l.smsc.answer(l.smsc_tokens[0], resp, command_status::ESME_ROK, at_ms(1)));
    // Spent tokens are removed so that the caller's next check for exactly one token counts only
    // the new request.
    l.smsc_tokens.clear();
    // The marker separates the events raised by the request from those raised by the answer. It
    // shows that the SMSC becomes bound only when its application accepts.
    l.smsc_events.push_back("--");
    for (auto &s : drain(l.smsc))
        l.smsc_events.push_back(s);
    l.pump(at_ms(1));
}

TEST(Link, BindSubmitDeliverUnbind)
{
    link l = make_link({}, {});
    bind(l);
    EXPECT_EQ(l.smsc_events, (V{"request bind_transceiver seq=1 token", "--",
                                "state open>bound_trx", "bound bound_trx esme1"}));
    EXPECT_EQ(l.esme_events, (V{"response bind_transceiver seq=1 ESME_ROK user=100",
                                "state open>bound_trx", "bound bound_trx SMSC"}));
    EXPECT_EQ(l.esme.current_state(), ts::state::bound_trx);
    l.esme_events.clear();
    l.smsc_events.clear();

    auto seq = l.esme.send(a_submit("123"), 7, at_ms(2));
    ASSERT_TRUE(seq);
    // The bind took sequence_number 1, so the first submit_sm gets 2.
    EXPECT_EQ(*seq, 2u);
    EXPECT_EQ(l.esme.outstanding(), 1u);
    l.pump(at_ms(2));
    ASSERT_EQ(l.smsc_tokens.size(), 1u);
    tarvex::record<submit_sm_resp_t> r;
    ASSERT_TRUE(r.set_text(&submit_sm_resp_t::message_id, "m1"));
    ASSERT_TRUE(l.smsc.answer(l.smsc_tokens[0], r, command_status::ESME_ROK, at_ms(3)));
    l.pump(at_ms(3));
    EXPECT_EQ(l.esme_events, (V{"response submit_sm seq=2 ESME_ROK user=7"}));
    EXPECT_EQ(l.esme.outstanding(), 0u);

    l.esme_events.clear();
    tarvex::record<deliver_sm_t> dr;
    ASSERT_TRUE(l.smsc.send(dr, 9, at_ms(4)));
    l.pump(at_ms(4));
    ASSERT_EQ(l.esme_tokens.size(), 1u);
    // The request counts as backlog until it is answered. The first answer uses up its token, so a
    // second one with the same token must be refused.
    EXPECT_EQ(l.esme.backlog(), 1u);
    ASSERT_TRUE(l.esme.answer(l.esme_tokens[0], command_status::ESME_ROK, at_ms(5)));
    EXPECT_FALSE(l.esme.answer(l.esme_tokens[0], command_status::ESME_ROK, at_ms(5)));
    l.pump(at_ms(5));
    // Each side numbers its own requests: this is the SMSC's first, hence seq=1, although the ESME
    // has already reached 2.
    EXPECT_EQ(l.smsc_events.back(), "response deliver_sm seq=1 ESME_ROK user=9");

    l.esme_events.clear();
    l.smsc_events.clear();
    ASSERT_TRUE(l.esme.unbind(at_ms(6)));
    l.pump(at_ms(6));
    // The unbind request carries no token, unlike the bind, and the test never answers it: the
    // SMSC's engine replies by itself. Both sides pass through unbound before closed, each with
    // its own closing reason.
    EXPECT_EQ(l.smsc_events, (V{"state bound_trx>unbound", "request unbind seq=3",
                                "state unbound>closed", "closed unbound: the peer unbound"}));
    EXPECT_EQ(l.esme_events, (V{"state bound_trx>unbound", "state unbound>closed",
                                "closed unbound: unbind answered"}));
    EXPECT_TRUE(l.esme.finished());
    EXPECT_TRUE(l.smsc.finished());
}

} // namespace
} // namespace sessiontest
