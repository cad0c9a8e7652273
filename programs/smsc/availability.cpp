// Destinations out of reach: messages to them wait (or end in the state
// configured for them) until the prefix is marked available again; then
// every account that sent to one learns it from an alert_notification.
#include <algorithm>

#include "simulator.hpp"

namespace tarvex::smsc {

namespace {

result<record<alert_notification_t>> build_alert(const address &ms, const address &esme)
{
    record<alert_notification_t> a;
    a->source_addr_ton = ms.ton;
    a->source_addr_npi = ms.npi;
    a->esme_addr_ton = esme.ton;
    a->esme_addr_npi = esme.npi;
    if (auto ok = a.set_text(&alert_notification_t::source_addr, ms.addr); !ok)
        return ok.error();
    if (auto ok = a.set_text(&alert_notification_t::esme_addr, esme.addr); !ok)
        return ok.error();
    if (auto ok = a.add_tlv(tlv::ms_availability_status, std::uint8_t{0}); !ok) // available
        return ok.error();
    return a;
}

} // namespace

const prefix_state *simulator::unavailable_for(std::string_view to) const
{
    for (const prefix_state &p : unavailable_)
        if (to.starts_with(p.prefix))
            return &p;
    return nullptr;
}

bool simulator::held(const message &m) const
{
    return std::any_of(m.to.begin(), m.to.end(), [&](const destination &d) {
        const prefix_state *p = unavailable_for(d.to.addr);
        return p && p->state == message_state::enroute;
    });
}

void simulator::note_unavailable(const message &m, destination &d)
{
    const prefix_state *p = unavailable_for(d.to.addr);
    if (!p)
        return;
    if (p->state != message_state::enroute) {
        d.planned = p->state;
        d.error = p->error;
    }
    asker a{m.account, m.from, d.to};
    // Bounded as the store is; one alert for each account, ESME and destination.
    if (askers_.size() < config().store_limit &&
        std::find(askers_.begin(), askers_.end(), a) == askers_.end())
        askers_.push_back(std::move(a));
}

result<std::size_t> simulator::set_available(std::string_view prefix, millis now)
{
    if (!release_prefix(prefix, now))
        return error(TARVEX_EARG, "no unavailable prefix \"" + std::string(prefix) + "\"");
    std::vector<asker> sent;
    return alert_askers(sent);
}

std::size_t simulator::alert_askers(std::vector<asker> &sent)
{
    std::size_t alerts = 0;
    std::vector<asker> still;
    for (asker &a : askers_) {
        if (unavailable_for(a.ms.addr)) {
            still.push_back(std::move(a));
            continue;
        }
        // One alert for each account, ESME and destination, whichever shard
        // heard of it.
        if (std::find(sent.begin(), sent.end(), a) != sent.end())
            continue;
        // An address that cannot be carried is dropped rather than cut.
        if (auto alert = build_alert(a.ms, a.esme)) {
            accounts_[a.account].alerts.push_back(std::move(*alert));
            ++alerts;
        }
        sent.push_back(std::move(a));
    }
    askers_ = std::move(still);
    return alerts;
}

bool simulator::release_prefix(std::string_view prefix, millis now)
{
    auto it = std::find_if(unavailable_.begin(), unavailable_.end(),
                           [&](const prefix_state &p) { return p.prefix == prefix; });
    if (it == unavailable_.end())
        return false;
    unavailable_.erase(it);

    std::vector<std::string> waiting = std::move(waiting_);
    waiting_.clear();
    for (std::string &id : waiting) {
        message *m = store_.find(id);
        if (!m || m->final())
            continue;
        if (held(*m))
            waiting_.push_back(std::move(id));
        else
            schedule(*m, now);
    }
    return true;
}

} // namespace tarvex::smsc
