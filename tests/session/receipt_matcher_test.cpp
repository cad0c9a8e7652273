// The receipt matcher: ids as SMSCs write them (a table of pairs that must
// and must not match, held to same_message_id), receipts before their
// submit_sm_resp within and past the grace period, the receipted_message_id
// parameter before the text, intermediate receipts, time-outs, the limits
// and the counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tarvex/receipt_matcher.hpp>
#include <tarvex/tarvex.hpp>

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using tarvex::session::receipt_event;
using tarvex::session::receipt_matcher;
using tarvex::session::receipt_outcome;
using Bytes = std::vector<std::uint8_t>;

void put_text(Bytes &b, std::string_view s)
{
    b.insert(b.end(), s.begin(), s.end());
}

void set_command_length(Bytes &b)
{
    auto n = static_cast<std::uint32_t>(b.size());
    for (int i = 0; i < 4; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
}

// A receipted_message_id parameter holding `id` and its NUL.
Bytes receipted_message_id(std::string_view id)
{
    auto n = static_cast<std::uint16_t>(id.size() + 1);
    Bytes b = {0x00, 0x1E,                                                          // tag
               static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)}; // length
    put_text(b, id);
    b.push_back(0x00);
    return b;
}

// A message_state parameter.
Bytes message_state(std::uint8_t st) { return {0x04, 0x27, 0x00, 0x01, st}; }

// A deliver_sm from 447700900123 to 1234 with `text` in short_message
// (data_coding 0) and the parameters `tlvs` after it.
Bytes deliver_sm(std::string_view text, const Bytes &tlvs = {}, std::uint8_t esm_class = 0x04)
{
    Bytes b = {
        0x00, 0x00, 0x00, 0x00, // command_length, set below
        0x00, 0x00, 0x00, 0x05, // command_id deliver_sm
        0x00, 0x00, 0x00, 0x00, // command_status 0
        0x00, 0x00, 0x00, 0x01, // sequence_number 1
        0x00,                   // service_type ""
        0x01, 0x01,             // source_addr_ton 1, source_addr_npi 1
    };
    put_text(b, "447700900123");
    b.insert(b.end(), {
                          0x00,       // source_addr's NUL
                          0x00, 0x00, // dest_addr_ton 0, dest_addr_npi 0
                      });
    put_text(b, "1234");
    b.insert(b.end(), {
                          0x00,       // destination_addr's NUL
                          esm_class,  // esm_class
                          0x00, 0x00, // protocol_id, priority_flag
                          0x00, 0x00, // schedule_delivery_time "", validity_period ""
                          0x00, 0x00, // registered_delivery, replace_if_present_flag
                          0x00, 0x00, // data_coding 0, sm_default_msg_id 0
                          static_cast<std::uint8_t>(text.size()), // sm_length
                      });
    put_text(b, text);
    b.insert(b.end(), tlvs.begin(), tlvs.end());
    set_command_length(b);
    return b;
}

// A data_sm receipt: its text in a message_payload parameter, then `tlvs`.
Bytes data_sm(std::string_view text, const Bytes &tlvs = {})
{
    Bytes b = {
        0x00, 0x00, 0x00, 0x00, // command_length, set below
        0x00, 0x00, 0x01, 0x03, // command_id data_sm
        0x00, 0x00, 0x00, 0x00, // command_status 0
        0x00, 0x00, 0x00, 0x02, // sequence_number 2
        0x00,                   // service_type ""
        0x01, 0x01,             // source_addr_ton 1, source_addr_npi 1
        '9', '9', 0x00,         // source_addr "99"
        0x00, 0x00,             // dest_addr_ton 0, dest_addr_npi 0
        '1', 0x00,              // destination_addr "1"
        0x04,                   // esm_class: SMSC delivery receipt
        0x00,                   // registered_delivery
        0x01,                   // data_coding IA5
        0x04, 0x24,             // message_payload
        0x00, static_cast<std::uint8_t>(text.size()), // its length
    };
    put_text(b, text);
    b.insert(b.end(), tlvs.begin(), tlvs.end());
    set_command_length(b);
    return b;
}

std::string receipt_text(std::string_view id, std::string_view stat = "DELIVRD")
{
    return "id:" + std::string(id) + " sub:001 dlvrd:001 submit date:2612201530 done date:" +
           "2612201531 stat:" + std::string(stat) + " err:000 text:Hello";
}

// Offers a deliver_sm and expects it taken as a receipt.
void offer(receipt_matcher &m, const Bytes &pdu, milliseconds now)
{
    auto v = tarvex::decode_as<tarvex::deliver_sm_view>(pdu);
    ASSERT_TRUE(v) << v.error().text();
    auto r = m.offer(*v, now);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(*r);
}

// "matched 7 DELIVRD(2) held", "unmatched 0e99", "expired 3", ...
std::vector<std::string> brief(const std::vector<receipt_event> &events)
{
    std::vector<std::string> out;
    for (const receipt_event &e : events) {
        std::string s;
        switch (e.kind) {
        case receipt_outcome::matched:
            s = "matched " + std::to_string(e.key) + " state " +
                std::to_string(e.state.value_or(0)) + (e.final ? "" : " not final") +
                (e.held ? " held" : "");
            break;
        case receipt_outcome::unmatched: s = "unmatched " + e.receipt_id; break;
        case receipt_outcome::expired: s = "expired " + std::to_string(e.key); break;
        case receipt_outcome::dropped: s = "dropped " + std::to_string(e.key); break;
        }
        out.push_back(s);
    }
    return out;
}

struct IdPair {
    const char *submit;  // the message_id of the submit_sm_resp
    const char *receipt; // the id the receipt names
    bool same;
};
void PrintTo(const IdPair &p, std::ostream *os)
{
    *os << '"' << p.submit << "\" / \"" << p.receipt << '"';
}

class MessageIds : public testing::TestWithParam<IdPair> {};

// Each pair through the matcher, in both orders of arrival, agrees with
// same_message_id: a match, or a receipt released unmatched and the
// submission still waiting.
TEST_P(MessageIds, MatchExactlyAsSameMessageIdSays)
{
    const IdPair &p = GetParam();
    EXPECT_EQ(tarvex::text::same_message_id(p.submit, p.receipt), p.same);

    receipt_matcher m;
    m.expect(p.submit, 7, 0ms);
    offer(m, deliver_sm(receipt_text(p.receipt)), 1s);
    using texts = std::vector<std::string>;
    EXPECT_EQ(brief(m.take(1s)), p.same ? texts{"matched 7 state 2"} : texts{});
    EXPECT_EQ(m.outstanding(), p.same ? 0u : 1u);
    EXPECT_EQ(brief(m.take(20s)), p.same ? texts{} : texts{"unmatched " + std::string(p.receipt)});

    receipt_matcher first; // the receipt before its submit_sm_resp
    offer(first, deliver_sm(receipt_text(p.receipt)), 0ms);
    first.expect(p.submit, 8, 2s);
    EXPECT_EQ(brief(first.take(2s)), p.same ? texts{"matched 8 state 2 held"} : texts{});
    EXPECT_EQ(first.held(), p.same ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    AsSmscsWriteThem, MessageIds,
    testing::Values(
        // Letter case and leading zeros.
        IdPair{"0e999f21", "E999F21", true}, IdPair{"0913121205", "913121205", true},
        IdPair{"ABCDEF01", "abcdef01", true}, IdPair{"0", "000", true},
        IdPair{"msg-0001", "MSG-0001", true},
        // The same id in hex and in decimal, either way round.
        IdPair{"DEADBEEF", "3735928559", true}, IdPair{"3735928559", "deadbeef", true},
        IdPair{"ff", "00255", true}, IdPair{"0a", "10", true},
        IdPair{"ffffffffffffffff", "18446744073709551615", true},
        // Ids that must stay apart: two in decimal are compared as text
        // (10 is not 0x10), two in hex too; zeros only lead; no number
        // beyond 64 bits; a prefix or a suffix is another id.
        IdPair{"10", "16", false}, IdPair{"16", "10", false}, IdPair{"1a", "26x", false},
        IdPair{"ff", "ff0", false}, IdPair{"12345", "1234", false},
        IdPair{"msg-1", "msg-0001", false}, IdPair{"a", "b", false},
        IdPair{"10000000000000000", "18446744073709551616", false},
        IdPair{"1ffffffffffffffff", "36893488147419103231", false}),
    [](const testing::TestParamInfo<IdPair> &i) { return "pair" + std::to_string(i.index); });

// Among ids outstanding at once, a receipt finds its own: the same text
// first, then the same value in the other base, never an id that only
// shares digits with it.
TEST(ReceiptMatcher, FindsItsOwnAmongNearIds)
{
    receipt_matcher m;
    m.expect("16", 1, 0ms);
    m.expect("a", 2, 0ms);        // 10 in hex
    m.expect("0010", 3, 0ms);     // 10 in decimal
    m.expect("1A2B3C", 4, 0ms);   // 1715004 in hex
    m.expect("1715004x", 5, 0ms); // text only
    offer(m, deliver_sm(receipt_text("10")), 1s);       // "0010" by its text
    offer(m, deliver_sm(receipt_text("10")), 1s);       // then "a" by its value
    offer(m, deliver_sm(receipt_text("1715004")), 1s);  // "1A2B3C"
    offer(m, deliver_sm(receipt_text("016")), 1s);      // "16"
    EXPECT_EQ(brief(m.take(1s)), (std::vector<std::string>{"matched 3 state 2", "matched 2 state 2",
                                                            "matched 4 state 2",
                                                            "matched 1 state 2"}));
    EXPECT_EQ(m.outstanding(), 1u);
    EXPECT_EQ(m.counts().matched, 4u);
}

// A receipt that comes before the submit_sm_resp of its message is held
// for the grace period: matched when the submission comes within it,
// released unmatched at its end (and a submission after that waits for a
// receipt of its own).
TEST(ReceiptMatcher, ReceiptBeforeItsSubmissionWithinAndPastTheGracePeriod)
{
    receipt_matcher::limits lim;
    lim.grace = 5s;
    receipt_matcher m(lim);
    offer(m, deliver_sm(receipt_text("77")), 10s);
    EXPECT_EQ(m.held(), 1u);
    EXPECT_TRUE(m.take(14'999ms).empty());
    m.expect("77", 1, 14'999ms, 9s); // sent before the receipt came
    auto e = m.take(15s);
    ASSERT_EQ(brief(e), (std::vector<std::string>{"matched 1 state 2 held"}));
    EXPECT_EQ(e[0].latency, 1s);
    EXPECT_EQ(e[0].submit_id, "77");
    EXPECT_EQ(e[0].receipt_id, "77");
    EXPECT_EQ(e[0].receipt.stat, "DELIVRD");
    EXPECT_EQ(m.held(), 0u);

    offer(m, deliver_sm(receipt_text("78")), 20s);
    m.expect("78", 2, 25s); // the grace period is over
    EXPECT_EQ(brief(m.take(25s)), (std::vector<std::string>{"unmatched 78"}));
    EXPECT_EQ(m.outstanding(), 1u);
    EXPECT_EQ(m.counts().matched, 1u);
    EXPECT_EQ(m.counts().held, 1u);
    EXPECT_EQ(m.counts().unmatched, 1u);
}

// The receipted_message_id parameter names the message before the text's
// id:, also against a text that names another outstanding one; an empty
// parameter leaves the text's id; a message_state parameter gives the state.
TEST(ReceiptMatcher, ParameterBeforeText)
{
    receipt_matcher m;
    m.expect("999", 1, 0ms);
    m.expect("abc", 2, 0ms);
    Bytes tlvs = receipted_message_id("ABC");
    Bytes st = message_state(5); // UNDELIVERABLE
    tlvs.insert(tlvs.end(), st.begin(), st.end());
    offer(m, deliver_sm(receipt_text("999", "DELIVRD"), tlvs), 1s);
    offer(m, deliver_sm(receipt_text("999"), receipted_message_id("")), 1s);
    auto e = m.take(1s);
    EXPECT_EQ(brief(e), (std::vector<std::string>{"matched 2 state 5", "matched 1 state 2"}));
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].receipt_id, "ABC");
    EXPECT_EQ(e[0].receipt.mismatches.size(), 2u); // id and stat both differ

    // A data_sm receipt, its text in message_payload, its id in the parameter.
    m.expect("c350", 3, 2s);
    Bytes pdu = data_sm("stat:DELIVRD", receipted_message_id("50000")); // the view borrows it
    auto d = tarvex::decode_as<tarvex::data_sm_view>(pdu);
    ASSERT_TRUE(d) << d.error().text();
    auto r = m.offer(*d, 3s);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(*r);
    EXPECT_EQ(brief(m.take(3s)), (std::vector<std::string>{"matched 3 state 2"}));
}

// What is not a receipt is left alone; a receipt with no id at all cannot
// match and is counted at once.
TEST(ReceiptMatcher, NotAReceiptAndNoId)
{
    receipt_matcher m;
    m.expect("1", 1, 0ms);
    Bytes pdu = deliver_sm(receipt_text("1"), {}, 0x00); // esm_class 0: a message
    auto v = tarvex::decode_as<tarvex::deliver_sm_view>(pdu);
    ASSERT_TRUE(v);
    auto r = m.offer(*v, 1s);
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    offer(m, deliver_sm("stat:DELIVRD err:000"), 1s);
    EXPECT_EQ(brief(m.take(1s)), (std::vector<std::string>{"unmatched "}));
    EXPECT_EQ(m.outstanding(), 1u);
    EXPECT_EQ(m.held(), 0u);
    EXPECT_EQ(m.counts().unmatched, 1u);
}

// An ENROUTE receipt is matched and the submission waits on for its final
// one; a receipt after the final one matches nothing.
TEST(ReceiptMatcher, IntermediateThenFinal)
{
    receipt_matcher::limits lim;
    lim.grace = 1s;
    receipt_matcher m(lim);
    m.expect("42", 9, 0ms);
    offer(m, deliver_sm(receipt_text("42", "ENROUTE")), 1s);
    EXPECT_EQ(m.outstanding(), 1u);
    offer(m, deliver_sm(receipt_text("42", "DELIVRD")), 3s);
    offer(m, deliver_sm(receipt_text("42", "DELIVRD")), 4s);
    auto e = m.take(10s);
    EXPECT_EQ(brief(e), (std::vector<std::string>{"matched 9 state 1 not final", "matched 9 state 2",
                                                  "unmatched 42"}));
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].latency, 3s);

    // Both came before the submission: matched in the order they came.
    receipt_matcher first(lim);
    offer(first, deliver_sm(receipt_text("43", "ENROUTE")), 0ms);
    offer(first, deliver_sm(receipt_text("43", "UNDELIV")), 100ms);
    first.expect("43", 4, 500ms);
    EXPECT_EQ(brief(first.take(500ms)),
              (std::vector<std::string>{"matched 4 state 1 not final held", "matched 4 state 5 held"}));
    EXPECT_EQ(first.outstanding(), 0u);
}

// Submissions without a final receipt expire after receipt_timeout; past
// max_outstanding the oldest is dropped, past max_held the oldest held
// receipt is released unmatched; each counted.
TEST(ReceiptMatcher, TimeOutsAndLimitsAreCounted)
{
    receipt_matcher::limits lim;
    lim.receipt_timeout = 60s;
    lim.grace = 60s;
    lim.max_outstanding = 2;
    lim.max_held = 1;
    receipt_matcher m(lim);
    m.expect("1", 1, 0ms);
    m.expect("2", 2, 10s);
    m.expect("3", 3, 20s); // drops "1"
    offer(m, deliver_sm(receipt_text("1")), 21s);
    offer(m, deliver_sm(receipt_text("x1")), 22s); // releases the receipt of "1"
    EXPECT_EQ(brief(m.take(69'999ms)), (std::vector<std::string>{"dropped 1", "unmatched 1"}));
    EXPECT_EQ(brief(m.take(70s)), (std::vector<std::string>{"expired 2"}));
    EXPECT_EQ(m.outstanding(), 1u);
    EXPECT_EQ(m.held(), 1u);
    EXPECT_EQ(brief(m.take(82s)), (std::vector<std::string>{"unmatched x1", "expired 3"}));
    const auto &c = m.counts();
    EXPECT_EQ(c.dropped, 1u);
    EXPECT_EQ(c.expired, 2u);
    EXPECT_EQ(c.unmatched, 2u);
    EXPECT_EQ(c.matched, 0u);
    EXPECT_EQ(m.outstanding(), 0u);
    EXPECT_EQ(m.held(), 0u);
}

// Many outstanding submissions, their receipts in another order and in the
// other base: each finds its own key.
TEST(ReceiptMatcher, ThousandsOutstanding)
{
    receipt_matcher m;
    constexpr std::uint64_t n = 5000;
    char id[32];
    for (std::uint64_t i = 0; i < n; ++i) {
        std::snprintf(id, sizeof id, "%llX", static_cast<unsigned long long>(0xA0000000 + i * 7));
        m.expect(id, i, 0ms);
    }
    std::vector<std::string> keys;
    for (std::uint64_t i = n; i-- > 0;) {
        tarvex::text::receipt r;
        r.message_id = std::to_string(0xA0000000 + i * 7);
        m.offer(r, 1s);
    }
    auto e = m.take(1s);
    ASSERT_EQ(e.size(), n);
    for (std::uint64_t i = 0; i < n; ++i) {
        ASSERT_EQ(e[i].kind, receipt_outcome::matched) << i;
        ASSERT_EQ(e[i].key, n - 1 - i);
    }
    EXPECT_EQ(m.outstanding(), 0u);
}

} // namespace
