// Every PDU in every state, both ways, for both sides, against a table
// written by hand from SMPP v3.4: for each PDU, the states in which the ESME
// may send it and those in which the SMSC may. The engine is brought into
// each state by a real exchange, then fed each PDU (one hand-worked PDU of
// each type) and asked to send each; what it does must be what the table
// says.
#include <map>

#include <gtest/gtest.h>
#include <tarvex/tarvex.hpp>

#include "session_support.h"
#include "vectors.h"
#include "wire.h"

namespace sessiontest {
namespace {

// States by letter: O open, B outbind, T bound_tx, R bound_rx, X bound_trx,
// U unbound.
struct hand_row {
    // Serves both as the key into pdus() and as the name in the expected event text, so it must
    // agree with the vectors file and with the library.
    const char *pdu;
    // An empty string means that this side may not send the PDU in any state. The receiving test
    // expects a different error for that than for a PDU sent in the wrong state.
    const char *esme_sends;
    const char *smsc_sends;
};

const hand_row hand[] = {
    {"bind_transmitter", "O", ""},
    {"bind_receiver", "OB", ""},
    {"bind_transceiver", "O", ""},
    {"bind_transmitter_resp", "", "O"},
    {"bind_receiver_resp", "", "OB"},
    {"bind_transceiver_resp", "", "O"},
    {"outbind", "", "O"},
    {"unbind", "TRXU", "TRXU"},
    {"unbind_resp", "TRXU", "TRXU"},
    {"enquire_link", "TRX", "TRX"},
    {"enquire_link_resp", "TRXU", "TRXU"},
    {"generic_nack", "OBTRXU", "OBTRXU"},
    {"submit_sm", "TX", ""},
    {"submit_sm_resp", "", "TXU"},
    {"submit_multi", "TX", ""},
    {"submit_multi_resp", "", "TXU"},
    {"deliver_sm", "", "RX"},
    {"deliver_sm_resp", "RXU", ""},
    {"data_sm", "TX", "RX"},
    {"data_sm_resp", "RXU", "TXU"},
    {"query_sm", "TX", ""},
    {"query_sm_resp", "", "TXU"},
    {"cancel_sm", "TX", ""},
    {"cancel_sm_resp", "", "TXU"},
    {"replace_sm", "TX", ""},
    {"replace_sm_resp", "", "TXU"},
    {"alert_notification", "", "RX"},
};

// The order matters: in_state() uses a letter's position here as the index into its array of
// states.
const char letters[] = "OBTRXU";

// Reads four octets, most significant first; b must reach at least to at + 3. Octets 00 00 77 77
// give 0x7777. The casts keep the shift by 24 in unsigned arithmetic.
std::uint32_t load32(const Bytes &b, std::size_t at)
{
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

const std::map<std::string, Bytes> &pdus()
{
    // Read once, at the first call, and shared by the tests. Lookups use at(), so a name missing
    // from the file throws instead of giving an empty PDU.
    static const std::map<std::string, Bytes> m = [] {
        std::map<std::string, Bytes> out;
        for (auto &[name, bytes] : testutil::read_vectors(TARVEX_VECTORS_DIR "/rt_pdus.txt"))
            out[name] = bytes;
        return out;
    }();
    return m;
}

// The PDU with another sequence_number, one that matches no request.
Bytes pdu_with_seq(const std::string &name, std::uint32_t seq)
{
    Bytes b = pdus().at(name);
    // sequence_number is the last of the four header fields, at octets 12 to 15. For 0x7777 the
    // shifts of 24, 16, 8 and 0 write 00 00 77 77.
    for (int i = 0; i < 4; ++i)
        b[12 + i] = static_cast<std::uint8_t>(seq >> (24 - 8 * i));
    return b;
}

bool is_response(std::uint32_t id) { return (id & 0x80000000u) != 0; }
bool takes_response(std::uint32_t id)
{
    // outbind (0x0000000B) and alert_notification (0x00000102) are the two requests that SMPP
    // leaves without a response.
    return !is_response(id) && id != 0x0000000B && id != 0x00000102;
}
bool is_bind(std::uint32_t id) { return id == 1 || id == 2 || id == 9; }

const char *bind_name(char state)
{
    return state == 'T' ? "bind_transmitter" : state == 'R' ? "bind_receiver" : "bind_transceiver";
}

// An engine of `side` brought into the state of `letter` by an exchange.
ts::engine in_state(ts::role side, char letter)
{
    ts::options o;
    o.side = side;
    ts::engine e = make(o);
    ts::time_point t = at_ms(0);
    bool bound = letter == 'T' || letter == 'R' || letter == 'X' || letter == 'U';
    // Unbound is reached by way of a transceiver session, so U takes the same bind as X and is
    // unbound further down.
    char kind = letter == 'U' ? 'X' : letter;
    if (side == ts::role::esme) {
        if (letter == 'B') {
            EXPECT_TRUE(e.feed(pdus().at("outbind"), t));
        }
        if (bound) {
            auto type = kind == 'T'   ? ts::bind_type::transmitter
                        : kind == 'R' ? ts::bind_type::receiver
                                      : ts::bind_type::transceiver;
            EXPECT_TRUE(e.bind(type, "a", "b", "", 0, t));
            drain(e);
            // The response is accepted only if its sequence_number is that of the bind just made,
            // so the vector must carry the first number a new engine gives out.
            EXPECT_TRUE(e.feed(pdus().at(std::string(bind_name(kind)) + "_resp"), t));
        }
    } else {
        if (letter == 'B') {
            EXPECT_TRUE(e.send_pdu(pdus().at("outbind"), 0, t));
        }
        if (bound) {
            EXPECT_TRUE(e.feed(pdus().at(bind_name(kind)), t));
            // An SMSC engine does not bind on its own: the bind waits as a token until the answer
            // below accepts it.
            pulled p = drain_tokens(e);
            EXPECT_EQ(p.tokens.size(), 1u);
            EXPECT_TRUE(e.answer(p.tokens.at(0), tarvex::command_status::ESME_ROK, t));
        }
    }
    drain(e);
    if (letter == 'U') {
        // No request is open, so there is nothing to drain and the state changes at once, without
        // advancing the clock.
        EXPECT_TRUE(e.unbind(t));
    }
    drain(e);
    // The octets of the exchange are thrown away, so a test that looks at the output afterwards
    // sees only what it caused.
    take_output(e);
    static const ts::state states[] = {ts::state::open,     ts::state::outbind,
                                       ts::state::bound_tx, ts::state::bound_rx,
                                       ts::state::bound_trx, ts::state::unbound};
    // Checks the starting point itself, since a test run from the wrong state would compare
    // against the wrong column.
    EXPECT_EQ(e.current_state(), states[std::string(letters).find(letter)]);
    return e;
}

bool contains(const char *set, char c) { return std::string(set).find(c) != std::string::npos; }

struct side_case {
    ts::role side;
    const char *name;
};

class StateTable : public testing::TestWithParam<side_case> {};

TEST_P(StateTable, EveryPduReceivedInEveryState)
{
    ts::role side = GetParam().side;
    for (const hand_row &row : hand) {
        // The table lists senders, so what this side may receive is found in the other side's
        // column.
        const char *peer_sends = side == ts::role::esme ? row.smsc_sends : row.esme_sends;
        for (char s : std::string(letters)) {
            SCOPED_TRACE(std::string(row.pdu) + " in " + s);
            ts::engine e = in_state(side, s);
            // 0x7777 is 30583, the number in the event texts below.
            Bytes in = pdu_with_seq(row.pdu, 0x7777);
            std::uint32_t id = load32(in, 4);
            ASSERT_TRUE(e.feed(in, at_ms(1)));
            std::vector<std::string> events = drain(e);
            Bytes out = take_output(e);
            ASSERT_FALSE(events.empty());
            const std::string &ev = events.front();
            bool allowed = contains(peer_sends, s);
            if (takes_response(id)) {
                if (allowed) {
                    // Searched for in the whole list because another event may come first: an
                    // unbind reports its change of state before the request.
                    EXPECT_NE(std::find(events.begin(), events.end(),
                                        std::string("request ") + row.pdu + " seq=30583" +
                                            (id == 0x15 || id == 6 ? "" : " token")),
                              events.end());
                    Bytes answer;
                    // The engine answers enquire_link (0x15) and unbind (6) by itself, with a bare
                    // header. The other requests wait for the application, so nothing may be
                    // written yet.
                    if (id == 0x15 || id == 6)
                        answer = wire::header(id | 0x80000000u, 0, 0x7777);
                    EXPECT_EQ(out, answer);
                    continue;
                }
                // A PDU this side may not receive in any state gets a generic_nack with 3.
                // Otherwise its own response comes back: 5 for a bind on a bound session, 4 for
                // the rest. For an SMSC, bind_transceiver in X gives 5, and in B or U it gives 4.
                std::uint32_t status = *peer_sends == 0 ? 3 // ESME_RINVCMDID
                                       : is_bind(id) && s != 'O' && s != 'B' && s != 'U'
                                           ? 5  // ESME_RALYBND
                                           : 4; // ESME_RINVBNDSTS
                // Stops here if the header is not complete, because load32() below reads up to
                // octet 15.
                ASSERT_GE(out.size(), 16u);
                EXPECT_EQ(load32(out, 4), *peer_sends == 0 ? 0x80000000u : id | 0x80000000u);
                EXPECT_EQ(load32(out, 8), status);
                EXPECT_EQ(load32(out, 12), 0x7777u);
                // The length field covers all that was written, so exactly one PDU went out.
                EXPECT_EQ(load32(out, 0), out.size());
                EXPECT_EQ(ev.rfind("error not_allowed", 0), 0u) << ev;
                continue;
            }
            // Responses, outbind and alert_notification get no reply, even when they are not
            // allowed.
            EXPECT_TRUE(out.empty());
            if (!allowed) {
                EXPECT_EQ(ev.rfind("error not_allowed", 0), 0u) << ev;
            } else if (is_response(id)) {
                // Allowed in this state, but 0x7777 belongs to no open request.
                EXPECT_EQ(ev.rfind("error unexpected_response", 0), 0u) << ev;
            } else {
                EXPECT_NE(std::find(events.begin(), events.end(),
                                    std::string("request ") + row.pdu + " seq=30583"),
                          events.end());
            }
        }
    }
}

TEST_P(StateTable, EveryPduSentInEveryState)
{
    ts::role side = GetParam().side;
    for (const hand_row &row : hand) {
        const char *sends = side == ts::role::esme ? row.esme_sends : row.smsc_sends;
        for (char s : std::string(letters)) {
            SCOPED_TRACE(std::string(row.pdu) + " in " + s);
            ts::engine e = in_state(side, s);
            Bytes pdu = pdus().at(row.pdu);
            std::uint32_t id = load32(pdu, 4);
            // A response goes through answer(), unbind through unbind(); an
            // unbinding session sends no new request.
            bool ok = !is_response(id) && id != 6 && s != 'U' && contains(sends, s);
            auto seq = e.send_pdu(pdu, 0, at_ms(1));
            EXPECT_EQ(bool(seq), ok) << (seq ? "" : seq.error().text());
            Bytes out = take_output(e);
            // Only the length is compared, so the test does not depend on the sequence_number
            // sent. A refused PDU must leave nothing to write.
            EXPECT_EQ(out.size(), ok ? pdu.size() : 0u);
        }
    }
}

TEST_P(StateTable, NothingPassesOnceClosed)
{
    ts::role side = GetParam().side;
    for (const hand_row &row : hand) {
        ts::engine e = in_state(side, 'X');
        e.close(at_ms(1));
        drain(e);
        // Feeding a closed engine still succeeds; the octets are dropped without an event or an
        // answer. Sending, below, is refused.
        EXPECT_TRUE(e.feed(pdus().at(row.pdu), at_ms(2)));
        EXPECT_TRUE(drain(e).empty()) << row.pdu;
        EXPECT_TRUE(take_output(e).empty()) << row.pdu;
        EXPECT_FALSE(e.send_pdu(pdus().at(row.pdu), 0, at_ms(2))) << row.pdu;
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, StateTable,
                         testing::Values(side_case{ts::role::esme, "esme"},
                                         side_case{ts::role::smsc, "smsc"}),
                         [](const testing::TestParamInfo<side_case> &i) {
                             // Gives the tests the endings esme and smsc in place of numbers.
                             return std::string(i.param.name);
                         });

} // namespace
} // namespace sessiontest
