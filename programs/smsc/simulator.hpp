// The SMSC's behaviour without a socket, thread or clock: each request PDU
// of a session in, its answer out (with what the fault rules make of it),
// and the receipts that are due at the time the caller passes in. The
// caller numbers the sessions, frames the stream, and sends what it gets.
// A program with several threads runs one simulator per thread (a shard:
// its sessions, its messages, their timers and receipts); what an account
// shares across shards is in an account_board, which also numbers the
// messages of every shard.
#ifndef TARVEX_SMSC_SIMULATOR_HPP
#define TARVEX_SMSC_SIMULATOR_HPP

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tarvex/record.hpp>
#include <tarvex/result.hpp>

#include "account_board.hpp"
#include "code_tally.hpp"
#include "fault_rules.hpp"
#include "responses.hpp"
#include "message_store.hpp"
#include "redeliveries.hpp"
#include "seeded_random.hpp"
#include "settings.hpp"

namespace tarvex::smsc {

// A deliver_sm for a session bound to receive; its sequence_number is the
// sender's to set.
struct delivery {
    session_id session = 0;
    std::size_t account = 0;
    std::size_t shard = 0; // the shard of the session's mailbox
    std::string message_id; // empty for a mobile-originated message
    record<deliver_sm_t> pdu;
    unsigned attempt = 1; // of a mobile-originated message: its try
    // An alert_notification, sent instead of `pdu`.
    std::optional<record<alert_notification_t>> alert;
};

// An account sent to a destination while it was unavailable.
struct asker {
    std::size_t account = 0;
    address esme, ms;
    bool operator==(const asker &) const = default;
};

// close_mid: half the answer is written, then the connection closes.
enum class then_do : std::uint8_t { nothing, unbind, close, close_mid };

struct reply {
    std::vector<std::uint8_t> pdu; // the answer; empty: none
    millis delay = 0;              // hold the answer this long
    bool duplicate = false;        // send it twice
    bool split = false;            // write it one octet at a time
    millis reorder_wait = 0;       // hold it until the next answer goes, this long at most
    then_do then = then_do::nothing; // close: instead of answering
    std::vector<delivery> before;  // receipts to send before the answer
    std::string note;              // why a request was refused, for the log
};

struct counters {
    std::uint64_t binds[3] = {}; // transmitter, receiver, transceiver
    std::uint64_t bind_refusals = 0;
    std::uint64_t accepted = 0; // messages stored
    std::uint64_t refused = 0;  // message requests answered with an error
    // Acknowledgements count every deliver_sm_resp, of receipts and MO messages.
    std::uint64_t receipts_sent = 0, receipts_acked = 0, receipts_nacked = 0;
    std::uint64_t mo_sent = 0;
    std::uint64_t mo_redelivered = 0, mo_given_up = 0; // tries again, tries spent
    std::map<std::string, std::uint64_t> pdus_in, pdus_out; // by PDU name
    std::map<std::string, std::uint64_t> statuses_out;      // responses by command_status

    // Adds another shard's counts.
    void add(const counters &o);
};

class simulator {
  public:
    // A simulator alone, with an account board of its own.
    explicit simulator(settings s);
    // Shard number `shard` over the accounts of `board`, which outlives it.
    simulator(account_board &board, std::size_t shard);
    // Every shard, this one among them at its index, to act on the messages
    // of another shard (query_sm, cancel_sm, replace_sm). The caller holds
    // whatever guards them while this one handles such a request.
    void set_peers(std::vector<simulator *> peers) { peers_ = std::move(peers); }
    // For a message request, a place in the store held before it is
    // handled, so that other shards cannot fill the store in between;
    // true when none is free and none of this shard's messages is final:
    // another shard must give one (give_place, then take_place here).
    // return_places after the request gives back what it did not use.
    bool needs_place(std::span<const std::uint8_t> pdu);
    bool give_place() { return store_.give_place(); }
    void take_place() { store_.take_place(); }
    void return_places() { store_.return_places(); }
    std::size_t shard() const { return shard_; }
    // Whether a request acts on messages of other shards: the caller then
    // guards them all.
    static bool reaches_other_shards(std::span<const std::uint8_t> pdu);
    static bool is_bind(std::span<const std::uint8_t> pdu);

    // One whole PDU from session `sid`, which the caller makes up for each
    // connection. Binds, unbind and enquire_link are answered here too, so
    // that the simulator alone knows what each session may do.
    reply handle(session_id sid, std::span<const std::uint8_t> pdu, millis now);
    // A request the session engine answered itself (enquire_link, unbind):
    // counted with its ESME_ROK answer, and an unbind ends the session's bind.
    void answered_elsewhere(session_id sid, std::span<const std::uint8_t> pdu);
    // A PDU the session engine sent or took of its own (an unbind of ours
    // and its answer), for the statistics.
    void count_sent(command_id id) { pdus_out_.add(static_cast<std::uint32_t>(id)); }
    void count_received(command_id id) { pdus_in_.add(static_cast<std::uint32_t>(id)); }
    // The connection of `sid` is gone.
    void close_session(session_id sid);

    // The receipts due by `now`, each for a receiving session of its account;
    // those of an account with no such session wait for one.
    std::vector<delivery> due(millis now);
    // The same, added to `out`, whose room a caller keeps from call to call.
    void due(millis now, std::vector<delivery> &out);
    // A receipt that could not go (its session went first) waits for the
    // next receiver of its account again.
    void requeue(delivery d);
    // A mobile-originated deliver_sm answered with an error or not at all
    // (its session ended, or no answer came in time): it goes again
    // `mo_retry_ms` after `now` while it has tries left of `mo_tries`.
    void mo_failed(delivery d, millis now);
    // When due() has something next, if ever.
    std::optional<millis> next_deadline() const;

    // A mobile-originated message from `from` to `to` for the receivers of
    // the account: one deliver_sm, or parts with a concatenation UDH when the
    // text is long (GSM 03.38 when it fits, else UCS-2). Gives the parts.
    result<std::size_t> inject_mo(std::string_view system_id, std::string_view from,
                                  std::string_view to, std::string_view text);

    // Marks the destinations under an unavailable prefix available again:
    // the messages that waited for them go on, and each account that sent
    // to one of them gets an alert_notification for it. Gives the alerts;
    // an error when no unavailable prefix is that one.
    result<std::size_t> set_available(std::string_view prefix, millis now);
    // The two halves of set_available, for a caller with several shards:
    // the prefix taken off this shard's list (false: it was not there) and
    // its waiting messages on; then the alerts of this shard's askers that
    // `sent` (the askers alerted by other shards, which it grows) lacks.
    bool release_prefix(std::string_view prefix, millis now);
    std::size_t alert_askers(std::vector<asker> &sent);

    // Switches the fault profile of an account; an error names what is unknown.
    result<void> set_profile(std::string_view system_id, std::string_view profile);

    counters stats() const;
    // Adds this shard's counts to `into`.
    void add_stats(counters &into) const;
    const message_store &store() const { return store_; }
    std::size_t receipts_pending() const;
    // The window of the account a session is bound to; 0 when none is set.
    unsigned window_of(session_id sid) const;
    // The bind_type a session holds, 0 when it is not bound.
    std::uint8_t bound(session_id sid) const;
    const settings &config() const { return board_->config(); }
    account_board &board() { return *board_; }

  private:
    explicit simulator(std::unique_ptr<account_board> own);

    struct session_state {
        session_id id = 0;
        std::uint8_t bind = 0;
        std::size_t account = 0;
    };
    struct timer {
        millis at;
        std::uint64_t serial;
        unsigned generation;
        bool notify = false; // the intermediate notification, not the outcome
        // At the same time a notification goes before any outcome.
        bool operator>(const timer &o) const
        {
            if (at != o.at)
                return at > o.at;
            if (notify != o.notify)
                return o.notify;
            return serial > o.serial;
        }
    };
    struct queued_receipt {
        std::string message_id;
        record<deliver_sm_t> pdu;
        session_id origin = 0; // the session that submitted the message
        unsigned attempt = 1;
    };
    struct account_state {
        std::deque<queued_receipt> receipts;
        std::deque<record<alert_notification_t>> alerts;
    };

    reply bind(session_id sid, std::uint8_t type, std::span<const std::uint8_t> pdu);
    reply unbind(session_id sid, std::uint32_t seq);
    // The request of a bound session: faults first, then the request itself.
    reply request(session_state &s, std::uint32_t id, std::span<const std::uint8_t> pdu,
                  millis now);
    reply submit_sm(session_state &s, std::span<const std::uint8_t> pdu, fault_decision &f,
                    millis now);
    reply submit_multi(session_state &s, std::span<const std::uint8_t> pdu, fault_decision &f,
                       millis now);
    reply data_sm(session_state &s, std::span<const std::uint8_t> pdu, fault_decision &f,
                  millis now);
    reply query_sm(session_state &s, std::span<const std::uint8_t> pdu);
    reply cancel_sm(session_state &s, std::span<const std::uint8_t> pdu, millis now);
    reply replace_sm(session_state &s, std::span<const std::uint8_t> pdu, millis now);

    // What a message request cannot pass: the account's rate, the faults'
    // refusal. ESME_ROK when it may be accepted.
    command_status admit(session_state &s, const fault_decision &f, millis now);
    // Numbers, stores and schedules a message; null when the store is full.
    message *accept(message m, const fault_decision &f, millis now);
    void schedule(message &m, millis now);
    // The message reaches its outcome at `at`; its receipts are queued.
    void finish(message &m, message_state forced, bool force, millis at);
    void queue_receipts(const message &m);
    // The message's delivery starts at `at`: its intermediate notifications.
    void queue_notifications(message &m, millis at);
    void queue_report(const message &m, record<deliver_sm_t> pdu);
    // The session a receipt goes to: the one that submitted the message when
    // it receives too (a transceiver), so that its own matcher sees it; else
    // the account's receivers in turn.
    std::optional<receiver_ref> receiver_of(std::size_t account, session_id origin);
    // The shard that holds the message of that id: this one when none does.
    simulator &home_of(std::string_view id);
    // Ends a pending message as deleted, in the shard that holds it.
    void cancel(message &m, millis now);
    // The unavailable prefix a destination is under, or null.
    const prefix_state *unavailable_for(std::string_view to) const;
    // Whether a destination of the message holds it until it is available.
    bool held(const message &m) const;
    // Takes the outcome an unavailable destination gives and notes who asked.
    void note_unavailable(const message &m, destination &d);
    // Moves the queued receipts of accounts with receivers into `out`.
    void hand_out(std::vector<delivery> &out);

    // A message request: admitted, read, its destinations taken by
    // `destinations(view, message, resp)`, then accepted and answered.
    template <class View, class Resp, class Destinations>
    reply take_message(session_state &s, std::span<const std::uint8_t> pdu,
                       const fault_decision &f, millis now, Destinations &&destinations);
    template <class Resp>
    reply refused(record<Resp> &resp, command_status status, std::uint32_t seq);
    // Accepts the message and answers with its message_id.
    template <class Resp>
    reply answer_accepted(record<Resp> &resp, message m, const fault_decision &f,
                          std::uint32_t seq, millis now);
    // The faults in how the answer goes out: held, doubled, cut, split.
    static void shape(reply &r, const fault_decision &f);
    reply respond_bare(std::uint32_t id, command_status status, std::uint32_t seq,
                       std::string note = {});
    template <class T> reply respond(record<T> &r, command_status status, std::uint32_t seq);
    void count_out(std::span<const std::uint8_t> pdu);

    std::unique_ptr<account_board> own_board_; // when alone
    account_board *board_;
    std::size_t shard_ = 0;
    std::vector<simulator *> peers_;
    seeded_random random_;
    message_store store_;
    fault_rules faults_;
    std::vector<account_state> accounts_;
    std::unordered_map<session_id, session_state> sessions_;
    std::priority_queue<timer, std::vector<timer>, std::greater<timer>> timers_;
    std::size_t queued_receipts_ = 0;
    std::uint16_t mo_reference_ = 0;
    redeliveries<delivery> redeliveries_;
    std::vector<prefix_state> unavailable_;
    std::vector<asker> askers_;
    std::vector<std::string> waiting_; // ids of messages held by a destination
    counters stats_; // all but the PDU and status counts
    code_tally pdus_in_{code_tally::kind::pdu}, pdus_out_{code_tally::kind::pdu};
    code_tally statuses_out_{code_tally::kind::status};
};

template <class T>
reply simulator::respond(record<T> &rec, command_status status, std::uint32_t seq)
{
    reply r;
    r.pdu = encode_with(rec, status, seq, r.note);
    if (r.pdu.empty())
        r.pdu = bare_pdu(static_cast<std::uint32_t>(record<T>::pdu_id),
                         command_status::ESME_RSYSERR, seq, r.note);
    count_out(r.pdu);
    return r;
}

} // namespace tarvex::smsc

#endif
