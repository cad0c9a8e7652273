#include "smsc_connection.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include "outbind.hpp"
#include "pdu_header.hpp"
#include "time_stamp.hpp"

namespace tarvex::smsc {

namespace {

// A time of the simulator's clock on the loop's.
io::time_point steady_of(millis at, io::time_point now, millis wall)
{
    return now + std::chrono::milliseconds(at - wall);
}

} // namespace

smsc_connection::smsc_connection(hub &h, logger &log, loop_sessions &here,
                                 const connection_settings &cs)
    : hub_(h), log_(log), here_(here), settings_(cs), sid_(h.new_session())
{
}

smsc_connection::~smsc_connection() { end_session(); }

void smsc_connection::see(io::time_point now)
{
    seen_ = now;
    seen_wall_ = wall_now();
}

void smsc_connection::line(log_level l, const std::string &text)
{
    if (log_.enabled(l))
        log_.write(l, "session " + std::to_string(sid_) + " (" + peer_ + "): " + text);
}

void smsc_connection::on_open(const io::link_info &link, io::time_point now)
{
    see(now);
    peer_ = link.peer;
    here_.conns[sid_] = link.id;
    session::options o;
    o.side = session::role::smsc;
    o.window = settings_.receipt_window;
    // The ESME keeps the link alive; the simulator asks only when told to.
    o.enquire_link_idle = std::chrono::milliseconds(hub_.config().enquire_link_ms);
    o.first_sequence_number = hub_.config().first_sequence_number;
    o.response_timeout = std::chrono::milliseconds(hub_.config().deliver_timeout_ms);
    // Room for a message_payload of 65535 octets beside every other field
    // at its longest (a submit_multi's 254 destinations among them).
    o.max_pdu = 0xFFFF + 8192;
    auto e = session::engine::create(o);
    if (!e) {
        line(log_level::error, "no session: " + e.error().text());
        ended_ = true;
        return;
    }
    engine_.emplace(std::move(*e));
    if (!settings_.capture_dir.empty()) {
        std::string why;
        capture_.reset(capture_file::open(settings_.capture_dir, sid_, why));
        if (!capture_)
            line(log_level::warn, "no capture: " + why);
    }
    line(log_level::info, "connected");
    if (settings_.outbind)
        send_outbind(now);
}

void smsc_connection::send_outbind(io::time_point now)
{
    // The ESME answers with its bind on this connection, served as any bind.
    if (auto seq = engine_->send_pdu(outbind_pdu(*settings_.outbind), 0, now); !seq) {
        line(log_level::error, "outbind not sent: " + seq.error().text());
        engine_->close(now);
        return;
    }
    hub_.count_sent(here_.shard, command_id::outbind);
    line(log_level::info, "outbind sent for " + settings_.outbind->system_id);
}

void smsc_connection::on_bytes(std::span<const std::uint8_t> bytes, io::time_point now)
{
    see(now);
    if (!engine_)
        return;
    if (capture_)
        capture_->octets(true, bytes);
    if (auto ok = engine_->feed(bytes, now); !ok)
        line(log_level::error, "octets refused: " + ok.error().text());
    pull_events(now);
    send_mail(now);
}

void smsc_connection::pull_events(io::time_point now)
{
    std::vector<session_id> woken;
    while (const session::event *ev = engine_->next_event()) {
        if (auto *r = std::get_if<session::request_received>(ev)) {
            on_request(*r, now);
        } else if (auto *resp = std::get_if<session::response>(ev)) {
            // A deliver_sm_resp: the simulator counts it.
            if (resp->octets.size() >= 16)
                (void)hub_.handle(here_.shard, sid_, resp->octets, seen_wall_, woken);
            if (resp->status == command_status::ESME_ROK)
                mo_out_.erase(resp->user);
            else
                mo_failed(resp->user);
        } else if (std::get_if<session::bound>(ev)) {
            bound_ = true;
            receives_ = hub_.bound(here_.shard, sid_) & (bind_rx | bind_trx);
            window_ = hub_.window_of(here_.shard, sid_);
            hub_.count_bound(1);
            line(log_level::info, "bound");
        } else if (auto *sc = std::get_if<session::state_changed>(ev)) {
            if (sc->to == session::state::unbound || sc->to == session::state::closed)
                end_session();
        } else if (auto *pe = std::get_if<session::protocol_error>(ev)) {
            line(log_level::warn, std::string("protocol error: ") + std::string(pe->reason));
        } else if (auto *t = std::get_if<session::timed_out>(ev)) {
            line(log_level::warn, "no answer to deliver_sm " + std::to_string(t->sequence_number));
            mo_failed(t->user);
        } else if (auto *c = std::get_if<session::closed>(ev)) {
            line(log_level::info, "closed: " + std::string(c->text));
            if (c->why == session::close_reason::unbound && unbinding_)
                hub_.count_received(here_.shard, command_id::unbind_resp);
            end_session();
        }
    }
    wake(woken);
}

void smsc_connection::on_request(const session::request_received &r, io::time_point now)
{
    // Answered by the engine already (enquire_link, unbind), or no answer due.
    if (r.tok.empty()) {
        hub_.answered_elsewhere(here_.shard, sid_, r.pdu.bytes());
        return;
    }
    // The account's window: a request beyond it, with that many unanswered,
    // is refused as real SMSCs refuse an ESME that does not wait.
    if (window_ && engine_->backlog() > window_) {
        if (auto ok = engine_->answer(r.tok, command_status::ESME_RTHROTTLED, now); ok) {
            hub_.count_sent(here_.shard,
                            command_id{header_u32(r.pdu.bytes(), header_field::id) | 0x80000000u});
            count_latency(now, now);
        }
        line(log_level::debug, std::string(r.pdu.name()) + " beyond the window");
        return;
    }
    std::vector<session_id> woken;
    reply rep = hub_.handle(here_.shard, sid_, r.pdu.bytes(), seen_wall_, woken);
    wake(woken);
    if (!rep.note.empty())
        line(log_level::warn, std::string(r.pdu.name()) + ": " + rep.note);
    for (delivery &d : rep.before)
        send_receipt(d, now);
    if (rep.then == then_do::close) {
        line(log_level::info, "closing the connection, as a fault rule says");
        engine_->close(now);
        return;
    }
    if (rep.pdu.empty() && rep.then != then_do::close_mid) {
        // Dropped: never answered, and out of the backlog that the window
        // counts.
        if (auto ok = engine_->forget(r.tok); !ok)
            line(log_level::warn, "drop refused: " + ok.error().text());
        return;
    }
    if (rep.delay > 0) {
        io::time_point at = now + std::chrono::milliseconds(rep.delay);
        held_.push_back({at, r.tok, std::move(rep), false, now});
        return;
    }
    answer(r.tok, std::move(rep), now, now);
}

void smsc_connection::count_latency(io::time_point arrived, io::time_point now)
{
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - arrived).count();
    hub_.count_latency(here_.shard, us > 0 ? static_cast<std::uint64_t>(us) : 0);
}

void smsc_connection::answer(session::token tok, reply rep, io::time_point arrived,
                             io::time_point now)
{
    if (rep.reorder_wait > 0) {
        bool holding = std::any_of(held_.begin(), held_.end(),
                                   [](const held_answer &h) { return h.reordered; });
        if (!holding) {
            io::time_point at = now + std::chrono::milliseconds(rep.reorder_wait);
            held_.push_back({at, tok, std::move(rep), true, arrived});
            return;
        }
        // Another one waits: this one overtakes it.
    }
    send_answer(tok, rep, arrived, now);
    release_reordered(now);
}

void smsc_connection::release_reordered(io::time_point now)
{
    for (std::size_t i = 0; i < held_.size();) {
        if (held_[i].reordered) {
            held_answer h = std::move(held_[i]);
            held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
            send_answer(h.tok, h.rep, h.arrived, now);
        } else {
            ++i;
        }
    }
}

void smsc_connection::send_answer(session::token tok, reply &rep, io::time_point arrived,
                                  io::time_point now)
{
    if (cut_)
        return;
    std::vector<std::uint8_t> &pdu = rep.pdu;
    split_ = split_ || rep.split;
    if (rep.then == then_do::close_mid) {
        // Half the octets, beside the engine's, and nothing after them.
        line(log_level::info, "closing the connection inside an answer, as a fault rule says");
        extra_out_.insert(extra_out_.end(), pdu.begin(),
                          pdu.begin() + static_cast<std::ptrdiff_t>(pdu.size() / 2));
        cut_ = true;
        return;
    }
    bool nack = pdu.size() >= 16 && header_u32(pdu, header_field::id) ==
                                        static_cast<std::uint32_t>(command_id::generic_nack);
    auto status = [&] { return command_status{header_u32(pdu, header_field::status)}; };
    auto ok = nack ? engine_->answer_generic_nack(tok, status(), now)
                   : engine_->answer_pdu(tok, pdu, now);
    if (!ok) {
        line(log_level::warn, "answer refused: " + ok.error().text());
        return;
    }
    count_latency(arrived, now);
    if (rep.duplicate)
        extra_out_.insert(extra_out_.end(), pdu.begin(), pdu.end());
    if (rep.then == then_do::unbind) {
        line(log_level::info, "unbinding, as a fault rule says");
        start_unbind(now);
    }
}

void smsc_connection::send_receipt(delivery &d, io::time_point now)
{
    // A receipt the window does not take now goes with the others later.
    if (!send_delivery(d, now))
        outbox_.push_back(std::move(d));
}

result<std::uint32_t> smsc_connection::send_delivery(delivery &d, io::time_point now)
{
    if (d.alert)
        return engine_->send(*d.alert, 0, now);
    std::uint64_t user = d.message_id.empty() ? ++last_user_ : 0;
    auto seq = engine_->send(d.pdu, user, now);
    if (seq && user)
        mo_out_.emplace(user, std::move(d)); // the caller drops what it sent
    return seq;
}

void smsc_connection::mo_failed(std::uint64_t user)
{
    auto it = mo_out_.find(user);
    if (it == mo_out_.end())
        return;
    delivery d = std::move(it->second);
    mo_out_.erase(it);
    line(log_level::info,
         "mobile-originated message not taken, try " + std::to_string(d.attempt));
    hub_.mo_failed(here_.shard, std::move(d), wall_now());
}

void smsc_connection::send_mail(io::time_point now)
{
    // After a cut answer nothing more goes; the mail waits for another receiver.
    mail_came_ = false;
    if (!engine_ || !bound_ || cut_)
        return;
    hub_.take(here_.shard, sid_, inbox_);
    // What waited goes first; what just came goes straight from the
    // mailbox's take, and what the window leaves of it waits behind.
    outbox_.erase(outbox_.begin(),
                  outbox_.begin() + static_cast<std::ptrdiff_t>(send_front(outbox_, now)));
    std::size_t sent = outbox_.empty() ? send_front(inbox_, now) : 0;
    for (std::size_t i = sent; i < inbox_.size(); ++i)
        outbox_.push_back(std::move(inbox_[i]));
    inbox_.clear();
}

template <class Seq> std::size_t smsc_connection::send_front(Seq &q, io::time_point now)
{
    std::size_t i = 0;
    for (; i < q.size() && engine_->can_send(); ++i)
        if (auto seq = send_delivery(q[i], now); !seq) {
            if (seq.error().code() == static_cast<int>(session::errc::window_full) ||
                seq.error().code() == static_cast<int>(session::errc::throttled))
                break;
            line(log_level::warn, "receipt not sent: " + seq.error().text());
        }
    return i;
}

void wake_sessions(loop_sessions &here, const std::vector<session_id> &sessions,
                   session_id except)
{
    for (session_id s : sessions) {
        if (s == except)
            continue;
        auto it = here.conns.find(s);
        if (it == here.conns.end())
            continue;
        if (auto *c = dynamic_cast<smsc_connection *>(here.loop->handler(it->second)))
            c->mail_came();
        (void)here.loop->wake(it->second);
    }
}

void smsc_connection::wake(const std::vector<session_id> &sessions)
{
    wake_sessions(here_, sessions, sid_);
}

void smsc_connection::on_deadline(io::time_point now)
{
    see(now);
    if (!engine_)
        return;
    engine_->advance(now);
    for (std::size_t i = 0; i < held_.size();) {
        if (held_[i].at <= now) {
            held_answer h = std::move(held_[i]);
            held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
            // A reordered one whose wait is over goes as it is.
            if (h.reordered)
                send_answer(h.tok, h.rep, h.arrived, now);
            else
                answer(h.tok, std::move(h.rep), h.arrived, now);
            i = 0;
        } else {
            ++i;
        }
    }
    std::vector<session_id> woken;
    // A receiver also pumps shards their own threads left alone for a tick:
    // their loops may have no session left to do it.
    auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(settings_.mail_tick);
    millis idle = receives_ ? static_cast<millis>(tick.count()) : 0;
    hub_.pump(here_.shard, wall_now(), woken, idle);
    wake(woken);
    pull_events(now);
    send_mail(now);
}

std::size_t smsc_connection::bytes_to_write(std::span<std::uint8_t> room)
{
    // After a cut answer, nothing more goes.
    if (cut_ && extra_out_.empty())
        return 0;
    // The loop writes what one call gives before it asks again.
    if (split_ && room.size() > 1)
        room = room.first(1);
    std::size_t n = bytes_out(room);
    if (split_ && n == 0)
        split_ = false;
    return n;
}

std::size_t smsc_connection::bytes_out(std::span<std::uint8_t> room)
{
    std::size_t n = 0;
    if (engine_) {
        std::span<const std::uint8_t> out = engine_->to_write();
        n = std::min(out.size(), room.size());
        if (n > 0)
            std::memcpy(room.data(), out.data(), n);
        if (capture_)
            capture_->octets(false, out.first(n));
        engine_->written(n);
        // Doubled answers go only between the engine's PDUs.
        if (!engine_->to_write().empty())
            return n;
    }
    while (n < room.size() && !extra_out_.empty()) {
        room[n++] = extra_out_.front();
        if (capture_)
            capture_->octets(false, std::span(&room[n - 1], 1));
        extra_out_.pop_front();
    }
    return n;
}

io::time_point smsc_connection::next_deadline() const
{
    if (!engine_)
        return io::no_deadline;
    // Every time here is on the loop's clock as of its last call, so that
    // a deadline does not move while the loop compares it.
    io::time_point at = engine_->next_deadline().value_or(io::no_deadline);
    for (const held_answer &h : held_)
        at = std::min(at, h.at);
    if (auto due = hub_.next_deadline(here_.shard))
        at = std::min(at, *due == std::numeric_limits<millis>::min()
                              ? seen_
                              : steady_of(*due, seen_, seen_wall_));
    // Mail is taken as soon as it is told of, and looked for now and then
    // besides.
    if (receives_ || !outbox_.empty())
        at = std::min(at, mail_came_ ? seen_ : seen_ + settings_.mail_tick);
    return at;
}

bool smsc_connection::want_close() const
{
    return ended_ || !engine_ || ((engine_->finished() || cut_) && extra_out_.empty());
}

bool smsc_connection::want_bytes() const { return true; }

bool smsc_connection::established() const { return bound_; }

void smsc_connection::on_shutdown(io::time_point now)
{
    see(now);
    if (!engine_)
        return;
    if (bound_ && start_unbind(now))
        return;
    engine_->close(now);
}

io::after_close smsc_connection::on_closed(const io::close_reason &why, io::time_point now)
{
    if (engine_ && !engine_->finished())
        engine_->disconnected(now);
    // An outbind whose connect failed never opened: worth more than info.
    bool lost_outbind = settings_.outbind && peer_.empty();
    line(lost_outbind ? log_level::warn : log_level::info,
         std::string(lost_outbind ? "outbind: no connection" : "connection ended") +
             (why.text.empty() ? "" : " (" + why.text + ")"));
    end_session();
    here_.conns.erase(sid_);
    return io::after_close::stop;
}

bool smsc_connection::start_unbind(io::time_point now)
{
    if (unbinding_ || !engine_->unbind(now))
        return false;
    unbinding_ = true;
    hub_.count_sent(here_.shard, command_id::unbind);
    return true;
}

void smsc_connection::end_session()
{
    if (bound_) {
        hub_.count_bound(-1);
        bound_ = false;
    }
    receives_ = false;
    // Receipts not yet sent wait for another receiver of the account.
    std::deque<delivery> rest = std::move(outbox_);
    outbox_.clear();
    hub_.give_back(here_.shard, sid_, rest);
    // MO messages sent and not answered: the session went before their answer.
    std::vector<std::uint64_t> unanswered;
    for (const auto &[user, d] : mo_out_)
        unanswered.push_back(user);
    std::sort(unanswered.begin(), unanswered.end());
    for (std::uint64_t user : unanswered)
        mo_failed(user);
    hub_.close_session(here_.shard, sid_);
}

} // namespace tarvex::smsc
