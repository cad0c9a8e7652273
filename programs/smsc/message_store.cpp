/*
 * Keeps messages by serial under a limit whose count several stores may share. add() takes a place
 * on the count before it inserts, using up one granted by reserve_place() or take_place() first,
 * since those are counted already. finish() queues a serial once its message turns final, and
 * drop_oldest() frees room from that queue, lowest serial first.
 */
#include "message_store.hpp"

#include "message_ids.hpp"

namespace tarvex::smsc {

bool message_store::drop_oldest(bool keep_place)
{
    if (finals_.empty())
        return false;
    // The serial is read from the top of the queue, so the erase has to come before the pop.
    // Pointers to the dropped message end here.
    by_serial_.erase(finals_.top());
    finals_.pop();
    ++dropped_;
    if (!keep_place)
        count_->fetch_sub(1, std::memory_order_relaxed);
    return true;
}

bool message_store::give_place() { return drop_oldest(true); }

void message_store::return_places()
{
    if (granted_ > 0)
        count_->fetch_sub(granted_, std::memory_order_relaxed);
    granted_ = 0;
}

message *message_store::add(message &&m)
{
    if (limit_ == 0)
        return nullptr;
    // A place under the limit, taken before the message goes in.
    if (granted_ > 0) {
        --granted_;
    } else {
        for (std::size_t n = count_->load(std::memory_order_relaxed);;) {
            if (n < limit_) {
                // A failed exchange reloads n, so the limit is tested again before the next try.
                if (count_->compare_exchange_weak(n, n + 1, std::memory_order_relaxed))
                    break;
                continue;
            }
            // The dropped message's place is this one's: another shard
            // cannot take it in between.
            if (!drop_oldest(true))
                return nullptr;
            break;
        }
    }
    bool is_final = m.final();
    std::uint64_t serial = m.serial;
    std::size_t account = m.account;
    auto [it, fresh] = by_serial_.try_emplace(serial, std::move(m));
    if (!fresh) {
        // A duplicate gives back the place taken above, whether it was granted, counted or
        // inherited from a dropped message.
        count_->fetch_sub(1, std::memory_order_relaxed);
        return nullptr;
    }
    if (is_final)
        finals_.push(serial);
    else
        ++pending_[account];
    return &it->second;
}

message *message_store::find(std::string_view id)
{
    std::optional<std::uint64_t> serial = message_number(format_, id, seed_);
    return serial ? find(*serial) : nullptr;
}

void message_store::finish(message &m, message_state state, millis at)
{
    bool was_final = m.final();
    m.state = state;
    m.done = at;
    // Tested against the earlier state so that finishing a message twice neither queues its serial
    // again nor lowers the account's pending count again.
    if (!was_final && m.final()) {
        finals_.push(m.serial);
        auto p = pending_.find(m.account);
        if (p != pending_.end() && p->second > 0)
            --p->second;
    }
}

std::size_t message_store::pending(std::size_t account) const
{
    auto p = pending_.find(account);
    return p == pending_.end() ? 0 : p->second;
}

} // namespace tarvex::smsc
