// Scripted exchanges with a peer: octets in at a time, the application's
// calls, the events expected and the octets the engine writes. Each script
// runs with each step's octets whole, one octet at a time, and cut in two
// at every point, against a fake clock: the events and the octets out must
// not depend on how the stream was cut.
#include <functional>

#include <gtest/gtest.h>
#include <tarvex/tarvex.hpp>

#include "session_support.h"
#include "wire.h"

namespace sessiontest {
namespace {

using namespace wire;
using V = std::vector<std::string>;

// What the application does at the start of a step; run() turns each value into at most one engine
// call. none, close and disconnect give run() no result to read, so it counts them as having
// succeeded, and a step that uses one must leave refused false.
enum class act {
    none,
    bind,
    bind_rx,
    submit,
    answer,
    refuse,
    nack,    // answer_generic_nack with ESME_RSYSERR
    nack_ok, // answer_generic_nack with ESME_ROK, which is refused
    forget,
    unbind,
    close,
    disconnect
};

// One instant of a script. run() makes the call first, then feeds the octets, then advances the
// clock, so events lists what all three raised, in that order. out is compared once, after all
// three, and holds everything the engine wrote during the step.
struct step {
    // An absolute time on the fake clock, not a delay since the previous step. In late_response
    // the request goes out at 2, so the step at 1002 stands exactly on its 1000 ms limit.
    long ms;
    act call;
    Bytes in;
    V events;
    Bytes out;
    // The application's own number for a bind or a submit. It comes back as user= when the request
    // is answered, times out, is answered late or is left unanswered. Steps that make neither call
    // leave it 0.
    std::uint64_t user = 0;
    bool refused = false; // the call is expected to fail
};

// A whole exchange, played from a new engine. The name also becomes part of the test's name in
// gtest, so it must be unique in the list and hold only letters, digits and underscores.
struct script {
    const char *name;
    ts::options opt;
    std::vector<step> steps;
};

// Only the side is set, so the timers and limits are the library's defaults, and some expected
// times rest on them. In silence_kills_the_link the last octets came at 1 ms: enquire_link goes
// out 30000 ms later, at 30001, and the link is given up after another 10000, at 40001. A changed
// default moves these numbers.
ts::options esme_opt()
{
    ts::options o;
    o.side = ts::role::esme;
    return o;
}

// The engine plays the side that receives binds. Scripts with these options therefore begin with
// octets from the peer, and a bind takes effect only when a later step answers its token.
ts::options smsc_opt()
{
    ts::options o;
    o.side = ts::role::smsc;
    return o;
}

// first(b, n) and from(b, n) split b with nothing lost or doubled, so feeding one after the other
// feeds b. n must not exceed b.size(), since the iterator arithmetic checks nothing.
Bytes first(const Bytes &b, std::size_t n) { return Bytes(b.begin(), b.begin() + n); }
Bytes from(const Bytes &b, std::size_t n) { return Bytes(b.begin() + n, b.end()); }

// An ESME bound as a transceiver at 1 ms.
std::vector<step> bound_esme(std::vector<step> rest)
{
    // The bind uses up sequence_number 1, so the first request the engine sends after it carries
    // 2, as in submit_sm(2). The steps in rest start from a bound session, and their times must
    // not go back before 1 ms.
    std::vector<step> s = {
        {0, act::bind, {}, {}, bind_trx_1, 1},
        {1,
         act::none,
         bind_trx_resp_1,
         {"response bind_transceiver seq=1 ESME_ROK user=1", "state open>bound_trx",
          "bound bound_trx SMSC"},
         {}},
    };
    s.insert(s.end(), rest.begin(), rest.end());
    return s;
}

tarvex::record<submit_sm_t> the_submit()
{
    // Every submit step sends this same message, so the expected submit_sm(n) needs nothing but
    // the sequence_number. A change to the text or the address here must be matched in those
    // octets.
    tarvex::record<submit_sm_t> sm;
    EXPECT_TRUE(sm.set_text(&submit_sm_t::destination_addr, "123"));
    // Two octets with no terminating zero. The string literal "hi" would make the array three long
    // and put a zero octet into the message.
    const std::uint8_t hi[] = {'h', 'i'};
    EXPECT_TRUE(sm.set_short_message(hi));
    return sm;
}

// A step whose call is refused lists no events and no octets, so it also checks that the refusal
// leaves no trace. It uses up no sequence_number either: in throttling_pauses_and_backs_off the
// submit at 4 is refused after number 2, and the next one sent, at 104, carries 3.
std::vector<script> scripts()
{
    // The limit is reached on the millisecond itself: a submit at 2 is still waiting at 1001 and
    // times out at 1002. Its answer at 1003 is then reported as late, with the user number, and
    // not as an unexpected response. A bind follows the same limit, sent at 0 and timed out at
    // 1000.
    ts::options quick = esme_opt();
    quick.response_timeout = std::chrono::seconds(1);
    // A second throttling answer with no success between doubles the pause. Throttled at 3,
    // sending stops until 3 + 100 = 103; throttled again at 105, until 105 + 200 = 305. The
    // ESME_ROK at 307 puts the pause back to 100, so the throttling at 309 lasts until 409. A
    // submit at 304 is still refused, and window_open comes at 305.
    ts::options pausing = esme_opt();
    pausing.throttle_pause = std::chrono::milliseconds(100);
    // The longest pause the script reaches is 200 ms, under this maximum, so the times expected
    // show the plain doubling.
    pausing.throttle_pause_max = std::chrono::milliseconds(400);
    // The limit counts twice in unbind_drain_runs_out. Asked to unbind at 3, the engine waits for
    // the open submit until 1003, then writes unbind although the submit is still open. The wait
    // for unbind_resp starts afresh there and ends at 2003, and only then is the submit reported
    // as unanswered.
    ts::options short_unbind = esme_opt();
    short_unbind.unbind_timeout = std::chrono::seconds(1);
    // The order of the event lines is part of what is checked. When a session ends, the change to
    // closed comes first, then an unanswered line for each open request, then the closed line with
    // the reason. In peer_unbind_mid_flight, requests 2 and 3 are reported between those two, and
    // the unbind_resp is still there to be written.
    return {
        {"bind_accepted", esme_opt(), bound_esme({})},
        {"bind_refused",
         esme_opt(),
         {{0, act::bind, {}, {}, bind_trx_1, 1},
          {1, act::none, bind_trx_resp_1_refused,
           {"response bind_transceiver seq=1 ESME_RINVPASWD user=1"}, {}}}},
        {"submit_answered",
         esme_opt(),
         bound_esme({{2, act::submit, {}, {}, submit_sm(2), 7},
                     {3, act::none, submit_sm_resp(2), {"response submit_sm seq=2 ESME_ROK user=7"},
                      {}}})},
        {"response_dripped_over_time",
         esme_opt(),
         bound_esme({{2, act::submit, {}, {}, submit_sm(2), 7},
                     {3, act::none, first(submit_sm_resp(2), 10), {}, {}},
                     {4, act::none, from(submit_sm_resp(2), 10),
                      {"response submit_sm seq=2 ESME_ROK user=7"}, {}}})},
        {"silence_kills_the_link",
         esme_opt(),
         bound_esme({{30000, act::none, {}, {}, {}},
                     {30001, act::none, {}, {}, header(enquire_link, 0, 2)},
                     {40000, act::none, {}, {}, {}},
                     {40001, act::none, {},
                      {"state bound_trx>closed",
                       "closed link_dead: enquire_link had no answer in time"},
                      {}}})},
        {"enquire_link_answered_keeps_the_link",
         esme_opt(),
         bound_esme({{30001, act::none, {}, {}, header(enquire_link, 0, 2)},
                     {30002, act::none, header(enquire_link_resp, 0, 2), {}, {}},
                     {60001, act::none, {}, {}, {}},
                     {60002, act::none, {}, {}, header(enquire_link, 0, 3)}})},
        {"peer_enquire_link_answered",
         esme_opt(),
         bound_esme({{2, act::none, header(enquire_link, 0, 5), {"request enquire_link seq=5"},
                      header(enquire_link_resp, 0, 5)}})},
        {"garbage_http",
         esme_opt(),
         bound_esme({{2,
                      act::none,
                      {'H', 'T', 'T', 'P', '/', '1', '.', '1', ' ', '4', '0', '0', '\r', '\n'},
                      {"error bad_length 0x00000000 seq=0 answered ESME_RINVCMDLEN",
                       "state bound_trx>closed",
                       "closed unframable: command_length 0x48545450 is \"HTTP\": the peer sends "
                       "an HTTP response"},
                      header(generic_nack, rinvcmdlen, 0)}})},
        {"garbage_tls_before_bind",
         esme_opt(),
         {{0,
           act::none,
           {0x16, 0x03, 0x01, 0x00, 0xC8, 0x01, 0x00, 0x00, 0xC4},
           {"error bad_length 0x00000000 seq=0 answered ESME_RINVCMDLEN", "state open>closed",
            "closed unframable: command_length starts 0x16 0x03: a TLS handshake (the peer "
            "speaks TLS)"},
           header(generic_nack, rinvcmdlen, 0)}}},
        {"wrong_sequence_numbers",
         esme_opt(),
         bound_esme({{2, act::submit, {}, {}, submit_sm(2), 7},
                     {3, act::none, submit_sm_resp(9),
                      {"error unexpected_response 0x80000004 seq=9 unanswered"}, {}},
                     {4, act::none, header(enquire_link_resp, 0, 2),
                      {"error unexpected_response 0x80000015 seq=2 unanswered"}, {}},
                     {5, act::none, submit_sm_resp(2), {"response submit_sm seq=2 ESME_ROK user=7"},
                      {}},
                     {6, act::none, submit_sm_resp(2),
                      {"error unexpected_response 0x80000004 seq=2 unanswered"}, {}}})},
        {"generic_nack_ends_a_request",
         esme_opt(),
         bound_esme({{2, act::submit, {}, {}, submit_sm(2), 7},
                     {3, act::none, header(generic_nack, rinvcmdid, 2),
                      {"response submit_sm seq=2 ESME_RINVCMDID user=7"}, {}}})},
        {"throttling_pauses_and_backs_off",
         pausing,
         bound_esme({{2, act::submit, {}, {}, submit_sm(2), 7},
                     {3, act::none, header(submit_sm_resp_id, rthrottled, 2),
                      {"response submit_sm seq=2 ESME_RTHROTTLED user=7",
                       "throttled seq=2 ESME_RTHROTTLED until=103"},
                      {}},
                     {4, act::submit, {}, {}, {}, 8, true},
                     {103, act::none, {}, {"window_open"}, {}},
                     {104, act::submit, {}, {}, submit_sm(3), 8},
                     {105, act::none, header(submit_sm_resp_id, rmsgqful, 3),
                      {"response submit_sm seq=3 ESME_RMSGQFUL user=8",
                       "throttled seq=3 ESME_RMSGQFUL until=305"},
                      {}},
                     {304, act::submit, {}, {}, {}, 9, true},
                     {305, act::none, {}, {"window_open"}, {}},
                     {306, act::submit, {}, {}, submit_sm(4), 9},
                     {307, act::none, submit_sm_resp(4), {"response submit_sm seq=4 ESME_ROK user=9"},
                      {}},
                     {308, act::submit, {}, {}, submit_sm(5), 10},
                     {309, act::none, header(submit_sm_resp_id, rthrottled, 5),
                      {"response submit_sm seq=5 ESME_RTHROTTLED user=10",
                       "throttled seq=5 ESME_RTHROTTLED until=409"},
                      {}}})},
        {"peer_unbind_mid_flight",
         esme_opt(),
         bound_esme({{2, act::submit, {}, {}, submit_sm(2), 7},
                     {3, act::submit, {}, {}, submit_sm(3), 8},
                     {4, act::none, header(unbind, 0, 9),
                      {"state bound_trx>unbound", "request unbind seq=9", "state unbound>closed",
                       "unanswered submit_sm seq=2 user=7", "unanswered submit_sm seq=3 user=8",
                       "closed unbound: the peer unbound"},
                      header(unbind_resp, 0, 9)}})},
        {"unknown_command_nacked",
         esme_opt(),
         bound_esme({{2, act::none, header(0x00000099, 0, 4),
                      {"error unknown_command 0x00000099 seq=4 answered ESME_RINVCMDID"},
                      header(generic_nack, rinvcmdid, 4)},
                     {3, act::none, header(0x80000099, 0, 5),
                      {"error unknown_command 0x80000099 seq=5 unanswered"}, {}}})},
        {"deliver_sm_before_bind",
         esme_opt(),
         {{0, act::none, deliver_sm(1),
           {"error not_allowed 0x00000005 seq=1 answered ESME_RINVBNDSTS"},
           deliver_sm_resp(rinvbndsts, 1)}}},
        {"submit_sm_to_an_esme_nacked",
         esme_opt(),
         bound_esme({{2, act::none, submit_sm(4),
                      {"error not_allowed 0x00000004 seq=4 answered ESME_RINVCMDID"},
                      header(generic_nack, rinvcmdid, 4)}})},
        {"deliver_sm_answered_later",
         esme_opt(),
         bound_esme({{2, act::none, deliver_sm(5), {"request deliver_sm seq=5 token"}, {}},
                     {3, act::answer, {}, {}, deliver_sm_resp(0, 5)}})},
        {"deliver_sm_nacked",
         esme_opt(),
         bound_esme({{2, act::none, deliver_sm(5), {"request deliver_sm seq=5 token"}, {}},
                     {3, act::nack_ok, {}, {}, {}, 0, true},
                     {4, act::nack, {}, {}, header(generic_nack, rsyserr, 5)},
                     {5, act::answer, {}, {}, {}, 0, true}})}, // the token is spent
        {"deliver_sm_forgotten",
         esme_opt(),
         bound_esme({{2, act::none, deliver_sm(5), {"request deliver_sm seq=5 token"}, {}},
                     {3, act::forget, {}, {}, {}},
                     {4, act::answer, {}, {}, {}, 0, true},
                     {5, act::forget, {}, {}, {}, 0, true},
                     {6, act::none, deliver_sm(6), {"request deliver_sm seq=6 token"}, {}},
                     {7, act::answer, {}, {}, deliver_sm_resp(0, 6)}})},
        {"smsc_nacks_a_bind_then_accepts",
         smsc_opt(),
         {{0, act::none, bind_trx_1, {"request bind_transceiver seq=1 token"}, {}},
          {1, act::nack, {}, {}, header(generic_nack, rsyserr, 1)},
          {2, act::none, bind_trx_1, {"request bind_transceiver seq=1 token"}, {}},
          {3,
           act::answer,
           {},
           {"state open>bound_trx", "bound bound_trx esme1"},
           bind_trx_resp_1_empty}}},
        {"smsc_forgets_a_bind_then_accepts",
         smsc_opt(),
         {{0, act::none, bind_trx_1, {"request bind_transceiver seq=1 token"}, {}},
          {1, act::forget, {}, {}, {}},
          {2, act::none, bind_trx_1, {"request bind_transceiver seq=1 token"}, {}},
          {3,
           act::answer,
           {},
           {"state open>bound_trx", "bound bound_trx esme1"},
           bind_trx_resp_1_empty}}},
        {"late_response",
         quick,
         bound_esme({{2, act::submit, {}, {}, submit_sm(2), 7},
                     {1001, act::none, {}, {}, {}},
                     {1002, act::none, {}, {"timed_out submit_sm seq=2 user=7"}, {}},
                     {1003, act::none, submit_sm_resp(2), {"late submit_sm seq=2 ESME_ROK user=7"},
                      {}}})},
        {"connection_lost_mid_pdu",
         esme_opt(),
         bound_esme({{2, act::submit, {}, {}, submit_sm(2), 7},
                     {3, act::none, first(deliver_sm(5), 7), {}, {}},
                     {4, act::disconnect, {},
                      {"state bound_trx>closed", "unanswered submit_sm seq=2 user=7",
                       "closed connection_lost: the connection ended inside a PDU: 7 of 39 octets "
                       "came"},
                      {}}})},
        {"unbind_drains_first",
         esme_opt(),
         bound_esme({{2, act::submit, {}, {}, submit_sm(2), 7},
                     {3, act::unbind, {}, {}, {}},
                     {4, act::submit, {}, {}, {}, 8, true},
                     {5, act::none, submit_sm_resp(2),
                      {"response submit_sm seq=2 ESME_ROK user=7", "state bound_trx>unbound"},
                      header(unbind, 0, 3)},
                     {6, act::none, header(unbind_resp, 0, 3),
                      {"state unbound>closed", "closed unbound: unbind answered"}, {}}})},
        {"unbind_drain_runs_out",
         short_unbind,
         bound_esme({{2, act::submit, {}, {}, submit_sm(2), 7},
                     {3, act::unbind, {}, {}, {}},
                     {1003, act::none, {}, {"state bound_trx>unbound"}, header(unbind, 0, 3)},
                     {2003, act::none, {},
                      {"state unbound>closed", "unanswered submit_sm seq=2 user=7",
                       "closed unbind_timeout: unbind_resp did not come in time"},
                      {}}})},
        {"close_here",
         esme_opt(),
         bound_esme({{2, act::submit, {}, {}, submit_sm(2), 7},
                     {3, act::close, {},
                      {"state bound_trx>closed", "unanswered submit_sm seq=2 user=7",
                       "closed closed_here: closed by the application"},
                      {}}})},
        {"smsc_accepts_a_bind",
         smsc_opt(),
         {{0, act::none, bind_trx_1, {"request bind_transceiver seq=1 token"}, {}},
          {1,
           act::answer,
           {},
           {"state open>bound_trx", "bound bound_trx esme1"},
           bind_trx_resp_1_empty},
          {2, act::none, submit_sm(2), {"request submit_sm seq=2 token"}, {}}}},
        {"outbind_then_bind_receiver",
         esme_opt(),
         {{0,
           act::none,
           {
               0x00, 0x00, 0x00, 0x18, // command_length 24
               0x00, 0x00, 0x00, 0x0B, // command_id outbind
               0x00, 0x00, 0x00, 0x00, // command_status
               0x00, 0x00, 0x00, 0x07, // sequence_number 7
               'S',  'M',  'S',  'C',  0x00, // system_id "SMSC"
               'p',  'w',  0x00,       // password "pw"
           },
           {"state open>outbind", "request outbind seq=7"},
           {}},
          {1, act::bind, {}, {}, {}, 1, true}, // after outbind, bind_receiver only
          {2,
           act::bind_rx,
           {},
           {},
           {
               0x00, 0x00, 0x00, 0x1E,             // command_length 30
               0x00, 0x00, 0x00, 0x01,             // command_id bind_receiver
               0x00, 0x00, 0x00, 0x00,             // command_status
               0x00, 0x00, 0x00, 0x01,             // sequence_number 1
               'e',  's',  'm',  'e',  '1',  0x00, // system_id "esme1"
               'p',  'w',  0x00,                   // password "pw"
               0x00,                               // system_type ""
               0x34,                               // interface_version 3.4
               0x00,                               // addr_ton
               0x00,                               // addr_npi
               0x00,                               // address_range ""
           },
           2},
          {3,
           act::none,
           {
               0x00, 0x00, 0x00, 0x15,       // command_length 21
               0x80, 0x00, 0x00, 0x01,       // command_id bind_receiver_resp
               0x00, 0x00, 0x00, 0x00,       // command_status ESME_ROK
               0x00, 0x00, 0x00, 0x01,       // sequence_number 1
               'S',  'M',  'S',  'C',  0x00, // system_id "SMSC"
           },
           {"response bind_receiver seq=1 ESME_ROK user=2", "state outbind>bound_rx",
            "bound bound_rx SMSC"},
           {}},
          {4, act::submit, {}, {}, {}, 3, true}, // a receiver submits nothing
          {5, act::none, deliver_sm(8), {"request deliver_sm seq=8 token"}, {}}}},
        {"smsc_refuses_a_bind_then_accepts",
         smsc_opt(),
         {{0, act::none, bind_trx_1, {"request bind_transceiver seq=1 token"}, {}},
          {1, act::none, bind_trx_1,
           {"error not_allowed 0x00000009 seq=1 answered ESME_RINVBNDSTS"},
           header(0x80000009, rinvbndsts, 1)},
          {2, act::refuse, {}, {}, bind_trx_resp_1_refused},
          {3, act::none, bind_trx_1, {"request bind_transceiver seq=1 token"}, {}},
          {4,
           act::answer,
           {},
           {"state open>bound_trx", "bound bound_trx esme1"},
           bind_trx_resp_1_empty},
          {5, act::none, bind_trx_1, {"error not_allowed 0x00000009 seq=1 answered ESME_RALYBND"},
           header(0x80000009, 0x05, 1)}}},
        {"bind_times_out",
         quick,
         {{0, act::bind, {}, {}, bind_trx_1, 1},
          {1000, act::none, {}, {"timed_out bind_transceiver seq=1 user=1"}, {}},
          {1001, act::none, bind_trx_resp_1, {"late bind_transceiver seq=1 ESME_ROK user=1"}, {}}}},
        {"smsc_submit_sm_before_bind",
         smsc_opt(),
         {{0, act::none, submit_sm(1),
           {"error not_allowed 0x00000004 seq=1 answered ESME_RINVBNDSTS"},
           header(submit_sm_resp_id, rinvbndsts, 1)}}},
    };
}

// How the octets of step `i` are cut into the pieces fed one by one.
using cutter = std::function<std::vector<Bytes>(std::size_t i, const Bytes &in)>;

// Plays one script from start to end on an engine of its own, so nothing carries over from one way
// of cutting to the next. how goes only into the failure trace, where it tells, with the script's
// name and the step, which of the many runs failed.
void run(const script &sc, const cutter &cut, const std::string &how)
{
    SCOPED_TRACE(std::string(sc.name) + ", " + how);
    ts::engine e = make(sc.opt);
    // The token of the latest request that came with one. It is not cleared when used, which lets
    // a script offer a spent token again and expect the engine to refuse it, as deliver_sm_nacked
    // does at 5.
    ts::token last;
    for (std::size_t i = 0; i < sc.steps.size(); ++i) {
        const step &st = sc.steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(st.ms) + " ms");
        // One time serves the call, the octets and the timers, so a step cut into more pieces lets
        // no more time pass than a whole one.
        ts::time_point now = at_ms(st.ms);
        bool ok = true;
        switch (st.call) {
        case act::none:
            break;
        // The system_id and password must agree with the octets of bind_trx_1, which the scripts
        // expect the engine to write for this call.
        case act::bind:
            ok = bool(e.bind(ts::bind_type::transceiver, "esme1", "pw", "", st.user, now));
            break;
        case act::submit:
            ok = bool(e.send(the_submit(), st.user, now));
            break;
        case act::bind_rx:
            ok = bool(e.bind(ts::bind_type::receiver, "esme1", "pw", "", st.user, now));
            break;
        // Answers whichever request came last, a bind or a deliver_sm. For a bind, this ESME_ROK
        // is what moves an SMSC engine from open to bound.
        case act::answer:
            ok = bool(e.answer(last, tarvex::command_status::ESME_ROK, now));
            break;
        // A bind refused this way leaves the session open: smsc_refuses_a_bind_then_accepts sends
        // a second bind afterwards and has it accepted.
        case act::refuse:
            ok = bool(e.answer(last, tarvex::command_status::ESME_RINVPASWD, now));
            break;
        // A refused nack_ok must not spend the token. In deliver_sm_nacked it fails at 3, and the
        // nack at 4 still works with the same token.
        case act::nack:
        case act::nack_ok:
            ok = bool(e.answer_generic_nack(last,
                                            st.call == act::nack
                                                ? tarvex::command_status::ESME_RSYSERR
                                                : tarvex::command_status::ESME_ROK,
                                            now));
            break;
        // Gives the token up without writing anything to the peer, so it needs no time. A second
        // forget of the same token fails.
        case act::forget:
            ok = bool(e.forget(last));
            break;
        case act::unbind:
            ok = bool(e.unbind(now));
            break;
        case act::close:
            e.close(now);
            break;
        // Ends the connection from outside, with a PDU perhaps half received. In
        // connection_lost_mid_pdu 7 of 39 octets had come, and the closing text has to say so.
        case act::disconnect:
            e.disconnected(now);
            break;
        }
        // Compared both ways: a call that succeeds where the script expects a refusal fails the
        // test too.
        EXPECT_EQ(ok, !st.refused);
        V events;
        // Empties the engine's event queue into the step's list. It runs after the call, after
        // each piece and after the clock, so the order of the list is the order in which things
        // happened, however many pieces there were.
        auto pull = [&] {
            pulled p = drain_tokens(e);
            events.insert(events.end(), p.lines.begin(), p.lines.end());
            // Most pulls bring no token, and the one held from an earlier step must outlast them
            // until a later step answers it.
            if (!p.tokens.empty())
                last = p.tokens.back();
        };
        // Takes the events of the call itself, such as the state change of an accepted bind,
        // before octets from the peer can add theirs.
        pull();
        // A step without octets still comes through here. Cut whole, it gives one empty piece, so
        // the engine is fed nothing; cut by octets, it gives no piece and feed() is not called.
        // Both must have the same result.
        for (const Bytes &piece : cut(i, st.in)) {
            // Feeding succeeds even when the octets are garbage: in garbage_http the error and the
            // closing are reported as events, not by the return value.
            EXPECT_TRUE(e.feed(piece, now));
            pull();
        }
        // The timers run last, so octets that come in the same millisecond as a deadline have been
        // fed before this call looks at the clock.
        e.advance(now);
        pull();
        EXPECT_EQ(events, st.events);
        // take_output() also tells the engine that the octets are written, so the next step starts
        // with nothing left over and sees only its own.
        EXPECT_EQ(take_output(e), st.out);
    }
}

// Holds no state of its own: the parameter is the complete script, and run() makes the engine.
class Script : public testing::TestWithParam<script> {};

TEST_P(Script, Whole)
{
    // The plainest run. When this one fails too, the script or the engine's behaviour is at odds,
    // and not the joining of pieces.
    run(GetParam(), [](std::size_t, const Bytes &in) { return std::vector<Bytes>{in}; }, "whole");
}

TEST_P(Script, OneOctetAtATime)
{
    run(GetParam(),
        [](std::size_t, const Bytes &in) {
            std::vector<Bytes> out;
            // The braces make a vector holding the one octet b. Written as Bytes(b) it would be b
            // zero octets instead.
            for (std::uint8_t b : in)
                out.push_back({b});
            return out;
        },
        "one octet at a time");
}

TEST_P(Script, CutAtEveryPoint)
{
    const script &sc = GetParam();
    // One run of the complete script for each cut, with a single step cut and the others whole. k
    // stays between 1 and size - 1, so neither part is empty: a header of 16 octets gives 15 runs,
    // and a step with no octets or one gives none.
    for (std::size_t i = 0; i < sc.steps.size(); ++i)
        for (std::size_t k = 1; k < sc.steps[i].in.size(); ++k)
            run(sc,
                [&](std::size_t j, const Bytes &in) {
                    // run() asks for the pieces of each step in turn; only step i, chosen by the
                    // outer loop, is split.
                    if (j != i)
                        return std::vector<Bytes>{in};
                    return std::vector<Bytes>{first(in, k), from(in, k)};
                },
                "step " + std::to_string(i) + " cut at " + std::to_string(k));
}

INSTANTIATE_TEST_SUITE_P(Exchanges, Script, testing::ValuesIn(scripts()),
                         [](const testing::TestParamInfo<script> &i) {
                             // Without this function gtest would number the tests; with it, a
                             // script can be picked by name in a filter.
                             return std::string(i.param.name);
                         });

} // namespace
} // namespace sessiontest
