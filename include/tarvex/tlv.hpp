// The optional parameters (TLVs) of SMPP v3.4 as typed C++ values, from the
// tag table def_frame/tlv_tags.def that the codec and its dumps read:
//  - tarvex::tlv_tags(): every standard tag with its name, kind and size;
//    tarvex::find_tlv_tag(tag) looks one up;
//  - tarvex::tlv::<name> (tlv::message_payload, tlv::message_state, ...):
//    one constant per tag whose type carries the kind of its value, for the
//    typed getters (find_tlv) and adders (record<T>::add_tlv).
#ifndef TARVEX_TLV_HPP
#define TARVEX_TLV_HPP

#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>

#include "codes.hpp"

namespace tarvex {

// How a parameter's value travels: an unsigned big-endian integer of
// `size` octets, a C-Octet String of at most `size` octets with its NUL, or
// at most `size` octets.
enum class tlv_kind : std::uint8_t { integer, cstring, octets };

struct tlv_tag_info {
    std::uint16_t tag;
    std::string_view name;
    tlv_kind kind;
    std::uint16_t size;
};

namespace detail {

inline constexpr tlv_tag_info tlv_table[] = {
#define TVX_TLV_TAG(tag, name, kind, size) {tag, #name, tlv_kind::kind, size},
#include "def_frame/tlv_tags.def"
};

template <int Size> struct uint_of;
template <> struct uint_of<1> { using type = std::uint8_t; };
template <> struct uint_of<2> { using type = std::uint16_t; };
template <> struct uint_of<4> { using type = std::uint32_t; };

// The type of an integer parameter's value: the code's enum or the bit
// field's value type for a parameter that holds one, else the unsigned
// integer of its size.
template <std::uint16_t Tag, int Size> struct tlv_int_type {
    using type = typename uint_of<Size>::type;
};
template <> struct tlv_int_type<0x0427, 1> { // message_state
    using type = message_state;
};
template <> struct tlv_int_type<0x0030, 1> { // ms_msg_wait_facilities
    using type = msg_wait_facilities;
};
template <> struct tlv_int_type<0x0302, 1> { // callback_num_pres_ind
    using type = callback_num_pres_ind;
};

} // namespace detail

// The standard's tags in ascending order.
constexpr std::span<const tlv_tag_info> tlv_tags() { return detail::tlv_table; }

// The entry of `tag`, or null for a tag the standard does not define
// (vendor tags 0x1400 to 0x3FFF among them).
constexpr const tlv_tag_info *find_tlv_tag(std::uint16_t tag)
{
    for (const tlv_tag_info &t : detail::tlv_table)
        if (t.tag == tag)
            return &t;
    return nullptr;
}

namespace tlv {

// An integer parameter; its value is a T of sizeof(T) octets, an unsigned
// integer, the enum of the code it holds (message_state) or the value type
// of its bits (ms_msg_wait_facilities, callback_num_pres_ind).
template <class T> struct int_param {
    using value_type = T;
    static constexpr tlv_kind kind = tlv_kind::integer;
    std::uint16_t tag;
    std::string_view name;
};

// A C-Octet String parameter of at most `max` octets, NUL included; its
// value is the text before the NUL.
struct cstr_param {
    using value_type = std::string_view;
    static constexpr tlv_kind kind = tlv_kind::cstring;
    std::uint16_t tag;
    std::string_view name;
    std::uint16_t max;
};

// An octet string parameter of at most `max` octets.
struct octet_param {
    using value_type = std::span<const std::uint8_t>;
    static constexpr tlv_kind kind = tlv_kind::octets;
    std::uint16_t tag;
    std::string_view name;
    std::uint16_t max;
};

#define TVX_TLV_INT(tag, name, size)                                                       \
    inline constexpr int_param<detail::tlv_int_type<tag, size>::type> name{tag, #name};
#define TVX_TLV_CSTR(tag, name, max) inline constexpr cstr_param name{tag, #name, max};
#define TVX_TLV_OSTR(tag, name, max) inline constexpr octet_param name{tag, #name, max};
#include "def_frame/tlv_tags.def"

} // namespace tlv

// A tlv::<name> constant: a tag and the kind of its value.
template <class P>
concept tlv_constant = requires(const P &p) {
    typename P::value_type;
    { p.tag } -> std::convertible_to<std::uint16_t>;
    P::kind;
};

} // namespace tarvex

#endif
