// Reassembly for C callers: the C++ reassembler in an opaque object from
// the library's allocator, its events handed to a callback.
#include <new>

#include "text.hpp"
#include "text_c_api.h"
#include "text_error.h"

struct tarvex_reassembler {
    tarvex::text::reassembler r;
};

namespace {

void deliver(const std::vector<tarvex::text::event> &events, tarvex_reassembly_fn fn, void *ctx)
{
    if (!fn)
        return;
    for (const auto &e : events) {
        tarvex_reassembled m{};
        m.event = static_cast<int>(e.kind);
        m.source_addr = e.msg.source_addr.c_str();
        m.destination_addr = e.msg.destination_addr.c_str();
        m.data_coding = e.msg.data_coding;
        m.reference = e.msg.reference;
        m.total = e.msg.total;
        m.data = e.msg.data.data();
        m.len = e.msg.data.size();
        m.missing = e.msg.missing.data();
        m.missing_count = e.msg.missing.size();
        fn(ctx, &m);
    }
}

int add(tarvex::Status &st, const char *call, tarvex_reassembler *r,
        const tarvex::text::incoming &in, uint64_t now_ms, tarvex_reassembly_fn fn, void *ctx)
{
    auto events = r->r.add(in, std::chrono::milliseconds(now_ms));
    if (!events) {
        st.append("%s: ", call);
        return tarvex::text::detail::report(st, events.error());
    }
    deliver(*events, fn, ctx);
    return 0;
}

static_assert(static_cast<int>(tarvex::text::event_kind::complete) == TARVEX_REASSEMBLY_COMPLETE &&
              static_cast<int>(tarvex::text::event_kind::duplicate) == TARVEX_REASSEMBLY_DUPLICATE &&
              static_cast<int>(tarvex::text::event_kind::expired) == TARVEX_REASSEMBLY_EXPIRED &&
              static_cast<int>(tarvex::text::event_kind::evicted) == TARVEX_REASSEMBLY_EVICTED);

} // namespace

extern "C" {

tarvex_reassembler *tarvex_reassembler_new(const struct tarvex_reassembly_limits *limits)
{
    static const char call[] = "tarvex_reassembler_new";
    tarvex::Status st = tarvex::c_api_status();
    st.reset();
    tarvex::text::reassembler::limits l;
    if (limits) {
        if (limits->max_messages == 0 || limits->max_octets == 0) {
            tarvex::fail_call(st, call, TARVEX_EARG, "max_messages and max_octets must be above 0");
            return nullptr;
        }
        l.timeout = std::chrono::milliseconds(limits->timeout_ms);
        l.max_messages = limits->max_messages;
        l.max_octets = limits->max_octets;
        l.packed = limits->flags & TARVEX_TEXT_PACKED;
    }
    void *mem = tarvex_malloc(sizeof(tarvex_reassembler));
    if (!mem) {
        tarvex::fail_call(st, call, TARVEX_ENOMEM, "out of memory for the reassembler");
        return nullptr;
    }
    return new (mem) tarvex_reassembler{tarvex::text::reassembler(l)};
}

int tarvex_reassembler_add_deliver_sm(tarvex_reassembler *r, const deliver_sm_t *sm,
                                      uint64_t now_ms, tarvex_reassembly_fn fn, void *ctx)
{
    static const char call[] = "tarvex_reassembler_add_deliver_sm";
    tarvex::Status st = tarvex::c_api_status();
    st.reset();
    if (!r || !sm)
        return tarvex::fail_call(st, call, TARVEX_EARG, "null reassembler or record");
    return add(st, call, r, tarvex::text::incoming_part(*sm), now_ms, fn, ctx);
}

int tarvex_reassembler_add_data_sm(tarvex_reassembler *r, const data_sm_t *sm, uint64_t now_ms,
                                   tarvex_reassembly_fn fn, void *ctx)
{
    static const char call[] = "tarvex_reassembler_add_data_sm";
    tarvex::Status st = tarvex::c_api_status();
    st.reset();
    if (!r || !sm)
        return tarvex::fail_call(st, call, TARVEX_EARG, "null reassembler or record");
    return add(st, call, r, tarvex::text::incoming_part(*sm), now_ms, fn, ctx);
}

int tarvex_reassembler_expire(tarvex_reassembler *r, uint64_t now_ms, tarvex_reassembly_fn fn,
                              void *ctx)
{
    tarvex::Status st = tarvex::c_api_status();
    st.reset();
    if (!r)
        return tarvex::fail_call(st, "tarvex_reassembler_expire", TARVEX_EARG, "null reassembler");
    deliver(r->r.expire(std::chrono::milliseconds(now_ms)), fn, ctx);
    return 0;
}

void tarvex_reassembler_free(tarvex_reassembler *r)
{
    if (!r)
        return;
    r->~tarvex_reassembler();
    tarvex_free(r);
}

} // extern "C"
