// The one simulator of the process, shared by the connections of every
// loop thread: each call takes its lock. Receipts wait in a mailbox per
// session until that session's connection takes them on its own thread.
#ifndef TARVEX_SMSC_HUB_HPP
#define TARVEX_SMSC_HUB_HPP

#include <atomic>
#include <deque>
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
    explicit hub(settings s) : sim_(std::move(s)) {}

    session_id new_session() { return ++last_session_; }
    // The settings no request changes (read without the lock).
    const settings &config() const { return sim_.config(); }
    session_id sessions_made() const { return last_session_; }

    // The request handled; receipts it makes due go to the mailboxes.
    // `woken`: the sessions whose mailbox got something.
    reply handle(session_id sid, std::span<const std::uint8_t> pdu, millis now,
                 std::vector<session_id> &woken);
    void answered_elsewhere(session_id sid, std::span<const std::uint8_t> pdu)
    {
        std::lock_guard lock(m_);
        sim_.answered_elsewhere(sid, pdu);
    }
    void count_sent(std::string_view name)
    {
        std::lock_guard lock(m_);
        sim_.count_sent(name);
    }
    void count_received(std::string_view name)
    {
        std::lock_guard lock(m_);
        sim_.count_received(name);
    }
    // The receipts due by `now` to the mailboxes.
    void pump(millis now, std::vector<session_id> &woken);
    // What the session's mailbox holds, emptied.
    std::deque<delivery> take(session_id sid);
    // Receipts a session could not send go back before what came since.
    void give_back(session_id sid, std::deque<delivery> &rest);
    bool has_mail(session_id sid);
    // The session ended: its unsent receipts wait for another receiver.
    void close_session(session_id sid);

    // An MO deliver_sm refused or unanswered: tried again later, or given up.
    void mo_failed(delivery d, millis now)
    {
        std::lock_guard lock(m_);
        sim_.mo_failed(std::move(d), now);
    }
    std::optional<millis> next_deadline();
    result<void> set_profile(std::string_view system_id, std::string_view profile);
    // Destinations under `prefix` available again; the alerts it makes.
    result<std::size_t> set_available(std::string_view prefix, millis now);
    // A mobile-originated message for the account's receivers; its parts.
    result<std::size_t> inject_mo(std::string_view system_id, std::string_view from,
                                  std::string_view to, std::string_view text);

    std::uint8_t bound(session_id sid)
    {
        std::lock_guard lock(m_);
        return sim_.bound(sid);
    }
    // The account's window, for a session's engine; 0 for none.
    unsigned window_of(session_id sid);

    // A copy of what the statistics need, under the lock.
    struct snapshot {
        counters stats;
        std::size_t stored = 0, store_limit = 0, receipts_pending = 0;
        std::uint64_t dropped = 0;
        latency_counts latency;
    };
    snapshot stats();
    void count_bound(int delta) { bound_now_ += delta; }
    // An answer went `micros` after its request came (no lock).
    void count_latency(std::uint64_t micros) { latency_.add(micros); }
    long bound_now() const { return bound_now_; }

  private:
    void post(std::vector<delivery> &&ds, std::vector<session_id> &woken);

    std::mutex m_;
    simulator sim_;
    std::unordered_map<session_id, std::deque<delivery>> mail_;
    std::atomic<session_id> last_session_{0};
    std::atomic<long> bound_now_{0};
    latency_histogram latency_;
};

} // namespace tarvex::smsc

#endif
