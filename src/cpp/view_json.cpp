/* tarvex::to_json: a view as one canonical JSON object, written by a visitor
 * of the view passes, so that its keys are the field lists' names in wire
 * order:
 *   {"pdu":"submit_sm","command_length":110,...,"tlv":[{"tag":516,
 *    "name":"user_message_reference","length":2,"value":36},...]}
 * No white space; integers as decimal numbers; C-Octet Strings as strings;
 * short_message and other octets as upper-case hex digits; each octet of a
 * string outside printable ASCII, and '"' and '\', escaped (\u00xx, \", \\),
 * so the text is ASCII and loses nothing. A TLV value is a number for a
 * standard integer parameter of 1, 2 or 4 octets, a string for a standard
 * C-Octet String parameter that ends in its only NUL, and hex otherwise;
 * its "name" is null for a tag the standard does not name. Every PDU has
 * "tlv", its last key. A response of the header alone has the header's
 * keys, "header_only":true and an empty "tlv". */
#include <string>

#include "charset.h"
#include "charset_utf8.h"
#include "codec_names.h"
#include "tarvex/pdu_text.hpp"
#include "tarvex/tlv.hpp"
#include "user_data.h"
#include "view_visit.h"

namespace tarvex {
namespace {

// What the fields before the user data said of it, for the keys that
// show it decoded.
using UserData = charset::user_data_seen;

struct JsonWriter : detail::entries_of_lists<JsonWriter> {
    JsonWriter(std::string &o, UserData &u, bool first_key = true)
        : out(o), user(u), first(first_key)
    {
    }
    std::string &out;
    UserData &user;
    bool first;

    void key(const char *k)
    {
        if (!first)
            out += ',';
        first = false;
        out += '"';
        out += k;
        out += "\":";
    }
    void number(std::uint32_t v)
    {
        char digits[10];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (n)
            out += digits[--n];
    }
    void text(std::string_view s)
    {
        static const char hex[] = "0123456789abcdef";
        out += '"';
        for (char ch : s) {
            auto c = static_cast<unsigned char>(ch);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += ch;
            } else if (c >= 0x20 && c <= 0x7E) {
                out += ch;
            } else {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        out += '"';
    }
    // A decoded text: printable ASCII as itself, every other character as
    // \uXXXX (a surrogate pair above U+FFFF), so the JSON stays ASCII.
    void utf8_text(std::string_view s)
    {
        static const char hex[] = "0123456789abcdef";
        auto unit = [&](unsigned u) {
            out += "\\u";
            for (int sh = 12; sh >= 0; sh -= 4)
                out += hex[(u >> sh) & 15];
        };
        const auto *p = reinterpret_cast<const std::uint8_t *>(s.data());
        out += '"';
        for (std::size_t i = 0; i < s.size();) {
            char32_t c;
            std::size_t len = charset::utf8_next(p, s.size(), i, c);
            if (len == 0) { // not from the decoders, which write UTF-8
                c = 0xFFFD;
                len = 1;
            }
            i += len;
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c >= 0x20 && c <= 0x7E) {
                out += static_cast<char>(c);
            } else if (c > 0xFFFF) {
                unit(0xD800 | ((c - 0x10000) >> 10));
                unit(0xDC00 | ((c - 0x10000) & 0x3FF));
            } else {
                unit(c);
            }
        }
        out += '"';
    }
    // The user data decoded by the data_coding seen: `udh_key` with the UDH
    // elements when esm_class has 0x40 (none for a header that runs past its
    // octets, which then say no more than their hex), and `text_key` with
    // the text of the rest. Nothing for binary data or an unknown coding.
    void user_data(std::span<const std::uint8_t> s, const char *udh_key, const char *text_key)
    {
        struct steps {
            JsonWriter &w;
            const char *udh_key, *text_key;
            std::string elements;

            bool udh_begin() { return true; }
            bool element(std::uint8_t iei, const std::uint8_t *d, std::size_t len)
            {
                JsonWriter e{elements, w.user, true};
                elements += elements.empty() ? "{" : ",{";
                e.key("iei");
                e.number(iei);
                e.key("data");
                e.octets({d, len});
                elements += '}';
                return true;
            }
            bool udh_fault() { return true; }
            bool udh_end()
            {
                w.key(udh_key);
                w.out += '[';
                w.out += elements;
                w.out += ']';
                return true;
            }
            bool text(std::uint8_t dc, charset::alphabet, const std::uint8_t *t, std::size_t n)
            {
                std::string u(charset::utf8_max_from(n), '\0');
                charset::outcome o = charset::to_utf8(dc, t, n, u.data(), u.size(), true);
                u.resize(o.written);
                w.key(text_key);
                w.utf8_text(u);
                return true;
            }
        } out{*this, udh_key, text_key, {}};
        charset::read_user_data(user, s.data(), s.size(), out);
    }

    void octets(std::span<const std::uint8_t> s)
    {
        static const char hex[] = "0123456789ABCDEF";
        out += '"';
        for (std::uint8_t c : s) {
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        out += '"';
    }

    bool integer(const char *f, std::uint32_t v, Kind k)
    {
        if (k == Kind::esm_class)
            user.esm_class(v);
        else if (k == Kind::data_coding)
            user.coding(v);
        key(f);
        number(v);
        if (k == Kind::tag) {
            key("name");
            const char *name = tlv_tag_name(static_cast<std::uint16_t>(v));
            if (name)
                text(name);
            else
                out += "null";
        }
        return true;
    }
    bool u8(const char *f, std::uint8_t v, Kind k) { return integer(f, v, k); }
    bool u16(const char *f, std::uint16_t v, Kind k) { return integer(f, v, k); }
    bool u32(const char *f, std::uint32_t v, Kind k) { return integer(f, v, k); }
    bool cstr(const char *f, std::string_view s, size_t)
    {
        key(f);
        text(s);
        return true;
    }
    bool ostr(const char *f, std::span<const std::uint8_t> s, size_t, const char *, unsigned)
    {
        key(f);
        octets(s);
        user.short_message_held = !s.empty();
        std::string udh_key = std::string(f) + "_udh", text_key = std::string(f) + "_text";
        user_data(s, udh_key.c_str(), text_key.c_str());
        return true;
    }
    bool tlv_value(const char *f, const tlv_view &t)
    {
        key(f);
        std::span<const std::uint8_t> v = t.value();
        const tlv_tag_info *info = find_tlv_tag(t.tag());
        std::size_t n = v.size();
        if (tlv_int_size(t.tag()) != 0 && (n == 1 || n == 2 || n == 4)) {
            std::uint32_t x = 0;
            for (std::uint8_t o : v)
                x = x << 8 | o;
            number(x);
        } else if (info && info->kind == tlv_kind::cstring && n > 0 &&
                   std::memchr(v.data(), 0, n) == v.data() + n - 1) {
            text(std::string_view(reinterpret_cast<const char *>(v.data()), n - 1));
        } else {
            octets(v);
        }
        if (t.tag() == tlv::message_payload.tag && user.payload_carries_it())
            user_data(v, "udh", "text");
        return true;
    }
    bool bad_dest_flag(const char *, std::uint8_t) { return true; }

    template <class Entry> bool entries(const char *f, const detail::list_ref<Entry> &l)
    {
        key(f);
        out += '[';
        bool first_entry = true;
        for (const Entry &e : entry_range<Entry>(l)) {
            if (!first_entry)
                out += ',';
            first_entry = false;
            out += '{';
            JsonWriter w{out, user};
            detail::visit_view(e, w);
            out += '}';
        }
        out += ']';
        return true;
    }
    bool unlisted_tlvs(const detail::list_ref<tlv_view> &l) { return entries("tlv", l); }
};

template <class View> std::string write_json(const View &v)
{
    std::string out = "{\"pdu\":\"";
    out += View::pdu_name;
    out += '"';
    UserData user;
    JsonWriter w{out, user, false};
    if (v.header_only()) { // no body on the wire: none in the JSON
        detail::view_access::visit_header(const_cast<View &>(v), w);
        out += ",\"header_only\":true,\"tlv\":[]}";
        return out;
    }
    detail::visit_view(v, w);
    out += '}';
    return out;
}

} // namespace

namespace detail {
std::string view_json(std::uint32_t id, const view_base &view)
{
    std::string out;
    with_view_of(id, view, [&](const auto &v) {
        out = write_json(v);
        return true;
    });
    return out;
}
} // namespace detail

std::string to_json(const pdu_view &v)
{
    return std::visit([](const auto &b) { return write_json(b); }, v.body());
}

} // namespace tarvex
