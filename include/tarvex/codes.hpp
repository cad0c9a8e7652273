// The named codes of SMPP v3.4 as C++ types, generated from the same tables
// that the record dumps read (def_frame/pdus.def, command_status.def,
// ton.def, npi.def, message_state.def): one enum class each, with a
// to_string that gives the standard's name, or the number in hex for a value
// the standard does not name. An enum holds any value of its underlying
// type, named or not, so that a decoded PDU never loses a code.
#ifndef TARVEX_CODES_HPP
#define TARVEX_CODES_HPP

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tarvex {

enum class command_id : std::uint32_t {
#define TVX_PDU(name, constant, id) name = id##u,
#include "def_frame/pdus.def"
};

enum class command_status : std::uint32_t {
#define TVX_STATUS_CODE(value, name) name = value##u,
#include "def_frame/command_status.def"
};

// Type of number.
enum class ton : std::uint8_t {
#define TVX_TON_CODE(value, ident, text) ident = value,
#include "def_frame/ton.def"
};

// Numbering plan indicator.
enum class npi : std::uint8_t {
#define TVX_NPI_CODE(value, ident, text) ident = value,
#include "def_frame/npi.def"
};

enum class message_state : std::uint8_t {
#define TVX_MSG_STATE_CODE(value, ident, text) ident = value,
#include "def_frame/message_state.def"
};

namespace detail {

// The standard's name of a code, empty for a value it does not name.
constexpr std::string_view code_name(command_id v)
{
    switch (v) {
#define TVX_PDU(name, constant, id)                                                        \
    case command_id::name:                                                                 \
        return #name;
#include "def_frame/pdus.def"
    }
    return {};
}
constexpr std::string_view code_name(command_status v)
{
    switch (v) {
#define TVX_STATUS_CODE(value, name)                                                       \
    case command_status::name:                                                             \
        return #name;
#include "def_frame/command_status.def"
    }
    return {};
}
constexpr std::string_view code_name(ton v)
{
    switch (v) {
#define TVX_TON_CODE(value, ident, text)                                                   \
    case ton::ident:                                                                       \
        return text;
#include "def_frame/ton.def"
    }
    return {};
}
constexpr std::string_view code_name(npi v)
{
    switch (v) {
#define TVX_NPI_CODE(value, ident, text)                                                   \
    case npi::ident:                                                                       \
        return text;
#include "def_frame/npi.def"
    }
    return {};
}
constexpr std::string_view code_name(message_state v)
{
    switch (v) {
#define TVX_MSG_STATE_CODE(value, ident, text)                                             \
    case message_state::ident:                                                             \
        return text;
#include "def_frame/message_state.def"
    }
    return {};
}

template <class E> std::string code_string(E v)
{
    std::string_view name = code_name(v);
    if (!name.empty())
        return std::string(name);
    char hex[16];
    auto n = static_cast<std::uint32_t>(v);
    std::snprintf(hex, sizeof hex, "0x%0*X", static_cast<int>(2 * sizeof(E)), n);
    return hex;
}

} // namespace detail

// "submit_sm", "ESME_RINVDSTADR", "International", "ISDN (E.163/E.164)",
// "DELIVERED": the names the record dumps show; "0x00000401" and the like for
// a value without one.
inline std::string to_string(command_id v) { return detail::code_string(v); }
inline std::string to_string(command_status v) { return detail::code_string(v); }
inline std::string to_string(ton v) { return detail::code_string(v); }
inline std::string to_string(npi v) { return detail::code_string(v); }
inline std::string to_string(message_state v) { return detail::code_string(v); }

} // namespace tarvex

#endif
