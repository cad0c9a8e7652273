// Uses the installed event loop: a listener on 127.0.0.1, a client that
// connects to it and closes; the loop runs until both are done.
#include <cstdio>
#include <memory>

#include <tarvex/io/loop.hpp>

namespace {

namespace io = tarvex::io;

class closer : public io::connection_handler {
  public:
    explicit closer(int &closed) : closed_(closed) {}
    void on_open(const io::link_info &, io::time_point) override { open_ = true; }
    void on_bytes(std::span<const std::uint8_t>, io::time_point) override {}
    void on_deadline(io::time_point) override {}
    std::size_t bytes_to_write(std::span<std::uint8_t>) override { return 0; }
    io::time_point next_deadline() const override { return io::no_deadline; }
    bool want_close() const override { return open_; }
    void on_shutdown(io::time_point) override { open_ = true; }
    io::after_close on_closed(const io::close_reason &, io::time_point) override
    {
        ++closed_;
        return io::after_close::stop;
    }

  private:
    int &closed_;
    bool open_ = false;
};

} // namespace

int main()
{
    auto lp = io::loop::create();
    if (!lp)
        return std::printf("loop: %s\n", lp.error().text().c_str()), 1;
    int closed = 0;
    io::server_options s;
    auto l = (*lp)->listen(s, [&](const io::link_info &) { return std::make_unique<closer>(closed); });
    if (!l)
        return std::printf("listen: %s\n", l.error().text().c_str()), 1;
    io::client_options c;
    c.host = "127.0.0.1";
    c.port = (*lp)->listener_port(*l).value();
    if (!(*lp)->connect(c, std::make_unique<closer>(closed)))
        return 1;
    for (int i = 0; i < 100 && closed < 2; ++i)
        if (!(*lp)->run_once(std::chrono::milliseconds(50)))
            return 1;
    return closed == 2 ? 0 : 1;
}
