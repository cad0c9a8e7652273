// Typed getters of optional parameters, on any view and on any record with
// a parameter list: find_tlv(v, tlv::message_state) gives the value of the
// first parameter of that tag as its kind's type (an integer, a
// std::string_view for a C-Octet String, a span of octets), or nothing when
// the PDU has none or its value does not have the parameter's size.
// find_tlv(v, tag) gives the parameter itself.
#ifndef TARVEX_FIND_TLV_HPP
#define TARVEX_FIND_TLV_HPP

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "record.hpp"
#include "tlv.hpp"
#include "views.hpp"

namespace tarvex {

namespace detail {

// A parameter's value from its octets. A C-Octet String is the text before
// its first NUL (all octets, when a peer left the NUL out).
template <class U>
std::optional<U> tlv_value_of(const tlv::int_param<U> &, std::span<const std::uint8_t> v)
{
    if (v.size() != sizeof(U))
        return std::nullopt;
    std::uint32_t n = 0;
    for (std::uint8_t o : v)
        n = n << 8 | o;
    return static_cast<U>(n);
}
inline std::optional<std::string_view> tlv_value_of(const tlv::cstr_param &,
                                                    std::span<const std::uint8_t> v)
{
    std::string_view s(reinterpret_cast<const char *>(v.data()), v.size());
    return s.substr(0, s.find('\0'));
}
inline std::optional<std::span<const std::uint8_t>> tlv_value_of(const tlv::octet_param &,
                                                                 std::span<const std::uint8_t> v)
{
    return v;
}

// A record's node holds a standard integer parameter of its size in val08,
// val16 or val32, and every other value in `octet`.
template <class U>
std::optional<U> tlv_value_of(const tlv::int_param<U> &, const tlv_t &n)
{
    if (n.length != sizeof(U))
        return std::nullopt;
    if constexpr (sizeof(U) == 1)
        return static_cast<U>(n.value.val08);
    else if constexpr (sizeof(U) == 2)
        return static_cast<U>(n.value.val16);
    else
        return static_cast<U>(n.value.val32);
}
template <class P> std::optional<typename P::value_type> tlv_value_of(const P &p, const tlv_t &n)
{
    std::size_t len = n.length < sizeof n.value.octet ? n.length : sizeof n.value.octet;
    return tlv_value_of(p, std::span<const std::uint8_t>(n.value.octet, len));
}

} // namespace detail

template <class V>
concept tlv_holder = requires(const V &v) {
    { v.tlvs() } -> std::same_as<tlv_range>;
};

template <tlv_holder View> std::optional<tlv_view> find_tlv(const View &v, std::uint16_t tag)
{
    for (const tlv_view &t : v.tlvs())
        if (t.tag() == tag)
            return t;
    return std::nullopt;
}

template <tlv_holder View, tlv_constant P>
std::optional<typename P::value_type> find_tlv(const View &v, const P &param)
{
    if (std::optional<tlv_view> t = find_tlv(v, param.tag))
        return detail::tlv_value_of(param, t->value());
    return std::nullopt;
}

template <detail::has_tlvs T> const tlv_t *find_tlv(const record<T> &r, std::uint16_t tag)
{
    for (const tlv_t &t : r.tlvs())
        if (t.tag == tag)
            return &t;
    return nullptr;
}

template <detail::has_tlvs T, tlv_constant P>
std::optional<typename P::value_type> find_tlv(const record<T> &r, const P &param)
{
    if (const tlv_t *t = find_tlv(r, param.tag))
        return detail::tlv_value_of(param, *t);
    return std::nullopt;
}

} // namespace tarvex

#endif
