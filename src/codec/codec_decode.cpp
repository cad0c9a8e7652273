/* tarvex_unpack, tarvex_unpack2: an SMPP v3.4 PDU from untrusted bytes into
 * a zeroed record, through the decoder of codec_decoder.h with the record
 * as destination. Each list node is linked into the record as soon as it is
 * allocated, so that after a failure the caller's destroy call frees
 * everything. */
#include "codec_core.h"

#include "codec_decoder.h"
#include "codec_lists.h"

namespace tarvex {
namespace {

// A new node starts empty, so that one a failed decode leaves behind holds
// no stale heap bytes; a tlv_t's 1024-octet value is only ever read up to
// its length.
void clear_node(tlv_t &t)
{
    t.tag = 0;
    t.length = 0;
}
template <class Node> void clear_node(Node &n) { std::memset(&n, 0, sizeof n); }

// The C records as destination: every field copied into its place.
struct RecordDest {
    using tlv_node = tlv_t;
    static constexpr bool keeps_tlv_octets = false;
    static constexpr size_t max_tlv_value = sizeof(tlv_t{}.value.octet);

    template <class Slot, class T> TARVEX_FIELD_CALL void integer(Slot &s, T v) { s = v; }
    TARVEX_FIELD_CALL size_t cstr(Reader &in, uint8_t *s, size_t width)
    {
        return in.cstr(s, width);
    }
    TARVEX_FIELD_CALL bool octets(Reader &in, uint8_t *s, size_t n) { return in.get(s, n); }

    static uint16_t tlv_tag(const tlv_t &t) { return t.tag; }
    static uint16_t tlv_length(const tlv_t &t) { return t.length; }
    void tlv_int(Reader &, tlv_t &t, int size, uint32_t v)
    {
        switch (size) {
        case 1: t.value.val08 = static_cast<uint8_t>(v); break;
        case 2: t.value.val16 = static_cast<uint16_t>(v); break;
        default: t.value.val32 = v; break;
        }
    }
    bool tlv_octets(Reader &in, tlv_t &t, size_t n) { return in.get(t.value.octet, n); }

    template <class Node> struct Tail {
        Node **at;
    };
    template <class Node> Tail<Node> open_list(Reader &, Node *&head) { return {&head}; }
    template <class Node> static const Node *node_type(const Tail<Node> &) { return nullptr; }
    // Allocates one node, links it at the tail and advances the tail.
    template <class Node> Node *append(Tail<Node> &tail)
    {
        Node *n = new_node<Node>();
        if (!n)
            return nullptr;
        clear_node(*n);
        n->next = nullptr;
        *tail.at = n;
        tail.at = &n->next;
        return n;
    }
};

using RecordDecoder = Decoder<RecordDest>;

// Decoding appends to the lists it fills: into a record whose lists hold
// nodes already it would leak them or mix two PDUs, so it is refused.
int refuse_used_lists(Status &st, const char *call, const Frame &fr, void *rec)
{
    const char *list = list_in_use(fr.id, rec);
    if (!list)
        return 0;
    fail(st, {call, fr.name}, TARVEX_EARG, list, -1,
         "the record's list holds nodes already: free them (tarvex_destroy_lists) "
         "before decoding into it");
    return st.code();
}

} // namespace

int unpack_record(Status &st, const char *call, const uint32_t *want, void *rec,
                  const uint8_t *buf, int len)
{
    st.reset();
    if (!rec || !buf || len < 0)
        return fail_call(st, call, TARVEX_EARG, "null record or buffer, or negative length");
    Frame fr;
    if (int err = check_frame(st, call, want, buf, static_cast<size_t>(len), fr))
        return err;
    if (int err = refuse_used_lists(st, call, fr, rec))
        return err;
    RecordDecoder d{{buf, buf, buf + len}, {call, fr.name}, st, {}};
    if (fr.header_only) {
        header_t h;
        visit(h, d);
        std::memcpy(rec, &h, sizeof h);
        return 0;
    }
    bool ok = with_record(fr.id, rec, [&](auto &r) { return visit(r, d) && d.skip_tlvs(); });
    return ok ? 0 : st.code();
}

int unpack_tlvs(Status &st, const char *call, const uint8_t *buf, int len, tlv_t **list)
{
    st.reset();
    if (!buf || !list || len < 0)
        return fail_call(st, call, TARVEX_EARG, "null buffer or list, or negative length");
    if (*list)
        return fail_call(st, call, TARVEX_EARG,
                         "the list holds nodes already: free it (destroy_tlv) before "
                         "decoding into it");
    Frame fr;
    if (int err = check_frame(st, call, nullptr, buf, static_cast<size_t>(len), fr))
        return err;
    if (fr.header_only)
        return 0;
    // The body is decoded, with every check, into a record of its own; its
    // optional parameters are then handed over, and its other lists freed.
    tarvex_any_record scratch;
    std::memset(&scratch, 0, sizeof scratch);
    RecordDecoder d{{buf, buf, buf + len}, {call, fr.name}, st, {}};
    bool ok = with_record(fr.id, &scratch, [&](auto &r) {
        if constexpr (requires { r.tlv; }) {
            bool done = visit(r, d);
            *list = r.tlv;
            r.tlv = nullptr;
            return done;
        } else {
            return visit(r, d) && d.tlvs("tlv", *list);
        }
    });
    free_lists(fr.id, &scratch);
    return ok ? 0 : st.code();
}

} // namespace tarvex

extern "C" {

int tarvex_unpack(uint32_t id, void *rec, const uint8_t *buf, int len)
{
    tarvex::Status st = tarvex::c_api_status();
    return tarvex::unpack_record(st, "tarvex_unpack", &id, rec, buf, len);
}

int tarvex_unpack2(void *rec, const uint8_t *buf, int len)
{
    tarvex::Status st = tarvex::c_api_status();
    return tarvex::unpack_record(st, "tarvex_unpack2", nullptr, rec, buf, len);
}

int tarvex_unpack_tlvs(const uint8_t *buf, int len, tlv_t **list)
{
    tarvex::Status st = tarvex::c_api_status();
    return tarvex::unpack_tlvs(st, "tarvex_unpack_tlvs", buf, len, list);
}

} // extern "C"
