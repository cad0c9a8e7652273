// Views: a decoded PDU that borrows the caller's bytes. tarvex::decode checks
// a PDU with the rules and error texts of tarvex_unpack2 and gives a
// pdu_view; its body() is a std::variant of the 27 <pdu>_view types, each
// generated from the PDU's field list, with one accessor per field named as
// the field. A view copies nothing and allocates nothing; it stays valid as
// long as the bytes it was decoded from.
//
// Views lift two limits of the C records: an optional parameter value may
// have any length a TLV can carry (up to 65535 octets), and every PDU keeps
// its optional parameters, also those whose record has no list for them
// (data_sm_resp, query_sm_resp, ...).
#ifndef TARVEX_VIEWS_HPP
#define TARVEX_VIEWS_HPP

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ranges>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "codes.hpp"
#include "result.hpp"
#include "tarvex_export.h"
#include "tarvex_structs.h"

namespace tarvex {

namespace detail {
// The library's decoder: the one code that fills views.
struct view_access;

// What only the decoder can give, to make a pdu_view.
class view_key {
    friend struct view_access;
    view_key() = default;
};

// The members behind the accessors: plain pointers and sizes, which a view
// of a PDU leaves for the decoder to write (clearing them first would cost
// a decode more than some of its fields do), and 1-octet fields in a type
// that is not a character type (a store to it cannot alias the decoder's
// position, which then stays in a register).
enum octet_field : std::uint8_t {};
struct text_ref {
    const char *data;
    std::size_t size;
    operator std::string_view() const noexcept { return {data, size}; }
};
struct octets_ref {
    const std::uint8_t *data;
    std::size_t size;
    operator std::span<const std::uint8_t>() const noexcept { return {data, size}; }
};

// A list inside a PDU: the octets from its first entry to the end of the
// PDU, and how many entries there are.
template <class Entry> struct list_ref {
    octets_ref octets;
    std::uint32_t count;
};
} // namespace detail

// The list entries: tlv_view (tag(), length(), value()), dad_sme_view,
// dad_view (a submit_multi destination: dest_flag(), then sme() or
// dl_name()) and udad_view (a submit_multi_resp unsuccessful destination).
#define TVX_VIEW_INIT {}
#include "view_fields.inc"
#define TVX_NODE(name)                                                                     \
    class name##_view {                                                                    \
        friend struct ::tarvex::detail::view_access;
#define TVX_NODE_END(name)                                                                 \
    }                                                                                      \
    ;
#include "def_frame/nodes.def"
#undef TVX_VIEW_FIELD
#undef TVX_VIEW_INIT

namespace detail {
// What a forward iterator over list entries has whatever finds the next
// entry: Iterator gives operator*, operator++ and operator==.
template <class Iterator, class Entry> struct entry_iterator {
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using reference = const Entry &;
    using pointer = const Entry *;
    using iterator_category = std::forward_iterator_tag;

    const Entry *operator->() const noexcept { return &*static_cast<const Iterator &>(*this); }
    Iterator operator++(int) noexcept
    {
        Iterator old = static_cast<Iterator &>(*this);
        ++static_cast<Iterator &>(*this);
        return old;
    }
};

// Reads the entry at `p` of a list that decode has checked, and moves `p`
// past it; false (and nothing read) when it is not there.
TARVEX_EXTERN bool read_entry(const std::uint8_t *&p, const std::uint8_t *end, tlv_view &out);
TARVEX_EXTERN bool read_entry(const std::uint8_t *&p, const std::uint8_t *end, dad_view &out);
TARVEX_EXTERN bool read_entry(const std::uint8_t *&p, const std::uint8_t *end, udad_view &out);
} // namespace detail

// The entries of a list in wire order, for range-for; entries are read as
// the iteration reaches them.
template <class Entry> class entry_range {
  public:
    class iterator : public detail::entry_iterator<iterator, Entry> {
      public:
        iterator() = default;
        const Entry &operator*() const noexcept { return cur_; }
        iterator &operator++() noexcept
        {
            if (left_ > 0 && --left_ > 0)
                load();
            return *this;
        }
        using detail::entry_iterator<iterator, Entry>::operator++;
        // Iterators of one range: equal when as many entries are left.
        bool operator==(const iterator &o) const noexcept { return left_ == o.left_; }

      private:
        friend class entry_range;
        iterator(const detail::list_ref<Entry> &l) noexcept
            : next_(l.octets.data), end_(l.octets.data + l.octets.size), left_(l.count)
        {
            if (left_ > 0)
                load();
        }
        void load() noexcept
        {
            if (!detail::read_entry(next_, end_, cur_))
                left_ = 0;
        }
        Entry cur_{};
        const std::uint8_t *next_ = nullptr;
        const std::uint8_t *end_ = nullptr;
        std::uint32_t left_ = 0;
    };

    entry_range() = default;
    explicit entry_range(const detail::list_ref<Entry> &l) noexcept : list_(l) {}
    iterator begin() const noexcept { return iterator(list_); }
    iterator end() const noexcept { return iterator(); }
    std::uint32_t size() const noexcept { return list_.count; }
    bool empty() const noexcept { return list_.count == 0; }

  private:
    detail::list_ref<Entry> list_{};
};

using tlv_range = entry_range<tlv_view>;
using dad_range = entry_range<dad_view>;
using udad_range = entry_range<udad_view>;

namespace detail {
// What every PDU view has besides its fields: the PDU's bytes and its
// optional parameters.
class view_base {
  public:
    std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
    tlv_range tlvs() const noexcept { return tlv_range{tlvs_}; }

  protected:
    view_base() noexcept {}

  private:
    friend struct ::tarvex::detail::view_access;
    octets_ref bytes_;
    list_ref<tlv_view> tlvs_;
};
} // namespace detail

// The 27 PDU views, submit_sm_view and the others: the header's four fields
// and the body's, each an accessor named as the field.
// Each is made by the decoder alone, which writes all its members.
#define TVX_VIEW_INIT
#include "view_fields.inc"
#define TVX_PDU(name, constant, id_)                                                       \
    class name##_view : public ::tarvex::detail::view_base {                               \
        friend struct ::tarvex::detail::view_access;                                       \
                                                                                           \
      public:                                                                              \
        using record_type = ::name##_t;                                                    \
        static constexpr ::tarvex::command_id pdu_id = ::tarvex::command_id::name;         \
        static constexpr std::string_view pdu_name = #name;                                \
        explicit name##_view(::tarvex::detail::view_key) noexcept {}                       \
        /* A response whose body was left out: its header alone, as SMSCs   */             \
        /* refuse a bind or a submission; its body fields are then empty.   */             \
        /* (A record above the header's four integers has body fields.)     */             \
        bool header_only() const noexcept                                                  \
        {                                                                                  \
            return sizeof(record_type) > 4 * sizeof(std::uint32_t) && bytes().size() == 16; \
        }
#define TVX_PDU_END(name)                                                                  \
    }                                                                                      \
    ;
#include "def_frame/pdus.def"
#undef TVX_VIEW_FIELD
#undef TVX_VIEW_INIT

namespace detail {
template <class Void, class... Views> struct body_of {
    using type = std::variant<Views...>;
};
} // namespace detail

// A decoded PDU of any type.
class pdu_view {
  public:
    // The 27 views in the order of def_frame/pdus.def.
    using body_type = detail::body_of<void
#define TVX_PDU(name, constant, id) , name##_view
#include "def_frame/pdus.def"
                                      >::type;

    // The header, from the PDU's first 16 octets.
    std::uint32_t command_length() const noexcept { return load(0); }
    ::tarvex::command_id command_id() const noexcept { return ::tarvex::command_id{load(4)}; }
    ::tarvex::command_status command_status() const noexcept
    {
        return ::tarvex::command_status{load(8)};
    }
    std::uint32_t sequence_number() const noexcept { return load(12); }
    // The PDU's name: "submit_sm", ...
    std::string_view name() const noexcept { return detail::code_name(command_id()); }
    const body_type &body() const noexcept { return body_; }
    std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
    tlv_range tlvs() const noexcept
    {
        return std::visit([](const auto &b) { return b.tlvs(); }, body_);
    }
    bool header_only() const noexcept
    {
        return std::visit([](const auto &b) { return b.header_only(); }, body_);
    }

    // Made by the decoder alone: its body an empty view of type View.
    template <class View>
    pdu_view(detail::view_key k, std::in_place_type_t<View> t) : body_(t, k)
    {
    }

  private:
    friend struct detail::view_access;
    std::uint32_t load(std::size_t at) const noexcept
    {
        const std::uint8_t *p = bytes_.data + at;
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
               p[3];
    }
    detail::octets_ref bytes_;
    body_type body_;
};

// Decodes the PDU in `pdu` (its type from octets 4 to 7), or gives the
// error that tarvex_unpack2 gives for it. The view borrows `pdu`.
TARVEX_EXTERN result<pdu_view> decode(std::span<const std::uint8_t> pdu);

// The same for a PDU that must be of the view's type (TARVEX_EMISMATCH
// otherwise), as tarvex_unpack with its command_id.
TARVEX_EXTERN result<pdu_view> decode(std::span<const std::uint8_t> pdu, command_id want);
template <class View> result<View> decode_as(std::span<const std::uint8_t> pdu)
{
    result<pdu_view> v = decode(pdu, View::pdu_id);
    if (!v)
        return v.error();
    return *std::get_if<View>(&v->body());
}

// The octets to decode may come as any contiguous run of octet-sized
// values: a std::span<const std::byte>, a std::string_view, a std::string,
// a std::vector or std::array of char or std::uint8_t, or a pointer and a
// length. A view borrows them, so a temporary container, which would be
// gone before the view is used, does not compile; a temporary span or
// string_view (which borrow in turn) does.
template <class O>
concept octet_type = std::same_as<std::remove_cv_t<O>, std::uint8_t> ||
                     std::same_as<std::remove_cv_t<O>, char> ||
                     std::same_as<std::remove_cv_t<O>, unsigned char> ||
                     std::same_as<std::remove_cv_t<O>, std::byte>;
template <class C>
concept octet_range = std::ranges::contiguous_range<C> && std::ranges::sized_range<C> &&
                      octet_type<std::ranges::range_value_t<C>>;

namespace detail {
template <octet_type O> std::span<const std::uint8_t> octets_of(const O *p, std::size_t n)
{
    return {reinterpret_cast<const std::uint8_t *>(p), n};
}
template <octet_range C> std::span<const std::uint8_t> octets_of(const C &c)
{
    return octets_of(std::ranges::data(c), std::ranges::size(c));
}
// A container that owns its octets, passed as a temporary.
template <class C>
concept owning_temporary = octet_range<C> && !std::ranges::borrowed_range<C> &&
                           !std::is_lvalue_reference_v<C>;
} // namespace detail

template <octet_range C> result<pdu_view> decode(const C &pdu)
{
    return decode(detail::octets_of(pdu));
}
template <octet_range C> result<pdu_view> decode(const C &pdu, command_id want)
{
    return decode(detail::octets_of(pdu), want);
}
template <class View, octet_range C> result<View> decode_as(const C &pdu)
{
    return decode_as<View>(detail::octets_of(pdu));
}
template <octet_type O> result<pdu_view> decode(const O *pdu, std::size_t n)
{
    return decode(detail::octets_of(pdu, n));
}
template <octet_type O> result<pdu_view> decode(const O *pdu, std::size_t n, command_id want)
{
    return decode(detail::octets_of(pdu, n), want);
}
template <class View, octet_type O> result<View> decode_as(const O *pdu, std::size_t n)
{
    return decode_as<View>(detail::octets_of(pdu, n));
}
template <class C>
    requires detail::owning_temporary<C>
result<pdu_view> decode(C &&pdu) = delete;
template <class C>
    requires detail::owning_temporary<C>
result<pdu_view> decode(C &&pdu, command_id want) = delete;
template <class View, class C>
    requires detail::owning_temporary<C>
result<View> decode_as(C &&pdu) = delete;

} // namespace tarvex

#endif
