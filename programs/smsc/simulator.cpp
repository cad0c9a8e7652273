// Sessions, binds and the dispatch of requests; the receipts' way out.
#include "simulator.hpp"

#include <algorithm>
#include <limits>

#include <tarvex/find_tlv.hpp>
#include <tarvex/views.hpp>

#include "pdu_header.hpp"
#include "receipts.hpp"
#include "responses.hpp"

namespace tarvex::smsc {

namespace {

constexpr std::uint32_t response_bit = 0x80000000u;

std::uint32_t id_of(command_id id) { return static_cast<std::uint32_t>(id); }

std::string name_of(std::uint32_t id)
{
    return to_string(static_cast<command_id>(id));
}

// The bind checks against an account; ESME_ROK when it may bind.
template <class View>
command_status check_bind(const View &v, const account &a, std::uint8_t type,
                          std::size_t bound_now)
{
    if (v.password() != a.password)
        return command_status::ESME_RINVPASWD;
    if (!(a.bind_types & type))
        return command_status::ESME_RBINDFAIL;
    if (a.system_type && v.system_type() != *a.system_type)
        return command_status::ESME_RINVSYSTYP;
    if (a.address_range && !v.address_range().empty() && v.address_range() != *a.address_range)
        return command_status::ESME_RBINDFAIL;
    // Providers answer their bind cap as a second bind: ESME_RALYBND.
    if (a.max_binds && bound_now >= a.max_binds)
        return command_status::ESME_RALYBND;
    return command_status::ESME_ROK;
}

int bind_index(std::uint8_t type) { return type == bind_tx ? 0 : type == bind_rx ? 1 : 2; }

} // namespace

simulator::simulator(settings s)
    : settings_(std::move(s)), random_(settings_.seed), store_(settings_.store_limit),
      accounts_(settings_.accounts.size()), unavailable_(settings_.unavailable)
{
    for (std::size_t i = 0; i < accounts_.size(); ++i)
        accounts_[i].prof = find_profile(settings_, settings_.accounts[i].profile);
}

void simulator::count_out(std::span<const std::uint8_t> pdu)
{
    if (pdu.size() < 16)
        return;
    std::uint32_t id = header_u32(pdu, header_field::id);
    ++stats_.pdus_out[name_of(id)];
    if (id & response_bit)
        ++stats_.statuses_out[to_string(
            static_cast<command_status>(header_u32(pdu, header_field::status)))];
}

reply simulator::respond_bare(std::uint32_t id, command_status status, std::uint32_t seq,
                              std::string note)
{
    reply r;
    r.note = std::move(note);
    r.pdu = bare_pdu(id, status, seq, r.note);
    count_out(r.pdu);
    return r;
}

reply simulator::handle(session_id sid, std::span<const std::uint8_t> pdu, millis now)
{
    if (pdu.size() < 16 || header_u32(pdu, header_field::length) != pdu.size())
        return respond_bare(id_of(command_id::generic_nack), command_status::ESME_RINVCMDLEN,
                            pdu.size() >= 16 ? header_u32(pdu, header_field::sequence) : 0,
                            "a PDU whose command_length is not its size");
    std::uint32_t id = header_u32(pdu, header_field::id),
                  seq = header_u32(pdu, header_field::sequence);
    ++stats_.pdus_in[name_of(id)];
    session_state &s = sessions_[sid];
    s.id = sid;

    if (id & response_bit) {
        // Answers to our deliver_sm; any other response matches nothing we sent.
        if (id == id_of(command_id::deliver_sm_resp))
            ++(header_u32(pdu, header_field::status) == 0 ? stats_.receipts_acked
                                                          : stats_.receipts_nacked);
        return {};
    }
    switch (static_cast<command_id>(id)) {
    case command_id::bind_transmitter:
        return bind(sid, bind_tx, pdu);
    case command_id::bind_receiver:
        return bind(sid, bind_rx, pdu);
    case command_id::bind_transceiver:
        return bind(sid, bind_trx, pdu);
    case command_id::unbind:
        return unbind(sid, seq);
    case command_id::enquire_link:
        return respond_bare(id | response_bit, command_status::ESME_ROK, seq);
    case command_id::submit_sm:
    case command_id::submit_multi:
    case command_id::data_sm:
    case command_id::query_sm:
    case command_id::cancel_sm:
    case command_id::replace_sm:
        if (!(s.bind & (bind_tx | bind_trx)))
            return respond_bare(id | response_bit, command_status::ESME_RINVBNDSTS, seq);
        return request(s, id, pdu, now);
    case command_id::deliver_sm:
        // The SMSC sends deliver_sm; it never takes one.
        return respond_bare(id | response_bit, command_status::ESME_RINVBNDSTS, seq);
    default:
        // outbind, alert_notification and unknown commands: nothing an ESME sends.
        return respond_bare(id_of(command_id::generic_nack), command_status::ESME_RINVCMDID, seq);
    }
}

reply simulator::bind(session_id sid, std::uint8_t type, std::span<const std::uint8_t> pdu)
{
    std::uint32_t id = header_u32(pdu, header_field::id),
                  seq = header_u32(pdu, header_field::sequence);
    session_state &s = sessions_[sid];
    auto v = decode(pdu);
    if (!v)
        return respond_bare(id | response_bit, command_status::ESME_RSYSERR, seq,
                            v.error().text());
    command_status st = command_status::ESME_ROK;
    std::size_t found = accounts_.size();
    std::uint8_t interface_version = 0;
    std::visit(
        [&](const auto &b) {
            if constexpr (requires { b.address_range(); }) {
                interface_version = b.interface_version();
                if (s.bind) {
                    st = command_status::ESME_RALYBND;
                    return;
                }
                for (std::size_t i = 0; i < settings_.accounts.size(); ++i)
                    if (settings_.accounts[i].system_id == b.system_id())
                        found = i;
                if (found == accounts_.size()) {
                    st = command_status::ESME_RINVSYSID;
                    return;
                }
                std::size_t bound_now = 0;
                for (const auto &[other, os] : sessions_)
                    bound_now += os.bind && os.account == found;
                st = check_bind(b, settings_.accounts[found], type, bound_now);
            }
        },
        v->body());

    // The three bind_resp records differ only in type.
    auto answer = [&](auto rec) {
        if (st == command_status::ESME_ROK) {
            if (auto ok = rec.set_text(&decltype(rec)::record_type::system_id, settings_.system_id);
                !ok)
                return respond_bare(id | response_bit, command_status::ESME_RSYSERR, seq,
                                    ok.error().text());
            // A 3.4 ESME learns our version; an older one is answered as it was.
            if (interface_version >= 0x34)
                (void)rec.add_tlv(tlv::sc_interface_version, std::uint8_t{0x34});
        }
        return respond(rec, st, seq);
    };
    reply r = type == bind_tx   ? answer(record<bind_transmitter_resp_t>{})
              : type == bind_rx ? answer(record<bind_receiver_resp_t>{})
                                : answer(record<bind_transceiver_resp_t>{});
    if (st != command_status::ESME_ROK) {
        ++stats_.bind_refusals;
        return r;
    }
    s.bind = type;
    s.account = found;
    ++stats_.binds[bind_index(type)];
    if (type & (bind_rx | bind_trx))
        accounts_[found].receivers.push_back(sid);
    return r;
}

reply simulator::unbind(session_id sid, std::uint32_t seq)
{
    session_state &s = sessions_[sid];
    if (!s.bind)
        return respond_bare(id_of(command_id::unbind_resp), command_status::ESME_RINVBNDSTS, seq);
    close_session(sid);
    sessions_[sid] = {};
    return respond_bare(id_of(command_id::unbind_resp), command_status::ESME_ROK, seq);
}

void simulator::answered_elsewhere(session_id sid, std::span<const std::uint8_t> pdu)
{
    if (pdu.size() < 16)
        return;
    std::uint32_t id = header_u32(pdu, header_field::id);
    ++stats_.pdus_in[name_of(id)];
    ++stats_.pdus_out[name_of(id | response_bit)];
    ++stats_.statuses_out[to_string(command_status::ESME_ROK)];
    if (id == id_of(command_id::unbind))
        close_session(sid);
}

void simulator::close_session(session_id sid)
{
    auto it = sessions_.find(sid);
    if (it == sessions_.end())
        return;
    if (it->second.bind) {
        auto &rx = accounts_[it->second.account].receivers;
        rx.erase(std::remove(rx.begin(), rx.end(), sid), rx.end());
    }
    sessions_.erase(it);
}

std::uint8_t simulator::bound(session_id sid) const
{
    auto it = sessions_.find(sid);
    return it == sessions_.end() ? 0 : it->second.bind;
}

unsigned simulator::window_of(session_id sid) const
{
    auto it = sessions_.find(sid);
    if (it == sessions_.end() || !it->second.bind)
        return 0;
    return settings_.accounts[it->second.account].window;
}

reply simulator::request(session_state &s, std::uint32_t id, std::span<const std::uint8_t> pdu,
                         millis now)
{
    std::uint32_t seq = header_u32(pdu, header_field::sequence);
    const account &acct = settings_.accounts[s.account];
    auto v = decode(pdu);
    if (!v)
        return respond_bare(id | response_bit, command_status::ESME_RSYSERR, seq,
                            v.error().text());

    request_facts facts;
    facts.account = s.account;
    facts.pending = store_.pending(s.account);
    std::visit(
        [&](const auto &b) {
            if constexpr (requires { b.destination_addr(); })
                facts.destination = b.destination_addr();
        },
        v->body());
    facts.message = id == id_of(command_id::submit_sm) || id == id_of(command_id::data_sm) ||
                    id == id_of(command_id::submit_multi);
    fault_decision f =
        faults_.decide(settings_, acct, accounts_[s.account].prof, facts, now, random_);
    if (f.close) {
        reply r;
        r.then = then_do::close;
        return r;
    }
    if (f.nack) {
        reply r = respond_bare(id_of(command_id::generic_nack), *f.nack, seq);
        shape(r, f);
        return r;
    }

    reply r;
    switch (static_cast<command_id>(id)) {
    case command_id::submit_sm:
        r = submit_sm(s, pdu, f, now);
        break;
    case command_id::submit_multi:
        r = submit_multi(s, pdu, f, now);
        break;
    case command_id::data_sm:
        r = data_sm(s, pdu, f, now);
        break;
    case command_id::query_sm:
        r = query_sm(s, pdu);
        break;
    case command_id::cancel_sm:
        r = cancel_sm(s, pdu, now);
        break;
    default:
        r = replace_sm(s, pdu, now);
        break;
    }
    shape(r, f);
    if (f.drop)
        r.pdu.clear();
    return r;
}

void simulator::shape(reply &r, const fault_decision &f)
{
    r.delay += f.delay;
    r.duplicate = f.duplicate;
    r.split = f.split;
    r.reorder_wait = f.reorder_wait;
    if (f.unbind)
        r.then = then_do::unbind;
    if (f.close_mid)
        r.then = then_do::close_mid;
}

std::optional<session_id> simulator::receiver_of(std::size_t account, session_id origin)
{
    account_state &a = accounts_[account];
    if (a.receivers.empty())
        return std::nullopt;
    if (auto it = sessions_.find(origin);
        it != sessions_.end() && it->second.account == account && (it->second.bind & bind_trx))
        return origin;
    return a.receivers[a.next_receiver++ % a.receivers.size()];
}

void simulator::hand_out(std::vector<delivery> &out)
{
    for (std::size_t i = 0; i < accounts_.size(); ++i) {
        account_state &a = accounts_[i];
        while (!a.alerts.empty() && !a.receivers.empty()) {
            delivery d{*receiver_of(i, 0), i, {}, {}, 1, std::move(a.alerts.front())};
            a.alerts.pop_front();
            out.push_back(std::move(d));
            ++stats_.pdus_out["alert_notification"];
        }
        while (!a.receipts.empty() && !a.receivers.empty()) {
            queued_receipt q = std::move(a.receipts.front());
            a.receipts.pop_front();
            --queued_receipts_;
            out.push_back({*receiver_of(i, q.origin), i, std::move(q.message_id),
                           std::move(q.pdu), q.attempt, {}});
            ++(out.back().message_id.empty() ? stats_.mo_sent : stats_.receipts_sent);
            ++stats_.pdus_out["deliver_sm"];
        }
    }
}

std::vector<delivery> simulator::due(millis now)
{
    while (!timers_.empty() && timers_.top().at <= now) {
        timer t = timers_.top();
        timers_.pop();
        message *m = store_.find(t.id);
        if (!m || m->serial != t.serial || m->generation != t.generation || m->final())
            continue;
        bool expired = m->expires && *m->expires <= t.at;
        if (!t.notify && !expired && held(*m)) {
            // It waits for its destination, or for its validity to end.
            waiting_.push_back(m->id);
            if (m->expires)
                timers_.push({*m->expires, m->serial, m->generation, m->id});
        } else if (!t.notify)
            finish(*m, message_state::enroute, false, t.at);
        else if (!m->expires || *m->expires > t.at)
            queue_notifications(*m, t.at);
    }
    for (delivery &d : redeliveries_.due(now)) {
        accounts_[d.account].receipts.push_back(
            {std::move(d.message_id), std::move(d.pdu), 0, d.attempt});
        ++queued_receipts_;
    }
    std::vector<delivery> out;
    hand_out(out);
    return out;
}

void simulator::mo_failed(delivery d, millis now)
{
    if (d.account >= accounts_.size() || !d.message_id.empty())
        return;
    if (d.attempt >= settings_.mo_tries) {
        ++stats_.mo_given_up;
        return;
    }
    ++d.attempt;
    ++stats_.mo_redelivered;
    redeliveries_.add(now + settings_.mo_retry_ms, std::move(d));
}

void simulator::requeue(delivery d)
{
    if (d.account >= accounts_.size())
        return;
    if (d.alert) {
        --stats_.pdus_out["alert_notification"];
        accounts_[d.account].alerts.push_front(std::move(*d.alert));
        return;
    }
    --(d.message_id.empty() ? stats_.mo_sent : stats_.receipts_sent);
    --stats_.pdus_out["deliver_sm"];
    accounts_[d.account].receipts.push_front(
        {std::move(d.message_id), std::move(d.pdu), 0, d.attempt});
    ++queued_receipts_;
}

std::optional<millis> simulator::next_deadline() const
{
    // Deliveries that wait while a receiver is there are due at once.
    for (const account_state &a : accounts_)
        if ((!a.receipts.empty() || !a.alerts.empty()) && !a.receivers.empty())
            return std::numeric_limits<millis>::min();
    std::optional<millis> at = redeliveries_.next();
    if (!timers_.empty() && (!at || timers_.top().at < *at))
        at = timers_.top().at;
    return at;
}

std::size_t simulator::receipts_pending() const
{
    return queued_receipts_ + redeliveries_.size();
}

result<void> simulator::set_profile(std::string_view system_id, std::string_view name)
{
    const profile *p = find_profile(settings_, name);
    if (!p)
        return error(TARVEX_EARG, "no profile named \"" + std::string(name) + "\"");
    for (std::size_t i = 0; i < settings_.accounts.size(); ++i)
        if (settings_.accounts[i].system_id == system_id) {
            accounts_[i].prof = p;
            return {};
        }
    return error(TARVEX_EARG, "no account with system_id \"" + std::string(system_id) + "\"");
}

} // namespace tarvex::smsc
