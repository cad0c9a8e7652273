/* tarvex_pack, tarvex_pack2: a record to its SMPP v3.4 wire form.
 * Fails, writing nothing past `size`, when the buffer is too small, a text
 * has no NUL within its width, sm_length is above 254, a list count differs
 * from its list, a dest_flag is neither 1 nor 2, a TLV length is above 1024
 * or not 1, 2 or 4 for an integer parameter, or the command_id is unknown. */
#include "codec_cstr.h"
#include "codec_error.h"
#include "codec_names.h"
#include "codec_visit.h"
#include "codec_writer.h"
#include "tarvex_structs.h"

namespace tarvex {
namespace {

struct Encoder {
    Writer w;
    Place at;

    TARVEX_FIELD_CALL bool room(const char *field, size_t n)
    {
        if (n <= w.left()) [[likely]]
            return true;
        return no_room(field, n);
    }
    [[gnu::cold, gnu::noinline]] bool no_room(const char *field, size_t n)
    {
        return fail(at, TARVEX_ENOSPC, field, w.offset(),
                    "%zu octets do not fit the %ld-octet buffer", n,
                    static_cast<long>(w.end - w.start));
    }

    TARVEX_FIELD_CALL bool u8(const char *f, uint8_t v, Kind)
    {
        if (!room(f, 1))
            return false;
        w.put8(v);
        return true;
    }
    TARVEX_FIELD_CALL bool u16(const char *f, uint16_t v, Kind)
    {
        if (!room(f, 2))
            return false;
        w.put16(v);
        return true;
    }
    TARVEX_FIELD_CALL bool u32(const char *f, uint32_t v, Kind)
    {
        if (!room(f, 4))
            return false;
        w.put32(v);
        return true;
    }
    TARVEX_FIELD_CALL bool cstr(const char *f, const uint8_t *s, size_t width)
    {
        size_t span = width < w.left() ? width : w.left();
        size_t n = copy_cstr(w.p, s, span);
        if (n == 0) [[unlikely]]
            return bad_cstr(f, s, width);
        w.p += n;
        return true;
    }
    [[gnu::cold, gnu::noinline]] bool bad_cstr(const char *f, const uint8_t *s, size_t width)
    {
        const void *nul = std::memchr(s, 0, width);
        if (!nul)
            return fail(at, TARVEX_ECSTR, f, w.offset(), "no NUL within %zu octets", width);
        return no_room(f, static_cast<size_t>(static_cast<const uint8_t *>(nul) - s) + 1);
    }
    TARVEX_FIELD_CALL bool ostr(const char *f, const uint8_t *s, size_t width, uint8_t len)
    {
        if (len > width)
            return fail(at, TARVEX_ESMLEN, f, w.offset(),
                        "length %u above %zu", len, width);
        if (!room(f, len))
            return false;
        w.put(s, len);
        return true;
    }
    TARVEX_FIELD_CALL bool tlv_value(const char *f, const tlv_t &t)
    {
        if (t.length > sizeof t.value.octet)
            return fail(at, TARVEX_ETLVLEN, f, w.offset(),
                        "length %u above %zu", t.length, sizeof t.value.octet);
        if (tlv_int_size(t.tag) == 0) {
            if (!room(f, t.length))
                return false;
            w.put(t.value.octet, t.length);
            return true;
        }
        switch (t.length) {
        case 1: return u8(f, t.value.val08, Kind::plain);
        case 2: return u16(f, t.value.val16, Kind::plain);
        case 4: return u32(f, t.value.val32, Kind::plain);
        default:
            return fail(at, TARVEX_ETLVLEN, f, w.offset(),
                        "length %u of integer parameter 0x%04X is not 1, 2 or 4",
                        t.length, t.tag);
        }
    }
    bool bad_dest_flag(const char *f, uint8_t flag)
    {
        return fail(at, TARVEX_EDESTFLAG, f, w.offset() - 1,
                    "dest_flag %u is neither 1 (SME address) nor 2 (distribution list)",
                    flag);
    }

    template <class Node> bool nodes(const char *list, Node *head)
    {
        int i = 0;
        for (Node *n = head; n; n = n->next, ++i) {
            at.list = list;
            at.index = i;
            if (!visit(*n, *this))
                return false;
        }
        at.list = nullptr;
        return true;
    }
    template <class Node> bool counted(const char *list, Node *head, uint8_t count)
    {
        unsigned n = 0;
        for (Node *p = head; p; p = p->next)
            ++n;
        if (n != count)
            return fail(at, TARVEX_ECOUNT, list, w.offset() - 1,
                        "count %u differs from the %u entries of the list", count, n);
        return nodes(list, head);
    }
    bool tlvs(const char *f, tlv_t *head) { return nodes(f, head); }
    bool dads(const char *f, dad_t *head, uint8_t count) { return counted(f, head, count); }
    bool udads(const char *f, udad_t *head, uint8_t count) { return counted(f, head, count); }
};

int pack(const char *call, uint32_t id, uint8_t *buf, int size, int *len, void *rec)
{
    clear_status();
    if (!buf || !len || !rec || size < 0)
        return fail_call(call, TARVEX_EARG, "null buffer, length or record, or negative size");
    *len = 0;
    uint32_t rec_id = record_command_id(rec);
    Encoder e{{buf, buf, buf + size}, {call, pdu_name(id)}};
    if (!e.at.pdu)
        return fail_call(call, TARVEX_ECMDID, "command_id 0x%08X is not an SMPP v3.4 PDU", id);
    if (rec_id != id)
        return fail_call(call, TARVEX_EMISMATCH,
                         "%s: the record's command_id 0x%08X differs from 0x%08X",
                         e.at.pdu, rec_id, id);
    bool ok = with_record(id, rec, [&](auto &r) { return visit(r, e); });
    if (!ok)
        return tarvex_errno;
    // command_length counts the whole PDU: patch it in now that it is known.
    Writer head{buf, buf, buf + 4};
    head.put32(static_cast<uint32_t>(e.w.p - buf));
    *len = static_cast<int>(e.w.p - buf);
    return 0;
}

} // namespace
} // namespace tarvex

extern "C" {

int tarvex_pack(uint32_t id, uint8_t *buf, int size, int *len, void *rec)
{
    return tarvex::pack("tarvex_pack", id, buf, size, len, rec);
}

int tarvex_pack2(uint8_t *buf, int size, int *len, void *rec)
{
    uint32_t id = rec ? tarvex::record_command_id(rec) : 0;
    return tarvex::pack("tarvex_pack2", id, buf, size, len, rec);
}

} // extern "C"
