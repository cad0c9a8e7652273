// The session of a demo client on the session engine: bind as a
// transmitter, submit each message in turn, unbind; each step one request
// and its response, every PDU in the trace. A refusal by status ends the
// step (a refused submission still unbinds); a PDU that the client cannot
// take (a broken length, a PDU that answers nothing awaited, one that does
// not decode), a wait that ran out, a closed connection or an unbind of the
// SMSC end the session at once.
#ifndef TARVEX_CLIENTS_CLIENT_SESSION_H
#define TARVEX_CLIENTS_CLIENT_SESSION_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "client_config.h"
#include "pdu_watch.h"
#include "tarvex/io/session_handler.hpp"

// What the session achieved, read once the loop has ended.
struct client_outcome {
    size_t accepted = 0;
    // The message (counted from 1) that was sent and never answered: the
    // SMSC may have accepted it. 0 for none.
    size_t unanswered = 0;
    // Every step went through, the unbind answered with ESME_ROK.
    bool unbound = false;
};

class client_session : public tarvex::io::session_handler {
public:
    client_session(const tcp_settings &tcp, const tarvex::record<bind_transmitter_t> &bind,
                   std::vector<outgoing_message> &messages, client_outcome &outcome);

    pdu_watch &watch() { return watch_; }

protected:
    using engine = tarvex::session::engine;
    using time_point = tarvex::io::time_point;
    void on_session_open(engine &e, const tarvex::io::link_info &link, time_point now) override;
    void on_event(engine &e, const tarvex::session::event &ev, time_point now) override;
    tarvex::io::after_close on_session_closed(const tarvex::io::close_reason &why,
                                              time_point now) override;
    void on_engine_failed(const tarvex::error &e) override;

private:
    enum class step { binding, submitting, unbinding, done };

    void send_bind(engine &e, time_point now);
    void send_message(engine &e, time_point now);
    void send_unbind(engine &e, time_point now);
    // Sends `wire` and shows `shown` (the request, or its copy with the
    // password hidden) with the sequence_number that the engine gave.
    bool send_traced(engine &e, void *shown, std::vector<uint8_t> &wire,
                     std::vector<uint8_t> &shown_wire, const char *more, uint32_t response_id,
                     time_point now);

    void on_response(engine &e, const tarvex::session::response &r, time_point now);
    void on_request(engine &e, const tarvex::session::request_received &q);
    void on_protocol_error(engine &e, const tarvex::session::protocol_error &p);
    void on_closed_event(const tarvex::session::closed &c);

    // The step's failure line, and the end of the session; `unanswered`:
    // the awaited answer never came.
    void fail(bool unanswered);
    void refuse_pdu(engine &e, bool unanswered = true);
    // The line of a PDU that is not the awaited response.
    void print_not_awaited(uint32_t id, uint32_t seq) const;
    void wait_ran_out() const;
    void connection_closed() const;

    const tcp_settings &tcp_;
    const tarvex::record<bind_transmitter_t> &bind_;
    std::vector<outgoing_message> &messages_;
    client_outcome &outcome_;
    pdu_watch watch_;
    step step_ = step::binding;
    size_t next_ = 0;          // the message to submit next
    uint32_t awaited_ = 0;     // the command_id of the awaited response
    uint32_t awaited_seq_ = 0; // and the sequence_number it must carry
};

// The engine's settings for a client: one request at a time, each wait
// the configured time-out, PDUs of at most max_client_pdu octets taken.
tarvex::session::options client_session_options(const tcp_settings &tcp);

// The largest PDU that the clients take from the SMSC: far more than any
// response to a transmitter carries.
constexpr size_t max_client_pdu = 1024;

#endif
