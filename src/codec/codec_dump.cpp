/* tarvex_dumpPdu, tarvex_dumpPdu2: a record as text, one field a line with
 * aligned names. Integers in hex and decimal, with the standard's name where
 * the field is a code (command_id, command_status, TON, NPI, TLV tag,
 * message_state, dest_flag); texts quoted; octet strings as text where
 * printable, else as hex, cut after a limit with the count left out; each
 * list node on one line. Fails, leaving an empty text, rather than truncate. */
#include <cstdarg>
#include <cstdio>

#include "codec_core.h"
#include "codec_names.h"
#include "codec_visit.h"
#include "tarvex/record.hpp"
#include "tarvex_structs.h"
#include "view_visit.h"

namespace tarvex {
namespace {

constexpr int name_width = 24;
// Octets shown of an octet string: a whole SMS text (160 characters), or
// 64 octets in hex.
constexpr size_t max_text_shown = 160;
constexpr size_t max_hex_shown = 64;

struct Dumper {
    char *start;
    char *p;
    char *end;
    Place at;
    Status &st;
    bool in_node = false;
    bool first_in_node = false;
    bool line_open = false; // a top-level line waits for its "\n"
    bool full = false;

    bool put(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        if (full)
            return false;
        va_list ap;
        va_start(ap, fmt);
        int n = std::vsnprintf(p, static_cast<size_t>(end - p), fmt, ap);
        va_end(ap);
        if (n < 0 || n >= end - p) {
            full = true;
            return false;
        }
        p += n;
        return true;
    }
    bool overflow(const char *field)
    {
        return fail(st, at, TARVEX_ENOSPC, field, -1, "the text does not fit %ld octets",
                    static_cast<long>(end - start));
    }

    // Opens a field: its aligned name on a line of its own, or, inside a
    // list node, its name after the previous field of the node. The line
    // before it is ended here, so that the text ends without a line end and
    // needs no room for one.
    bool label(const char *f)
    {
        if (!in_node) {
            bool ok = put("%s%-*s ", line_open ? "\n" : "", name_width - 1, f);
            line_open = true;
            return ok;
        }
        bool ok = put("%s%s ", first_in_node ? "" : ", ", f);
        first_in_node = false;
        return ok;
    }
    bool close(const char *f) { return !full || overflow(f); }
    bool code_name(uint32_t v, Kind k)
    {
        const char *name = nullptr;
        switch (k) {
        case Kind::cmdid: name = pdu_name(v); break;
        case Kind::status: name = status_name(v); break;
        case Kind::ton: name = ton_name(static_cast<uint8_t>(v)); break;
        case Kind::npi: name = npi_name(static_cast<uint8_t>(v)); break;
        case Kind::msg_state: name = message_state_name(static_cast<uint8_t>(v)); break;
        case Kind::dest_flag: name = dest_flag_name(static_cast<uint8_t>(v)); break;
        case Kind::tag: name = tlv_tag_name(static_cast<uint16_t>(v)); break;
        case Kind::plain: return true;
        }
        return put(" %s", name ? name : "(unknown)");
    }
    bool integer(const char *f, uint32_t v, int digits, Kind k)
    {
        label(f) && put("0x%0*X (%u)", digits, v, v) && code_name(v, k);
        return close(f);
    }
    bool u8(const char *f, uint8_t v, Kind k) { return integer(f, v, 2, k); }
    bool u16(const char *f, uint16_t v, Kind k) { return integer(f, v, 4, k); }
    bool u32(const char *f, uint32_t v, Kind k) { return integer(f, v, 8, k); }

    bool quoted(const uint8_t *s, size_t n)
    {
        if (!put("\""))
            return false;
        for (size_t i = 0; i < n; ++i) {
            uint8_t c = s[i];
            bool ok = c == '"' || c == '\\' ? put("\\%c", c)
                      : c >= 0x20 && c <= 0x7E ? put("%c", c)
                                               : put("\\x%02X", c);
            if (!ok)
                return false;
        }
        return put("\"");
    }
    bool cstr(const char *f, const uint8_t *s, size_t width)
    {
        const void *nul = std::memchr(s, 0, width);
        size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - s) : width;
        label(f) && quoted(s, n) && (nul || put(" (no NUL within %zu octets)", width));
        return close(f);
    }
    bool octets(const uint8_t *s, size_t n)
    {
        // Text, also a C-Octet String parameter with its NUL; else hex.
        size_t text = n < max_text_shown ? n : max_text_shown;
        bool printable = true;
        for (size_t i = 0; i < text && printable; ++i)
            printable = (s[i] >= 0x20 && s[i] <= 0x7E) || (s[i] == 0 && i + 1 == n);
        size_t shown = printable ? text : (n < max_hex_shown ? n : max_hex_shown);
        bool ok = true;
        if (printable) {
            ok = quoted(s, shown);
        } else {
            for (size_t i = 0; i < shown && ok; ++i)
                ok = put(i ? " %02X" : "%02X", s[i]);
        }
        if (ok && shown < n)
            ok = put(" ... (%zu more octets)", n - shown);
        return ok;
    }
    bool ostr(const char *f, const uint8_t *s, size_t width, const char *, unsigned len)
    {
        label(f);
        if (len > width)
            put("(length %u above %zu)", len, width);
        else
            octets(s, len) && put(" (%u octets)", len);
        return close(f);
    }
    // A parameter's value: octets, or a standard integer parameter of 1, 2
    // or 4 octets as its number `v`.
    bool tlv_text(uint16_t tag, unsigned length, const uint8_t *octet, uint32_t v)
    {
        if (tlv_int_size(tag) == 0)
            return octets(octet, length);
        switch (length) {
        case 1: return put("0x%02X (%u)", v, v);
        case 2: return put("0x%04X (%u)", v, v);
        case 4: return put("0x%08X (%u)", v, v);
        default:
            return octets(octet, length) &&
                   put(" (integer parameter of length %u, kept as octets)", length);
        }
    }
    bool tlv_value(const char *f, const tlv_t &t)
    {
        label(f);
        if (t.length > sizeof t.value.octet)
            put("(length %u above %zu)", t.length, sizeof t.value.octet);
        else
            tlv_text(t.tag, t.length, t.value.octet,
                     t.length == 1   ? t.value.val08
                     : t.length == 2 ? t.value.val16
                                     : t.value.val32);
        return close(f);
    }
    bool bad_dest_flag(const char *f, uint8_t)
    {
        label(f) && put("(none)");
        return close(f);
    }

    // The entries of a list, records' nodes or a view's entries alike.
    template <class Range> bool entries(const char *list, const Range &r)
    {
        if (r.empty()) {
            label(list) && put("(none)");
            return close(list);
        }
        int i = 0;
        for (const auto &n : r) {
            char name[48];
            std::snprintf(name, sizeof name, "%s[%d]", list, i);
            if (!label(name))
                return overflow(list);
            in_node = first_in_node = true;
            at.list = list;
            at.index = i++;
            bool ok = visit(const_cast<std::remove_const_t<std::remove_reference_t<decltype(n)>> &>(n), *this);
            in_node = false;
            at.list = nullptr;
            if (!ok || !close(name))
                return false;
        }
        return true;
    }
    template <class Node> bool nodes(const char *list, Node *head)
    {
        return entries(list, node_range<Node>(head));
    }
    bool tlvs(const char *f, tlv_t *head) { return nodes(f, head); }
    bool dads(const char *f, dad_t *head, const char *, unsigned) { return nodes(f, head); }
    bool udads(const char *f, udad_t *head, const char *, unsigned) { return nodes(f, head); }

    // Views come through the same calls with their own members.
    bool cstr(const char *f, std::string_view s, size_t)
    {
        label(f) && quoted(reinterpret_cast<const uint8_t *>(s.data()), s.size());
        return close(f);
    }
    bool ostr(const char *f, std::span<const uint8_t> s, size_t, const char *, unsigned len)
    {
        label(f);
        octets(s.data(), s.size()) && put(" (%u octets)", len);
        return close(f);
    }
    bool tlv_value(const char *f, const tlv_view &t)
    {
        std::span<const uint8_t> v = t.value();
        uint32_t n = 0;
        for (size_t i = 0; i < v.size() && i < 4; ++i)
            n = n << 8 | v[i];
        label(f);
        tlv_text(t.tag(), t.length(), v.data(), n);
        return close(f);
    }
    template <class Entry> bool tlvs(const char *f, const detail::list_ref<Entry> &l)
    {
        return entries(f, entry_range<Entry>(l));
    }
    template <class Entry>
    bool dads(const char *f, const detail::list_ref<Entry> &l, const char *, unsigned)
    {
        return entries(f, entry_range<Entry>(l));
    }
    template <class Entry>
    bool udads(const char *f, const detail::list_ref<Entry> &l, const char *, unsigned)
    {
        return entries(f, entry_range<Entry>(l));
    }
    // The parameters of a PDU whose record has no list for them follow its
    // fields, when it has any.
    bool unlisted_tlvs(const detail::list_ref<tlv_view> &l)
    {
        return l.count == 0 || tlvs("tlv", l);
    }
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
    Dumper d{out, out, out + size, {call, name}, st};
    bool ok = with_record(id, rec, [&](auto &r) { return visit(r, d); });
    if (!ok) {
        text[0] = '\0';
        return st.code();
    }
    return 0;
}

int dump_view(Status &st, const char *call, uint32_t id, const detail::view_base &view,
              char *text, size_t size)
{
    st.reset();
    text[0] = '\0';
    const char *name = pdu_name(id);
    Dumper d{text, text, text + size, {call, name}, st};
    bool ok = detail::with_view_of(id, view, [&](const auto &v) { return detail::visit_view(v, d); });
    if (!ok) {
        text[0] = '\0';
        return st.code() ? st.code() : TARVEX_ECMDID;
    }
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
