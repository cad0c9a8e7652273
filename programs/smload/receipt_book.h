// Ties receipts to the message_id of their submit_sm_resp and times them,
// on the library's receipt matcher (tarvex/receipt_matcher.hpp): ids
// compared the way SMSCs differ, a receipt before its response held.
// Latencies count in steady_clock's own unit: each submission's key is the
// time its submit_sm was due.
#ifndef SMLOAD_RECEIPT_BOOK_H
#define SMLOAD_RECEIPT_BOOK_H

#include <chrono>
#include <string_view>

#include <tarvex/receipt_matcher.hpp>

#include "load_stats.h"

namespace smload {

class receipt_book {
  public:
    using time_point = std::chrono::steady_clock::time_point;

    explicit receipt_book(load_stats &stats);

    // A submit_sm_resp gave `id` to the message due at `sent`.
    void submitted(std::string_view id, time_point sent, time_point now);
    // A deliver_sm or data_sm: true when it was a receipt (counted).
    template <class View> bool offer(const View &pdu, time_point now)
    {
        auto taken = matcher_.offer(pdu, ms(now));
        collect(now);
        return !taken || *taken;
    }
    // Messages that wait for their receipt.
    std::size_t waiting() const { return matcher_.outstanding(); }
    // The run is over: what still waits counts as missing or unmatched.
    void close();

  private:
    static std::chrono::milliseconds ms(time_point t);
    void collect(time_point now);

    load_stats &stats_;
    tarvex::session::receipt_matcher matcher_;
};

} // namespace smload

#endif
