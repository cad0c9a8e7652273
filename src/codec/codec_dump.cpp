/* tarvex_dumpPdu, tarvex_dumpPdu2: a record as text, through the field
 * formats of codec_dump_format.h. Fails, leaving an empty text, rather than
 * truncate. */
#include "codec_core.h"
#include "codec_dump_format.h"
#include "codec_visit.h"
#include "tarvex_structs.h"

namespace tarvex {
namespace {

// The record visitor: each field is labelled, formatted and closed; the
// first field that does not fit records the overflow and stops the walk.
struct Dumper {
    DumpFormat fmt;
    Place at;
    Status &st;

    bool overflow(const char *field)
    {
        return fail(st, at, TARVEX_ENOSPC, field, -1, "the text does not fit %zu octets",
                    fmt.out.size());
    }
    bool close(const char *f) { return !fmt.out.full() || overflow(f); }

    bool integer(const char *f, uint32_t v, int digits, Kind k)
    {
        fmt.label(f) && fmt.integer(v, digits, k);
        return close(f);
    }
    bool u8(const char *f, uint8_t v, Kind k) { return integer(f, v, 2, k); }
    bool u16(const char *f, uint16_t v, Kind k) { return integer(f, v, 4, k); }
    bool u32(const char *f, uint32_t v, Kind k) { return integer(f, v, 8, k); }
    bool cstr(const char *f, const uint8_t *s, size_t width)
    {
        fmt.label(f) && fmt.cstr(s, width);
        return close(f);
    }
    bool ostr(const char *f, const uint8_t *s, size_t width, const char *, unsigned len)
    {
        fmt.label(f) && fmt.ostr(s, width, len);
        return close(f);
    }
    bool tlv_value(const char *f, const tlv_t &t)
    {
        uint32_t v = t.length == 1 ? t.value.val08
                     : t.length == 2 ? t.value.val16
                                     : t.value.val32;
        fmt.label(f) &&
            fmt.tlv_value(t.tag, t.length, sizeof t.value.octet, v, t.value.octet);
        return close(f);
    }
    bool bad_dest_flag(const char *f, uint8_t)
    {
        fmt.label(f) && fmt.none();
        return close(f);
    }

    template <class Node> bool nodes(const char *list, Node *head)
    {
        if (!head) {
            fmt.label(list) && fmt.none();
            return close(list);
        }
        int i = 0;
        for (Node *n = head; n; n = n->next, ++i) {
            if (!fmt.open_node(list, i))
                return overflow(list);
            at.list = list;
            at.index = i;
            bool ok = visit(*n, *this);
            fmt.close_node();
            at.list = nullptr;
            if (!ok)
                return false;
        }
        return true;
    }
    bool tlvs(const char *f, tlv_t *head) { return nodes(f, head); }
    bool dads(const char *f, dad_t *head, const char *, unsigned) { return nodes(f, head); }
    bool udads(const char *f, udad_t *head, const char *, unsigned) { return nodes(f, head); }
};

} // namespace

int dump_record(Status &st, const char *call, uint32_t id, uint8_t *text, int size, void *rec)
{
    st.reset();
    if (!text || !rec || size <= 0)
        return fail_call(st, call, TARVEX_EARG, "null text or record, or size not above 0");
    text[0] = '\0';
    const char *name = pdu_name(id);
    if (!name)
        return fail_call(st, call, TARVEX_ECMDID, "command_id 0x%08X is not an SMPP v3.4 PDU",
                         id);
    char *out = reinterpret_cast<char *>(text);
    Dumper d{{TextOut(out, static_cast<size_t>(size))}, {call, name}, st};
    bool ok = with_record(id, rec, [&](auto &r) { return visit(r, d); });
    if (!ok) {
        text[0] = '\0';
        return st.code();
    }
    d.fmt.out.finish();
    return 0;
}

} // namespace tarvex

extern "C" {

int tarvex_dumpPdu(uint32_t id, uint8_t *text, int size, void *rec)
{
    tarvex::Status st = tarvex::c_api_status();
    return tarvex::dump_record(st, "tarvex_dumpPdu", id, text, size, rec);
}

int tarvex_dumpPdu2(uint8_t *text, int size, void *rec)
{
    uint32_t id = rec ? tarvex::record_command_id(rec) : 0;
    tarvex::Status st = tarvex::c_api_status();
    return tarvex::dump_record(st, "tarvex_dumpPdu2", id, text, size, rec);
}

} // extern "C"
