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
#include <optional>
#include <ostream>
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
// What every bit field type has: its octet, taken explicitly, given back
// implicitly (so it goes wherever the field's integer went), and compared.
template <class Self> class octet_bits {
  public:
    constexpr octet_bits() noexcept = default;
    constexpr explicit octet_bits(std::uint8_t octet) noexcept : v_(octet) {}
    constexpr operator std::uint8_t() const noexcept { return v_; }
    friend constexpr bool operator==(Self a, Self b) noexcept
    {
        return std::uint8_t(a) == std::uint8_t(b);
    }

  protected:
    std::uint8_t v_ = 0;
};
} // namespace detail

// esm_class, its three parts as the octet holds them.
// Bits 1-0: the messaging mode.
enum class messaging_mode : std::uint8_t {
    default_mode = 0x00,
    datagram = 0x01,
    forward = 0x02, // transaction mode
    store_and_forward = 0x03,
};
// Bits 5-2: the message type, at its place in the octet.
enum class message_type : std::uint8_t {
    normal = 0x00,
    delivery_receipt = 0x04,     // SMSC delivery receipt
    delivery_ack = 0x08,         // SME delivery acknowledgement
    user_ack = 0x10,             // SME manual or user acknowledgement
    conversation_abort = 0x18,   // Korean CDMA
    intermediate_notification = 0x20,
};

// An esm_class octet with its parts by name.
class esm_class : public detail::octet_bits<esm_class> {
  public:
    using octet_bits::octet_bits;
    constexpr esm_class() noexcept = default;
    constexpr esm_class(messaging_mode m, message_type t = message_type::normal,
                        bool udh_indicator = false, bool reply_path = false) noexcept
        : octet_bits(static_cast<std::uint8_t>(static_cast<unsigned>(m) | static_cast<unsigned>(t) |
                                               (udh_indicator ? 0x40u : 0u) |
                                               (reply_path ? 0x80u : 0u)))
    {
    }

    constexpr messaging_mode mode() const noexcept { return messaging_mode(v_ & 0x03); }
    constexpr message_type type() const noexcept { return message_type(v_ & 0x3C); }
    // Bit 6: the user data begins with a user data header.
    constexpr bool udh_indicator() const noexcept { return v_ & 0x40; }
    // Bit 7: a reply path is set.
    constexpr bool reply_path() const noexcept { return v_ & 0x80; }
    // A delivery receipt or an intermediate notification: the SMSC's word
    // on a message sent earlier.
    constexpr bool is_receipt() const noexcept
    {
        return type() == message_type::delivery_receipt ||
               type() == message_type::intermediate_notification;
    }

    constexpr esm_class with_mode(messaging_mode m) const noexcept
    {
        return esm_class(static_cast<std::uint8_t>((v_ & ~0x03u) | static_cast<unsigned>(m)));
    }
    constexpr esm_class with_type(message_type t) const noexcept
    {
        return esm_class(static_cast<std::uint8_t>((v_ & ~0x3Cu) | static_cast<unsigned>(t)));
    }
    constexpr esm_class with_udh_indicator(bool on) const noexcept
    {
        return esm_class(static_cast<std::uint8_t>((v_ & ~0x40u) | (on ? 0x40u : 0u)));
    }
    constexpr esm_class with_reply_path(bool on) const noexcept
    {
        return esm_class(static_cast<std::uint8_t>((v_ & ~0x80u) | (on ? 0x80u : 0u)));
    }
};

// registered_delivery, its three parts as the octet holds them.
// Bits 1-0: the SMSC delivery receipt asked for.
enum class receipt : std::uint8_t {
    none = 0x00,
    on_success_or_failure = 0x01,
    on_failure = 0x02,
};
// Bits 3-2: the SME acknowledgements asked for, at their place in the octet.
enum class acknowledgements : std::uint8_t {
    none = 0x00,
    delivery = 0x04,
    user = 0x08, // manual or user acknowledgement
    both = 0x0C,
};

class registered_delivery : public detail::octet_bits<registered_delivery> {
  public:
    using octet_bits::octet_bits;
    constexpr registered_delivery() noexcept = default;
    constexpr registered_delivery(::tarvex::receipt r,
                                  ::tarvex::acknowledgements a = acknowledgements::none,
                                  bool intermediate_notification = false) noexcept
        : octet_bits(static_cast<std::uint8_t>(static_cast<unsigned>(r) | static_cast<unsigned>(a) |
                                               (intermediate_notification ? 0x10u : 0u)))
    {
    }

    constexpr ::tarvex::receipt receipt() const noexcept { return ::tarvex::receipt(v_ & 0x03); }
    constexpr ::tarvex::acknowledgements acknowledgements() const noexcept
    {
        return ::tarvex::acknowledgements(v_ & 0x0C);
    }
    // Bit 4: intermediate notifications asked for.
    constexpr bool intermediate_notification() const noexcept { return v_ & 0x10; }
};

// ms_msg_wait_facilities: a message waiting indication and its kind.
enum class waiting_type : std::uint8_t { voicemail = 0, fax = 1, email = 2, other = 3 };
class msg_wait_facilities : public detail::octet_bits<msg_wait_facilities> {
  public:
    using octet_bits::octet_bits;
    constexpr msg_wait_facilities() noexcept = default;
    constexpr msg_wait_facilities(bool active, waiting_type t) noexcept
        : octet_bits(static_cast<std::uint8_t>((active ? 0x80u : 0u) | static_cast<unsigned>(t)))
    {
    }
    // Bit 7: the indication is set (else cleared).
    constexpr bool active() const noexcept { return v_ & 0x80; }
    // Bits 1-0.
    constexpr waiting_type type() const noexcept { return waiting_type(v_ & 0x03); }
};

// callback_num_pres_ind: whether the callback number may be shown, and how
// it was screened.
enum class presentation : std::uint8_t {
    allowed = 0x00,
    restricted = 0x04,
    not_available = 0x08,
};
enum class screening : std::uint8_t {
    not_screened = 0,      // user provided
    verified_passed = 1,   // user provided
    verified_failed = 2,   // user provided
    network_provided = 3,
};
class callback_num_pres_ind : public detail::octet_bits<callback_num_pres_ind> {
  public:
    using octet_bits::octet_bits;
    constexpr callback_num_pres_ind() noexcept = default;
    constexpr callback_num_pres_ind(::tarvex::presentation p, ::tarvex::screening s) noexcept
        : octet_bits(static_cast<std::uint8_t>(static_cast<unsigned>(p) | static_cast<unsigned>(s)))
    {
    }
    // Bits 3-2, at their place in the octet.
    constexpr ::tarvex::presentation presentation() const noexcept
    {
        return ::tarvex::presentation(v_ & 0x0C);
    }
    // Bits 1-0.
    constexpr ::tarvex::screening screening() const noexcept
    {
        return ::tarvex::screening(v_ & 0x03);
    }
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

// Whether pdus.def lists the command_id.
constexpr bool is_pdu(std::uint32_t id) { return !code_name(command_id{id}).empty(); }
constexpr std::uint32_t response_bit = 0x80000000u;

// A value of `octets` octets in hex: "0x07", "0x00000401".
inline std::string hex_value(std::uint32_t v, int octets)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%0*X", 2 * octets, v);
    return hex;
}
inline std::string hex_octet(std::uint8_t v) { return hex_value(v, 1); }

template <class E> std::string code_string(E v)
{
    std::string_view name = code_name(v);
    if (!name.empty())
        return std::string(name);
    return hex_value(static_cast<std::uint32_t>(v), static_cast<int>(sizeof(E)));
}

} // namespace detail

// Requests and responses, by the PDUs that def_frame/pdus.def lists: a
// response's command_id is its request's with the top bit set. A value
// that names no PDU is neither. generic_nack is a response to no request;
// alert_notification and outbind are requests without a response.
constexpr bool is_request(command_id id)
{
    auto v = static_cast<std::uint32_t>(id);
    return !(v & detail::response_bit) && detail::is_pdu(v);
}
constexpr bool is_response(command_id id)
{
    auto v = static_cast<std::uint32_t>(id);
    return (v & detail::response_bit) && detail::is_pdu(v);
}
// The response to a request, or nothing.
constexpr std::optional<command_id> response_id(command_id id)
{
    auto r = static_cast<std::uint32_t>(id) | detail::response_bit;
    if (!is_request(id) || !detail::is_pdu(r))
        return std::nullopt;
    return command_id{r};
}
// The request that a response answers, or nothing.
constexpr std::optional<command_id> request_id(command_id id)
{
    auto r = static_cast<std::uint32_t>(id) & ~detail::response_bit;
    if (!is_response(id) || !detail::is_pdu(r))
        return std::nullopt;
    return command_id{r};
}

// "submit_sm", "ESME_RINVDSTADR", "International", "ISDN (E.163/E.164)",
// "DELIVERED": the names the record dumps show; "0x00000401" and the like for
// a value without one.
inline std::string to_string(command_id v) { return detail::code_string(v); }
inline std::string to_string(command_status v) { return detail::code_string(v); }
inline std::string to_string(ton v) { return detail::code_string(v); }
inline std::string to_string(npi v) { return detail::code_string(v); }
inline std::string to_string(message_state v) { return detail::code_string(v); }

inline std::ostream &operator<<(std::ostream &o, command_id v) { return o << to_string(v); }
inline std::ostream &operator<<(std::ostream &o, command_status v) { return o << to_string(v); }
inline std::ostream &operator<<(std::ostream &o, ton v) { return o << to_string(v); }
inline std::ostream &operator<<(std::ostream &o, npi v) { return o << to_string(v); }
inline std::ostream &operator<<(std::ostream &o, message_state v) { return o << to_string(v); }
// The bit fields as their octet in hex: "0x43".
inline std::ostream &operator<<(std::ostream &o, esm_class v)
{
    return o << detail::hex_octet(v);
}
inline std::ostream &operator<<(std::ostream &o, registered_delivery v)
{
    return o << detail::hex_octet(v);
}
inline std::ostream &operator<<(std::ostream &o, msg_wait_facilities v)
{
    return o << detail::hex_octet(v);
}
inline std::ostream &operator<<(std::ostream &o, callback_num_pres_ind v)
{
    return o << detail::hex_octet(v);
}

} // namespace tarvex

#endif
