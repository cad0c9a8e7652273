/* tarvex_pack, tarvex_pack2: a record to its SMPP v3.4 wire form.
 * Fails, writing nothing past `size`, when the buffer is too small, a text
 * has no NUL within its width, sm_length is above 254, a list count differs
 * from its list, a dest_flag is neither 1 nor 2, a TLV length is above 1024,
 * or the command_id is unknown. A failed bind or submit_sm response (non-zero
 * command_status) is the header alone, as SMPP v3.4 has it. A record fault is named as the decoder names
 * it, at the same octet (codec_faults.h). */
#include <iterator>
#include <type_traits>

#include "codec_core.h"
#include "codec_faults.h"
#include "codec_names.h"
#include "codec_runs.h"
#include "codec_visit.h"
#include "codec_writer.h"
#include "tarvex_structs.h"

namespace tarvex {
namespace {

[[gnu::cold, gnu::noinline]] bool no_room(Status &st, Place at, const char *field, long offset,
                                          size_t n, long size)
{
    return fail(st, at, TARVEX_ENOSPC, field, offset, "%zu octets do not fit the %ld-octet buffer",
                n, size);
}

// A text that did not go out: no NUL within its width, or no room.
[[gnu::cold, gnu::noinline]] bool bad_cstr(Status &st, Place at, const char *f,
                                           const uint8_t *s, size_t width, long offset,
                                           long size)
{
    const void *nul = std::memchr(s, 0, width);
    if (!nul)
        return fault_no_nul(st, at, f, offset, width);
    return no_room(st, at, f, offset,
                   static_cast<size_t>(static_cast<const uint8_t *>(nul) - s) + 1, size);
}

// The encoding pass. Its failure paths are free functions given copies of
// what they report, so that the Encoder's address is never taken. A quiet
// pass (Quiet) makes the same checks, records nothing and checks the room
// for a run of integers at once (codec_runs.h).
template <bool Quiet> struct Encoder {
    Writer w;
    Place at;
    std::conditional_t<Quiet, NoStatus, Status &> st;
    FieldRuns<Quiet> runs{};

    bool no_room(const char *field, size_t n)
    {
        if constexpr (Quiet)
            return false;
        else
            return tarvex::no_room(st, at, field, w.offset(), n, w.size());
    }

    template <class T> TARVEX_FIELD_CALL bool integer(const char *f, T v)
    {
        if constexpr (Quiet) {
            if (!runs.reserve(sizeof v, w.left())) [[unlikely]]
                return false;
            w.place(v);
            return true;
        } else {
            return w.put_be(v) || no_room(f, sizeof v);
        }
    }
    TARVEX_FIELD_CALL bool u8(const char *f, uint8_t v, Kind) { return integer(f, v); }
    TARVEX_FIELD_CALL bool u16(const char *f, uint16_t v, Kind) { return integer(f, v); }
    TARVEX_FIELD_CALL bool u32(const char *f, uint32_t v, Kind) { return integer(f, v); }
    TARVEX_FIELD_CALL bool cstr(const char *f, const uint8_t *s, size_t width)
    {
        if (w.cstr(s, width) == 0) [[unlikely]] {
            if constexpr (Quiet)
                return false;
            else
                return tarvex::bad_cstr(st, at, f, s, width, w.offset(), w.size());
        }
        runs.took_variable(1);
        return true;
    }
    TARVEX_FIELD_CALL bool ostr(const char *f, const uint8_t *s, size_t width,
                                const char *len_field, unsigned len)
    {
        if (len > width) [[unlikely]] {
            if constexpr (Quiet)
                return false;
            else
                return fault_octets_length(st, at, len_field, w.offset() - 1, len, width);
        }
        runs.took_variable(0);
        return w.put(s, len) || no_room(f, len);
    }
    // A standard integer parameter of 1, 2 or 4 octets goes out from its
    // integer member; every other value, an integer parameter of another
    // length included, as the octets that decoding kept.
    TARVEX_FIELD_CALL bool tlv_value(const char *f, const tlv_t &t)
    {
        runs.took_variable(0);
        if (t.length > sizeof t.value.octet) [[unlikely]] {
            if constexpr (Quiet)
                return false;
            else
                return fault_tlv_length(st, at, w.offset() - 2, t.length, sizeof t.value.octet);
        }
        bool ok;
        if (tlv_int_size(t.tag) == 0 || (t.length != 1 && t.length != 2 && t.length != 4))
            ok = w.put(t.value.octet, t.length);
        else if (t.length == 1)
            ok = w.put8(t.value.val08);
        else if (t.length == 2)
            ok = w.put16(t.value.val16);
        else
            ok = w.put32(t.value.val32);
        return ok || no_room(f, t.length);
    }
    bool bad_dest_flag(const char *f, uint8_t flag)
    {
        if constexpr (Quiet)
            return false;
        else
            return fault_dest_flag(st, at, f, w.offset() - 1, flag);
    }

    template <class Node> TARVEX_FIELD_CALL bool nodes(const char *list, Node *head)
    {
        runs.took_variable(0);
        int i = 0;
        for (Node *n = head; n; n = n->next, ++i) {
            at.list = list;
            at.index = i;
            if (!runs.visit_node(*n, *this))
                return false;
        }
        at.list = nullptr;
        return true;
    }
    // The count field, just written, must give the number of nodes.
    template <class Node>
    TARVEX_FIELD_CALL bool counted(const char *list, Node *head, const char *count_field,
                                   unsigned count)
    {
        unsigned n = 0;
        for (Node *p = head; p; p = p->next)
            ++n;
        if (n != count) {
            if constexpr (Quiet)
                return false;
            else
                return fail(st, at, TARVEX_ECOUNT, count_field, w.offset() - 1,
                            "count %u differs from the %u entries of the list", count, n);
        }
        return nodes(list, head);
    }
    TARVEX_FIELD_CALL bool tlvs(const char *f, tlv_t *head) { return nodes(f, head); }
    TARVEX_FIELD_CALL bool dads(const char *f, dad_t *head, const char *count_field,
                                unsigned count)
    {
        return counted(f, head, count_field, count);
    }
    TARVEX_FIELD_CALL bool udads(const char *f, udad_t *head, const char *count_field,
                                 unsigned count)
    {
        return counted(f, head, count_field, count);
    }
};

// The pass over the fields of `r`; false on a failure.
template <bool Quiet, class R> TARVEX_FIELD_CALL bool encode_fields(Encoder<Quiet> &e, R &r)
{
    e.runs.enter(r);
    return visit(r, e);
}

// A refused bind or submit_sm response (non-zero command_status) goes out
// as its header alone, as SMPP v3.4 has it.
inline bool header_alone(uint32_t id, const void *rec, header_t &h)
{
    if (!body_left_out_on_error(id) || record_command_status(rec) == 0)
        return false;
    std::memcpy(&h, rec, sizeof h);
    return true;
}

// command_length counts the whole PDU: patched in once it is known.
inline int finish(uint8_t *buf, uint8_t *end, int *len)
{
    Writer head{buf, buf, buf + 4};
    head.put32(static_cast<uint32_t>(end - buf));
    *len = static_cast<int>(end - buf);
    return 0;
}

} // namespace

int pack_record(Status &st, const char *call, uint32_t id, uint8_t *buf, int size, int *len,
                void *rec)
{
    st.reset();
    if (!buf || !len || !rec || size < 0)
        return fail_call(st, call, TARVEX_EARG,
                         "null buffer, length or record, or negative size");
    *len = 0;
    uint32_t rec_id = record_command_id(rec);
    Encoder<false> e{{buf, buf, buf + size}, {call, pdu_name(id)}, st, {}};
    if (!e.at.pdu)
        return fail_call(st, call, TARVEX_ECMDID, "command_id 0x%08X is not an SMPP v3.4 PDU",
                         id);
    if (rec_id != id)
        return fail_call(st, call, TARVEX_EMISMATCH,
                         "%s: the record's command_id 0x%08X differs from 0x%08X", e.at.pdu,
                         rec_id, id);
    header_t h;
    bool ok = header_alone(id, rec, h)
                  ? encode_fields(e, h)
                  : with_record(id, rec, [&](auto &r) { return encode_fields(e, r); });
    if (!ok)
        return st.code();
    return finish(buf, e.w.p, len);
}

namespace {

// The quiet pass over a record of type R, in a function of its own so that
// the encoder is a local object whose counts fold at compile time.
template <class R> [[gnu::noinline]] int pack_quiet_as(uint8_t *buf, int size, int *len, void *rec)
{
    Encoder<true> e{{buf, buf, buf + size}, {nullptr, nullptr}, {}, {}};
    header_t h;
    bool ok = header_alone(record_command_id(rec), rec, h)
                  ? encode_fields(e, h)
                  : encode_fields(e, *static_cast<R *>(rec));
    if (!ok) [[unlikely]]
        return TARVEX_EARG;
    return finish(buf, e.w.p, len);
}

} // namespace

int pack_record_quiet(uint32_t id, uint8_t *buf, int size, int *len, void *rec)
{
    if (!buf || !len || !rec || size < 0 || record_command_id(rec) != id) [[unlikely]]
        return TARVEX_EARG;
    *len = 0;
    switch (id) {
#define TVX_PDU(name, constant, id)                                                           \
    case id:                                                                                  \
        return pack_quiet_as<name##_t>(buf, size, len, rec);
#include "def_frame/pdus.def"
    default:
        return TARVEX_ECMDID;
    }
}

const quiet_packer quiet_packers[] = {
#define TVX_PDU(name, constant, id) &pack_quiet_as<name##_t>,
#include "def_frame/pdus.def"
};
static_assert(std::size(quiet_packers) == pdu_type_count);

} // namespace tarvex

extern "C" {

int tarvex_pack(uint32_t id, uint8_t *buf, int size, int *len, void *rec)
{
    tarvex::Status st = tarvex::c_api_status();
    return tarvex::pack_record(st, "tarvex_pack", id, buf, size, len, rec);
}

int tarvex_pack2(uint8_t *buf, int size, int *len, void *rec)
{
    uint32_t id = rec ? tarvex::record_command_id(rec) : 0;
    tarvex::Status st = tarvex::c_api_status();
    return tarvex::pack_record(st, "tarvex_pack2", id, buf, size, len, rec);
}

} // extern "C"
