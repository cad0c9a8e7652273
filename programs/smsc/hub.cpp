/*
 * Carries requests to the simulators and their deliveries to the sessions' mailboxes. handle and
 * pump collect what is due under a shard's `m`, let go of it, and post() files it under `mail_m`;
 * take() empties a mailbox for its connection. What finds no mailbox, or is left when a session
 * closes, is requeued in the simulator. Sessions of the caller's shard are reported through
 * `woken`, those of others through that shard's waker. No path holds `m` and `mail_m` together,
 * and a change must keep it so.
 */
#include "hub.hpp"

#include <iterator>

namespace tarvex::smsc {

// Zero shards count as one, since at() and inject_mo rely on shard 0 being there.
hub::hub(settings s, std::size_t shards) : board_(std::move(s))
{
    std::size_t n = shards ? shards : 1;
    for (std::size_t i = 0; i < n; ++i)
        shards_.push_back(std::make_unique<shard_state>(board_, i));
    // Done only once all the shards exist, because each simulator gets the full list, itself
    // included.
    if (n > 1) {
        std::vector<simulator *> peers;
        for (auto &sh : shards_)
            peers.push_back(&sh->sim);
        for (auto &sh : shards_)
            sh->sim.set_peers(peers);
    }
}

// Call it with no shard lock held: it takes `mail_m` for filing and `m` for what bounces. The
// deliveries are moved out of `ds`, and the caller clears what is left.
void hub::post(std::vector<delivery> &ds, std::size_t shard, std::vector<session_id> &woken)
{
    // A session may end between the choice of it and the posting: what
    // finds no mailbox goes back to its account, in the session's shard.
    std::vector<delivery> bounced;
    // The same fallback as at(): with 4 shards, a delivery naming shard 9 goes to shard 0.
    auto box_of = [&](const delivery &d) { return d.shard < shards_.size() ? d.shard : 0; };
    // Runs of one mailbox go under one hold of its lock.
    for (std::size_t i = 0; i < ds.size();) {
        // The order of `ds` is kept rather than sorted by shard: targets 0, 0, 1, 0 take three
        // holds of a lock.
        std::size_t to = box_of(ds[i]);
        shard_state &box = *shards_[to];
        bool posted = false;
        {
            std::lock_guard lock(box.mail_m);
            for (; i < ds.size() && box_of(ds[i]) == to; ++i) {
                auto it = box.mail.find(ds[i].session);
                // A mailbox is not made here: with no session to empty it, the delivery would be
                // stuck.
                if (it == box.mail.end()) {
                    bounced.push_back(std::move(ds[i]));
                    continue;
                }
                // A session is noted once for each delivery, so `woken` may name it several times.
                if (to == shard)
                    woken.push_back(ds[i].session);
                it->second.push_back(std::move(ds[i]));
                posted = true;
            }
        }
        // Another thread's loop hears of it at once, not at its next tick.
        if (posted && to != shard && box.waker && !box.wake_pending.exchange(true))
            box.waker();
    }
    // Last first, as in close_session, so that the earliest is the last to go back.
    for (auto d = bounced.rbegin(); d != bounced.rend(); ++d) {
        shard_state &sh = at(d->shard);
        std::lock_guard lock(sh.m);
        sh.sim.requeue(std::move(*d));
    }
}

// A mailbox already there keeps its mail: try_emplace changes nothing for a known session.
void hub::open_mailbox(shard_state &sh, session_id sid)
{
    std::lock_guard lock(sh.mail_m);
    sh.mail.try_emplace(sid);
}

// Runs `f` with every `m` held, then posts what all the shards have due. As each caller locks from
// shard 0 upwards, two at once cannot wait for each other; elsewhere at most one `m` is held at a
// time.
template <class F>
auto hub::with_all(std::size_t shard, millis now, bool settle, std::vector<session_id> &woken,
                   F &&f)
{
    std::vector<std::unique_lock<std::mutex>> held;
    for (auto &sh : shards_)
        held.emplace_back(sh->m);
    // With `settle`, every shard's messages as they are at `now` first: a
    // shard whose loop is idle has not moved them on.
    std::vector<std::vector<delivery>> due;
    // These batches go in ahead of those collected after `f`, so what was already due is posted
    // first.
    if (settle)
        for (auto &sh : shards_)
            due.push_back(sh->sim.due(now));
    auto out = f();
    for (auto &sh : shards_)
        due.push_back(sh->sim.due(now));
    // post() may lock an `m` again to requeue a bounced delivery, and would block on this thread's
    // own lock.
    held.clear();
    for (auto &ds : due)
        post(ds, shard, woken);
    return out;
}

// For the shard's own thread only, since it fills the shard's `due` buffer. The request is handled
// and its due deliveries collected under one hold of `m`; posting follows without it.
reply hub::handle(std::size_t shard, session_id sid, std::span<const std::uint8_t> pdu,
                  millis now, std::vector<session_id> &woken)
{
    shard_state &sh = at(shard);
    // With a single shard its own lock covers every message, so the costlier path is not needed.
    if (shards_.size() > 1 && simulator::reaches_other_shards(pdu))
        return with_all(shard, now, true, woken, [&] { return sh.sim.handle(sid, pdu, now); });
    std::vector<delivery> &ds = sh.due;
    reply r;
    bool receives = false;
    {
        std::unique_lock lock(sh.m);
        if (shards_.size() > 1 && sh.sim.needs_place(pdu)) {
            // The oldest final message of another shard makes room, as one
            // store would; taken with no other lock held.
            lock.unlock();
            // Two full shards asking each other for room while holding their own locks would
            // deadlock. The search ends at the first shard that gives a place.
            bool given = false;
            for (auto &other : shards_)
                if (other.get() != &sh) {
                    std::lock_guard hold(other->m);
                    if ((given = other->sim.give_place()))
                        break;
                }
            lock.lock();
            if (given)
                sh.sim.take_place();
        }
        r = sh.sim.handle(sid, pdu, now);
        sh.sim.return_places();
        // Read after the bind was handled, so it goes by what the session is now bound as: a
        // transmitter gets no mailbox. The mailbox is opened before the posting below, or this
        // session's first receipts would bounce.
        receives = simulator::is_bind(pdu) && (sh.sim.bound(sid) & (bind_rx | bind_trx));
        sh.sim.due(now, ds);
    }
    // A receiver's mailbox is there from its bind to the end of its session.
    if (receives)
        open_mailbox(sh, sid);
    // Its own thread pumps it: other threads need not.
    if (sh.last_pump.load(std::memory_order_relaxed) != now)
        sh.last_pump.store(now, std::memory_order_relaxed);
    if (!ds.empty()) {
        post(ds, shard, woken);
        ds.clear();
    }
    return r;
}

void hub::answered_elsewhere(std::size_t shard, session_id sid,
                             std::span<const std::uint8_t> pdu)
{
    shard_state &sh = at(shard);
    std::lock_guard lock(sh.m);
    sh.sim.answered_elsewhere(sid, pdu);
}

void hub::count_sent(std::size_t shard, command_id id)
{
    shard_state &sh = at(shard);
    std::lock_guard lock(sh.m);
    sh.sim.count_sent(id);
}

void hub::count_received(std::size_t shard, command_id id)
{
    shard_state &sh = at(shard);
    std::lock_guard lock(sh.m);
    sh.sim.count_received(id);
}

// Serves its own shard first, then, if `idle` is positive, those whose last pump is too long ago.
// Like handle, it uses the shard's `due` buffer and belongs to its thread.
void hub::pump(std::size_t shard, millis now, std::vector<session_id> &woken, millis idle)
{
    shard_state &sh = at(shard);
    std::vector<delivery> &ds = sh.due;
    {
        std::lock_guard lock(sh.m);
        sh.sim.due(now, ds);
    }
    sh.last_pump.store(now, std::memory_order_relaxed);
    post(ds, shard, woken);
    ds.clear();
    if (idle <= 0 || shards_.size() < 2)
        return;
    for (auto &other : shards_) {
        // With `idle` 500 and a last pump at 1000, the shard is left alone until `now` reaches
        // 1500.
        if (other.get() == &sh || other->last_pump.load(std::memory_order_relaxed) + idle > now)
            continue;
        // Its own thread is busy with it when the lock is taken.
        std::unique_lock lock(other->m, std::try_to_lock);
        // Skipped rather than waited for, so a busy shard never holds up this loop.
        if (!lock)
            continue;
        other->sim.due(now, ds);
        lock.unlock();
        other->last_pump.store(now, std::memory_order_relaxed);
        // `shard` is still the caller's, so the other shard's sessions are announced by its waker
        // and not in `woken`.
        post(ds, shard, woken);
        ds.clear();
    }
}

std::deque<delivery> hub::take(std::size_t shard, session_id sid)
{
    std::vector<delivery> box;
    take(shard, sid, box);
    return {std::make_move_iterator(box.begin()), std::make_move_iterator(box.end())};
}

void hub::take(std::size_t shard, session_id sid, std::vector<delivery> &into)
{
    // Emptied before the swap, or old deliveries would end up in the mailbox. A session without a
    // mailbox gets an empty result.
    into.clear();
    shard_state &sh = at(shard);
    std::lock_guard lock(sh.mail_m);
    auto it = sh.mail.find(sid);
    if (it != sh.mail.end())
        into.swap(it->second);
}

std::vector<session_id> hub::mail_waiting(std::size_t shard)
{
    shard_state &sh = at(shard);
    // Cleared before the mailboxes are read: mail that arrives during the scan then calls the
    // waker again. Cleared afterwards, it could wipe out the wake for mail the scan had missed.
    sh.wake_pending.store(false);
    std::vector<session_id> out;
    std::lock_guard lock(sh.mail_m);
    for (const auto &[sid, box] : sh.mail)
        if (!box.empty())
            out.push_back(sid);
    return out;
}

// To be called before close_session, which collects what is put back here.
void hub::give_back(std::size_t shard, session_id sid, std::deque<delivery> &rest)
{
    if (rest.empty())
        return;
    shard_state &sh = at(shard);
    std::lock_guard lock(sh.mail_m);
    std::vector<delivery> &box = sh.mail[sid];
    // With A and B left over and C come since, the mailbox reads A, B, C.
    box.insert(box.begin(), std::make_move_iterator(rest.begin()),
               std::make_move_iterator(rest.end()));
    rest.clear();
}

void hub::close_session(std::size_t shard, session_id sid)
{
    shard_state &sh = at(shard);
    // No receiver any more, then no mailbox: what comes after bounces.
    {
        std::lock_guard lock(sh.m);
        sh.sim.close_session(sid);
    }
    // Mail posted after the simulator closed the session but before the erase is still caught
    // here. It is moved out first because requeue needs `m`, which must not be taken under
    // `mail_m`.
    std::vector<delivery> rest;
    {
        std::lock_guard lock(sh.mail_m);
        auto it = sh.mail.find(sid);
        if (it != sh.mail.end()) {
            rest = std::move(it->second);
            sh.mail.erase(it);
        }
    }
    if (rest.empty())
        return;
    std::lock_guard lock(sh.m);
    // Back to their accounts in their order: the front one last.
    for (auto d = rest.rbegin(); d != rest.rend(); ++d)
        sh.sim.requeue(std::move(*d));
}

void hub::mo_failed(std::size_t shard, delivery d, millis now)
{
    shard_state &sh = at(shard);
    std::lock_guard lock(sh.m);
    sh.sim.mo_failed(std::move(d), now);
}

std::optional<millis> hub::next_deadline(std::size_t shard)
{
    shard_state &sh = at(shard);
    std::lock_guard lock(sh.m);
    return sh.sim.next_deadline();
}

result<void> hub::set_profile(std::string_view system_id, std::string_view profile)
{
    return board_.set_profile(system_id, profile);
}

// Posts nothing itself: deliveries leave the simulator through due(), which a later handle or pump
// calls.
result<std::size_t> hub::inject_mo(std::string_view system_id, std::string_view from,
                                   std::string_view to, std::string_view text)
{
    // All on the first shard, so that the concatenation references stay distinct.
    shard_state &sh = *shards_[0];
    std::lock_guard lock(sh.m);
    return sh.sim.inject_mo(system_id, from, to, text);
}

result<std::size_t> hub::set_available(std::string_view prefix, millis now)
{
    std::vector<session_id> woken; // other threads look for their mail
    // shards_.size() is no shard's number, so post() treats every mailbox as another thread's and
    // uses the wakers; `woken` stays empty.
    return with_all(shards_.size(), now, false, woken, [&]() -> result<std::size_t> {
        bool found = false;
        // The call stands before `|| found`, so that it is made on every shard even after one has
        // matched.
        for (auto &sh : shards_)
            found = sh->sim.release_prefix(prefix, now) || found;
        // Leaves only the lambda: with_all still posts what the shards have due.
        if (!found)
            return error(TARVEX_EARG, "no unavailable prefix \"" + std::string(prefix) + "\"");
        std::vector<asker> sent;
        std::size_t alerts = 0;
        for (auto &sh : shards_)
            alerts += sh->sim.alert_askers(sent);
        return alerts;
    });
}

std::uint8_t hub::bound(std::size_t shard, session_id sid)
{
    shard_state &sh = at(shard);
    std::lock_guard lock(sh.m);
    return sh.sim.bound(sid);
}

unsigned hub::window_of(std::size_t shard, session_id sid)
{
    shard_state &sh = at(shard);
    std::lock_guard lock(sh.m);
    return sh.sim.window_of(sid);
}

// Locks one shard after another, so each shard's figures agree among themselves but the sums are
// not of a single instant.
hub::snapshot hub::stats()
{
    snapshot s;
    // Taken once, not summed: the limit is for the whole process.
    s.store_limit = board_.config().store_limit;
    for (auto &sh : shards_) {
        {
            std::lock_guard lock(sh->m);
            sh->sim.add_stats(s.stats);
            s.stored += sh->sim.store().size();
            s.dropped += sh->sim.store().dropped();
            s.receipts_pending += sh->sim.receipts_pending();
        }
        // Read without `m`: the histogram's counters are atomic.
        latency_counts l = sh->latency.read();
        for (std::size_t i = 0; i < l.in.size(); ++i)
            s.latency.in[i] += l.in[i];
        s.latency.count += l.count;
        s.latency.sum_us += l.sum_us;
    }
    // A receipt in a mailbox was counted as sent already, as before.
    return s;
}

} // namespace tarvex::smsc
