// One ESME's connection: the session engine (SMSC side) frames the stream,
// keeps the states, numbers and matches; each request goes to its loop's
// shard of the simulator, whose answer goes back through the request's
// token, held or doubled as the fault rules say; receipts from the
// session's mailbox go out as the window allows.
#ifndef TARVEX_SMSC_SMSC_CONNECTION_HPP
#define TARVEX_SMSC_SMSC_CONNECTION_HPP

#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <tarvex/io/handler.hpp>
#include <tarvex/io/loop.hpp>
#include <tarvex/session.hpp>

#include "capture.hpp"
#include "hub.hpp"
#include "logger.hpp"

namespace tarvex::smsc {

// The connections of one loop by session, so that a receipt made on this
// thread wakes its receiver at once; mail from other threads wakes it
// through the loop's post, and is looked for every `mail_tick` too.
struct loop_sessions {
    io::loop *loop = nullptr;
    std::size_t shard = 0; // the hub's shard of this loop
    std::unordered_map<session_id, io::conn_id> conns;
};

// Tells the connections of these sessions (on the loop's thread) that their
// mailbox has something, but for `except`, which knows.
void wake_sessions(loop_sessions &here, const std::vector<session_id> &sessions,
                   session_id except = 0);

struct connection_settings {
    session::duration mail_tick = std::chrono::milliseconds(20);
    std::size_t receipt_window = 64;
    std::string capture_dir; // empty: no capture
    // Set on a connection the simulator made to an ESME: the account whose
    // outbind goes out as soon as the link is up.
    const account *outbind = nullptr;
};

class smsc_connection : public io::connection_handler {
  public:
    smsc_connection(hub &h, logger &log, loop_sessions &here, const connection_settings &cs);
    ~smsc_connection() override;

    void on_open(const io::link_info &link, io::time_point now) override;
    void on_bytes(std::span<const std::uint8_t> bytes, io::time_point now) override;
    void on_deadline(io::time_point now) override;
    std::size_t bytes_to_write(std::span<std::uint8_t> room) override;
    io::time_point next_deadline() const override;
    bool want_close() const override;
    bool want_bytes() const override;
    bool established() const override;
    void on_shutdown(io::time_point now) override;
    io::after_close on_closed(const io::close_reason &why, io::time_point now) override;
    // Its mailbox has something: taken at once.
    void mail_came() { mail_came_ = true; }

  private:
    // An answer held by a delay, or one held for reordering (it goes once
    // the next answer has gone, or at `at`).
    struct held_answer {
        io::time_point at;
        session::token tok;
        reply rep;
        bool reordered = false;
        io::time_point arrived; // of the request, for the latency
    };

    void pull_events(io::time_point now);
    void send_outbind(io::time_point now);
    void on_request(const session::request_received &r, io::time_point now);
    // Sends the answer, or holds it for reordering.
    void answer(session::token tok, reply rep, io::time_point arrived, io::time_point now);
    void send_answer(session::token tok, reply &rep, io::time_point arrived, io::time_point now);
    void count_latency(io::time_point arrived, io::time_point now);
    // The answers held for reordering go, after the one just sent.
    void release_reordered(io::time_point now);
    // The engine's octets, then the extra ones between its PDUs.
    std::size_t bytes_out(std::span<std::uint8_t> room);
    void send_mail(io::time_point now);
    // Sends the deliveries at the front of `q` while the window takes
    // them; gives how many are done with (sent, or refused for good).
    template <class Seq> std::size_t send_front(Seq &q, io::time_point now);
    void send_receipt(delivery &d, io::time_point now);
    // Sends one deliver_sm, or an alert_notification when the delivery is
    // one; an MO message is kept until its answer comes.
    result<std::uint32_t> send_delivery(delivery &d, io::time_point now);
    // An MO message refused or unanswered goes back to the simulator.
    void mo_failed(std::uint64_t user);
    void wake(const std::vector<session_id> &sessions);
    // Our unbind; false when the session cannot send one.
    bool start_unbind(io::time_point now);
    void end_session();
    void line(log_level l, const std::string &text);
    // Keeps the loop's time of this call, and the wall clock's with it
    // (the simulator's time for every PDU the call takes: one clock read
    // a call, not one a PDU).
    void see(io::time_point now);

    hub &hub_;
    logger &log_;
    loop_sessions &here_;
    connection_settings settings_;
    session_id sid_;
    std::string peer_;
    std::optional<session::engine> engine_;
    std::vector<held_answer> held_;
    std::deque<std::uint8_t> extra_out_; // doubled answers, after the engine's octets
    std::deque<delivery> outbox_;  // receipts the window has not taken yet
    std::vector<delivery> inbox_;  // the mailbox's last take, its room kept
    std::unordered_map<std::uint64_t, delivery> mo_out_; // sent, by the engine's user tag
    std::uint64_t last_user_ = 0;
    std::unique_ptr<capture_file> capture_;
    io::time_point seen_{};
    millis seen_wall_ = 0;
    unsigned window_ = 0; // the account's; 0: none
    bool bound_ = false, receives_ = false, ended_ = false, unbinding_ = false;
    bool split_ = false; // one octet a time until what is to write has gone
    bool cut_ = false;   // half an answer queued: nothing after it, then close
    bool mail_came_ = false;
};

} // namespace tarvex::smsc

#endif
