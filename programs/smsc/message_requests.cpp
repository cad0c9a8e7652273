// The message requests of a bound transmitter: submit_sm, submit_multi and
// data_sm put messages into the store; query_sm, cancel_sm and replace_sm
// act on them. Each message's outcome is drawn when it is accepted, so
// that a seeded run ends the same way whatever the timing.
#include <algorithm>

#include <tarvex/find_tlv.hpp>
#include <tarvex/views.hpp>

#include "final_states.hpp"
#include "message_ids.hpp"
#include "receipts.hpp"
#include "responses.hpp"
#include "simulator.hpp"

namespace tarvex::smsc {

namespace {

template <class View> std::uint32_t seq_of(const View &v) { return v.sequence_number(); }

std::vector<std::uint8_t> octets(std::span<const std::uint8_t> s) { return {s.begin(), s.end()}; }

// The message's text: message_payload when the PDU carries one, else
// short_message.
template <class View> std::vector<std::uint8_t> content_of(const View &v)
{
    if (auto p = find_tlv(v, tlv::message_payload))
        return octets(*p);
    // data_sm has no short_message, so for its view this branch is not compiled, and a request
    // without a payload gives empty content.
    if constexpr (requires { v.short_message(); })
        return octets(v.short_message());
    return {};
}

} // namespace

command_status simulator::admit(session_state &s, const fault_decision &f, millis now)
{
    // The rate comes first: a throttled request gets ESME_RTHROTTLED even where a fault rule would
    // refuse it with another status. A rate of 0 means no limit.
    const account &acct = config().accounts[s.account];
    if (acct.rate > 0 && !board_->take_rate(s.account, acct.rate, now))
        return command_status::ESME_RTHROTTLED;
    return f.refuse.value_or(command_status::ESME_ROK);
}

// Numbers, stores and times a message that passed the checks. The number is taken before the store
// is asked, so a full store, which gives null here, still uses one up and leaves a gap in the ids.
message *simulator::accept(message m, const fault_decision &f, millis now)
{
    const settings &cfg = config();
    // Numbered across the shards, so that ids go on as with one.
    m.serial = board_->next_message();
    m.id = make_message_id(cfg.message_ids, m.serial, cfg.seed);
    m.submitted = now;
    // Each destination draws its outcome once, in list order, from random_; changing the order or
    // adding a draw changes how a seeded run ends.
    for (destination &d : m.to) {
        outcome o = decide_outcome(cfg, d.to.addr, random_);
        d.planned = o.state;
        d.error = o.error;
        note_unavailable(m, d);
    }
    for (const fault_rule *r : f.vendor_tlvs)
        m.vendor_tlvs.push_back({r->tag, r->value});
    message *stored = store_.add(std::move(m));
    if (!stored)
        return nullptr;
    board_->add_pending(stored->account, 1);
    ++stats_.accepted;
    // Finished on the spot, so the receipts are queued before the response exists and
    // answer_accepted can put them ahead of it. The finish is not forced, so the planned outcomes
    // stand; enroute would show only for a message without destinations.
    if (f.receipt_first)
        finish(*stored, message_state::enroute, false, now);
    else
        schedule(*stored, now);
    return stored;
}

// Sets when delivery is tried. At now 1000, with a scheduled time of 5000 and a drawn delay of
// 200, the attempt is at 5200; a validity ending at 5100 pulls it to 5100, and one that ended at
// 900 gives 1000, not the past. A scheduled time already gone counts as now.
void simulator::schedule(message &m, millis now)
{
    millis start = std::max(now, m.scheduled.value_or(now));
    m.attempt = start + random_.between(config().receipt_delay.min, config().receipt_delay.max);
    // A message whose validity ends before its attempt expires then.
    if (m.expires && *m.expires <= m.attempt)
        m.attempt = std::max(now, *m.expires);
    // The timer carries the generation it was set for. cancel and replace_sm raise the message's
    // number, which marks the timers already queued as outdated.
    timers_.push({m.attempt, m.serial, m.generation});
    // The notification marks the start of delivery: the scheduled time, or
    // acceptance, before the receipt delay.
    if (notification_wanted(m.registered_delivery) && !m.notified)
        timers_.push({start, m.serial, m.generation, true});
}

// Gives each destination its result: the forced state when `force` is set, else expired when the
// validity has run out, else the outcome drawn in accept. The comparison includes equality, so a
// message tried exactly at its expiry, as schedule arranges, expires.
void simulator::finish(message &m, message_state forced, bool force, millis at)
{
    bool expired = m.expires && *m.expires <= at;
    for (destination &d : m.to)
        d.outcome = force ? forced : expired ? message_state::expired : d.planned;
    // The message is counted off only on the step into a final state. A planned state that is not
    // final leaves it pending, and finishing twice does not subtract twice.
    bool was_final = m.final();
    store_.finish(m, m.to.empty() ? forced : m.to.front().outcome, at);
    if (!was_final && m.final())
        board_->add_pending(m.account, -1);
    queue_receipts(m);
}

void simulator::queue_receipts(const message &m)
{
    for (const destination &d : m.to)
        if (receipt_wanted(m.registered_delivery, d.outcome))
            if (auto pdu = build_receipt_pdu(m, d))
                queue_report(m, std::move(*pdu));
}

void simulator::queue_notifications(message &m, millis at)
{
    // schedule tests this flag, so a message that replace_sm times again sends no second
    // notification.
    m.notified = true;
    for (const destination &d : m.to)
        if (auto pdu = build_notification_pdu(m, d, at))
            queue_report(m, std::move(*pdu));
}

void simulator::queue_report(const message &m, record<deliver_sm_t> pdu)
{
    account_state &a = accounts_[m.account];
    for (const auto &[tag, value] : m.vendor_tlvs)
        (void)pdu.add_tlv(tag, value);
    // Receipts for an account no receiver takes are bounded as the store is.
    if (a.receipts.size() >= config().store_limit && !a.receipts.empty()) {
        // The oldest gives way to the newest. With a store_limit of 0 the empty test lets the
        // first report in; each later one then replaces it, so one is kept.
        a.receipts.pop_front();
        --queued_receipts_;
    }
    a.receipts.push_back({m.id, std::move(pdu), m.origin});
    ++queued_receipts_;
}

namespace {

address source_of(const auto &v)
{
    return {static_cast<std::uint8_t>(v.source_addr_ton()),
            static_cast<std::uint8_t>(v.source_addr_npi()), std::string(v.source_addr())};
}

// A message from the fields its request has (submit_sm, submit_multi,
// data_sm); its one destination when the request names one. ESME_ROK, or
// the status that refuses the request.
template <class View> command_status message_of(const View &v, message &m, millis now)
{
    m.service_type = v.service_type();
    m.from = source_of(v);
    // submit_multi has no such field: its list stays empty here and is filled by the `each` step
    // of submit_multi.
    if constexpr (requires { v.destination_addr(); }) {
        if (v.destination_addr().empty())
            return command_status::ESME_RINVDSTADR;
        destination d;
        d.to = {static_cast<std::uint8_t>(v.dest_addr_ton()),
                static_cast<std::uint8_t>(v.dest_addr_npi()), std::string(v.destination_addr())};
        m.to.push_back(d);
    }
    m.esm_class = v.esm_class();
    m.registered_delivery = v.registered_delivery();
    m.data_coding = v.data_coding();
    m.content = content_of(v);
    if constexpr (requires { v.schedule_delivery_time(); }) {
        m.protocol_id = v.protocol_id();
        m.priority_flag = v.priority_flag();
        m.sm_default_msg_id = v.sm_default_msg_id();
        time_value sched = parse_smpp_time(v.schedule_delivery_time(), now);
        time_value expiry = parse_smpp_time(v.validity_period(), now);
        if (sched.error != time_error::none)
            return command_status::ESME_RINVSCHED;
        if (expiry.error != time_error::none)
            return command_status::ESME_RINVEXPIRY;
        m.scheduled = sched.at;
        m.expires = expiry.at;
    } else if (auto ttl = find_tlv(v, tlv::qos_time_to_live)) {
        // data_sm: qos_time_to_live, the seconds the message stays valid.
        m.expires = now + static_cast<millis>(*ttl) * 1000;
    }
    return command_status::ESME_ROK;
}

} // namespace

template <class Resp>
reply simulator::refused(record<Resp> &resp, command_status status, std::uint32_t seq)
{
    // take_message and answer_accepted refuse through here, so that the count and the response go
    // together. query_sm, cancel_sm and replace_sm answer through respond and are not counted.
    ++stats_.refused;
    return respond(resp, status, seq);
}

template <class Resp>
reply simulator::answer_accepted(record<Resp> &resp, message m, const fault_decision &f,
                                 std::uint32_t seq, millis now)
{
    message *stored = accept(std::move(m), f, now);
    if (!stored)
        return refused(resp, command_status::ESME_RMSGQFUL, seq);
    if (auto ok = resp.set_text(&Resp::message_id, stored->id); !ok)
        return refused(resp, command_status::ESME_RSYSERR, seq);
    reply r = respond(resp, command_status::ESME_ROK, seq);
    // accept has queued the receipts already; r.before is handed over for them, to go ahead of the
    // response.
    if (f.receipt_first)
        hand_out(r.before);
    return r;
}

template <class View, class Resp, class Destinations>
reply simulator::take_message(session_state &s, std::span<const std::uint8_t> pdu,
                              const fault_decision &f, millis now, Destinations &&destinations)
{
    View v = std::get<View>(decode(pdu)->body());
    record<Resp> resp;
    message m;
    m.account = s.account;
    m.origin = s.id;
    // Three steps, each run only if those before gave ESME_ROK: admission, the fields, then the
    // destinations. Since admission is first, a request with a bad field has still used up some of
    // the account's rate.
    command_status st = admit(s, f, now);
    if (st == command_status::ESME_ROK)
        st = message_of(v, m, now);
    if (st == command_status::ESME_ROK)
        st = destinations(v, m, resp);
    if (st != command_status::ESME_ROK)
        return refused(resp, st, seq_of(v));
    return answer_accepted(resp, std::move(m), f, seq_of(v), now);
}

namespace {
// The request's own destination, taken by message_of.
constexpr auto one_destination = [](const auto &, message &, auto &) {
    return command_status::ESME_ROK;
};
} // namespace

reply simulator::submit_sm(session_state &s, std::span<const std::uint8_t> pdu,
                           fault_decision &f, millis now)
{
    return take_message<submit_sm_view, submit_sm_resp_t>(s, pdu, f, now, one_destination);
}

reply simulator::data_sm(session_state &s, std::span<const std::uint8_t> pdu, fault_decision &f,
                         millis now)
{
    return take_message<data_sm_view, data_sm_resp_t>(s, pdu, f, now, one_destination);
}

// Runs through take_message like submit_sm, with `each` as the destinations step. Of three
// addresses with one refused, m.to gets two, unsuccess_smes one, and the status is ESME_ROK; with
// all three refused nothing is stored and ESME_RSUBMITFAIL goes out.
reply simulator::submit_multi(session_state &s, std::span<const std::uint8_t> pdu,
                              fault_decision &f, millis now)
{
    const settings &cfg = config();
    const account &acct = cfg.accounts[s.account];
    const profile *prof = board_->profile_of(s.account);
    // Each destination is accepted, or listed in unsuccess_smes with why.
    auto each = [&](const submit_multi_view &v, message &m, record<submit_multi_resp_t> &resp) {
        for (const dad_view &dv : v.dest_addr_def()) {
            if (dv.dest_flag() != 1) {
                // Distribution lists are not kept here.
                if (!resp.add_unsuccess(ton::unknown, npi::unknown, dv.dl_name(),
                                        command_status::ESME_RINVDLNAME))
                    return command_status::ESME_RSYSERR;
                continue;
            }
            const dad_sme_view &sme = dv.sme();
            std::optional<command_status> no =
                sme.destination_addr().empty()
                    ? std::optional(command_status::ESME_RINVDSTADR)
                    : faults_.refuse_destination(cfg, acct, prof, sme.destination_addr(), random_);
            if (no) {
                if (!resp.add_unsuccess(sme.dest_addr_ton(), sme.dest_addr_npi(),
                                        sme.destination_addr(), *no))
                    return command_status::ESME_RSYSERR;
                continue;
            }
            destination d;
            d.to = {static_cast<std::uint8_t>(sme.dest_addr_ton()),
                    static_cast<std::uint8_t>(sme.dest_addr_npi()),
                    std::string(sme.destination_addr())};
            m.to.push_back(d);
        }
        return m.to.empty() ? command_status::ESME_RSUBMITFAIL : command_status::ESME_ROK;
    };
    return take_message<submit_multi_view, submit_multi_resp_t>(s, pdu, f, now, each);
}

namespace {

// Whether a request of `account` naming `source_addr` (empty: any) may act
// on the message.
bool owns(const message &m, std::size_t account, std::string_view source_addr)
{
    return m.account == account && (source_addr.empty() || source_addr == m.from.addr);
}

} // namespace

reply simulator::query_sm(session_state &s, std::span<const std::uint8_t> pdu)
{
    query_sm_view v = std::get<query_sm_view>(decode(pdu)->body());
    record<query_sm_resp_t> resp;
    message *m = home_of(v.message_id()).store_.find(v.message_id());
    if (!m)
        return respond(resp, command_status::ESME_RINVMSGID, seq_of(v));
    if (!owns(*m, s.account, v.source_addr()))
        return respond(resp, command_status::ESME_RQUERYFAIL, seq_of(v));
    (void)resp.set_text(&query_sm_resp_t::message_id, m->id);
    // Date and error code are given only once the state is final; with several destinations the
    // code, like the state, is that of the first.
    if (m->final()) {
        (void)resp.set_text(&query_sm_resp_t::final_date, format_smpp_time(m->done));
        resp->error_code = static_cast<std::uint8_t>(m->to.empty() ? 0 : m->to.front().error);
    }
    resp->message_state = static_cast<std::uint8_t>(m->state);
    return respond(resp, command_status::ESME_ROK, seq_of(v));
}

reply simulator::cancel_sm(session_state &s, std::span<const std::uint8_t> pdu, millis now)
{
    cancel_sm_view v = std::get<cancel_sm_view>(decode(pdu)->body());
    record<cancel_sm_resp_t> resp;
    if (!v.message_id().empty()) {
        simulator &home = home_of(v.message_id());
        message *m = home.store_.find(v.message_id());
        if (!m)
            return respond(resp, command_status::ESME_RINVMSGID, seq_of(v));
        // An empty destination matches; otherwise only the first destination is compared, unlike
        // the search without an id below, which tries each.
        bool same_dest = v.destination_addr().empty() ||
                         (!m->to.empty() && m->to.front().to.addr == v.destination_addr());
        if (!owns(*m, s.account, v.source_addr()) || m->final() || !same_dest)
            return respond(resp, command_status::ESME_RCANCELFAIL, seq_of(v));
        home.cancel(*m, now);
        return respond(resp, command_status::ESME_ROK, seq_of(v));
    }
    // No message_id: every pending message from source_addr to
    // destination_addr (of service_type, when given), in every shard.
    std::vector<std::pair<simulator *, message *>> hits;
    // Only collects. Cancelling inside the walk would finish messages in the store while each() is
    // still going over it, and would run shard by shard instead of in serial order.
    auto look = [&](simulator &sh) {
        sh.store_.each([&](message &m) {
            // owns takes an empty source_addr as any, so the last test is what keeps a request
            // without one from matching every source.
            if (m.final() || !owns(m, s.account, v.source_addr()) || v.source_addr().empty())
                return;
            if (!v.service_type().empty() && v.service_type() != m.service_type)
                return;
            for (const destination &d : m.to)
                if (d.to.addr == v.destination_addr()) {
                    // Leaves at the first match, so a message naming the address twice is listed
                    // once. The whole message is then cancelled, its other destinations too.
                    hits.emplace_back(&sh, &m);
                    return;
                }
        });
    };
    // A lone simulator has no peers; otherwise peers_ has to include this one as well, or its own
    // messages would be missed.
    if (peers_.empty())
        look(*this);
    for (simulator *sh : peers_)
        look(*sh);
    if (hits.empty())
        return respond(resp, command_status::ESME_RCANCELFAIL, seq_of(v));
    // In the order they were accepted, so that their receipts go in it too.
    std::sort(hits.begin(), hits.end(),
              [](const auto &a, const auto &b) { return a.second->serial < b.second->serial; });
    for (auto [sh, m] : hits)
        sh->cancel(*m, now);
    return respond(resp, command_status::ESME_ROK, seq_of(v));
}

void simulator::cancel(message &m, millis now)
{
    // Outdates the timers still queued for the message. The finish is forced, so deleted wins over
    // the drawn outcome and over a validity that has passed.
    ++m.generation;
    finish(m, message_state::deleted, true, now);
}

// The shard whose store has the id. An id found nowhere gives this simulator, whose own find then
// gives null, so callers need just that one test.
simulator &simulator::home_of(std::string_view id)
{
    for (simulator *sh : peers_)
        if (sh != this && sh->store_.find(id))
            return *sh;
    return *this;
}

reply simulator::replace_sm(session_state &s, std::span<const std::uint8_t> pdu, millis now)
{
    replace_sm_view v = std::get<replace_sm_view>(decode(pdu)->body());
    record<replace_sm_resp_t> resp;
    simulator &home = home_of(v.message_id());
    message *m = home.store_.find(v.message_id());
    if (!m)
        return respond(resp, command_status::ESME_RINVMSGID, seq_of(v));
    if (!owns(*m, s.account, v.source_addr()) || m->final())
        return respond(resp, command_status::ESME_RREPLACEFAIL, seq_of(v));
    // The checks all come before the first change, so a refused replacement leaves the message as
    // it was.
    time_value sched = parse_smpp_time(v.schedule_delivery_time(), now);
    time_value expiry = parse_smpp_time(v.validity_period(), now);
    if (sched.error != time_error::none)
        return respond(resp, command_status::ESME_RINVSCHED, seq_of(v));
    if (expiry.error != time_error::none)
        return respond(resp, command_status::ESME_RINVEXPIRY, seq_of(v));
    // Empty times keep the message's own.
    if (sched.at)
        m->scheduled = sched.at;
    if (expiry.at)
        m->expires = expiry.at;
    // Unlike the times, these are overwritten whatever they hold: a registered_delivery of 0 turns
    // a wanted receipt off.
    m->registered_delivery = v.registered_delivery();
    m->sm_default_msg_id = v.sm_default_msg_id();
    m->content = octets(v.short_message());
    // Raised before schedule, so the new timers carry the new number and the old ones do not. The
    // attempt is timed afresh from now with a newly drawn delay; the planned outcome stays as
    // drawn in accept.
    ++m->generation;
    home.schedule(*m, now);
    return respond(resp, command_status::ESME_ROK, seq_of(v));
}

} // namespace tarvex::smsc
