#include "receipt_book.h"

namespace smload {

namespace {

tarvex::session::receipt_matcher::limits book_limits()
{
    tarvex::session::receipt_matcher::limits l;
    l.grace = std::chrono::seconds(60); // a run's receipts wait for their responses all along
    return l;
}

} // namespace

receipt_book::receipt_book(load_stats &stats) : stats_(stats), matcher_(book_limits()) {}

std::chrono::milliseconds receipt_book::ms(time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
}

void receipt_book::submitted(std::string_view id, time_point sent, time_point now)
{
    auto key = static_cast<std::uint64_t>(sent.time_since_epoch().count());
    matcher_.expect(id, key, ms(now), ms(sent));
    collect(now);
}

void receipt_book::collect(time_point now)
{
    using tarvex::session::receipt_outcome;
    for (const tarvex::session::receipt_event &ev : matcher_.take(ms(now))) {
        switch (ev.kind) {
        case receipt_outcome::matched: {
            if (!ev.final)
                break; // an ENROUTE receipt: the final one follows
            // A receipt held for its response came before `now`: the
            // matcher's own latency, in milliseconds, is the one there is.
            auto sent = time_point(time_point::duration(static_cast<time_point::rep>(ev.key)));
            stats_.receipt_latency_us.push_back(ev.held ? to_us(ev.latency) : to_us(now - sent));
            stats_.receipts++;
            break;
        }
        default:
            break; // counted at the end, from the matcher's counts
        }
    }
}

void receipt_book::close()
{
    const tarvex::session::receipt_counts &c = matcher_.counts();
    stats_.receipts_missing += c.expired + c.dropped + matcher_.outstanding();
    stats_.receipts_unmatched += c.unmatched + matcher_.held();
}

} // namespace smload
