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

// The top bit of command_id marks a response: submit_sm is 0x00000004 and its answer 0x80000004.
// So `id | response_bit` names the answer to a request, and `id & response_bit` tells which way a
// PDU goes. generic_nack, 0x80000000, has the bit too.
constexpr std::uint32_t response_bit = 0x80000000u;

std::uint32_t id_of(command_id id) { return static_cast<std::uint32_t>(id); }

// The bind checks against an account; ESME_ROK when it may bind.
// The cap of binds at once is the account board's, checked last.
template <class View>
command_status check_bind(const View &v, const account &a, std::uint8_t type)
{
    // The first check that fails names the status, so a wrong password hides a bind type that is
    // not allowed.
    if (v.password() != a.password)
        return command_status::ESME_RINVPASWD;
    if (!(a.bind_types & type))
        return command_status::ESME_RBINDFAIL;
    if (a.system_type && v.system_type() != *a.system_type)
        return command_status::ESME_RINVSYSTYP;
    if (a.address_range && !v.address_range().empty() && v.address_range() != *a.address_range)
        return command_status::ESME_RBINDFAIL;
    return command_status::ESME_ROK;
}

// The slot of a bind type in counters::binds: the bits 1, 2 and 4 become 0, 1 and 2.
int bind_index(std::uint8_t type) { return type == bind_tx ? 0 : type == bind_rx ? 1 : 2; }

} // namespace

void counters::add(const counters &o)
{
    for (int i = 0; i < 3; ++i)
        binds[i] += o.binds[i];
    bind_refusals += o.bind_refusals;
    accepted += o.accepted;
    refused += o.refused;
    receipts_sent += o.receipts_sent;
    receipts_acked += o.receipts_acked;
    receipts_nacked += o.receipts_nacked;
    mo_sent += o.mo_sent;
    mo_redelivered += o.mo_redelivered;
    mo_given_up += o.mo_given_up;
    // A name this side has not counted yet starts from zero, since operator[] creates it.
    for (const auto &[k, v] : o.pdus_in)
        pdus_in[k] += v;
    for (const auto &[k, v] : o.pdus_out)
        pdus_out[k] += v;
    for (const auto &[k, v] : o.statuses_out)
        statuses_out[k] += v;
}

simulator::simulator(settings s) : simulator(std::make_unique<account_board>(std::move(s))) {}

// The delegated constructor runs first and keeps the address of the board while `own` still holds
// it. Moving the pointer afterwards does not move the board, so board_ stays valid for as long as
// own_board_ lives.
simulator::simulator(std::unique_ptr<account_board> own) : simulator(*own, 0)
{
    own_board_ = std::move(own);
}

namespace {
// Shard 0 draws the seed's own sequence, so that one shard repeats a run exactly.
std::uint64_t shard_seed(std::uint64_t seed, std::size_t shard)
{
    // With seed 1, shard 0 starts from 1 itself and shard 2 from mix64(3).
    return shard == 0 ? seed : mix64(seed + shard);
}
} // namespace

simulator::simulator(account_board &board, std::size_t shard)
    : board_(&board), shard_(shard),
      random_(shard_seed(board.config().seed, shard)), store_(board.config().store_limit, board.stored(), board.config().message_ids,
             board.config().seed),
      accounts_(board.config().accounts.size()), unavailable_(board.config().unavailable)
{
}

counters simulator::stats() const
{
    counters c;
    add_stats(c);
    return c;
}

void simulator::add_stats(counters &into) const
{
    // stats_ leaves its PDU and status maps empty; the three tallies, kept by number, fill them
    // here.
    into.add(stats_);
    pdus_in_.name_into(into.pdus_in);
    pdus_out_.name_into(into.pdus_out);
    statuses_out_.name_into(into.statuses_out);
}

namespace {
// Whether the PDU is one of three commands.
bool one_of(std::span<const std::uint8_t> pdu, command_id a, command_id b, command_id c)
{
    // A PDU header is 16 octets; anything shorter has no command_id to read in full.
    if (pdu.size() < 16)
        return false;
    auto id = static_cast<command_id>(header_u32(pdu, header_field::id));
    return id == a || id == b || id == c;
}
} // namespace

// This is more than a question: for a message request it tries to reserve a place, and a false
// answer may mean that one is now held. Whether a final message could make room is asked only when
// the reservation failed. Other requests reserve nothing.
bool simulator::needs_place(std::span<const std::uint8_t> pdu)
{
    return one_of(pdu, command_id::submit_sm, command_id::submit_multi, command_id::data_sm) &&
           !store_.reserve_place() && !store_.has_final();
}

bool simulator::is_bind(std::span<const std::uint8_t> pdu)
{
    return one_of(pdu, command_id::bind_transmitter, command_id::bind_receiver,
                  command_id::bind_transceiver);
}

bool simulator::reaches_other_shards(std::span<const std::uint8_t> pdu)
{
    return one_of(pdu, command_id::query_sm, command_id::cancel_sm, command_id::replace_sm);
}

void simulator::count_out(std::span<const std::uint8_t> pdu)
{
    // An encoding that failed gives empty octets, which are not counted as sent.
    if (pdu.size() < 16)
        return;
    std::uint32_t id = header_u32(pdu, header_field::id);
    pdus_out_.add(id);
    // The status is tallied for responses alone, so the requests we send do not show up as
    // ESME_ROK.
    if (id & response_bit)
        statuses_out_.add(header_u32(pdu, header_field::status));
}

reply simulator::respond_bare(std::uint32_t id, command_status status, std::uint32_t seq,
                              std::string note)
{
    reply r;
    r.note = std::move(note);
    // The note goes in by reference: an encoding error replaces the text the caller gave,
    // otherwise that text stays.
    r.pdu = bare_pdu(id, status, seq, r.note);
    count_out(r.pdu);
    return r;
}

reply simulator::handle(session_id sid, std::span<const std::uint8_t> pdu, millis now)
{
    // This comes before anything is counted or a session entry made, so a malformed PDU leaves no
    // trace but its generic_nack. With fewer than 16 octets there is no whole sequence_number to
    // echo, and 0 stands in for it.
    if (pdu.size() < 16 || header_u32(pdu, header_field::length) != pdu.size())
        return respond_bare(id_of(command_id::generic_nack), command_status::ESME_RINVCMDLEN,
                            pdu.size() >= 16 ? header_u32(pdu, header_field::sequence) : 0,
                            "a PDU whose command_length is not its size");
    std::uint32_t id = header_u32(pdu, header_field::id),
                  seq = header_u32(pdu, header_field::sequence);
    pdus_in_.add(id);
    // The first PDU of a connection creates its entry, unbound. References into an unordered_map
    // survive later insertions, but not the erasure of their own entry.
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
        // An unbound session has bind 0 and fails this test as well, so request() can rely on
        // s.account being a real account.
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

// Works out a status first, builds the answer from it, and changes the session only when the
// status is ESME_ROK. A second bind on a bound session is therefore refused without disturbing the
// bind it already holds.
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
    const settings &cfg = config();
    // accounts_ has one entry for each configured account, so its size serves as the index that
    // means "not found".
    std::size_t found = accounts_.size();
    std::uint8_t interface_version = 0;
    std::visit(
        [&](const auto &b) {
            // The visitor is compiled for each body the variant can hold; this test keeps the bind
            // fields to the bodies that have them.
            if constexpr (requires { b.address_range(); }) {
                interface_version = b.interface_version();
                if (s.bind) {
                    st = command_status::ESME_RALYBND;
                    return;
                }
                found = board_->find(b.system_id());
                if (found == accounts_.size()) {
                    st = command_status::ESME_RINVSYSID;
                    return;
                }
                // The claim on the account's bind cap comes after the other checks, because it
                // takes a place that close_session must give back. A bind refused for its password
                // or type takes none.
                st = check_bind(b, cfg.accounts[found], type);
                // Providers answer their bind cap as a second bind: ESME_RALYBND.
                if (st == command_status::ESME_ROK && !board_->claim_bind(found))
                    st = command_status::ESME_RALYBND;
            }
        },
        v->body());

    // The three bind_resp records differ only in type.
    auto answer = [&](auto rec) {
        // A refused bind is answered without a system_id or version, only with its status.
        if (st == command_status::ESME_ROK) {
            if (auto ok = rec.set_text(&decltype(rec)::record_type::system_id, cfg.system_id);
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
    // From here close_session has something to undo: the claimed bind and, for a receiver or
    // transceiver, the entry among the account's receivers. A transmitter is not entered there, so
    // it is never picked for deliveries in turn.
    s.bind = type;
    s.account = found;
    ++stats_.binds[bind_index(type)];
    if (type & (bind_rx | bind_trx))
        board_->add_receiver(found, {sid, shard_});
    return r;
}

reply simulator::unbind(session_id sid, std::uint32_t seq)
{
    session_state &s = sessions_[sid];
    if (!s.bind)
        return respond_bare(id_of(command_id::unbind_resp), command_status::ESME_RINVBNDSTS, seq);
    // This erases the entry `s` refers to, so `s` must not be used below. The blank entry made
    // next leaves the connection known but unbound, free to bind again; handle() fills in its id
    // with the next PDU.
    close_session(sid);
    sessions_[sid] = {};
    return respond_bare(id_of(command_id::unbind_resp), command_status::ESME_ROK, seq);
}

void simulator::answered_elsewhere(session_id sid, std::span<const std::uint8_t> pdu)
{
    if (pdu.size() < 16)
        return;
    // Both directions are counted from the request alone: an enquire_link, 0x00000015, adds one to
    // that id coming in and one to 0x80000015 going out.
    std::uint32_t id = header_u32(pdu, header_field::id);
    pdus_in_.add(id);
    pdus_out_.add(id | response_bit);
    statuses_out_.add(static_cast<std::uint32_t>(command_status::ESME_ROK));
    if (id == id_of(command_id::unbind))
        close_session(sid);
}

// Gives back what a successful bind took, then forgets the session. Calling it again does no harm:
// after an unbind the entry is gone or blank, so the later loss of the connection does not release
// the bind twice.
void simulator::close_session(session_id sid)
{
    auto it = sessions_.find(sid);
    if (it == sessions_.end())
        return;
    if (it->second.bind) {
        if (it->second.bind & (bind_rx | bind_trx))
            board_->remove_receiver(it->second.account, sid);
        board_->release_bind(it->second.account);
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
    return config().accounts[it->second.account].window;
}

// The fault rules decide before the request is carried out. Their verdict can end it here (close,
// nack), go along into the handlers of message requests, or only change how the finished answer is
// sent.
reply simulator::request(session_state &s, std::uint32_t id, std::span<const std::uint8_t> pdu,
                         millis now)
{
    std::uint32_t seq = header_u32(pdu, header_field::sequence);
    const settings &cfg = config();
    const account &acct = cfg.accounts[s.account];
    const profile *prof = board_->profile_of(s.account);
    auto v = decode(pdu);
    if (!v)
        return respond_bare(id | response_bit, command_status::ESME_RSYSERR, seq,
                            v.error().text());

    request_facts facts;
    facts.account = s.account;
    // The board is asked for the account's backlog only when counts_backlog says it matters;
    // otherwise facts.pending keeps its default.
    if (counts_backlog(cfg, prof))
        facts.pending = board_->pending(s.account);
    std::visit(
        [&](const auto &b) {
            if constexpr (requires { b.destination_addr(); })
                facts.destination = b.destination_addr();
        },
        v->body());
    facts.message = id == id_of(command_id::submit_sm) || id == id_of(command_id::data_sm) ||
                    id == id_of(command_id::submit_multi);
    // The decision is given random_, so the order in which requests reach this shard is part of
    // what a repeated run must reproduce.
    fault_decision f = faults_.decide(cfg, acct, prof, facts, now, random_, *board_);
    // The request is not carried out and no answer is made; the caller only learns that it must
    // close.
    if (f.close) {
        reply r;
        r.then = then_do::close;
        return r;
    }
    // A nacked request is not carried out either, but its answer can still be delayed, doubled or
    // split like any other.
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
    // handle() lets six commands through to here, and the five above leave only replace_sm.
    default:
        r = replace_sm(s, pdu, now);
        break;
    }
    shape(r, f);
    // The request has already been carried out, so a dropped answer does not undo it: an accepted
    // message stays stored although the ESME never sees its message_id.
    if (f.drop)
        r.pdu.clear();
    return r;
}

void simulator::shape(reply &r, const fault_decision &f)
{
    // The delay is added to what the handler may have set, while the other fields are overwritten.
    // When a decision asks for both an unbind and close_mid, close_mid wins because it is tested
    // last.
    r.delay += f.delay;
    r.duplicate = f.duplicate;
    r.split = f.split;
    r.reorder_wait = f.reorder_wait;
    if (f.unbind)
        r.then = then_do::unbind;
    if (f.close_mid)
        r.then = then_do::close_mid;
}

std::optional<receiver_ref> simulator::receiver_of(std::size_t account, session_id origin)
{
    if (!board_->has_receivers(account))
        return std::nullopt;
    // The submitter is a session of this shard, which holds its message.
    if (auto it = sessions_.find(origin);
        it != sessions_.end() && it->second.account == account && (it->second.bind & bind_trx))
        return receiver_ref{origin, shard_};
    return board_->next_receiver(account);
}

// Empties each account's queues from the front, alerts before receipts, choosing a receiver afresh
// for every item so that turns are taken. When no receiver is found the item stays at the front,
// and the order is kept for a later call.
void simulator::hand_out(std::vector<delivery> &out)
{
    for (std::size_t i = 0; i < accounts_.size(); ++i) {
        account_state &a = accounts_[i];
        while (!a.alerts.empty()) {
            std::optional<receiver_ref> to = receiver_of(i, 0);
            if (!to)
                break;
            delivery d;
            d.session = to->session;
            d.account = i;
            d.shard = to->shard;
            d.alert = std::move(a.alerts.front());
            a.alerts.pop_front();
            out.push_back(std::move(d));
            pdus_out_.add(id_of(command_id::alert_notification));
        }
        while (!a.receipts.empty()) {
            std::optional<receiver_ref> to = receiver_of(i, a.receipts.front().origin);
            if (!to)
                break;
            // `q` refers to the front of the queue, so all that is needed must be moved out of it
            // before pop_front.
            queued_receipt &q = a.receipts.front();
            delivery &d = out.emplace_back();
            d.session = to->session;
            d.account = i;
            d.shard = to->shard;
            d.message_id = std::move(q.message_id);
            d.pdu = std::move(q.pdu);
            d.attempt = q.attempt;
            a.receipts.pop_front();
            --queued_receipts_;
            // An empty message_id is what marks a mobile-originated message; the same test decides
            // in requeue and mo_failed.
            ++(d.message_id.empty() ? stats_.mo_sent : stats_.receipts_sent);
            pdus_out_.add(id_of(command_id::deliver_sm));
        }
    }
}

std::vector<delivery> simulator::due(millis now)
{
    std::vector<delivery> out;
    due(now, out);
    return out;
}

void simulator::due(millis now, std::vector<delivery> &out)
{
    while (!timers_.empty() && timers_.top().at <= now) {
        // Copied, because pop() destroys the entry that top() refers to.
        timer t = timers_.top();
        timers_.pop();
        message *m = store_.find(t.serial);
        // Timers are not taken out of the queue when they lose their meaning. One whose message is
        // gone, already final or of another generation is passed over here instead.
        if (!m || m->serial != t.serial || m->generation != t.generation || m->final())
            continue;
        // Expiry is judged at the timer's own time, not at `now`, so a late call gives the same
        // outcome as a punctual one. Say a held message has its timer at 3000 and expires at 5000,
        // and due() runs at 9000: the first timer finds it unexpired and sets another at 5000,
        // which this same loop then takes as expired and finishes.
        bool expired = m->expires && *m->expires <= t.at;
        if (!t.notify && !expired && held(*m)) {
            // It waits for its destination, or for its validity to end.
            waiting_.push_back(m->id);
            // Without a validity no timer is set, and the message simply rests in waiting_.
            if (m->expires)
                timers_.push({*m->expires, m->serial, m->generation});
        } else if (!t.notify)
            finish(*m, message_state::enroute, false, t.at);
        else if (!m->expires || *m->expires > t.at)
            queue_notifications(*m, t.at);
    }
    // Tries that have come due join the account's queue before hand_out, so they can leave in this
    // very call.
    for (delivery &d : redeliveries_.due(now)) {
        accounts_[d.account].receipts.push_back(
            {std::move(d.message_id), std::move(d.pdu), 0, d.attempt});
        ++queued_receipts_;
    }
    // Runs even when no timer was due, since a receiver may have bound while deliveries were
    // waiting.
    hand_out(out);
}

void simulator::mo_failed(delivery d, millis now)
{
    // Receipts carry a message_id and are not tried again.
    if (d.account >= accounts_.size() || !d.message_id.empty())
        return;
    // `attempt` is the number of the try that just failed. With mo_tries at 3, the failures of
    // tries 1 and 2 schedule tries 2 and 3, and the failure of try 3 gives up.
    if (d.attempt >= config().mo_tries) {
        ++stats_.mo_given_up;
        return;
    }
    ++d.attempt;
    ++stats_.mo_redelivered;
    redeliveries_.add(now + config().mo_retry_ms, std::move(d));
}

// Takes back what hand_out did, its counts included, and puts the delivery at the front of the
// queue. To keep the order of several, the last must be requeued first.
void simulator::requeue(delivery d)
{
    if (d.account >= accounts_.size())
        return;
    if (d.alert) {
        // Adding the largest 64-bit value wraps round and takes one off the tally: 5 becomes 4.
        pdus_out_.add(id_of(command_id::alert_notification), ~std::uint64_t{0});
        accounts_[d.account].alerts.push_front(std::move(*d.alert));
        return;
    }
    --(d.message_id.empty() ? stats_.mo_sent : stats_.receipts_sent);
    pdus_out_.add(id_of(command_id::deliver_sm), ~std::uint64_t{0});
    // The try number is kept, so going back to the queue costs a mobile-originated message no try.
    // The origin is not: a receipt's next receiver is no longer chosen by who submitted the
    // message.
    accounts_[d.account].receipts.push_front(
        {std::move(d.message_id), std::move(d.pdu), 0, d.attempt});
    ++queued_receipts_;
}

std::optional<millis> simulator::next_deadline() const
{
    // Deliveries that wait while a receiver is there are due at once.
    for (std::size_t i = 0; i < accounts_.size(); ++i)
        if ((!accounts_[i].receipts.empty() || !accounts_[i].alerts.empty()) &&
            board_->has_receivers(i))
            return std::numeric_limits<millis>::min();
    // The earlier of the next redelivery and the next timer. That timer may be one due() will pass
    // over, so a caller can wake and get nothing.
    std::optional<millis> at = redeliveries_.next();
    if (!timers_.empty() && (!at || timers_.top().at < *at))
        at = timers_.top().at;
    return at;
}

std::size_t simulator::receipts_pending() const
{
    // Counts mobile-originated messages too, both queued and waiting for another try, but not
    // alerts.
    return queued_receipts_ + redeliveries_.size();
}

result<void> simulator::set_profile(std::string_view system_id, std::string_view name)
{
    return board_->set_profile(system_id, name);
}

} // namespace tarvex::smsc
