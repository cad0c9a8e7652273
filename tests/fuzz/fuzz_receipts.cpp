// libFuzzer target of the receipt matcher. The input is a script of
// operations: register a submission, offer a receipt (by its id, or as the
// bytes of a deliver_sm), let time pass, take the events. Ids are drawn from
// few characters (digits, a-f, A-F, '-') so that near ids meet often. The
// target keeps its own list of the submissions outstanding and checks every
// outcome against it: a receipt matches exactly when an outstanding id is
// the same as its id by same_message_id, and then one of those; what never
// matched is counted; the limits hold. Violations abort.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tarvex/receipt_matcher.hpp>
#include <tarvex/tarvex.hpp>

namespace {

using std::chrono::milliseconds;
using tarvex::session::receipt_event;
using tarvex::session::receipt_matcher;
using tarvex::session::receipt_outcome;

[[noreturn]] void die(const char *what, const std::string &detail = {})
{
    std::fprintf(stderr, "fuzz_receipts: %s\n%s\n", what, detail.c_str());
    std::abort();
}

struct Input {
    const std::uint8_t *p;
    const std::uint8_t *end;
    bool empty() const { return p == end; }
    std::uint8_t byte() { return p < end ? *p++ : 0; }
    std::string id()
    {
        static const char alphabet[] = "0123456789abcdefABCDEF-0";
        std::size_t n = byte() % 20;
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += alphabet[byte() % (sizeof alphabet - 1)];
        return s;
    }
};

struct Outstanding {
    std::string id;
    std::uint64_t key;
};

struct Model {
    receipt_matcher::limits lim;
    receipt_matcher m;
    std::vector<Outstanding> submits; // as the matcher should hold them
    std::vector<std::string> held;    // the ids of the receipts held, oldest first
    std::uint64_t next_key = 1;
    std::uint64_t unmatched = 0, matched = 0;

    explicit Model(const receipt_matcher::limits &l) : lim(l), m(l) {}

    void forget(std::uint64_t key)
    {
        for (auto it = submits.begin(); it != submits.end(); ++it)
            if (it->key == key) {
                submits.erase(it);
                return;
            }
        die("an event for a submission not outstanding", std::to_string(key));
    }
    const Outstanding *by_key(std::uint64_t key) const
    {
        for (const Outstanding &o : submits)
            if (o.key == key)
                return &o;
        return nullptr;
    }
    void apply(const std::vector<receipt_event> &events)
    {
        for (const receipt_event &e : events) {
            switch (e.kind) {
            case receipt_outcome::matched: {
                const Outstanding *o = by_key(e.key);
                if (!o || o->id != e.submit_id)
                    die("matched to a submission not outstanding", e.submit_id);
                if (!tarvex::text::same_message_id(e.submit_id, e.receipt_id))
                    die("matched ids that differ", e.submit_id + " / " + e.receipt_id);
                ++matched;
                if (e.held)
                    drop_held(e.receipt_id);
                if (e.final)
                    forget(e.key);
                break;
            }
            case receipt_outcome::unmatched:
                ++unmatched;
                drop_held(e.receipt_id);
                break;
            case receipt_outcome::expired:
            case receipt_outcome::dropped: forget(e.key); break;
            }
        }
    }
    void check_limits() const
    {
        if (m.outstanding() != submits.size() || m.held() != held.size())
            die("outstanding or held count", std::to_string(m.outstanding()));
        if (m.outstanding() > lim.max_outstanding || m.held() > lim.max_held)
            die("past a limit");
        if (m.counts().matched != matched || m.counts().unmatched != unmatched)
            die("counts");
    }
    // A held receipt left: the oldest of its id (none for one never held).
    void drop_held(const std::string &id)
    {
        for (auto it = held.begin(); it != held.end(); ++it)
            if (*it == id) {
                held.erase(it);
                return;
            }
    }
    bool any_held(const std::string &id) const
    {
        for (const std::string &h : held)
            if (tarvex::text::same_message_id(h, id))
                return true;
        return false;
    }
    bool any_same(const std::string &id) const
    {
        for (const Outstanding &o : submits)
            if (tarvex::text::same_message_id(o.id, id))
                return true;
        return false;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in{data, data + size};
    receipt_matcher::limits lim;
    lim.grace = milliseconds(in.byte() % 8 * 100);
    lim.receipt_timeout = milliseconds(1000 + in.byte() % 8 * 1000);
    lim.max_outstanding = in.byte() % 16 + 1;
    lim.max_held = in.byte() % 8;
    Model md(lim);
    milliseconds now{0};
    while (!in.empty()) {
        std::uint8_t op = in.byte();
        switch (op % 5) {
        case 0: {
            md.apply(md.m.take(now)); // time-outs first, so none come with the call
            std::string id = in.id();
            bool waiting = md.any_held(id);
            std::uint64_t key = md.next_key++;
            md.submits.push_back({id, key});
            md.m.expect(id, key, now);
            auto events = md.m.take(now);
            bool got = false;
            for (const receipt_event &e : events)
                got |= e.kind == receipt_outcome::matched && e.key == key && e.held;
            if (waiting != got)
                die(waiting ? "a held receipt missed its submission" : "matched a receipt not held",
                    id);
            md.apply(events);
            break;
        }
        case 1: {
            md.apply(md.m.take(now));
            std::string id = in.id();
            bool expected = !id.empty() && md.any_same(id);
            std::size_t held_before = md.m.held();
            tarvex::text::receipt r;
            if (!id.empty())
                r.message_id = id;
            md.m.offer(r, now);
            auto events = md.m.take(now);
            bool holds = !expected && !id.empty() && lim.grace.count() > 0 && lim.max_held > 0;
            if (expected) {
                if (events.size() != 1 || events[0].kind != receipt_outcome::matched)
                    die("a receipt did not match its outstanding submission", id);
            } else if (!holds) {
                if (events.size() != 1 || events[0].kind != receipt_outcome::unmatched)
                    die("a receipt that cannot wait was not released", id);
            } else {
                bool full = held_before == lim.max_held;
                if (events.size() != (full ? 1u : 0u) || md.m.held() != (full ? held_before : held_before + 1))
                    die("a receipt not held as it should be", id);
                md.held.push_back(id);
            }
            md.apply(events);
            break;
        }
        case 2: now += milliseconds(in.byte() * 10); break;
        case 3: md.apply(md.m.take(now)); break;
        case 4: { // the rest of the input as a deliver_sm, when it is one
            auto v = tarvex::decode_as<tarvex::deliver_sm_view>({in.p, in.end});
            in.p = in.end;
            if (v) {
                md.apply(md.m.take(now));
                std::size_t held_before = md.m.held();
                (void)md.m.offer(*v, now);
                md.apply(md.m.take(now));
                // A receipt held under an id the target does not know:
                // its grace period is let pass, which releases it.
                if (md.m.held() > held_before) {
                    now += lim.grace;
                    md.apply(md.m.take(now));
                }
            }
            break;
        }
        }
        md.check_limits();
    }
    return 0;
}
