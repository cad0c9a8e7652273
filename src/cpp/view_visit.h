/* The passes over views, generated from the field lists as codec_visit.h
 * generates those over records: view_access::visit(view, v) calls the
 * visitor once per field in wire order, with the view's own member for it,
 * and stops at the first call that returns false. The view decoder, the
 * JSON writer and the dump are visitors of it.
 *
 * A view keeps the optional parameters of every PDU: a PDU whose field list
 * has them (TVX_TLVS) reaches them through v.tlvs(name, list) where the list
 * puts them; any other PDU through v.unlisted_tlvs(list) after its last
 * field. */
#ifndef TARVEX_CPP_VIEW_VISIT_H
#define TARVEX_CPP_VIEW_VISIT_H

#include "codec_visit.h"
#include "tarvex/views.hpp"

namespace tarvex {
namespace detail {

// Whether a PDU's field list has a list of optional parameters.
template <class View> inline constexpr bool lists_tlvs = false;
#define TVX_PDU(name, constant, id) template <> inline constexpr bool lists_tlvs<name##_view> = false
#define TVX_TLVS(n) || true
#define TVX_PDU_END(name) ;
#include "def_frame/pdus.def"

struct view_access {
#include "view_visit_fields.inc"
#define TVX_NODE(name)                                                                        \
    template <class V>                                                                        \
    TARVEX_VISIT static constexpr bool visit(name##_view &r, V &v)                            \
    {                                                                                         \
        return true
#define TVX_NODE_END(name)                                                                    \
    ;                                                                                         \
    }
#include "def_frame/nodes.def"

    template <class V> TARVEX_VISIT static constexpr bool visit_dad_value(dad_view &r, V &v)
    {
        switch (r.dest_flag_) {
        case 1:
            return visit(r.sme_, v);
        case 2:
            return v.cstr("dl_name", r.dl_name_, sizeof(dad_t{}.value.dl_name));
        default:
            return v.bad_dest_flag("dest_flag", r.dest_flag_);
        }
    }

#include "view_visit_fields.inc"
#define TVX_PDU(name, constant, id)                                                           \
    template <class V>                                                                        \
    TARVEX_VISIT static constexpr bool visit(name##_view &r, V &v)                            \
    {                                                                                         \
        return true
#define TVX_PDU_END(name)                                                                     \
    &&(lists_tlvs<name##_view> || v.unlisted_tlvs(tlvs_of(r)));                               \
    }
#include "def_frame/pdus.def"

    // The header's four fields alone, of any PDU view.
    template <class View, class V> TARVEX_VISIT static constexpr bool visit_header(View &r, V &v)
    {
        return true
#include "view_visit_fields.inc"
#include "def_frame/field_defaults.inc"
#include "def_frame/header.def"
#include "def_frame/field_undef.inc"
            ;
    }

    // What the view decoder fills besides the fields.
    static std::uint16_t tag_of(const tlv_view &t) { return t.tag_; }
    static std::uint16_t length_of(const tlv_view &t) { return t.length_; }
    static octets_ref &value_of(tlv_view &t) { return t.value_; }
    static list_ref<tlv_view> &tlvs_of(view_base &b) { return b.tlvs_; }
    static octets_ref &bytes_of(view_base &b) { return b.bytes_; }
    static pdu_view::body_type &body_of(pdu_view &p) { return p.body_; }
    static octets_ref &bytes_of(pdu_view &p) { return p.bytes_; }
    static view_key key() { return view_key(); }
};

// The list calls of a view visitor that writes every list alike: each goes
// to the visitor's entries(name, list).
template <class Visitor> struct entries_of_lists {
    template <class Entry> bool tlvs(const char *f, const list_ref<Entry> &l)
    {
        return static_cast<Visitor &>(*this).entries(f, l);
    }
    template <class Entry>
    bool dads(const char *f, const list_ref<Entry> &l, const char *, unsigned)
    {
        return static_cast<Visitor &>(*this).entries(f, l);
    }
    template <class Entry>
    bool udads(const char *f, const list_ref<Entry> &l, const char *, unsigned)
    {
        return static_cast<Visitor &>(*this).entries(f, l);
    }
};

// Calls f(view) with `base` as the view of PDU type `id`; false for an
// unknown `id`.
template <class F> bool with_view_of(std::uint32_t id, const view_base &base, F &&f)
{
    switch (id) {
#define TVX_PDU(name, constant, id)                                                           \
    case id:                                                                                  \
        return f(static_cast<const name##_view &>(base));
#include "def_frame/pdus.def"
    default:
        return false;
    }
}

// The same passes over a view that is not to change (writers of text).
template <class View, class V> bool visit_view(const View &r, V &v)
{
    return view_access::visit(const_cast<View &>(r), v);
}

// Calls f(view) with the alternative of the body that the PDU holds.
template <class F> bool with_body(const pdu_view &p, F &&f)
{
    return std::visit([&](const auto &b) { return f(b); }, p.body());
}

} // namespace detail

// The passes as free functions beside those of the records, where the
// codec's templates look for them.
#define TVX_NODE(name)                                                                        \
    template <class V> TARVEX_VISIT constexpr bool visit(name##_view &r, V &v)                \
    {                                                                                         \
        return detail::view_access::visit(r, v);                                              \
    }
#include "def_frame/nodes.def"
#define TVX_PDU(name, constant, id)                                                           \
    template <class V> TARVEX_VISIT constexpr bool visit(name##_view &r, V &v)                \
    {                                                                                         \
        return detail::view_access::visit(r, v);                                              \
    }
#include "def_frame/pdus.def"

} // namespace tarvex

#endif
