// libtarvex text helpers (C++20): message text the way phones see it.
//
//  - character sets: UTF-8 to and from GSM 03.38 (default alphabet and
//    extension table, one septet an octet or packed 7-bit), UCS-2 /
//    UTF-16BE, Latin-1 and IA5; what fits GSM 03.38 and what it costs;
//  - long messages split into parts ready for submit_sm records, carried by
//    a concatenation UDH, the sar_* parameters or one message_payload;
//  - reassembly of incoming parts, with a clock the caller passes in;
//  - user data headers parsed and built, any information elements;
//  - delivery receipts read tolerantly and written.
//
// Plain functions over bytes, no global state, no exceptions: each call is
// safe from any thread, and failures are values (tarvex::result) whose
// error code() is one of enum tarvex_error or enum tarvex_text_error
// (<tarvex_text.h>) and whose text() says what is wrong and where.
#ifndef TARVEX_TEXT_HPP
#define TARVEX_TEXT_HPP

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"
#include "tarvex_text.h"
#include "views.hpp"

namespace tarvex::text {

// ---- 1. Character sets ---------------------------------------------------

// data_coding values of SMPP v3.4 for text.
inline constexpr std::uint8_t gsm7_coding = 0x00;   // SMSC default alphabet: GSM 03.38
inline constexpr std::uint8_t ia5_coding = 0x01;    // IA5 (ASCII)
inline constexpr std::uint8_t binary_coding = 0x04; // 8-bit data
inline constexpr std::uint8_t latin1_coding = 0x03; // ISO 8859-1
inline constexpr std::uint8_t ucs2_coding = 0x08;   // UCS-2 / UTF-16BE

// By default a character that the set cannot carry is an error naming it
// and its place; with `replace` it becomes '?' (U+FFFD when decoding).
TARVEX_EXTERN result<std::vector<std::uint8_t>> to_gsm7(std::string_view utf8,
                                                        bool packed = false,
                                                        bool replace = false);
TARVEX_EXTERN result<std::string> from_gsm7(std::span<const std::uint8_t> octets,
                                            bool packed = false, bool replace = false);
// Packed septets after a user data header: `fill_bits` (0 to 6) before the
// first septet, and the septet count when the caller knows it (TP-UDL less
// the header). Without it, a last CR that ends on the octet boundary is
// padding (TS 23.038 6.1.2.3.1), and seven zero spare bits read as '@'.
TARVEX_EXTERN result<std::string> from_gsm7_packed(std::span<const std::uint8_t> octets,
                                                   unsigned fill_bits,
                                                   std::optional<std::size_t> septets = {},
                                                   bool replace = false);
// UTF-16BE: a character above U+FFFF becomes a surrogate pair, and a pair
// decodes to its one character; a lone surrogate is an error.
TARVEX_EXTERN result<std::vector<std::uint8_t>> to_ucs2(std::string_view utf8);
TARVEX_EXTERN result<std::string> from_ucs2(std::span<const std::uint8_t> octets,
                                            bool replace = false);
TARVEX_EXTERN result<std::vector<std::uint8_t>> to_latin1(std::string_view utf8,
                                                          bool replace = false);
TARVEX_EXTERN std::string from_latin1(std::span<const std::uint8_t> octets);
// By data_coding (0x00, 0x01, 0x03, 0x08, and 0xF0 to 0xFF with bit 2
// clear); GSM 03.38 one septet an octet, as SMPP carries it.
TARVEX_EXTERN result<std::vector<std::uint8_t>> encode(std::string_view utf8,
                                                       std::uint8_t data_coding,
                                                       bool replace = false);
TARVEX_EXTERN result<std::string> decode(std::span<const std::uint8_t> octets,
                                         std::uint8_t data_coding, bool replace = false);

// Whether a text has a GSM 03.38 form, and its cost.
struct gsm7_fit {
    bool fits = false;       // every character is in the alphabet or its extension
    std::size_t septets = 0; // septets of the text (an extension character: 2)
    // When it does not fit: the octet offset of the first character that
    // has no form (or of the first octet that is not UTF-8), and it.
    std::size_t offset = 0;
    char32_t character = 0;
    bool utf8 = true; // false: the text is not UTF-8 at `offset`
    explicit operator bool() const { return fits; }
};
TARVEX_EXTERN gsm7_fit fits_gsm7(std::string_view utf8);
// GSM 03.38 (0x00) when the text fits, else UCS-2 (0x08).
TARVEX_EXTERN std::uint8_t data_coding_for(std::string_view utf8);

// ---- 4. User data headers (3GPP TS 23.040 9.2.3.24) ----------------------

inline constexpr std::uint8_t iei_concat8 = 0x00;  // concatenation, 8-bit reference
inline constexpr std::uint8_t iei_ports8 = 0x04;   // application ports, 8-bit
inline constexpr std::uint8_t iei_ports16 = 0x05;  // application ports, 16-bit
inline constexpr std::uint8_t iei_concat16 = 0x08; // concatenation, 16-bit reference

// One information element; `data` borrows the octets it was parsed from or
// built with.
struct information_element {
    std::uint8_t iei = 0;
    std::span<const std::uint8_t> data;
};

struct user_data_header {
    std::vector<information_element> elements; // in the order they came
    std::size_t length = 0;                    // octets, the length octet included
    std::span<const std::uint8_t> rest;        // the user data after the header
};

// Parses the UDH at the start of `user_data` (its first octet is UDHL);
// fails when the header or an element runs past its octets.
TARVEX_EXTERN result<user_data_header> parse_udh(std::span<const std::uint8_t> user_data);
// UDHL and the elements; fails when an element or the header exceeds 255
// octets.
TARVEX_EXTERN result<std::vector<std::uint8_t>> build_udh(
    std::span<const information_element> elements);

// Where a part stands in its message.
struct segment {
    std::uint16_t reference = 0;
    std::uint8_t total = 0;  // parts of the message, 1 to 255
    std::uint8_t seqnum = 0; // this part, 1 to total
};
// The concatenation element of a header (the last one, as TS 23.040
// prescribes for repeats); none when absent or when its numbers are 0 or
// out of range, which TS 23.040 says to ignore.
TARVEX_EXTERN std::optional<segment> find_concat(std::span<const information_element> elements);

// ---- 2. Long messages ----------------------------------------------------

enum class concat : std::uint8_t {
    udh8,   // concatenation UDH, 8-bit reference, esm_class 0x40
    udh16,  // the same, 16-bit reference
    sar,    // sar_msg_ref_num, sar_total_segments, sar_segment_seqnum
    payload // the whole text in one message_payload
};

struct split_options {
    // Unset: GSM 03.38 when the text fits, else UCS-2. Else 0x00, 0x01, 0x03
    // or 0x08.
    std::optional<std::uint8_t> data_coding;
    concat carrier = concat::udh8;
    std::uint16_t reference = 0; // the message's reference; udh8 uses its low octet
    bool packed = false;         // GSM 03.38 septets packed 7-bit (fill bits after the UDH)
    bool replace = false;        // unencodable characters become '?'
};

// One part, as a submit_sm carries it.
struct part {
    std::vector<std::uint8_t> short_message;   // UDH and user data
    std::vector<std::uint8_t> message_payload; // the text, with concat::payload
    std::uint8_t data_coding = 0;
    std::uint8_t esm_class = 0; // 0x40 when short_message opens with a UDH
    std::optional<segment> sar; // the sar_* parameters, with concat::sar
};

// Splits a text into parts: 160 septets in one message, else 153 a part
// after a UDH with an 8-bit reference (152 with a 16-bit one); 70 and 67
// UCS-2 units; 140 and 134 octets of Latin-1. sar_* parts leave room for
// the UDH that the SMSC adds for their reference (the 16-bit form above
// 255: one septet or unit less). Never cuts an escape sequence or a
// surrogate pair; a packed part other than the last never ends in a CR
// that packing would double (TS 23.038), which would add a CR inside the
// text. A text that fits one message is one part without concatenation;
// more than 255 parts is an error.
TARVEX_EXTERN result<std::vector<part>> split(std::string_view utf8,
                                              const split_options &options = {});
// The same for octets of data_coding 0x02 or 0x04 (140 and 134 octets).
TARVEX_EXTERN result<std::vector<part>> split_binary(std::span<const std::uint8_t> data,
                                                     const split_options &options = {});
// Puts a part into a record: data_coding, the 0x40 bit of esm_class (the
// other bits kept), sm_length and short_message, and appends the sar_* or
// message_payload parameters to its tlv list (the caller destroys it with
// destroy_tlv). A message_payload above 1024 octets does not fit a record's
// parameter: TARVEX_ETLVLEN.
TARVEX_EXTERN result<void> fill_submit_sm(submit_sm_t &sm, const part &p);

// ---- 3. Reassembly -------------------------------------------------------

// One incoming part: the fields of a deliver_sm, submit_sm or data_sm. The
// views borrow the record, or the bytes of the PDU's view, for the call.
struct incoming {
    std::string_view source_addr;
    std::string_view destination_addr;
    std::uint8_t esm_class = 0;
    std::uint8_t data_coding = 0;
    std::span<const std::uint8_t> short_message;
    std::optional<std::span<const std::uint8_t>> message_payload;
    std::optional<segment> sar; // from the sar_* parameters
};
// From a record, or from a view (whose message_payload may be of any
// length, above the 1024 octets a record's parameter holds): the same part.
TARVEX_EXTERN incoming incoming_part(const deliver_sm_t &sm);
TARVEX_EXTERN incoming incoming_part(const submit_sm_t &sm);
TARVEX_EXTERN incoming incoming_part(const data_sm_t &sm);
TARVEX_EXTERN incoming incoming_part(const deliver_sm_view &sm);
TARVEX_EXTERN incoming incoming_part(const submit_sm_view &sm);
TARVEX_EXTERN incoming incoming_part(const data_sm_view &sm);

struct message {
    std::string source_addr;
    std::string destination_addr;
    std::uint8_t data_coding = 0;
    std::uint16_t reference = 0;
    std::uint8_t total = 1;
    // User data of the parts in order, without their UDHs: for an incomplete
    // message, of the parts that came. decode(data, data_coding) gives the
    // text.
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> missing; // segment numbers that did not come
};

enum class event_kind : std::uint8_t {
    complete,  // every part is in, or the message came whole
    duplicate, // a part already held: dropped
    expired,   // released incomplete, its time up
    evicted    // released incomplete, the oldest, to stay within the limits
};

struct event {
    event_kind kind = event_kind::complete;
    message msg;
};

// Joins the parts of long messages, keyed by source, destination and
// reference (and the part count, so that a reused reference with another
// count cannot mix two messages). Memory is bounded by the limits: when a
// part would go past one, the oldest open messages are released first. The
// clock is the caller's: `now` on any monotonic scale, non-decreasing.
// One reassembler is used by one thread at a time; a moved-from one is only
// assigned to or destroyed.
class TARVEX_EXTERN reassembler {
  public:
    struct limits {
        std::chrono::milliseconds timeout = std::chrono::minutes(2);
        std::size_t max_messages = 1024;
        std::size_t max_octets = 1 << 20;
        bool packed = false; // GSM 03.38 parts arrive packed 7-bit
        // Messages that completed, remembered for `timeout` after, so that a
        // duplicate of one of their parts that comes late is dropped (a
        // `duplicate` event) instead of opening a message that would expire
        // as a fragment; the oldest is forgotten first. A part that differs
        // from the one remembered (a reused reference) opens a message. 0:
        // none remembered.
        std::size_t completed_memory = 1024;
    };

    reassembler();
    explicit reassembler(const limits &l);
    reassembler(reassembler &&) noexcept;
    reassembler &operator=(reassembler &&) noexcept;
    ~reassembler();

    // Takes one part; returns what it completed, dropped or released
    // (messages past their time first). Fails on a UDH that runs past its
    // octets, leaving the reassembler as it was.
    result<std::vector<event>> add(const incoming &part, std::chrono::milliseconds now);
    // Releases the messages whose time is up.
    std::vector<event> expire(std::chrono::milliseconds now);

    std::size_t open_messages() const;
    std::size_t open_octets() const;

  private:
    struct state;
    std::unique_ptr<state> s_;
};

// ---- 5. Delivery receipts ------------------------------------------------

// A date of a receipt: YYMMDDhhmm, YYMMDDhhmmss or YYYYMMDDhhmmss.
struct receipt_time {
    int year = 0; // 2000 + YY, or YYYY
    int month = 0, day = 0, hour = 0, minute = 0;
    std::optional<int> second;
};
// Reads 10, 12 or 14 digits of a date that exists (no 31 February, no
// 29 February outside leap years); none otherwise.
TARVEX_EXTERN std::optional<receipt_time> parse_receipt_time(std::string_view digits);

// Where the text of a receipt and its parameters disagree.
struct receipt_mismatch {
    std::string field;     // "id" or "stat"
    std::string text;      // the value in the text
    std::string parameter; // receipted_message_id, or message_state by name
};

struct receipt {
    // The fields as they stand in the text; absent when not there.
    std::optional<std::string> id, sub, dlvrd, submit_date, done_date, stat, err, text;
    std::optional<receipt_time> submit_time, done_time; // dates of 10, 12 or 14 digits
    // The parameters, when the PDU carries them.
    std::optional<std::string> receipted_message_id;
    std::optional<std::uint8_t> message_state_param;
    // What to use: the parameters first, else the text.
    std::optional<std::string> message_id;
    std::optional<std::uint8_t> state; // message_state (1 ENROUTE ... 8 REJECTED)
    std::vector<receipt_mismatch> mismatches;
};

// Reads `id:… sub:… dlvrd:… submit date:… done date:… stat:… err:… text:…`
// tolerantly: fields in any order and any case, `submit_date` or
// `submitdate` for `submit date`, a stat word in quotes, `text` to the end
// or to the key of a field not yet read after it. Fails (TARVEX_ECHARSET)
// only when none of the fields is there.
TARVEX_EXTERN result<receipt> parse_receipt(std::string_view text);
// The same with the receipted_message_id and message_state parameters.
TARVEX_EXTERN result<receipt> parse_receipt(std::string_view text,
                                            std::optional<std::string_view> receipted_message_id,
                                            std::optional<std::uint8_t> message_state);
// The receipt of a deliver_sm, a record or a view: its text decoded by
// data_coding from short_message or message_payload (data_coding 0 read as
// ASCII, in which SMSCs write receipts), its parameters from its optional
// parameters.
TARVEX_EXTERN result<receipt> parse_receipt(const deliver_sm_t &sm);
TARVEX_EXTERN result<receipt> parse_receipt(const deliver_sm_view &sm);
// The message_state of a receipt's stat word (DELIVRD 2, UNDELIV 5, ...).
TARVEX_EXTERN std::optional<std::uint8_t> receipt_state(std::string_view stat);
// Whether two message ids name the same message: the same text (case and
// leading zeros aside), or one in decimal and the other in hex, as SMSCs
// give them in submit_sm_resp and in the receipt.
TARVEX_EXTERN bool same_message_id(std::string_view a, std::string_view b);
// The receipt text of the fields present, in the customary order, `text`
// cut to its first 20 characters.
TARVEX_EXTERN std::string build_receipt(const receipt &r);

} // namespace tarvex::text

#endif
