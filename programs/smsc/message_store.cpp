#include "message_store.hpp"

namespace tarvex::smsc {

namespace {

// Ids are kept in lower case, so that a hex id asked for in upper case is
// found too; decimal ids are unchanged by it.
std::string key_of(std::string_view id)
{
    std::string k(id);
    for (char &c : k)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return k;
}

} // namespace

bool message_store::drop_oldest()
{
    if (finals_.empty())
        return false;
    auto oldest = finals_.begin();
    by_id_.erase(oldest->second);
    finals_.erase(oldest);
    ++dropped_;
    count_->fetch_sub(1, std::memory_order_relaxed);
    return true;
}

message *message_store::add(message m)
{
    if (limit_ == 0)
        return nullptr;
    // A place under the limit, taken before the message goes in.
    for (std::size_t n = count_->load(std::memory_order_relaxed);;) {
        if (n < limit_) {
            if (count_->compare_exchange_weak(n, n + 1, std::memory_order_relaxed))
                break;
            continue;
        }
        if (!drop_oldest())
            return nullptr;
        n = count_->load(std::memory_order_relaxed);
    }
    std::string k = key_of(m.id);
    bool is_final = m.final();
    std::uint64_t serial = m.serial;
    std::size_t account = m.account;
    auto [it, fresh] = by_id_.emplace(k, std::move(m));
    if (!fresh) {
        count_->fetch_sub(1, std::memory_order_relaxed);
        return nullptr;
    }
    if (is_final)
        finals_.emplace(serial, k);
    else
        ++pending_[account];
    return &it->second;
}

message *message_store::find(std::string_view id)
{
    auto it = by_id_.find(key_of(id));
    return it == by_id_.end() ? nullptr : &it->second;
}

void message_store::finish(message &m, message_state state, millis at)
{
    bool was_final = m.final();
    m.state = state;
    m.done = at;
    if (!was_final && m.final()) {
        finals_.emplace(m.serial, key_of(m.id));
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
