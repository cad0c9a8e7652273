#include "hub.hpp"

namespace tarvex::smsc {

void hub::post(std::vector<delivery> &&ds, std::vector<session_id> &woken)
{
    for (delivery &d : ds) {
        woken.push_back(d.session);
        mail_[d.session].push_back(std::move(d));
    }
}

reply hub::handle(session_id sid, std::span<const std::uint8_t> pdu, millis now,
                  std::vector<session_id> &woken)
{
    std::lock_guard lock(m_);
    reply r = sim_.handle(sid, pdu, now);
    post(sim_.due(now), woken);
    return r;
}

void hub::pump(millis now, std::vector<session_id> &woken)
{
    std::lock_guard lock(m_);
    post(sim_.due(now), woken);
}

std::deque<delivery> hub::take(session_id sid)
{
    std::lock_guard lock(m_);
    auto it = mail_.find(sid);
    if (it == mail_.end())
        return {};
    std::deque<delivery> out = std::move(it->second);
    mail_.erase(it);
    return out;
}

void hub::give_back(session_id sid, std::deque<delivery> &rest)
{
    if (rest.empty())
        return;
    std::lock_guard lock(m_);
    std::deque<delivery> &box = mail_[sid];
    while (!rest.empty()) {
        box.push_front(std::move(rest.back()));
        rest.pop_back();
    }
}

bool hub::has_mail(session_id sid)
{
    std::lock_guard lock(m_);
    auto it = mail_.find(sid);
    return it != mail_.end() && !it->second.empty();
}

void hub::close_session(session_id sid)
{
    std::lock_guard lock(m_);
    sim_.close_session(sid);
    auto it = mail_.find(sid);
    if (it == mail_.end())
        return;
    // Back to their accounts in their order: the front one last.
    for (auto d = it->second.rbegin(); d != it->second.rend(); ++d)
        sim_.requeue(std::move(*d));
    mail_.erase(it);
}

std::optional<millis> hub::next_deadline()
{
    std::lock_guard lock(m_);
    return sim_.next_deadline();
}

result<void> hub::set_profile(std::string_view system_id, std::string_view profile)
{
    std::lock_guard lock(m_);
    return sim_.set_profile(system_id, profile);
}

result<std::size_t> hub::inject_mo(std::string_view system_id, std::string_view from,
                                   std::string_view to, std::string_view text)
{
    std::lock_guard lock(m_);
    return sim_.inject_mo(system_id, from, to, text);
}

result<std::size_t> hub::set_available(std::string_view prefix, millis now)
{
    std::lock_guard lock(m_);
    return sim_.set_available(prefix, now);
}

unsigned hub::window_of(session_id sid)
{
    std::lock_guard lock(m_);
    return sim_.window_of(sid);
}

hub::snapshot hub::stats()
{
    std::lock_guard lock(m_);
    snapshot s;
    s.stats = sim_.stats();
    s.stored = sim_.store().size();
    s.store_limit = sim_.store().limit();
    s.dropped = sim_.store().dropped();
    s.receipts_pending = sim_.receipts_pending();
    s.latency = latency_.read();
    return s;
}

} // namespace tarvex::smsc
