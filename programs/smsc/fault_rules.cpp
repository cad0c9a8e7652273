/*
 * Decides which faults a request meets. decide() walks the settings' rules and then the profile's,
 * skips those that do not apply and folds the rest into one fault_decision: the first refusal or
 * nack stands, delays add up and flags stay set. Throttling draws on token buckets reached through
 * the account board, and the other chances on the random source passed in.
 */
#include "fault_rules.hpp"

#include "account_board.hpp"

namespace tarvex::smsc {

bool rate_limit::take(double rate, millis now)
{
    // A bucket holds at least one message, so that a rate below one a
    // second still lets one through every 1/rate seconds.
    double full = rate < 1 ? 1 : rate;
    // A negative count marks a bucket not used yet, which starts full. Later the count cannot drop
    // below 0, as a token is taken only when a whole one is there.
    if (tokens_ < 0) {
        tokens_ = full;
        last_ = now;
    }
    if (now > last_) {
        // At rate 5, 200 ms add one token. At rate 0.5 the bucket holds one token and needs 2000
        // ms to regain it. A clock that steps back adds nothing.
        tokens_ += rate * static_cast<double>(now - last_) / 1000.0;
        if (tokens_ > full)
            tokens_ = full;
        last_ = now;
    }
    if (tokens_ < 1)
        return false;
    tokens_ -= 1;
    return true;
}

namespace {

bool applies(const fault_rule &r, const account &acct, std::string_view destination)
{
    if (!r.account.empty() && r.account != acct.system_id)
        return false;
    // A rule with a prefix does not apply to a request that has no destination.
    return r.prefix.empty() || (!destination.empty() && destination.starts_with(r.prefix));
}

// The rules of an account in their order.
template <class F> void each_rule(const settings &s, const profile *prof, F &&f)
{
    // The settings' rules come first, so their refusal wins over one from the profile.
    for (const fault_rule &r : s.rules)
        f(r);
    if (prof)
        for (const fault_rule &r : prof->rules)
            f(r);
}

// Rules about accepting a message; the others apply to every request.
bool message_only(fault_kind k)
{
    return k == fault_kind::refuse || k == fault_kind::throttle || k == fault_kind::queue_full ||
           k == fault_kind::receipt_first || k == fault_kind::vendor_tlv;
}

} // namespace

bool counts_backlog(const settings &s, const profile *prof)
{
    bool any = false;
    each_rule(s, prof, [&](const fault_rule &r) { any = any || r.kind == fault_kind::queue_full; });
    return any;
}

fault_decision fault_rules::decide(const settings &s, const account &acct, const profile *prof,
                                   const request_facts &req, millis now, seeded_random &random,
                                   account_board &board)
{
    fault_decision d;
    each_rule(s, prof, [&](const fault_rule &r) {
        if (!applies(r, acct, req.destination))
            return;
        if (!req.message && message_only(r.kind))
            return;
        if (r.kind == fault_kind::throttle) {
            // The bucket is asked before d.refuse is looked at, so a token is spent even when an
            // earlier rule has refused the message.
            if (!board.take_bucket(&r, req.account, r.rate, now) && !d.refuse)
                d.refuse = command_status::ESME_RTHROTTLED;
            return;
        }
        if (r.kind == fault_kind::queue_full) {
            // With a backlog of 10, the refusal starts once 10 are pending.
            if (req.pending >= r.backlog && !d.refuse)
                d.refuse = command_status::ESME_RMSGQFUL;
            return;
        }
        // Throttle and queue_full rules have returned by now, so `share` has no effect on them.
        if (!random.chance(r.share))
            return;
        switch (r.kind) {
        case fault_kind::refuse:
            if (!d.refuse)
                d.refuse = r.status;
            break;
        case fault_kind::delay:
            // Delay rules add up: 100 ms and 250 ms make 350.
            d.delay += random.between(r.delay.min, r.delay.max);
            break;
        case fault_kind::drop:
            d.drop = true;
            break;
        case fault_kind::duplicate:
            d.duplicate = true;
            break;
        case fault_kind::generic_nack:
            if (!d.nack)
                d.nack = r.status;
            break;
        case fault_kind::receipt_first:
            d.receipt_first = true;
            break;
        case fault_kind::unbind:
            d.unbind = true;
            break;
        case fault_kind::close:
            d.close = true;
            break;
        case fault_kind::reorder:
            // A wait is needed: an ESME that sends one request at a time
            // would otherwise never see the next answer.
            if (!d.reorder_wait)
                d.reorder_wait = r.delay.max > 0 ? random.between(r.delay.min, r.delay.max) : 1000;
            break;
        case fault_kind::split:
            d.split = true;
            break;
        case fault_kind::close_mid:
            d.close_mid = true;
            break;
        case fault_kind::vendor_tlv:
            // The pointer leads into the settings or the profile, which must outlive the decision.
            d.vendor_tlvs.push_back(&r);
            break;
        case fault_kind::throttle:
        case fault_kind::queue_full:
            break;
        }
    });
    return d;
}

std::optional<command_status> fault_rules::refuse_destination(const settings &s,
                                                              const account &acct,
                                                              const profile *prof,
                                                              std::string_view destination,
                                                              seeded_random &random)
{
    std::optional<command_status> out;
    each_rule(s, prof, [&](const fault_rule &r) {
        // Only refuse rules with a prefix count here; those without one do not depend on the
        // destination.
        if (r.kind != fault_kind::refuse || r.prefix.empty() || !applies(r, acct, destination))
            return;
        // The chance comes first in the test, so it is drawn for each matching rule even after one
        // has refused.
        if (random.chance(r.share) && !out)
            out = r.status;
    });
    return out;
}

} // namespace tarvex::smsc
