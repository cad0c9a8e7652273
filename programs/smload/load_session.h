// One of smload's connections: binds, submits its share of the messages
// within the window (on schedule with a rate), answers what the SMSC sends,
// matches receipts, and unbinds when it is done.
#ifndef SMLOAD_LOAD_SESSION_H
#define SMLOAD_LOAD_SESSION_H

#include <tarvex/io/session_handler.hpp>

#include "load_options.h"
#include "load_stats.h"
#include "message_pdus.h"
#include "receipt_book.h"

namespace smload {

// This connection's share of the run.
struct session_plan {
    std::uint64_t messages = UINT64_MAX; // none left: done
    double rate = 0;                     // messages/s; 0: no schedule
    std::chrono::steady_clock::duration duration = std::chrono::steady_clock::duration::max();
};

class load_session : public tarvex::io::session_handler {
  public:
    load_session(const load_options &o, const std::vector<pdu_bytes> &pdus, session_plan plan,
                 load_stats &stats, progress_counters &progress);

  private:
    using engine = tarvex::session::engine;
    using time_point = tarvex::io::time_point;

    void on_session_open(engine &e, const tarvex::io::link_info &link, time_point now) override;
    void on_event(engine &e, const tarvex::session::event &ev, time_point now) override;
    time_point app_deadline() const override { return deadline_; }
    void on_tick(engine &e, time_point now) override { pump(e, now); }
    tarvex::io::after_close on_session_closed(const tarvex::io::close_reason &why,
                                              time_point now) override;
    void on_engine_failed(const tarvex::error &e) override;

    void on_response(engine &e, const tarvex::session::response &r, time_point now);
    void on_request(engine &e, const tarvex::session::request_received &r, time_point now);
    // Sends what the window, the schedule and the plan allow; ends the
    // session when everything is answered.
    void pump(engine &e, time_point now);
    void finish(engine &e, time_point now);
    // The receipts matched since the last call, to the progress line.
    void report_receipts();
    time_point scheduled(std::uint64_t message) const;

    const load_options &o_;
    const std::vector<pdu_bytes> &pdus_;
    session_plan plan_;
    load_stats &stats_;
    progress_counters &progress_;
    receipt_book book_;

    bool bound_ = false;
    bool sending_done_ = false;
    bool finishing_ = false;
    time_point start_{};
    time_point end_ = tarvex::io::no_deadline;
    time_point receipts_until_ = tarvex::io::no_deadline;
    time_point deadline_ = tarvex::io::no_deadline;
    std::uint64_t messages_sent_ = 0;
    std::size_t next_part_ = 0;
    std::uint64_t receipts_shown_ = 0;
    std::uint64_t ended_ = 0; // submit_sm answered or timed out
};

} // namespace smload

#endif
