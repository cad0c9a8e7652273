/* The text of a record dump, field by field, for every dumper: one field a
 * line with its name in a column of 24, list nodes one a line with their
 * fields after one another. Integers in hex and decimal, with the standard's
 * name where the field is a code; texts quoted with C escapes; octet strings
 * as text where printable, else as hex, cut after a limit with the count
 * left out. The text is built by direct appends (no printf per character)
 * and never runs past its buffer: an append that would leave no room for the
 * closing NUL fails and marks the text full. The caller then reports the
 * overflow and ends the text. */
#ifndef TARVEX_CODEC_DUMP_FORMAT_H
#define TARVEX_CODEC_DUMP_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "charset.h"
#include "codec_names.h"
#include "codec_visit.h"
#include "user_data.h"

namespace tarvex {

class TextOut {
  public:
    TextOut(char *start, size_t size) : start_(start), p_(start), end_(start + size) {}

    bool full() const { return full_; }
    size_t size() const { return static_cast<size_t>(end_ - start_); }
    // Ends the text with its NUL, for which every append left room.
    void finish() { *p_ = '\0'; }

    [[gnu::always_inline]] bool str(const char *s, size_t n)
    {
        if (n >= static_cast<size_t>(end_ - p_)) [[unlikely]]
            return full_ = true, false;
        std::memcpy(p_, s, n);
        p_ += n;
        return true;
    }
    bool str(const char *s) { return str(s, std::strlen(s)); }
    [[gnu::always_inline]] bool ch(char c)
    {
        if (end_ - p_ < 2) [[unlikely]]
            return full_ = true, false;
        *p_++ = c;
        return true;
    }
    // `digits` upper-case hex digits of `v`.
    bool hex(uint32_t v, int digits)
    {
        static const char xd[] = "0123456789ABCDEF";
        char b[8];
        for (int i = digits - 1; i >= 0; --i, v >>= 4)
            b[i] = xd[v & 15];
        return str(b, static_cast<size_t>(digits));
    }
    bool dec(size_t v)
    {
        char b[20];
        int n = 20;
        do
            b[--n] = static_cast<char>('0' + v % 10);
        while (v /= 10);
        return str(b + n, static_cast<size_t>(20 - n));
    }
    bool spaces(size_t n)
    {
        if (n >= static_cast<size_t>(end_ - p_))
            return full_ = true, false;
        std::memset(p_, ' ', n);
        p_ += n;
        return true;
    }

  private:
    char *start_;
    char *p_;
    char *end_;
    bool full_ = false;
};

// The standard's name of a code, or null for a plain integer and for a value
// the standard does not name.
inline const char *code_name(uint32_t v, Kind k)
{
    switch (k) {
    case Kind::cmdid: return pdu_name(v);
    case Kind::status: return status_name(v);
    case Kind::ton: return ton_name(static_cast<uint8_t>(v));
    case Kind::npi: return npi_name(static_cast<uint8_t>(v));
    case Kind::msg_state: return message_state_name(static_cast<uint8_t>(v));
    case Kind::dest_flag: return dest_flag_name(static_cast<uint8_t>(v));
    case Kind::tag: return tlv_tag_name(static_cast<uint16_t>(v));
    case Kind::plain:
    case Kind::esm_class:
    case Kind::data_coding: return nullptr;
    }
    return nullptr;
}

struct DumpFormat {
    static constexpr size_t name_width = 24;
    // Octets shown of an octet string: a whole SMS text (160 characters), or
    // 64 octets in hex.
    static constexpr size_t max_text_shown = 160;
    static constexpr size_t max_hex_shown = 64;

    TextOut out;
    bool in_node = false;
    bool first_in_node = false;
    bool line_open = false; // a top-level line waits for its "\n"

    // The standard's tags by name, from their table.
    enum tag_number : uint16_t {
#define TVX_TLV_TAG(t, name, kind, size) name = t,
#include "def_frame/tlv_tags.def"
    };

    // What the fields before the user data said of it.
    charset::user_data_seen seen{};

    // Opens a field: its name in the name column of a line of its own, or,
    // inside a list node, its name after the node's previous field. The line
    // before is ended here, so that the text ends without a line end.
    bool label(const char *f)
    {
        size_t n = std::strlen(f);
        if (!in_node) {
            bool ok = (!line_open || out.ch('\n')) && out.str(f, n) &&
                      (n >= name_width - 1 || out.spaces(name_width - 1 - n)) && out.ch(' ');
            line_open = true;
            return ok;
        }
        bool ok = (first_in_node || out.str(", ", 2)) && out.str(f, n) && out.ch(' ');
        first_in_node = false;
        return ok;
    }
    // Starts a node of a list, labelled "list[index]".
    bool open_node(const char *list, int index)
    {
        char name[48];
        size_t n = strnlen(list, sizeof name - 14);
        std::memcpy(name, list, n);
        name[n++] = '[';
        char digits[12];
        int d = 0;
        unsigned v = static_cast<unsigned>(index);
        do
            digits[d++] = static_cast<char>('0' + v % 10);
        while (v /= 10);
        while (d > 0)
            name[n++] = digits[--d];
        name[n++] = ']';
        name[n] = '\0';
        if (!label(name))
            return false;
        in_node = first_in_node = true;
        return true;
    }
    void close_node() { in_node = false; }

    // "0xHH (d)" with `digits` hex digits, then the code's name if it is one.
    bool integer(uint32_t v, int digits, Kind k)
    {
        if (k == Kind::esm_class)
            seen.esm_class(v);
        else if (k == Kind::data_coding)
            seen.coding(v);
        if (!(out.str("0x", 2) && out.hex(v, digits) && out.str(" (", 2) && out.dec(v) &&
              out.ch(')')))
            return false;
        if (k == Kind::plain || k == Kind::esm_class || k == Kind::data_coding)
            return true;
        const char *name = code_name(v, k);
        return out.ch(' ') && out.str(name ? name : "(unknown)");
    }
    bool quoted(const uint8_t *s, size_t n)
    {
        if (!out.ch('"'))
            return false;
        size_t run = 0; // printable octets not yet written
        for (size_t i = 0; i < n; ++i) {
            uint8_t c = s[i];
            if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\') {
                ++run;
                continue;
            }
            if (!out.str(reinterpret_cast<const char *>(s + i - run), run))
                return false;
            run = 0;
            bool ok = c == '"' || c == '\\' ? out.ch('\\') && out.ch(static_cast<char>(c))
                                            : out.str("\\x", 2) && out.hex(c, 2);
            if (!ok)
                return false;
        }
        return out.str(reinterpret_cast<const char *>(s + n - run), run) && out.ch('"');
    }
    // A C-Octet String field of `width` octets.
    bool cstr(const uint8_t *s, size_t width)
    {
        const void *nul = std::memchr(s, 0, width);
        size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - s) : width;
        return quoted(s, n) && (nul || (out.str(" (no NUL within ") && out.dec(width) &&
                                        out.str(" octets)")));
    }
    // Text, also a C-Octet String parameter with its NUL; else hex.
    bool octets(const uint8_t *s, size_t n)
    {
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
                ok = (i == 0 || out.ch(' ')) && out.hex(s[i], 2);
        }
        if (ok && shown < n)
            ok = out.str(" ... (") && out.dec(n - shown) && out.str(" more octets)");
        return ok;
    }
    bool length_above(size_t len, size_t max)
    {
        return out.str("(length ") && out.dec(len) && out.str(" above ") && out.dec(max) &&
               out.ch(')');
    }
    // An octet string of `len` octets in a field of `width`; short_message
    // with its UDH and text after it (user_data).
    bool ostr(const uint8_t *s, size_t width, size_t len)
    {
        if (len > width)
            return length_above(len, width);
        seen.short_message_held = len > 0;
        return octets(s, len) && out.str(" (") && out.dec(len) && out.str(" octets)") &&
               user_data(s, len, "short_message.udh", "short_message.text");
    }

    // Decoded text, quoted: C escapes for controls, '"' and '\\', the UTF-8
    // of other characters as it is; cut after max_text_shown characters.
    bool quoted_utf8(const char *s, size_t n, bool more)
    {
        if (!out.ch('"'))
            return false;
        size_t chars = 0, i = 0;
        for (; i < n; ++i) {
            auto c = static_cast<uint8_t>(s[i]);
            if ((c & 0xC0) != 0x80 && chars++ == max_text_shown)
                break;
            bool ok = c == '"' || c == '\\' ? out.ch('\\') && out.ch(static_cast<char>(c))
                      : c == '\n'           ? out.str("\\n", 2)
                      : c == '\r'           ? out.str("\\r", 2)
                      : c < 0x20 || c == 0x7F ? out.str("\\x", 2) && out.hex(c, 2)
                                              : out.ch(static_cast<char>(c));
            if (!ok)
                return false;
        }
        return out.ch('"') && (!(more || i < n) || out.str(" ..."));
    }
    // The user data of `n` octets at `s`, decoded by the data_coding seen:
    // its UDH (when esm_class has 0x40) as the elements' IEIs and data
    // under `udh_label`, then its text under `text_label` where that says
    // more than the octets as shown (not for octets that read the same in
    // ASCII). Nothing for binary data or an unknown coding.
    bool user_data(const uint8_t *s, size_t n, const char *udh_label, const char *text_label)
    {
        struct steps {
            DumpFormat &d;
            const char *udh_label, *text_label;
            bool first = true;

            bool udh_begin() { return d.label(udh_label); }
            bool element(uint8_t iei, const uint8_t *data, size_t len)
            {
                bool ok = (first || d.out.str(", ", 2)) && d.out.str("iei 0x", 6) &&
                          d.out.hex(iei, 2);
                for (size_t i = 0; i < len && ok; ++i)
                    ok = d.out.ch(' ') && d.out.hex(data[i], 2);
                first = false;
                return ok;
            }
            bool udh_fault()
            {
                return (first || d.out.str(", ", 2)) && d.out.str("(runs past its octets)");
            }
            bool udh_end() { return true; }
            bool text(uint8_t dc, charset::alphabet a, const uint8_t *t, size_t len)
            {
                return d.text_of(dc, a, t, len, text_label);
            }
        } out{*this, udh_label, text_label};
        return charset::read_user_data(seen, s, n, out);
    }
    // The text line of user data `s` (`n` octets after any UDH): enough
    // octets for the characters shown in any set, UCS-2 cut on a unit and
    // before a high surrogate.
    bool text_of(uint8_t dc, charset::alphabet a, const uint8_t *s, size_t n,
                 const char *text_label)
    {
        size_t take = n < 4 * max_text_shown ? n : 4 * max_text_shown;
        if (a == charset::alphabet::ucs2 && take < n) {
            take &= ~size_t{1};
            if (take >= 2 && s[take - 2] >= 0xD8 && s[take - 2] <= 0xDB)
                take -= 2;
        }
        char text[3 * 4 * max_text_shown];
        charset::outcome o = charset::to_utf8(dc, s, take, text, sizeof text, true);
        if (!seen.udh_indicated && o.written == take && std::memcmp(text, s, take) == 0)
            return true; // the octets shown already read as this text
        return label(text_label) && quoted_utf8(text, o.written, take < n);
    }
    // A TLV value of `length` octets: an integer parameter of 1, 2 or 4
    // octets as `int_value`, anything else as the `octets` kept (at most
    // `max` octets held).
    bool tlv_value(uint16_t tag, size_t length, size_t max, uint32_t int_value,
                   const uint8_t *octets_kept)
    {
        if (length > max)
            return length_above(length, max);
        bool is_int = tlv_int_size(tag) != 0;
        if (is_int && (length == 1 || length == 2 || length == 4))
            return integer(int_value, static_cast<int>(2 * length), Kind::plain);
        if (!octets(octets_kept, length))
            return false;
        if (tag == message_payload) // the user data, where short_message is empty
            return !seen.payload_carries_it() || user_data(octets_kept, length, "udh", "text");
        return !is_int || (out.str(" (integer parameter of length ") && out.dec(length) &&
                           out.str(", kept as octets)"));
    }
    bool none() { return out.str("(none)"); }
};

} // namespace tarvex

#endif
