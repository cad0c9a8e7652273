/*
 * Keeps the per-account state that several shards use at once. Binds and receivers share one mutex
 * and the rate buckets have another, so throttling a message does not wait for a bind. Profiles
 * and receiver counts are also held in atomics, which the header's inline readers load without a
 * lock. Account indexes are not checked here.
 */
#include "account_board.hpp"

#include <algorithm>

namespace tarvex::smsc {

account_board::account_board(settings s)
    : settings_(std::move(s)), state_(new account_state[settings_.accounts.size()]),
      binds_(settings_.accounts.size()), receivers_(settings_.accounts.size()),
      next_receiver_(settings_.accounts.size()), rates_(settings_.accounts.size())
{
    // Reads settings_, not s, which has already been moved from.
    for (std::size_t i = 0; i < settings_.accounts.size(); ++i)
        state_[i].prof.store(find_profile(settings_, settings_.accounts[i].profile));
}

std::size_t account_board::find(std::string_view system_id) const
{
    // The start value is one past the last index, so a caller has to check the result before
    // indexing with it.
    std::size_t found = accounts();
    for (std::size_t i = 0; i < settings_.accounts.size(); ++i)
        if (settings_.accounts[i].system_id == system_id)
            found = i;
    return found;
}

result<void> account_board::set_profile(std::string_view system_id, std::string_view name)
{
    const profile *p = find_profile(settings_, name);
    if (!p)
        return error(TARVEX_EARG, "no profile named \"" + std::string(name) + "\"");
    // The first account of the name, as the one simulator did.
    for (std::size_t i = 0; i < settings_.accounts.size(); ++i)
        if (settings_.accounts[i].system_id == system_id) {
            // Pairs with the acquire load in profile_of, which may run on another thread
            // meanwhile.
            state_[i].prof.store(p, std::memory_order_release);
            return {};
        }
    return error(TARVEX_EARG, "no account with system_id \"" + std::string(system_id) + "\"");
}

bool account_board::claim_bind(std::size_t account)
{
    // A cap of 0 means no limit. Test and increment happen under one lock, so two shards cannot
    // both take the last place.
    unsigned cap = settings_.accounts[account].max_binds;
    std::lock_guard lock(binds_m_);
    // Providers answer their bind cap as a second bind: the caller says so.
    if (cap && binds_[account] >= cap)
        return false;
    ++binds_[account];
    return true;
}

void account_board::release_bind(std::size_t account)
{
    std::lock_guard lock(binds_m_);
    // Stops at 0, since the unsigned count would wrap and block further binds under a cap.
    if (binds_[account] > 0)
        --binds_[account];
}

void account_board::add_receiver(std::size_t account, receiver_ref r)
{
    std::lock_guard lock(binds_m_);
    receivers_[account].push_back(r);
    // Stored while the lock is held, so the count has_receivers reads follows the order of the
    // list's changes.
    state_[account].receivers.store(static_cast<long>(receivers_[account].size()),
                                    std::memory_order_release);
}

void account_board::remove_receiver(std::size_t account, session_id sid)
{
    std::lock_guard lock(binds_m_);
    auto &rx = receivers_[account];
    rx.erase(std::remove_if(rx.begin(), rx.end(),
                            [&](const receiver_ref &r) { return r.session == sid; }),
             rx.end());
    state_[account].receivers.store(static_cast<long>(rx.size()), std::memory_order_release);
}

std::optional<receiver_ref> account_board::next_receiver(std::size_t account)
{
    std::lock_guard lock(binds_m_);
    const auto &rx = receivers_[account];
    if (rx.empty())
        return std::nullopt;
    // The counter runs on and is reduced by the current size: at 4 with 3 receivers it picks index
    // 1. The entry is returned as a copy, valid after the lock is gone.
    return rx[next_receiver_[account]++ % rx.size()];
}

bool account_board::take_rate(std::size_t account, double rate, millis now)
{
    std::lock_guard lock(rates_m_);
    return rates_[account].take(rate, now);
}

bool account_board::take_bucket(const fault_rule *rule, std::size_t account, double rate,
                                millis now)
{
    std::lock_guard lock(rates_m_);
    // The first use of a rule and account creates their bucket. The rule's address is the key, so
    // accounts under one rule are throttled separately.
    return buckets_[{rule, account}].take(rate, now);
}

} // namespace tarvex::smsc
