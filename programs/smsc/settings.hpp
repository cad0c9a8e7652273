// What a configuration says: the accounts, how messages end, the fault
// rules and the named profiles that group them. Everything the simulator
// does differently from one run to another comes from here and its seed.
#ifndef TARVEX_SMSC_SETTINGS_HPP
#define TARVEX_SMSC_SETTINGS_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tarvex/codes.hpp>

#include "smpp_time.hpp"

namespace tarvex::smsc {

// Bind types as bits, so that an account allows any set of them.
enum bind_type : std::uint8_t { bind_tx = 1, bind_rx = 2, bind_trx = 4 };
inline constexpr std::uint8_t all_bind_types = bind_tx | bind_rx | bind_trx;

// Where the simulator connects to send an account's outbind.
struct outbind_address {
    std::string host;
    std::uint16_t port = 0;
};

struct account {
    std::string system_id;
    std::string password; // compared, never shown
    std::uint8_t bind_types = all_bind_types;
    std::optional<std::string> system_type;   // when set, a bind must give it
    std::optional<std::string> address_range; // when set, a bind gives it or none
    unsigned max_binds = 0; // sessions bound at once; 0: no limit
    unsigned window = 0;    // unanswered requests a session may have; 0: no limit
    double rate = 0;        // messages/s of the account; 0: no limit
    std::string profile = "healthy";
    std::optional<outbind_address> outbind; // the ESME's listener, for --outbind
};

enum class fault_kind : std::uint8_t {
#define TVX_FAULT(ident, name) ident,
#include "fault_kinds.def"
};

// A range of milliseconds; a value drawn uniformly from it (min when equal).
struct millis_range {
    millis min = 0, max = 0;
};

struct fault_rule {
    fault_kind kind = fault_kind::refuse;
    std::string account; // empty: every account
    std::string prefix;  // of the destination address; empty: every request
    double share = 100;  // percent of the requests it applies to
    command_status status = command_status::ESME_RSYSERR; // refuse, generic_nack
    double rate = 0;           // throttle
    std::size_t backlog = 0;   // queue_full
    millis_range delay;        // delay
    std::uint16_t tag = 0x1400;       // vendor_tlv
    std::vector<std::uint8_t> value;  // vendor_tlv
};

struct profile {
    std::string name;
    std::vector<fault_rule> rules;
};

// A final state and its share in percent; `error` goes into the receipt's
// err field.
struct state_share {
    message_state state = message_state::delivered;
    double share = 100;
    unsigned error = 0;
};

// Messages to destinations starting with `prefix` end in `state`.
struct prefix_state {
    std::string prefix;
    message_state state = message_state::delivered;
    unsigned error = 0;
};

enum class id_format : std::uint8_t { decimal, hex, uuid };

struct settings {
    std::uint64_t seed = 1;
    std::string system_id = "tarvex-smsc"; // in bind responses
    id_format message_ids = id_format::decimal;
    std::size_t store_limit = 100000;
    millis_range receipt_delay;
    std::vector<state_share> final_states{{message_state::delivered, 100, 0}};
    std::vector<prefix_state> routes;
    // Destinations out of reach until marked available again: messages to
    // them wait (state ENROUTE), or end in the state given.
    std::vector<prefix_state> unavailable;
    std::vector<account> accounts;
    std::vector<fault_rule> rules; // for every account, besides its profile's
    std::vector<profile> profiles; // the built-in ones, then the configured ones
    // Of every session: the first sequence_number of the SMSC's requests
    // (near 0x7FFFFFFF, ESMEs see the wrap to 1 soon), and enquire_link
    // after this much silence from the ESME (0: never).
    std::uint32_t first_sequence_number = 1;
    millis enquire_link_ms = 0;
    // A mobile-originated deliver_sm the ESME refuses, or leaves unanswered
    // for `deliver_timeout_ms`, goes again after `mo_retry_ms`, `mo_tries`
    // times in all (1: never again).
    millis mo_retry_ms = 10000;
    unsigned mo_tries = 3;
    millis deliver_timeout_ms = 10000;
};

// The built-in profiles: healthy, flaky, throttling, slow, dead.
std::vector<profile> builtin_profiles();

// With no configuration file: one account, `demo` with password `demo`,
// every bind type, and the built-in profiles.
settings default_settings();

// The profile of that name, or null.
const profile *find_profile(const settings &s, std::string_view name);

// The name a configuration gives a fault kind, and back.
std::string_view fault_name(fault_kind k);
std::optional<fault_kind> fault_of_name(std::string_view name);

} // namespace tarvex::smsc

#endif
