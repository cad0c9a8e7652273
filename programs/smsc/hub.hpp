// The simulator of the process, in shards: one a loop thread, each behind a
// lock of its own that its thread alone takes in the common case, over one
// account board. A request goes to its session's shard; query_sm,
// cancel_sm and replace_sm, which may act on another shard's messages, hold
// every shard. Receipts wait in a mailbox per session, in the shard of the
// session, until its connection takes them on its own thread.
#ifndef TARVEX_SMSC_HUB_HPP
#define TARVEX_SMSC_HUB_HPP

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "latency_histogram.hpp"
#include "simulator.hpp"

namespace tarvex::smsc {

class hub {
  public:
    // `shards`: one for each loop thread (at least one).
    explicit hub(settings s, std::size_t shards = 1);

    session_id new_session() { return ++last_session_; }
    // The settings no request changes (read without a lock).
    const settings &config() const { return board_.config(); }
    session_id sessions_made() const { return last_session_; }

    // Each call below names the shard of the caller's loop thread; a
    // session stays on the shard it was first seen on.

    // The request handled; receipts it makes due go to the mailboxes.
    // `woken`: the sessions of this shard whose mailbox got something.
    reply handle(std::size_t shard, session_id sid, std::span<const std::uint8_t> pdu,
                 millis now, std::vector<session_id> &woken);
    void answered_elsewhere(std::size_t shard, session_id sid,
                            std::span<const std::uint8_t> pdu);
    void count_sent(std::size_t shard, command_id id);
    void count_received(std::size_t shard, command_id id);
    // The receipts due by `now` to the mailboxes. Other shards that their
    // own threads left alone for `idle` (their loops may have no session
    // left to do it) are pumped too.
    void pump(std::size_t shard, millis now, std::vector<session_id> &woken, millis idle = 0);
    // What the session's mailbox holds, emptied.
    std::deque<delivery> take(std::size_t shard, session_id sid);
    // The same into `into` (emptied first), whose room goes to the mailbox
    // in exchange, so that neither side allocates once both have grown.
    void take(std::size_t shard, session_id sid, std::vector<delivery> &into);
    // How mail that another thread leaves in the shard's mailboxes wakes
    // the shard's loop: called from that thread, once until the loop asks
    // mail_waiting. Set before the threads start.
    void set_waker(std::size_t shard, std::function<void()> wake)
    {
        at(shard).waker = std::move(wake);
    }
    // The sessions of the shard with mail waiting; the next mail from
    // another thread calls the waker again.
    std::vector<session_id> mail_waiting(std::size_t shard);
    // Receipts a session could not send go back before what came since.
    void give_back(std::size_t shard, session_id sid, std::deque<delivery> &rest);
    // The session ended: its unsent receipts wait for another receiver.
    void close_session(std::size_t shard, session_id sid);

    // An MO deliver_sm refused or unanswered: tried again later, or given up.
    void mo_failed(std::size_t shard, delivery d, millis now);
    std::optional<millis> next_deadline(std::size_t shard);
    result<void> set_profile(std::string_view system_id, std::string_view profile);
    // Destinations under `prefix` available again; the alerts it makes.
    result<std::size_t> set_available(std::string_view prefix, millis now);
    // A mobile-originated message for the account's receivers; its parts.
    result<std::size_t> inject_mo(std::string_view system_id, std::string_view from,
                                  std::string_view to, std::string_view text);

    std::uint8_t bound(std::size_t shard, session_id sid);
    // The account's window, for a session's engine; 0 for none.
    unsigned window_of(std::size_t shard, session_id sid);

    // What the statistics need, summed over the shards.
    struct snapshot {
        counters stats;
        std::size_t stored = 0, store_limit = 0, receipts_pending = 0;
        std::uint64_t dropped = 0;
        latency_counts latency;
    };
    snapshot stats();
    void count_bound(int delta) { bound_now_ += delta; }
    // An answer went `micros` after its request came (no lock).
    void count_latency(std::size_t shard, std::uint64_t micros)
    {
        shards_[shard]->latency.add(micros);
    }
    long bound_now() const { return bound_now_; }

  private:
    struct shard_state {
        shard_state(account_board &b, std::size_t i) : sim(b, i) {}
        std::mutex m; // sim
        simulator sim;
        std::mutex mail_m; // mail; never held with another lock
        std::unordered_map<session_id, std::vector<delivery>> mail;
        std::atomic<millis> last_pump{0};
        std::function<void()> waker;
        std::atomic<bool> wake_pending{false};
        latency_histogram latency;
        // What handle and pump take due, posted then cleared: used by the
        // shard's own thread alone, as those calls are.
        std::vector<delivery> due;
    };
    shard_state &at(std::size_t shard) { return *shards_[shard < shards_.size() ? shard : 0]; }
    // Deliveries to their sessions' mailboxes; those of `shard` noted in `woken`.
    void post(std::vector<delivery> &ds, std::size_t shard, std::vector<session_id> &woken);
    void open_mailbox(shard_state &sh, session_id sid);
    // Every shard held, in their order, for a call that reaches them all;
    // then what they made due goes out.
    template <class F>
    auto with_all(std::size_t shard, millis now, bool settle, std::vector<session_id> &woken,
                  F &&f);

    account_board board_;
    std::vector<std::unique_ptr<shard_state>> shards_;
    std::atomic<session_id> last_session_{0};
    std::atomic<long> bound_now_{0};
};

} // namespace tarvex::smsc

#endif
