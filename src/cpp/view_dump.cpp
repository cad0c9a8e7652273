/* The record dump of a view: the codec's field formats (codec_dump_format.h)
 * over the view passes, so that a view and the record it converts to dump to
 * one text; a PDU whose record has no parameter list shows the view's
 * parameters after its fields. */
#include "codec_dump_format.h"
#include "view_dump.h"
#include "view_visit.h"

namespace tarvex {
namespace {

struct ViewDumper : detail::entries_of_lists<ViewDumper> {
    explicit ViewDumper(TextOut out) : fmt{out} {}
    DumpFormat fmt;

    bool close() { return !fmt.out.full(); }
    bool integer(const char *f, uint32_t v, int digits, Kind k)
    {
        fmt.label(f) && fmt.integer(v, digits, k);
        return close();
    }
    bool u8(const char *f, uint8_t v, Kind k) { return integer(f, v, 2, k); }
    bool u16(const char *f, uint16_t v, Kind k) { return integer(f, v, 4, k); }
    bool u32(const char *f, uint32_t v, Kind k) { return integer(f, v, 8, k); }
    bool cstr(const char *f, std::string_view s, size_t)
    {
        fmt.label(f) && fmt.quoted(reinterpret_cast<const uint8_t *>(s.data()), s.size());
        return close();
    }
    bool ostr(const char *f, std::span<const uint8_t> s, size_t width, const char *, unsigned len)
    {
        fmt.label(f) && fmt.ostr(s.data(), width, len);
        return close();
    }
    bool tlv_value(const char *f, const tlv_view &t)
    {
        std::span<const uint8_t> v = t.value();
        uint32_t n = 0;
        for (size_t i = 0; i < v.size() && i < 4; ++i)
            n = n << 8 | v[i];
        fmt.label(f) && fmt.tlv_value(t.tag(), v.size(), v.size(), n, v.data());
        return close();
    }
    bool bad_dest_flag(const char *f, uint8_t)
    {
        fmt.label(f) && fmt.none();
        return close();
    }
    template <class Entry> bool entries(const char *list, const detail::list_ref<Entry> &l)
    {
        if (l.count == 0) {
            fmt.label(list) && fmt.none();
            return close();
        }
        int i = 0;
        for (const Entry &e : entry_range<Entry>(l)) {
            if (!fmt.open_node(list, i++))
                return false;
            bool ok = detail::visit_view(e, *this);
            fmt.close_node();
            if (!ok)
                return false;
        }
        return true;
    }
    bool unlisted_tlvs(const detail::list_ref<tlv_view> &l)
    {
        return l.count == 0 || entries("tlv", l);
    }
};

} // namespace

bool dump_view(uint32_t id, const detail::view_base &view, char *text, size_t size)
{
    ViewDumper d(TextOut(text, size));
    bool fits = true;
    bool known = detail::with_view_of(id, view, [&](const auto &v) {
        fits = detail::visit_view(v, d);
        return true;
    });
    if (!fits)
        return false;
    if (known)
        d.fmt.out.finish();
    else
        text[0] = '\0';
    return true;
}

} // namespace tarvex
