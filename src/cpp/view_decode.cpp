/* tarvex::decode: an SMPP v3.4 PDU from untrusted bytes into a view, through
 * the codec's one decoder (codec_decoder.h) with views as destination: the
 * same framing, field checks, list rules and error texts as tarvex_unpack,
 * with each field noted where it stands instead of copied. A view takes TLV
 * values of any length (the wire's 65535 octets) and keeps the optional
 * parameters of every PDU, also those a record has no list for. */
#include <iterator>

#include "call_status.h"
#include "codec_decoder.h"
#include "view_decode.h"
#include "view_visit.h"

namespace tarvex {
namespace {

using detail::list_ref;
using detail::octets_ref;
using detail::text_ref;
using detail::view_access;

// A list being decoded: its view's list and the entry being read.
template <class Entry> struct Cursor {
    list_ref<Entry> *list;
    Entry entry;
};

// The record node whose smallest wire size a counted list's entries share.
inline const dad_t *record_node(const dad_view *) { return nullptr; }
inline const udad_t *record_node(const udad_view *) { return nullptr; }

struct ViewDest {
    using tlv_node = tlv_view;
    static constexpr bool keeps_tlv_octets = true;
    static constexpr size_t max_tlv_value = 0xFFFF;

    template <class Slot, class T> TARVEX_FIELD_CALL void integer(Slot &s, T v)
    {
        s = static_cast<Slot>(v);
    }
    TARVEX_FIELD_CALL size_t cstr(Reader &r, text_ref &s, size_t width)
    {
        const uint8_t *at = r.p;
        size_t len = r.find_cstr(width);
        s = {reinterpret_cast<const char *>(at), len};
        return len + 1; // 0 for no_nul
    }
    TARVEX_FIELD_CALL bool octets(Reader &r, octets_ref &s, size_t n)
    {
        const uint8_t *at;
        if (!r.skip(n, at))
            return false;
        s = {at, n};
        return true;
    }

    static uint16_t tlv_tag(const tlv_view &t) { return view_access::tag_of(t); }
    static uint16_t tlv_length(const tlv_view &t) { return view_access::length_of(t); }
    // An integer value was just fetched: its octets stand right before.
    TARVEX_FIELD_CALL void tlv_int(Reader &r, tlv_view &t, int size, uint32_t)
    {
        view_access::value_of(t) = {r.p - size, static_cast<size_t>(size)};
    }
    TARVEX_FIELD_CALL bool tlv_octets(Reader &r, tlv_view &t, size_t n)
    {
        return octets(r, view_access::value_of(t), n);
    }

    template <class Entry> Cursor<Entry> open_list(Reader &r, list_ref<Entry> &l)
    {
        l.octets = {r.p, r.left()};
        l.count = 0;
        return {&l, Entry{}};
    }
    template <class Entry> static auto node_type(const Cursor<Entry> &)
    {
        return record_node(static_cast<const Entry *>(nullptr));
    }
    // The entry is read into the cursor's scratch view, which only the
    // checks use, and counted; the view's list reads it again when iterated.
    template <class Entry> Entry *append(Cursor<Entry> &c)
    {
        ++c.list->count;
        return &c.entry;
    }
};

// The decoder, and the step that only views have: the optional parameters
// after the body of a PDU whose record has no list for them, kept like any
// others (tarvex_unpack checks them the same way, and skips them).
template <bool Quiet = false> struct ViewDecoder : Decoder<ViewDest, Quiet> {
    using Decoder<ViewDest, Quiet>::in;
    using Decoder<ViewDest, Quiet>::tlvs;
    TARVEX_FIELD_CALL bool unlisted_tlvs(list_ref<tlv_view> &l)
    {
        if (in.left() == 0) [[likely]] {
            l = {{in.p, 0}, 0};
            return true;
        }
        return tlvs("tlv", l);
    }
};

// Empties every field of a view, for a response of the header alone.
struct Clearer {
    template <class Slot> bool u8(const char *, Slot &s, Kind) { return (s = Slot{}, true); }
    template <class Slot> bool u16(const char *, Slot &s, Kind) { return (s = Slot{}, true); }
    template <class Slot> bool u32(const char *, Slot &s, Kind) { return (s = Slot{}, true); }
    bool cstr(const char *, text_ref &s, size_t) { return (s = {"", 0}, true); }
    bool ostr(const char *, octets_ref &s, size_t, const char *, unsigned)
    {
        return (s = {nullptr, 0}, true);
    }
    template <class Entry> bool tlvs(const char *, list_ref<Entry> &l)
    {
        return (l = {{nullptr, 0}, 0}, true);
    }
    template <class Entry> bool dads(const char *f, list_ref<Entry> &l, const char *, unsigned)
    {
        return tlvs(f, l);
    }
    template <class Entry> bool udads(const char *f, list_ref<Entry> &l, const char *, unsigned)
    {
        return tlvs(f, l);
    }
    bool unlisted_tlvs(list_ref<tlv_view> &l) { return tlvs("tlv", l); }
};

// Decodes the body of the view that `d` starts at: every member of the view
// is written, as the view leaves them to the decoder.
template <class View, class D>
TARVEX_FIELD_CALL bool decode_body(D &d, View &v, const Frame &fr)
{
    if (fr.header_only) {
        Clearer c;
        view_access::visit(v, c);
        d.runs.enter(header_t{});
        return view_access::visit_header(v, d);
    }
    d.runs.enter(typename View::record_type{});
    return view_access::visit(v, d);
}

// Decodes a PDU whose octets 4 to 7 name the type of View into `out`, a
// view of that type, recording a failure into `st`.
template <class View, bool Quiet, class St>
TARVEX_FIELD_CALL bool decode_into(pdu_view &out, St &st, const char *call,
                                   const uint32_t *want, std::span<const std::uint8_t> pdu)
{
    Frame fr;
    fr.id = static_cast<uint32_t>(View::pdu_id);
    fr.name = View::pdu_name.data(); // a literal's: NUL-terminated
    if (pdu.size() < header_size) [[unlikely]] {
        if constexpr (!Quiet)
            fault_short_header(st, call, pdu.size());
        return false;
    }
    if (check_frame_named<Quiet>(st, call, want, pdu.data(), pdu.size(), fr) != 0) [[unlikely]]
        return false;
    view_access::bytes_of(out) = {pdu.data(), pdu.size()};
    View &v = *std::get_if<View>(&view_access::body_of(out));
    view_access::bytes_of(v) = {pdu.data(), pdu.size()};
    const uint8_t *p = pdu.data();
    ViewDecoder<Quiet> d{{{p, p, p + pdu.size()}, {call, fr.name}, st, {}}};
    return decode_body(d, v, fr);
}

// A PDU that the quiet pass refused, decoded again by the full pass for the
// text of its error.
template <class View>
[[gnu::cold, gnu::noinline]] void decode_refused(result<pdu_view> &res, const char *call,
                                                const uint32_t *want,
                                                std::span<const std::uint8_t> pdu)
{
    CallStatus cs;
    Status st = cs.status();
    decode_into<View, false>(*res, st, call, want, pdu);
    res = cs.refusal(call, View::pdu_name.data());
}

// The error number that decode() gives for a PDU the quiet pass refused.
[[gnu::cold, gnu::noinline]] int refused_code(std::span<const std::uint8_t> pdu) noexcept;

// Decodes a PDU whose octets 4 to 7 name the type of View. A view keeps no
// warning, so the pass that decodes it is quiet: the full pass, which writes
// the error's text, runs only for a PDU that fails. The view is made once,
// where the caller receives it: one result, returned as it is, so that the
// view is neither cleared twice nor copied.
template <class View>
[[gnu::noinline]] result<pdu_view> decode_typed(const char *call, const uint32_t *want,
                                                std::span<const std::uint8_t> pdu)
{
    result<pdu_view> res(std::in_place, view_access::key(), std::in_place_type<View>);
    NoStatus quiet;
    if (!decode_into<View, true>(*res, quiet, call, want, pdu)) [[unlikely]]
        decode_refused<View>(res, call, want, pdu);
    return res;
}

// The error of a PDU too short to name its type (under 8 octets) or whose
// command_id no PDU of SMPP v3.4 has: the frame check's own texts.
[[gnu::noinline]] result<pdu_view> frame_error(const char *call, const uint32_t *want,
                                               std::span<const std::uint8_t> pdu)
{
    CallStatus cs;
    Status st = cs.status();
    Frame fr;
    check_frame(st, call, want, pdu.data(), pdu.size(), fr);
    return cs.error();
}

// The one dispatch on the command_id: each PDU type to its own decode, in
// which the frame check and every field are straight-line code.
TARVEX_FIELD_CALL result<pdu_view> decode_view(const char *call, const uint32_t *want,
                                               std::span<const std::uint8_t> pdu)
{
    uint32_t named = pdu.size() >= 8 ? load32(pdu.data() + 4) : 0;
    switch (named) {
#define TVX_PDU(name, constant, id)                                                           \
    case id:                                                                                  \
        return decode_typed<name##_view>(call, want, pdu);
#include "def_frame/pdus.def"
    default: // too short, or no PDU of SMPP v3.4: the frame check says which
        return frame_error(call, want, pdu);
    }
}

// The same as a plain view, made where the caller receives it: only
// whether it decoded, the error's number made by the full pass when not.
template <class View>
[[gnu::noinline]] pdu_view decode_plain(std::span<const std::uint8_t> pdu, int &failed) noexcept
{
    pdu_view out(view_access::key(), std::in_place_type<View>);
    NoStatus quiet;
    failed = 0;
    if (!decode_into<View, true>(out, quiet, "tarvex::decode", nullptr, pdu)) [[unlikely]]
        failed = refused_code(pdu);
    return out;
}

// An entry of a list that decode checked: read quietly, as no failure is
// reported (iteration stops).
template <class Entry> bool read_one(const uint8_t *&p, const uint8_t *end, Entry &out)
{
    ViewDecoder<true> d{{{p, p, end}, {"tarvex::entry_range", ""}, {}, {}}};
    out = Entry{};
    d.runs.enter(out);
    if (!visit(out, d))
        return false;
    p = d.in.p;
    return true;
}

int refused_code(std::span<const std::uint8_t> pdu) noexcept
{
    result<pdu_view> v = decode_view("tarvex::decode", nullptr, pdu);
    return v ? static_cast<int>(errc::internal) : v.error().code();
}

} // namespace

result<pdu_view> decode(std::span<const std::uint8_t> pdu)
{
    return decode_view("tarvex::decode", nullptr, pdu);
}

result<pdu_view> decode(std::span<const std::uint8_t> pdu, command_id want)
{
    auto id = static_cast<uint32_t>(want);
    return decode_view("tarvex::decode", &id, pdu);
}

namespace detail {

const plain_decoder plain_decoders[] = {
#define TVX_PDU(name, constant, id) &decode_plain<name##_view>,
#include "def_frame/pdus.def"
};
static_assert(std::size(plain_decoders) == pdu_type_count);

bool read_entry(const std::uint8_t *&p, const std::uint8_t *end, tlv_view &out)
{
    return read_one(p, end, out);
}
bool read_entry(const std::uint8_t *&p, const std::uint8_t *end, dad_view &out)
{
    return read_one(p, end, out);
}
bool read_entry(const std::uint8_t *&p, const std::uint8_t *end, udad_view &out)
{
    return read_one(p, end, out);
}

} // namespace detail
} // namespace tarvex
