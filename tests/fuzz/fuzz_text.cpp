// libFuzzer target of the text helpers. The input's first octet picks
// options; the rest is decoded in every character set, read as a user data
// header and as a receipt, and taken as UTF-8 text to encode, split and
// reassemble. What decodes must encode back to the same text; a split text
// must reassemble to itself; a parsed header must build to its own octets,
// through the C calls as through the C++ ones;
// a receipt written from the fields read must read back the same; the
// reassembler must stay within its limits; a deliver_sm, submit_sm or
// data_sm gives the same part and receipt as a view and as its record.
// Violations abort.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex.hpp"
#include "tarvex_params.h"
#include "tarvex_text.h"
#include "text.hpp"

namespace {

using namespace tarvex::text;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void die(const char *what, const std::string &detail = {})
{
    std::fprintf(stderr, "fuzz_text: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// Decoders over any octets: a decoded text is UTF-8 and encodes back to
// octets that decode to it again; UCS-2 and Latin-1 give the very octets.
void decoders(std::span<const std::uint8_t> d, std::uint8_t sel)
{
    bool replace = sel & 0x80;
    if (auto t = from_gsm7(d, false, replace)) {
        // With replace, U+FFFD has no GSM 03.38 form.
        auto again = to_gsm7(*t, false, replace);
        if (!again)
            die("a decoded GSM 03.38 text does not encode", again.error().text());
        if (!replace && *from_gsm7(*again) != *t)
            die("GSM 03.38 decode, encode, decode differs");
    } else if (replace) {
        die("from_gsm7 with replace failed", t.error().text());
    }
    if (auto t = from_gsm7(d, true)) {
        if (!to_ucs2(*t))
            die("packed GSM 03.38 decoded to text that is not UTF-8");
    } else {
        die("from_gsm7 of packed septets failed", t.error().text());
    }
    (void)from_gsm7_packed(d, sel % 8, sel & 0x40 ? std::optional<std::size_t>(sel) : std::nullopt);
    if (auto t = from_ucs2(d, replace)) {
        auto again = to_ucs2(*t);
        if (!again || (!replace && Bytes(d.begin(), d.end()) != *again))
            die("UCS-2 decode and encode differ");
    } else if (replace) {
        die("from_ucs2 with replace failed", t.error().text());
    }
    std::string l = from_latin1(d);
    if (auto again = to_latin1(l); !again || Bytes(d.begin(), d.end()) != *again)
        die("Latin-1 decode and encode differ");
    (void)decode(d, sel, replace);

    // The C call into an exactly sized buffer (ASan guards its end), or a
    // short one: the same text, or ENOSPC with an empty text.
    int flags = (sel & 1 ? TARVEX_TEXT_PACKED : 0) | (replace ? TARVEX_TEXT_REPLACE : 0);
    std::vector<char> out(24 * d.size() / 7 + 4);
    std::size_t n = 0;
    int rc = tarvex_text_decode(sel, d.data(), d.size(), flags, out.data(), out.size(), &n);
    if (rc == 0 && (out[n] != '\0' || std::strlen(out.data()) > n))
        die("tarvex_text_decode: text and NUL disagree");
    if (rc == 0 && d.size() > 1) {
        std::vector<char> small(n / 2 + 1);
        std::size_t m = 0;
        int rc2 = tarvex_text_decode(sel, d.data(), d.size(), flags, small.data(), small.size(),
                                     &m);
        if (rc2 == 0 ? m != n : rc2 != TARVEX_ENOSPC || small[0] != '\0')
            die("tarvex_text_decode into a short buffer");
    }
}

// The octets as UTF-8 text: each encoding decodes back to it, and fits_gsm7
// agrees with to_gsm7.
void encoders(std::string_view t, std::uint8_t sel)
{
    auto g = to_gsm7(t);
    gsm7_fit f = fits_gsm7(t);
    if (static_cast<bool>(g) != f.fits || (g && g->size() != f.septets))
        die("fits_gsm7 and to_gsm7 disagree");
    if (g && *from_gsm7(*g) != t)
        die("GSM 03.38 encode and decode differ");
    if (auto p = to_gsm7(t, true)) {
        // A wanted last CR on an octet boundary gets a second one (see
        // from_gsm7_packed): the count reads the text back exactly.
        auto back = from_gsm7_packed(*p, 0, g->size());
        if (!back || *back != t)
            die("packed GSM 03.38 encode and decode differ");
    }
    if (auto u = to_ucs2(t); u && *from_ucs2(*u) != t)
        die("UCS-2 encode and decode differ");
    (void)to_latin1(t, sel & 1);
}

// Splits the text, checks each part's size, and joins the parts again.
void split_and_join(std::string_view t, std::uint8_t sel)
{
    split_options opt;
    opt.carrier = static_cast<concat>(sel & 3);
    opt.packed = sel & 4;
    opt.replace = sel & 8;
    opt.reference = sel;
    if (sel & 0x10)
        opt.data_coding = sel & 0x20 ? latin1_coding : ucs2_coding;
    auto parts = split(t, opt);
    if (!parts)
        return;
    reassembler::limits lim;
    lim.packed = opt.packed;
    reassembler r(lim);
    std::vector<event> done;
    std::uint8_t dc = (*parts)[0].data_coding;
    for (std::size_t k = parts->size(); k-- > 0;) {
        const part &p = (*parts)[k];
        if (p.short_message.size() > 140 + (dc == gsm7_coding && !opt.packed ? 20 : 0))
            die("a part is above one SMS");
        incoming in;
        in.source_addr = "1";
        in.esm_class = p.esm_class;
        in.data_coding = p.data_coding;
        in.short_message = p.short_message;
        if (opt.carrier == concat::payload)
            in.message_payload = std::span<const std::uint8_t>(p.message_payload);
        in.sar = p.sar;
        auto ev = r.add(in, std::chrono::milliseconds(0));
        if (!ev)
            die("reassembly of split parts failed", ev.error().text());
        done.insert(done.end(), ev->begin(), ev->end());
    }
    if (done.size() != 1 || done[0].kind != event_kind::complete)
        die("split parts do not reassemble into one message");
    auto back = decode(done[0].msg.data, dc);
    if (!back)
        die("a reassembled text does not decode", back.error().text());
    if (!opt.replace && !(opt.packed && !t.empty() && t.back() == '\r') &&
        *back != t)
        die("split and reassembled text differs", *back);

    // The C calls on the same text, each part into a record and encoded.
    tarvex_split_options copt{};
    copt.data_coding = sel & 0x10 ? (sel & 0x20 ? latin1_coding : ucs2_coding) : -1;
    copt.concat = sel & 3;
    copt.reference = sel;
    copt.flags = (sel & 4 ? TARVEX_TEXT_PACKED : 0) | (sel & 8 ? TARVEX_TEXT_REPLACE : 0);
    tarvex_text_parts *cp = nullptr;
    if (tarvex_text_split(t.data(), t.size(), &copt, &cp) != 0)
        die("tarvex_text_split fails where split succeeds", tarvex_strerror);
    if (tarvex_text_parts_count(cp) != static_cast<int>(parts->size()))
        die("tarvex_text_split and split disagree");
    for (int k = 0; k < tarvex_text_parts_count(cp); ++k) {
        submit_sm_t sm;
        std::memset(&sm, 0, sizeof sm);
        sm.command_id = SUBMIT_SM;
        if (tarvex_text_fill_submit_sm(cp, k, &sm) == 0) {
            std::vector<std::uint8_t> wire(2048);
            int len = 0;
            if (tarvex_pack(SUBMIT_SM, wire.data(), static_cast<int>(wire.size()), &len, &sm) != 0)
                die("a filled submit_sm does not encode", tarvex_strerror);
        } else if (tarvex_errno != TARVEX_ETLVLEN) {
            die("tarvex_text_fill_submit_sm failed", tarvex_strerror);
        }
        destroy_tlv(sm.tlv);
    }
    tarvex_text_parts_free(cp);
}

// Any octets as a UDH, and as a stream of parts for a small reassembler.
void headers(std::span<const std::uint8_t> d, std::uint8_t sel)
{
    auto h = parse_udh(d);
    if (h) {
        auto b = build_udh(h->elements);
        if (!b || Bytes(d.begin(), d.begin() + static_cast<long>(h->length)) != *b)
            die("a parsed UDH builds to other octets");
    }
    // The C calls agree, into an element array of `sel % 4` and a buffer
    // of exactly the header's size.
    std::vector<tarvex_udh_ie> ies(sel % 4);
    std::size_t count = 0, udh_len = 0;
    int rc = tarvex_text_parse_udh(d.data(), d.size(), ies.data(), ies.size(), &count, &udh_len);
    if (static_cast<bool>(h) != (rc == 0 || rc == TARVEX_ENOSPC) ||
        (h && (count != h->elements.size() || udh_len != h->length)))
        die("tarvex_text_parse_udh and parse_udh disagree", tarvex_strerror);
    if (rc == 0) {
        Bytes out(udh_len);
        std::size_t n = 0;
        if (tarvex_text_build_udh(ies.data(), count, out.data(), out.size(), &n) != 0 ||
            n != udh_len || !std::equal(out.begin(), out.end(), d.begin()))
            die("a header parsed by the C call builds to other octets", tarvex_strerror);
    }
    reassembler::limits lim;
    lim.max_messages = 1 + sel % 4;
    lim.max_octets = 1 + sel;
    lim.timeout = std::chrono::milliseconds(10);
    reassembler r(lim);
    for (std::size_t i = 0; i + 2 <= d.size();) {
        std::size_t n = std::min<std::size_t>(d[i] % 16, d.size() - i - 1);
        incoming in;
        in.source_addr = d[i] & 1 ? "a" : "b";
        in.esm_class = 0x40;
        in.short_message = d.subspan(i + 1, n);
        (void)r.add(in, std::chrono::milliseconds(i));
        if (r.open_octets() > lim.max_octets || r.open_messages() > lim.max_messages)
            die("the reassembler holds more than its limits");
        i += 1 + n;
    }
}

void receipts(std::string_view t)
{
    auto r = parse_receipt(t);
    if (r) {
        auto again = parse_receipt(build_receipt(*r));
        if (!again || again->id != r->id || again->stat != r->stat || again->err != r->err ||
            again->sub != r->sub || again->dlvrd != r->dlvrd ||
            again->submit_date != r->submit_date || again->done_date != r->done_date)
            die("a receipt written from its fields reads back otherwise", build_receipt(*r));
    }
    tarvex_receipt c;
    (void)tarvex_parse_receipt(t.data(), t.size(), &c);
}

bool same_octets(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool same_part(const incoming &a, const incoming &b)
{
    auto same_sar = [](const std::optional<segment> &x, const std::optional<segment> &y) {
        return x.has_value() == y.has_value() &&
               (!x || (x->reference == y->reference && x->total == y->total &&
                       x->seqnum == y->seqnum));
    };
    return a.source_addr == b.source_addr && a.destination_addr == b.destination_addr &&
           a.esm_class == b.esm_class && a.data_coding == b.data_coding &&
           same_octets(a.short_message, b.short_message) &&
           a.message_payload.has_value() == b.message_payload.has_value() &&
           (!a.message_payload || same_octets(*a.message_payload, *b.message_payload)) &&
           same_sar(a.sar, b.sar);
}

bool same_receipt(const tarvex::result<receipt> &a, const tarvex::result<receipt> &b)
{
    if (!a || !b)
        return !a && !b && a.error().code() == b.error().code() &&
               a.error().text() == b.error().text();
    return a->id == b->id && a->stat == b->stat && a->err == b->err && a->text == b->text &&
           a->submit_date == b->submit_date && a->done_date == b->done_date &&
           a->message_id == b->message_id && a->state == b->state &&
           a->mismatches.size() == b->mismatches.size();
}

// A PDU of the text helpers' types read as a view and as its record.
void views_and_records(std::span<const std::uint8_t> d)
{
    auto v = tarvex::decode(d);
    if (!v)
        return;
    std::visit(
        [&](const auto &body) {
            using View = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<View, tarvex::deliver_sm_view> ||
                          std::is_same_v<View, tarvex::submit_sm_view> ||
                          std::is_same_v<View, tarvex::data_sm_view>) {
                auto rec = tarvex::to_record(body);
                if (!rec)
                    return; // a parameter above a record's 1024 octets
                if (!same_part(incoming_part(body), incoming_part(rec->get())))
                    die("incoming_part of a view and of its record differ");
                if constexpr (std::is_same_v<View, tarvex::deliver_sm_view>)
                    if (!same_receipt(parse_receipt(body), parse_receipt(rec->get())))
                        die("parse_receipt of a view and of its record differ");
            }
        },
        v->body());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    std::uint8_t sel = data[0];
    // The payload in its own allocation, so that ASan sees its exact end.
    Bytes d(data + 1, data + size);
    std::string_view t(reinterpret_cast<const char *>(d.data()), d.size());
    decoders(d, sel);
    encoders(t, sel);
    split_and_join(t, sel);
    headers(d, sel);
    receipts(t);
    views_and_records(d);
    return 0;
}
