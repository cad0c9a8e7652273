// A minimal SMSC on the session engine and the event loop, for smload's
// figures until the simulator exists: it accepts every bind, answers each
// submit_sm ESME_ROK with a message_id at once, and sends a delivery
// receipt for each that asks for one. One loop per thread on one port
// (SO_REUSEPORT). Runs until SIGINT or SIGTERM.
//
//   bench_smsc [--port N] [--threads T] [--port-file FILE]
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <tarvex/io/loop.hpp>
#include <tarvex/io/session_handler.hpp>
#include <tarvex/tarvex.hpp>

namespace {

namespace ses = tarvex::session;
namespace io = tarvex::io;
using tarvex::command_id;
using tarvex::command_status;

ses::options smsc_options()
{
    ses::options o;
    o.side = ses::role::smsc;
    o.window = 256; // receipts outstanding at once
    o.enquire_link_idle = std::chrono::seconds(0);
    return o;
}

class bench_session : public io::session_handler {
  public:
    explicit bench_session(std::uint64_t &next_id) : io::session_handler(smsc_options()), next_id_(next_id) {}

  private:
    struct receipt_to_send {
        std::string id, from, to;
    };

    void on_session_open(ses::engine &, const io::link_info &, io::time_point) override {}

    void on_event(ses::engine &e, const ses::event &ev, io::time_point now) override
    {
        if (auto *rr = std::get_if<ses::request_received>(&ev)) {
            if (auto *sm = std::get_if<tarvex::submit_sm_view>(&rr->pdu.body()))
                on_submit(e, rr->tok, *sm, now);
            else if (!rr->tok.empty())
                (void)e.answer(rr->tok, command_status::ESME_ROK, now); // binds and the rest
        }
        send_receipts(e, now);
    }

    void on_submit(ses::engine &e, ses::token tok, const tarvex::submit_sm_view &sm,
                   io::time_point now)
    {
        std::string id = std::to_string(next_id_++);
        tarvex::record<submit_sm_resp_t> resp;
        (void)resp.set_text(&submit_sm_resp_t::message_id, id);
        (void)e.answer(tok, resp, command_status::ESME_ROK, now);
        if ((sm.registered_delivery() & 0x03) == 1)
            receipts_.push_back({std::move(id), std::string(sm.destination_addr()),
                                 std::string(sm.source_addr())});
    }

    void send_receipts(ses::engine &e, io::time_point now)
    {
        while (!receipts_.empty() && e.can_send()) {
            const receipt_to_send &r = receipts_.front();
            tarvex::record<deliver_sm_t> d;
            d->esm_class = 0x04;
            (void)d.set_text(&deliver_sm_t::source_addr, r.from);
            (void)d.set_text(&deliver_sm_t::destination_addr, r.to);
            std::string text = "id:" + r.id +
                               " sub:001 dlvrd:001 submit date:2601011200 done date:2601011200 "
                               "stat:DELIVRD err:000 text:";
            (void)d.set_short_message(std::string_view(text));
            (void)d.add_tlv(tarvex::tlv::receipted_message_id, r.id);
            if (!e.send(d, 0, now))
                break;
            receipts_.pop_front();
        }
    }

    io::after_close on_session_closed(const io::close_reason &, io::time_point) override
    {
        return io::after_close::stop;
    }

    std::uint64_t &next_id_;
    std::deque<receipt_to_send> receipts_;
};

} // namespace

int main(int argc, char **argv)
{
    std::uint16_t port = 0;
    unsigned threads = 1;
    std::string port_file;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--port"))
            port = static_cast<std::uint16_t>(std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--threads"))
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[i + 1])));
        else if (!std::strcmp(argv[i], "--port-file"))
            port_file = argv[i + 1];
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::vector<std::unique_ptr<io::loop>> loops;
    // Ids differ between threads: each counts in its own range.
    std::vector<std::uint64_t> next_ids(threads);
    for (unsigned t = 0; t < threads; ++t) {
        next_ids[t] = (t + 1) * 1000000000000ull;
        auto lp = io::loop::create();
        if (!lp) {
            std::fprintf(stderr, "bench_smsc: %s\n", lp.error().text().c_str());
            return 1;
        }
        io::server_options so;
        so.port = port;
        so.reuse_port = true;
        std::uint64_t *ids = &next_ids[t];
        auto l = (*lp)->listen(so, [ids](const io::link_info &) {
            return std::make_unique<bench_session>(*ids);
        });
        if (!l) {
            std::fprintf(stderr, "bench_smsc: %s\n", l.error().text().c_str());
            return 1;
        }
        port = (*lp)->listener_port(*l).value();
        loops.push_back(std::move(*lp));
    }
    if (!port_file.empty())
        std::ofstream(port_file) << port << "\n";
    std::printf("%u\n", port);
    std::fflush(stdout);
    std::vector<std::thread> running;
    for (auto &lp : loops)
        running.emplace_back([&lp] { (void)lp->run(); });
    int sig = 0;
    sigwait(&signals, &sig);
    for (auto &lp : loops)
        lp->stop();
    for (auto &t : running)
        t.join();
    return 0;
}
