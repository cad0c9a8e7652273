// The connection of a demo client: its session on the engine, fed the
// SMSC's octets one PDU at a time through the session's pdu_watch, so that
// the trace and the lines of a wait or a close know how much of a PDU came.
#ifndef TARVEX_CLIENTS_CLIENT_LINK_H
#define TARVEX_CLIENTS_CLIENT_LINK_H

#include "client_session.h"

class client_link : public tarvex::io::connection_handler {
public:
    template <class... Args> explicit client_link(Args &&...args) : session_(args...) {}

    void on_open(const tarvex::io::link_info &link, tarvex::io::time_point now) override
    {
        session_.on_open(link, now);
    }
    void on_bytes(std::span<const std::uint8_t> bytes, tarvex::io::time_point now) override;
    void on_deadline(tarvex::io::time_point now) override { session_.on_deadline(now); }
    std::size_t bytes_to_write(std::span<std::uint8_t> room) override
    {
        return session_.bytes_to_write(room);
    }
    tarvex::io::time_point next_deadline() const override { return session_.next_deadline(); }
    bool want_close() const override { return session_.want_close(); }
    bool want_bytes() const override { return session_.want_bytes(); }
    bool established() const override { return session_.established(); }
    void on_shutdown(tarvex::io::time_point now) override { session_.on_shutdown(now); }
    tarvex::io::after_close on_closed(const tarvex::io::close_reason &why,
                                      tarvex::io::time_point now) override
    {
        return session_.on_closed(why, now);
    }

private:
    client_session session_;
};

#endif
