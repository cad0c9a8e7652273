// Binds against the accounts: each kind accepted, each refusal with its
// status, and what a session may do in each bind state.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace sim_test {
namespace {

// Sends binds and requests to the simulator and checks the status, and in places the exact octets,
// of what comes back. Two accounts serve the cases: the default one, which accepts the three bind
// types, and a restricted one that takes bind_tx alone, with a fixed system_type and one session
// at a time. The bind state of a session, read through sim.bound(), decides what later requests on
// that id get.
settings two_accounts()
{
    settings s = default_settings();
    account tx;
    tx.system_id = "sender";
    tx.password = "s3cret";
    tx.bind_types = bind_tx;
    tx.system_type = "VMA";
    tx.max_binds = 1;
    s.accounts.push_back(tx);
    return s;
}

class Binds : public sim_fixture {
  protected:
    Binds() : sim_fixture(two_accounts()) {}
};

TEST_F(Binds, TransmitterResponseOctets)
{
    reply r = bind(1, bind_tx);
    // 16 header octets, 12 for the system_id with its terminator and 5 for the TLV make 33.
    const std::vector<std::uint8_t> want = {
        0x00, 0x00, 0x00, 0x21, // command_length 33
        0x80, 0x00, 0x00, 0x02, // bind_transmitter_resp
        0x00, 0x00, 0x00, 0x00, // ESME_ROK
        0x00, 0x00, 0x00, 0x01, // sequence_number
        't', 'a', 'r', 'v', 'e', 'x', '-', 's', 'm', 's', 'c', 0x00, // system_id
        0x02, 0x10, // sc_interface_version
        0x00, 0x01, // length
        0x34,       // 3.4
    };
    EXPECT_EQ(r.pdu, want);
    EXPECT_EQ(sim.bound(1), bind_tx);
}

TEST_F(Binds, EachKindOfTheDemoAccount)
{
    EXPECT_EQ(answer_as<bind_transmitter_resp_view>(bind(1, bind_tx)).command_status(),
              command_status::ESME_ROK);
    EXPECT_EQ(answer_as<bind_receiver_resp_view>(bind(2, bind_rx)).command_status(),
              command_status::ESME_ROK);
    auto trx = answer_as<bind_transceiver_resp_view>(bind(3, bind_trx));
    EXPECT_EQ(trx.command_status(), command_status::ESME_ROK);
    EXPECT_EQ(trx.system_id(), "tarvex-smsc");
    EXPECT_EQ(sim.bound(2), bind_rx);
    EXPECT_EQ(sim.bound(3), bind_trx);
    // The counters are split by kind. Checking the sum keeps the test independent of which index
    // belongs to which kind.
    EXPECT_EQ(sim.stats().binds[0] + sim.stats().binds[1] + sim.stats().binds[2], 3u);
}

TEST_F(Binds, Refusals)
{
    struct refusal {
        const char *what;
        bind_type type;
        const char *id, *password, *system_type;
        command_status want;
    };
    // Each row gets one thing wrong, so the status tells which check refused it. The third differs
    // from the right password in case alone.
    const refusal cases[] = {
        {"unknown system_id", bind_tx, "nobody", "demo", "", command_status::ESME_RINVSYSID},
        {"wrong password", bind_tx, "demo", "demo2", "", command_status::ESME_RINVPASWD},
        {"password case", bind_tx, "sender", "S3CRET", "VMA", command_status::ESME_RINVPASWD},
        {"bind type not allowed", bind_rx, "sender", "s3cret", "VMA",
         command_status::ESME_RBINDFAIL},
        {"system_type", bind_tx, "sender", "s3cret", "OTHER", command_status::ESME_RINVSYSTYP},
    };
    session_id sid = 10;
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh session for each row, from 11 up, keeps one refusal from affecting the next.
        reply r = bind(++sid, c.type, c.id, c.password, c.system_type);
        EXPECT_EQ(status_of(r), c.want);
        EXPECT_EQ(sim.bound(sid), 0);
    }
    EXPECT_EQ(sim.stats().bind_refusals, std::size(cases));
}

TEST_F(Binds, SecondBindAndTheAccountCap)
{
    bound(1, bind_tx);
    // The refused second bind leaves the first in force: the session remains a transmitter.
    EXPECT_EQ(status_of(bind(1, bind_trx)), command_status::ESME_RALYBND);
    EXPECT_EQ(sim.bound(1), bind_tx);
    // "sender" allows one session at once; a second connection is refused
    // until the first one goes.
    ASSERT_EQ(status_of(bind(2, bind_tx, "sender", "s3cret", "VMA")), command_status::ESME_ROK);
    EXPECT_EQ(status_of(bind(3, bind_tx, "sender", "s3cret", "VMA")),
              command_status::ESME_RALYBND);
    // Closing session 2 frees the account's single place, so the same bind that was refused above
    // now succeeds on session 3.
    sim.close_session(2);
    EXPECT_EQ(status_of(bind(3, bind_tx, "sender", "s3cret", "VMA")), command_status::ESME_ROK);
}

TEST_F(Binds, WhatEachStateAllows)
{
    // Not bound: requests refused, enquire_link answered.
    auto sm = message();
    EXPECT_EQ(status_of(send(1, sm)), command_status::ESME_RINVBNDSTS);
    record<enquire_link_t> el;
    EXPECT_EQ(status_of(send(1, el)), command_status::ESME_ROK);
    record<unbind_t> ub;
    EXPECT_EQ(answer_as<unbind_resp_view>(send(1, ub)).command_status(),
              command_status::ESME_RINVBNDSTS);

    // A receiver submits nothing.
    bound(2, bind_rx);
    // The refusal comes in the request's own response type, not as a generic_nack.
    EXPECT_EQ(answer_as<submit_sm_resp_view>(send(2, sm)).command_status(),
              command_status::ESME_RINVBNDSTS);
    record<query_sm_t> q;
    EXPECT_EQ(answer_as<query_sm_resp_view>(send(2, q)).command_status(),
              command_status::ESME_RINVBNDSTS);

    // deliver_sm goes the other way; outbind and alert_notification too.
    bound(3, bind_trx);
    record<deliver_sm_t> dsm;
    EXPECT_EQ(answer_as<deliver_sm_resp_view>(send(3, dsm)).command_status(),
              command_status::ESME_RINVBNDSTS);
    record<alert_notification_t> an;
    // alert_notification has no response PDU in SMPP, so its refusal is a generic_nack.
    EXPECT_EQ(answer_as<generic_nack_view>(send(3, an)).command_status(),
              command_status::ESME_RINVCMDID);

    // unbind, then the session is open again and may bind anew.
    reply u = send(3, ub);
    EXPECT_EQ(answer_as<unbind_resp_view>(u).command_status(), command_status::ESME_ROK);
    EXPECT_EQ(sim.bound(3), 0);
    bound(3, bind_tx);
}

TEST_F(Binds, UnknownCommandAndBadLength)
{
    std::vector<std::uint8_t> unknown = {
        0x00, 0x00, 0x00, 0x10, // command_length
        0x00, 0x00, 0x01, 0x99, // no such command
        0x00, 0x00, 0x00, 0x00, // command_status
        0x00, 0x00, 0x00, 0x07, // sequence_number
    };
    // The octets go to handle() directly, since the id belongs to no command. Session 1 has not
    // bound, yet the answer is about the command, not the bind state.
    reply r = sim.handle(1, unknown, now);
    const std::vector<std::uint8_t> nack = {
        0x00, 0x00, 0x00, 0x10, // command_length
        0x80, 0x00, 0x00, 0x00, // generic_nack
        0x00, 0x00, 0x00, 0x03, // ESME_RINVCMDID
        0x00, 0x00, 0x00, 0x07, // the request's sequence_number
    };
    EXPECT_EQ(r.pdu, nack);
    // command_length becomes 17 while the buffer still has 16 octets. The unknown id is still in
    // place, so the status shows that the length is judged first.
    unknown[3] = 0x11; // one octet more than there is
    EXPECT_EQ(status_of(sim.handle(1, unknown, now)), command_status::ESME_RINVCMDLEN);
}

} // namespace
} // namespace sim_test
