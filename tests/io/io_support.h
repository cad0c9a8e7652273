// Handlers for the loop's tests: a server that echoes, and a client whose
// steps the test sets, both recording what happened.
#ifndef TARVEX_TESTS_IO_SUPPORT_H
#define TARVEX_TESTS_IO_SUPPORT_H

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarvex/io/loop.hpp"

namespace iotest {

using namespace tarvex::io;

// What a handler saw, kept by the test after the loop dropped the handler.
struct record {
    int opens = 0;
    std::vector<close_reason> closes;
    std::vector<time_point> close_times;
    link_info link;
    std::string received;
    bool shutdown_heard = false;
    std::size_t held_max = 0; // the most octets it held unwritten
};

enum class serve {
    echo,          // echoes, closes after "quit" or when asked to shut down
    close_at_open, // closes at once
    silent,        // reads, never answers
    stubborn,      // echoes, does not end when asked to shut down
};

class echo_handler : public connection_handler {
  public:
    // What it keeps unwritten before it holds the reading.
    static constexpr std::size_t hold_limit = 1024 * 1024;

    explicit echo_handler(std::shared_ptr<record> r, serve mode = serve::echo)
        : r_(std::move(r)), mode_(mode)
    {
    }
    void on_open(const link_info &link, time_point) override
    {
        r_->opens++;
        r_->link = link;
        done_ = mode_ == serve::close_at_open;
    }
    void on_bytes(std::span<const std::uint8_t> b, time_point) override
    {
        if (mode_ != serve::silent)
            held_.append(reinterpret_cast<const char *>(b.data()), b.size());
        r_->received.append(reinterpret_cast<const char *>(b.data()), b.size());
        r_->held_max = std::max(r_->held_max, held_.size());
        // "quit" of this connection, also when cut across reads.
        tail_.append(reinterpret_cast<const char *>(b.data()), b.size());
        if (tail_.find("quit") != std::string::npos)
            done_ = true;
        tail_.erase(0, tail_.size() > 3 ? tail_.size() - 3 : 0);
    }
    void on_deadline(time_point) override {}
    std::size_t bytes_to_write(std::span<std::uint8_t> room) override
    {
        std::size_t n = std::min(room.size(), held_.size());
        std::memcpy(room.data(), held_.data(), n);
        held_.erase(0, n);
        return n;
    }
    time_point next_deadline() const override { return no_deadline; }
    bool want_close() const override { return done_ && held_.empty(); }
    bool want_bytes() const override { return held_.size() < hold_limit; }
    void on_shutdown(time_point) override
    {
        r_->shutdown_heard = true;
        done_ = mode_ != serve::stubborn;
    }
    after_close on_closed(const close_reason &why, time_point now) override
    {
        r_->closes.push_back(why);
        r_->close_times.push_back(now);
        return after_close::stop;
    }

  private:
    std::shared_ptr<record> r_;
    serve mode_;
    bool done_ = false;
    std::string held_;
    std::string tail_;
};

// A client that sends `to_send` and closes once `expect` octets came back;
// each step can be changed by the test.
class client_handler : public connection_handler {
  public:
    explicit client_handler(std::shared_ptr<record> r) : r_(std::move(r)) {}

    std::string to_send;
    std::size_t expect = 0;
    bool read_enabled = true;
    after_close after = after_close::stop;
    std::function<void(client_handler &)> on_open_step;
    std::function<void(client_handler &)> on_shutdown_step;
    bool done = false;
    bool in_use = true; // established()

    void on_open(const link_info &link, time_point) override
    {
        r_->opens++;
        r_->link = link;
        sent_ = 0;
        if (on_open_step)
            on_open_step(*this);
    }
    void on_bytes(std::span<const std::uint8_t> b, time_point) override
    {
        r_->received.append(reinterpret_cast<const char *>(b.data()), b.size());
        if (expect && r_->received.size() >= expect)
            done = true;
    }
    void on_deadline(time_point) override {}
    std::size_t bytes_to_write(std::span<std::uint8_t> room) override
    {
        std::size_t n = std::min(room.size(), to_send.size() - sent_);
        std::memcpy(room.data(), to_send.data() + sent_, n);
        sent_ += n;
        return n;
    }
    time_point next_deadline() const override { return no_deadline; }
    bool want_close() const override { return done; }
    bool want_bytes() const override { return read_enabled; }
    bool established() const override { return in_use; }
    void on_shutdown(time_point) override
    {
        r_->shutdown_heard = true;
        if (on_shutdown_step)
            on_shutdown_step(*this);
        else
            done = true;
    }
    after_close on_closed(const close_reason &why, time_point now) override
    {
        r_->closes.push_back(why);
        r_->close_times.push_back(now);
        return after;
    }
    std::size_t sent() const { return sent_; }

  private:
    std::shared_ptr<record> r_;
    std::size_t sent_ = 0;
};

// Runs the loop until it has nothing left, at most `limit` rounds of at
// most 100 ms: a test never hangs.
inline bool run_bounded(loop &lp, int limit = 300)
{
    for (int i = 0; i < limit; ++i) {
        auto more = lp.run_once(std::chrono::milliseconds(100));
        if (!more || !*more)
            return more.has_value();
    }
    return false;
}

// Runs the loop until `done()` holds (true) or the rounds run out (false).
inline bool run_until(loop &lp, const std::function<bool()> &done, int limit = 300)
{
    for (int i = 0; i < limit && !done(); ++i) {
        auto more = lp.run_once(std::chrono::milliseconds(20));
        if (!more || !*more)
            return done();
    }
    return done();
}

inline handler_factory echo_factory(std::shared_ptr<record> r, serve mode = serve::echo)
{
    return [r, mode](const link_info &) { return std::make_unique<echo_handler>(r, mode); };
}

} // namespace iotest

#endif
