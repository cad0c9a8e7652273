/*
 * Drives one SMPP session from bind to unbind as a state machine fed by the engine's events.
 * Opening the link sends the bind, and the bound event starts the clock; from then on responses,
 * timeouts, incoming requests, window openings and ticks all end in pump, which alone decides
 * whether to send, wait or finish. When pump has to wait for a moment in time it leaves that
 * moment in deadline_, which the base class reads through app_deadline and which brings control
 * back through on_tick. Results go to the caller's load_stats and, for the live display, to atomic
 * progress counters.
 */
#include "load_session.h"

#include <cmath>

#include <tarvex/tarvex.hpp>
#include <tarvex/text.hpp>

namespace smload {

namespace {

namespace ses = tarvex::session;
using tarvex::command_id;
using tarvex::command_status;

// Packs a send time into the user value that goes with each submit_sm and comes back in its
// response, so no table of outstanding requests is needed. from_user is the inverse; the two must
// agree on the tick.
std::uint64_t as_user(tarvex::io::time_point t)
{
    return static_cast<std::uint64_t>(t.time_since_epoch().count());
}

tarvex::io::time_point from_user(std::uint64_t u)
{
    return tarvex::io::time_point(tarvex::io::duration(static_cast<tarvex::io::duration::rep>(u)));
}

bool is_bind(command_id id)
{
    return id == command_id::bind_transmitter || id == command_id::bind_receiver ||
           id == command_id::bind_transceiver;
}

} // namespace

// The options are built in a lambda from the parameter `o`, because the base class is initialised
// before o_. The session keeps references to `o`, `pdus`, `stats` and `progress`, so these must
// outlive it.
load_session::load_session(const load_options &o, const std::vector<pdu_bytes> &pdus,
                           session_plan plan, load_stats &stats, progress_counters &progress)
    : tarvex::io::session_handler([&] {
          ses::options so;
          so.side = ses::role::esme;
          so.window = o.window;
          so.response_timeout = std::chrono::duration_cast<ses::duration>(
              std::chrono::duration<double>(o.timeout));
          return so;
      }()),
      o_(o), pdus_(pdus), plan_(plan), stats_(stats), progress_(progress), book_(stats)
{
}

void load_session::on_session_open(engine &e, const tarvex::io::link_info &, time_point now)
{
    bound_ = sending_done_ = finishing_ = false;
    if (auto r = e.bind(o_.bind, o_.system_id, o_.password, o_.system_type, 0, now); !r) {
        stats_.add_problem("bind: " + r.error().text());
        e.close(now);
    }
}

void load_session::on_engine_failed(const tarvex::error &e)
{
    stats_.add_problem("session: " + e.text());
}

void load_session::on_event(engine &e, const ses::event &ev, time_point now)
{
    if (auto *b = std::get_if<ses::bound>(&ev)) {
        (void)b;
        bound_ = true;
        stats_.bound++;
        start_ = now;
        // Without a duration end_ keeps no_deadline; adding duration::max() to `now` would
        // overflow.
        if (plan_.duration != tarvex::io::duration::max())
            end_ = now + plan_.duration;
        pump(e, now);
    } else if (auto *r = std::get_if<ses::response>(&ev)) {
        on_response(e, *r, now);
    } else if (auto *rr = std::get_if<ses::request_received>(&ev)) {
        on_request(e, *rr, now);
    } else if (auto *t = std::get_if<ses::timed_out>(&ev)) {
        // A timed-out submit_sm counts as ended, otherwise pump would wait for its answer for ever
        // once sending is done.
        if (t->request == command_id::submit_sm) {
            stats_.timed_out++;
            ended_++;
            progress_.answered.fetch_add(1, std::memory_order_relaxed);
        }
        pump(e, now);
    } else if (auto *u = std::get_if<ses::unanswered>(&ev)) {
        if (u->request == command_id::submit_sm)
            stats_.unanswered++;
    } else if (std::get_if<ses::late_response>(&ev)) {
        stats_.late++;
    } else if (std::get_if<ses::throttled>(&ev)) {
        stats_.throttled++;
    } else if (std::get_if<ses::window_open>(&ev)) {
        pump(e, now);
    } else if (auto *p = std::get_if<ses::protocol_error>(&ev)) {
        stats_.protocol_errors++;
        stats_.add_problem("from the SMSC: " + std::string(p->reason));
    } else if (auto *c = std::get_if<ses::closed>(&ev)) {
        if (c->why != ses::close_reason::unbound && c->why != ses::close_reason::closed_here)
            stats_.add_problem("session closed: " + std::string(c->text));
    }
}

void load_session::on_response(engine &e, const ses::response &r, time_point now)
{
    // A successful bind needs nothing here, as the bound event starts the sending.
    if (is_bind(r.request)) {
        if (r.status != command_status::ESME_ROK) {
            stats_.add_problem("bind refused: " + tarvex::to_string(r.status));
            e.close(now);
        }
        return;
    }
    if (r.request != command_id::submit_sm)
        return;
    // This is the message's slot when there is a rate, not the moment it left. A message due at
    // 2.50 s, sent at 2.60 s and answered at 2.65 s has a latency of 150 ms, so a slow SMSC can't
    // hide its queueing delay.
    time_point sent = from_user(r.user);
    ended_++;
    stats_.status[static_cast<std::uint32_t>(r.status)]++;
    stats_.last_answer = now;
    progress_.answered.fetch_add(1, std::memory_order_relaxed);
    // Latency is recorded for accepted messages alone; quick refusals would otherwise pull the
    // figures down.
    if (r.status == command_status::ESME_ROK && r.pdu) {
        stats_.accepted++;
        stats_.latency_us.push_back(to_us(now - sent));
        if (o_.dlr) {
            if (auto *v = std::get_if<tarvex::submit_sm_resp_view>(&r.pdu->body()))
                book_.submitted(v->message_id(), sent, now);
            report_receipts();
        }
    } else {
        stats_.failed++;
    }
    pump(e, now);
}

void load_session::on_request(engine &e, const ses::request_received &r, time_point now)
{
    const auto &body = r.pdu.body();
    bool receipt = false;
    // A receiver submitted nothing to match its receipts with.
    if (o_.bind != ses::bind_type::receiver) {
        if (auto *d = std::get_if<tarvex::deliver_sm_view>(&body))
            receipt = book_.offer(*d, now);
        else if (auto *ds = std::get_if<tarvex::data_sm_view>(&body))
            receipt = book_.offer(*ds, now);
    }
    if (!r.tok.empty())
        (void)e.answer(r.tok, command_status::ESME_ROK, now);
    // A matched receipt is kept out of `received`, so no deliver_sm or data_sm is counted as both.
    if (receipt)
        report_receipts();
    else if (r.pdu.command_id() == command_id::deliver_sm ||
             r.pdu.command_id() == command_id::data_sm)
        stats_.received++;
    // What just came may complete a receiver's count or be the last receipt awaited, so the end is
    // tested again.
    pump(e, now);
}

void load_session::report_receipts()
{
    // stats_.receipts is a running total, so just the growth is added: with 5 now and 3 shown
    // before, 2. Relaxed order is enough for a counter that guards no other data.
    progress_.receipts.fetch_add(stats_.receipts - receipts_shown_, std::memory_order_relaxed);
    receipts_shown_ = stats_.receipts;
}

// Reckoned from the start and not from the previous send, so delays don't add up and a late
// session catches up. At 50 messages/s message 125 is due 2.5 s after the bind. The rate must be
// above 0, which pump checks first.
load_session::time_point load_session::scheduled(std::uint64_t message) const
{
    auto offset = std::chrono::duration<double>(static_cast<double>(message) / plan_.rate);
    return start_ + std::chrono::duration_cast<tarvex::io::duration>(offset);
}

void load_session::pump(engine &e, time_point now)
{
    // Cleared on each call, so a deadline from an earlier state can't survive; each branch that
    // waits for a time sets it anew.
    deadline_ = tarvex::io::no_deadline;
    if (!bound_ || finishing_)
        return;
    bool receiver = o_.bind == ses::bind_type::receiver;
    while (!sending_done_) {
        if (receiver || now >= end_ || messages_sent_ >= plan_.messages) {
            sending_done_ = true;
            break;
        }
        time_point at = plan_.rate > 0 ? scheduled(messages_sent_) : now;
        if (at > now) {
            deadline_ = at;
            break;
        }
        if (!e.can_send())
            break; // window_open comes
        // Open loop: a message late for its slot is timed from its slot.
        auto r = e.send_pdu(pdus_[next_part_], as_user(at), now);
        // A full window or throttling is no failure: next_part_ hasn't moved, so a later pump
        // sends the same PDU. Other errors stop the sending, but answers still due are awaited.
        if (!r) {
            if (r.error().code() == static_cast<int>(ses::errc::window_full) ||
                r.error().code() == static_cast<int>(ses::errc::throttled))
                break;
            stats_.add_problem("submit_sm: " + r.error().text());
            sending_done_ = true;
            break;
        }
        if (stats_.submitted++ == 0)
            stats_.first_send = now;
        progress_.submitted.fetch_add(1, std::memory_order_relaxed);
        // A long text takes several PDUs, which share one slot because messages_sent_ moves after
        // the last part. With 3 parts, 10 messages make 30 in `submitted`, which counts PDUs as
        // ended_ does.
        if (++next_part_ == pdus_.size()) {
            next_part_ = 0;
            messages_sent_++;
        }
    }
    if (!sending_done_) {
        // Wakes at end_ even when the next slot is later or the window stays full, so --duration
        // holds without any event from the SMSC.
        if (end_ != tarvex::io::no_deadline)
            deadline_ = std::min(deadline_, end_);
        return;
    }
    if (receiver) {
        bool enough = o_.count && stats_.received + stats_.receipts >= *o_.count;
        if (!enough && now < end_) {
            deadline_ = end_;
            return;
        }
        finish(e, now);
        return;
    }
    // Counted from the events, not from the engine: its state runs ahead of
    // the events still to be pulled from one read.
    if (ended_ < stats_.submitted)
        return;
    if (o_.dlr && book_.waiting() > 0) {
        // Set once, on the first pass after the last answer, so that arriving receipts don't
        // prolong the wait. With a timeout of 10 and the last answer at 60 s, the session ends at
        // 70 s at the latest, or sooner when the book is empty.
        if (receipts_until_ == tarvex::io::no_deadline)
            receipts_until_ = now + std::chrono::duration_cast<tarvex::io::duration>(
                                        std::chrono::duration<double>(o_.timeout));
        if (now < receipts_until_) {
            deadline_ = receipts_until_;
            return;
        }
    }
    finish(e, now);
}

void load_session::finish(engine &e, time_point now)
{
    // Set first, so that events still arriving during the unbind make pump return at once, and
    // on_session_closed doesn't close the book again.
    finishing_ = true;
    deadline_ = tarvex::io::no_deadline;
    book_.close();
    if (!e.unbind(now))
        e.close(now);
}

tarvex::io::after_close load_session::on_session_closed(const tarvex::io::close_reason &why,
                                                        time_point)
{
    if (why.kind != tarvex::io::close_kind::handler_closed)
        stats_.add_problem(std::string("connection ") + tarvex::io::to_string(why.kind) +
                           (why.text.empty() ? "" : ": " + why.text));
    // Reached without finish when the connection ended early; the book still has to be closed.
    if (!finishing_)
        book_.close();
    return tarvex::io::after_close::stop;
}

} // namespace smload
