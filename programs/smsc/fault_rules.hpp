// The fault rules that apply to one request, decided from the account's
// rules (the configuration's and its profile's), the destination, the
// clock and the seeded sequence. Rules with a share draw once each, in
// their order, so that a run repeats with its seed.
#ifndef TARVEX_SMSC_FAULT_RULES_HPP
#define TARVEX_SMSC_FAULT_RULES_HPP

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "seeded_random.hpp"
#include "settings.hpp"

namespace tarvex::smsc {

class account_board;

// Messages per second as a bucket that holds a second's worth (at least
// one message) and refills continuously.
class rate_limit {
  public:
    // Whether one more message fits at `now`.
    bool take(double rate, millis now);

  private:
    double tokens_ = -1; // unset until the first message
    millis last_ = 0;
};

struct fault_decision {
    std::optional<command_status> refuse; // answer with this instead of accepting
    std::optional<command_status> nack;   // answer generic_nack with this
    bool drop = false, duplicate = false, receipt_first = false, unbind = false, close = false;
    bool split = false, close_mid = false;
    millis delay = 0;
    millis reorder_wait = 0; // hold the response for the next one this long at most; 0: not
    std::vector<const fault_rule *> vendor_tlvs;
};

// What the request is, for the rules.
struct request_facts {
    std::size_t account = 0;
    bool message = false;         // submit_sm, submit_multi, data_sm
    std::string_view destination; // empty when the request has none
    std::size_t pending = 0;      // the account's messages not yet final
};

// Whether a queue_full rule may apply to the account: only then is its
// backlog counted for the request.
bool counts_backlog(const settings &s, const profile *prof);

class fault_rules {
  public:
    // The rules for `account` in order: the configuration's, then its profile's.
    // Throttle buckets are the account's, in `board`.
    fault_decision decide(const settings &s, const account &acct, const profile *prof,
                          const request_facts &req, millis now, seeded_random &random,
                          account_board &board);

    // Whether a destination of a message is refused by a rule with a prefix
    // (submit_multi's per-destination check), and with which status.
    std::optional<command_status> refuse_destination(const settings &s, const account &acct,
                                                     const profile *prof,
                                                     std::string_view destination,
                                                     seeded_random &random);
};

} // namespace tarvex::smsc

#endif
