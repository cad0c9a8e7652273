// Delivery receipts tied to their submissions. The application registers
// each submission the SMSC accepted (the message_id of its submit_sm_resp,
// with a key of its own), offers each deliver_sm or data_sm it receives,
// and takes what came of them: receipts matched to their submission, with
// its key, the receipt's state and the time from submission to receipt;
// receipts that matched nothing; submissions that no receipt reached in
// time.
//
// A receipt names its message by the receipted_message_id parameter, else by
// the `id:` of its text. SMSCs write one id in several ways (letter case,
// leading zeros, hex in the submit_sm_resp and decimal in the receipt); ids
// match when text::same_message_id says so, and never otherwise. A receipt
// may come before the submit_sm_resp of its message: it is held for a grace
// period and matched when the submission is registered within it.
//
// Lookups take constant time in the number of ids outstanding; memory is
// bounded by the limits, the oldest released first. No clock: every call
// takes the time now, on any monotonic scale, non-decreasing from call to
// call. One matcher is used by one thread at a time; a moved-from one is
// only assigned to or destroyed.
#ifndef TARVEX_RECEIPT_MATCHER_HPP
#define TARVEX_RECEIPT_MATCHER_HPP

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"
#include "tarvex_export.h"
#include "text.hpp"
#include "views.hpp"

namespace tarvex::session {

enum class receipt_outcome : std::uint8_t {
    matched,   // a receipt tied to its submission
    unmatched, // a receipt that named no submission registered within its grace period
    expired,   // a submission that no final receipt reached within receipt_timeout
    dropped    // a submission released unanswered to stay within max_outstanding
};

struct receipt_event {
    receipt_outcome kind = receipt_outcome::matched;
    std::uint64_t key = 0;        // the submission's (not for unmatched)
    std::string submit_id;        // the submission's message_id (not for unmatched)
    std::string receipt_id;       // the id the receipt named (matched, unmatched)
    std::optional<std::uint8_t> state; // the receipt's message_state (1 ENROUTE ... 8 REJECTED)
    // matched: a final state (any but ENROUTE, or none given), which ends the
    // submission; after an ENROUTE receipt it still awaits its final one.
    bool final = true;
    bool held = false; // matched: the receipt came before the submission was registered
    // matched: from the submission to the receipt (0 when the receipt came
    // before the time given as the submission's).
    std::chrono::milliseconds latency{0};
    text::receipt receipt; // matched, unmatched: the receipt as read
};

struct receipt_counts {
    std::uint64_t matched = 0;   // receipts matched, final or not
    std::uint64_t held = 0;      // of those, receipts that came before their submission
    std::uint64_t unmatched = 0; // receipts that matched nothing (no id, unreadable, too late)
    std::uint64_t expired = 0;   // submissions without a final receipt in time
    std::uint64_t dropped = 0;   // submissions released to stay within max_outstanding
};

class TARVEX_EXTERN receipt_matcher {
  public:
    struct limits {
        // How long a receipt waits for the submit_sm_resp of its message.
        std::chrono::milliseconds grace = std::chrono::seconds(10);
        // How long a submission waits for its final receipt.
        std::chrono::milliseconds receipt_timeout = std::chrono::hours(48);
        std::size_t max_outstanding = 1 << 20; // submissions awaiting a receipt
        std::size_t max_held = 1 << 16;        // receipts awaiting their submission
    };

    receipt_matcher();
    explicit receipt_matcher(const limits &l);
    receipt_matcher(receipt_matcher &&) noexcept;
    receipt_matcher &operator=(receipt_matcher &&) noexcept;
    ~receipt_matcher();

    // Registers an accepted submission: the message_id of its submit_sm_resp
    // and the caller's key. A held receipt of that id is matched at once.
    // `submitted`, when given, is when the submit_sm went (on the scale of
    // `now`), from which latencies count; else `now`.
    void expect(std::string_view message_id, std::uint64_t key, std::chrono::milliseconds now,
                std::optional<std::chrono::milliseconds> submitted = std::nullopt);

    // Offers a PDU that may be a receipt (esm_class of an SMSC delivery
    // receipt, 0x04): true when it was one and is taken, false when it is
    // not a receipt (nothing done). A receipt whose text does not decode is
    // counted unmatched and its error returned.
    result<bool> offer(const deliver_sm_view &pdu, std::chrono::milliseconds now);
    result<bool> offer(const data_sm_view &pdu, std::chrono::milliseconds now);
    // Offers a receipt already read (text::parse_receipt); its message_id
    // names the submission.
    void offer(const text::receipt &r, std::chrono::milliseconds now);

    // What came of submissions and receipts since the last call, in order:
    // the time-outs up to `now` are released first.
    std::vector<receipt_event> take(std::chrono::milliseconds now);

    std::size_t outstanding() const; // submissions awaiting a receipt
    std::size_t held() const;        // receipts awaiting their submission
    const receipt_counts &counts() const;

  private:
    struct state;
    std::unique_ptr<state> s_;
};

} // namespace tarvex::session

#endif
