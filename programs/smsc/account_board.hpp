// What every shard of the simulator shares about the accounts: the
// settings, each account's fault profile, its binds at once, its receivers
// (on whichever shard they are bound), its rate and throttle buckets and
// its messages not yet final. Taken at bind and unbind, and per message only
// where a rule needs it (a rate, a throttle, a backlog).
#ifndef TARVEX_SMSC_ACCOUNT_BOARD_HPP
#define TARVEX_SMSC_ACCOUNT_BOARD_HPP

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <tarvex/result.hpp>

#include "fault_rules.hpp"
#include "settings.hpp"

namespace tarvex::smsc {

using session_id = std::uint64_t;

// A session bound to receive, and the shard that holds its mailbox.
struct receiver_ref {
    session_id session = 0;
    std::size_t shard = 0;
};

class account_board {
  public:
    explicit account_board(settings s);

    const settings &config() const { return settings_; }
    std::size_t accounts() const { return settings_.accounts.size(); }
    // The account of that system_id (the last of the name); accounts() when none.
    std::size_t find(std::string_view system_id) const;

    const profile *profile_of(std::size_t account) const
    {
        return state_[account].prof.load(std::memory_order_acquire);
    }
    // Switches the fault profile of an account; an error names what is unknown.
    result<void> set_profile(std::string_view system_id, std::string_view name);

    // One more bind of the account, unless it holds max_binds already.
    bool claim_bind(std::size_t account);
    void release_bind(std::size_t account);

    void add_receiver(std::size_t account, receiver_ref r);
    void remove_receiver(std::size_t account, session_id sid);
    bool has_receivers(std::size_t account) const
    {
        return state_[account].receivers.load(std::memory_order_acquire) > 0;
    }
    // The account's receivers in turn.
    std::optional<receiver_ref> next_receiver(std::size_t account);

    // Whether the account's own rate lets one more message through at `now`.
    bool take_rate(std::size_t account, double rate, millis now);
    // The same for a throttle rule's bucket of the account.
    bool take_bucket(const fault_rule *rule, std::size_t account, double rate, millis now);

    // The account's messages not yet final, in every shard.
    void add_pending(std::size_t account, long delta)
    {
        state_[account].pending.fetch_add(delta, std::memory_order_relaxed);
    }
    std::size_t pending(std::size_t account) const
    {
        long n = state_[account].pending.load(std::memory_order_relaxed);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    // The next message's number, 1 first, in every shard.
    std::uint64_t next_message() { return ++messages_; }
    // The messages of every shard's store, against the store limit.
    std::atomic<std::size_t> *stored() { return &stored_; }

  private:
    struct account_state {
        std::atomic<const profile *> prof{nullptr};
        std::atomic<long> receivers{0};
        std::atomic<long> pending{0};
    };

    settings settings_;
    std::unique_ptr<account_state[]> state_;
    std::mutex binds_m_; // binds and receivers
    std::vector<unsigned> binds_;
    std::vector<std::vector<receiver_ref>> receivers_;
    std::vector<std::size_t> next_receiver_;
    std::mutex rates_m_;
    std::vector<rate_limit> rates_;
    std::map<std::pair<const fault_rule *, std::size_t>, rate_limit> buckets_;
    std::atomic<std::size_t> stored_{0};
    std::atomic<std::uint64_t> messages_{0};
};

} // namespace tarvex::smsc

#endif
