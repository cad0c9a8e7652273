// tarvex-smsc: an SMSC simulator. Listens for ESMEs, serves every bind,
// message and query from its configuration's accounts and rules, sends the
// receipts, and prints its statistics when it stops (SIGINT, SIGTERM).
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include <tarvex/io/loop.hpp>

#include "config_file.hpp"
#include "mo_lines.hpp"
#include "http_api.hpp"
#include "hub.hpp"
#include "logger.hpp"
#include "outbind_start.hpp"
#include "smsc_connection.hpp"
#include "stats_report.hpp"

using namespace tarvex;
using namespace tarvex::smsc;

namespace {

// What the command line sets, with the values that hold when an option is absent. The optional
// ports tell an absent option, which opens no such listener, from 0, which asks for a free port;
// in `threads` a 0 stands for one loop a core.
struct program_options {
    std::uint16_t port = 2775;
    std::string listen = "127.0.0.1";
    std::string config;
    unsigned threads = 0;
    bool json = false;
    std::string log_level = "info";
    std::string capture;
    unsigned drain_ms = 5000;
    std::optional<std::uint16_t> http_port;
    std::string mo;
    std::optional<std::uint16_t> tls_port;
    std::string tls_cert, tls_key;
    std::string http_listen = "127.0.0.1";
    std::string outbind;
};

// The loops the signal handler interrupts; interrupt() is safe there.
std::vector<io::loop *> *signal_loops = nullptr;

// Runs in signal context, so it does no more than read the pointer and interrupt each loop; the
// run() calls then return and the rest of the shutdown happens on ordinary threads. Once main has
// cleared signal_loops, a late signal does nothing.
extern "C" void on_signal(int)
{
    if (signal_loops)
        for (io::loop *lp : *signal_loops)
            lp->interrupt();
}

// Parses the command line; gives the exit code when the program ends here.
std::optional<int> parse(int argc, char **argv, program_options &o)
{
    CLI::App app{"tarvex-smsc: an SMSC simulator for SMPP v3.4. Accounts, final states and "
                 "faults come from the configuration; without one, the account demo/demo "
                 "may bind in every way."};
    app.add_option("--port", o.port, "the port to listen on; 0 picks a free one")
        ->capture_default_str();
    app.add_option("--listen", o.listen, "the address to listen on")->capture_default_str();
    app.add_option("--config", o.config, "the configuration file (TOML)");
    app.add_option("--threads", o.threads,
                   "event loops, one a thread, sharing the port (default: the cores)");
    app.add_flag("--json", o.json, "print the statistics at exit as one JSON object");
    app.add_option("--log-level", o.log_level, "error, warn, info or debug")
        ->capture_default_str()
        ->check(CLI::IsMember({"error", "warn", "info", "debug"}));
    app.add_option("--capture", o.capture,
                   "write every PDU of each session to DIR/session-N.txt, as hex dumps")
        ->check(CLI::ExistingDirectory);
    app.add_option("--drain-ms", o.drain_ms,
                   "at SIGINT or SIGTERM, how long the sessions have to unbind")
        ->capture_default_str();
    app.add_option("--mo", o.mo,
                   "mobile-originated messages, a line each (ACCOUNT FROM TO TEXT), from this "
                   "file at the start, or from standard input as lines come (-)");
    auto *tls_port = app.add_option("--tls-port", o.tls_port,
                                    "also listen for TLS on this port (0 picks a free one), "
                                    "with --tls-cert and --tls-key");
    auto *tls_cert =
        app.add_option("--tls-cert", o.tls_cert, "the TLS certificate (PEM)")->check(CLI::ExistingFile);
    auto *tls_key =
        app.add_option("--tls-key", o.tls_key, "the TLS private key (PEM)")->check(CLI::ExistingFile);
    // The three TLS options come together or not at all: the port needs both files, and either
    // file needs the port, which in turn brings in the other file.
    tls_port->needs(tls_cert)->needs(tls_key);
    tls_cert->needs(tls_port);
    tls_key->needs(tls_port);
    app.add_option("--http-port", o.http_port,
                   "serve the HTTP API (statistics, metrics, MO messages, profiles) on this "
                   "port; 0 picks a free one");
    app.add_option("--http-listen", o.http_listen, "the address of the HTTP API")
        ->capture_default_str();
    app.add_option("--outbind", o.outbind,
                   "at the start, connect to the outbind address of this account and send "
                   "outbind; the ESME then binds as a receiver on that connection");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // --help arrives here too: CLI11 throws it as a ParseError, and exit prints the text and
        // gives 0 for it, another code for a real mistake.
        return app.exit(e);
    }
    return std::nullopt;
}

// Injects the MO messages of `in`, a line at a time; a bad line is logged
// with its place and skipped.
void read_mo(std::istream &in, const std::string &name, hub &h, logger &log)
{
    std::string line;
    // Counts from 1 and takes in the lines that are skipped, so a logged place such as stdin:3 is
    // the true third line.
    for (long n = 1; std::getline(in, line); ++n) {
        std::string where = name + ":" + std::to_string(n) + ": ";
        auto m = parse_mo_line(line);
        if (!m) {
            log.write(log_level::warn, where + m.error().text());
            continue;
        }
        // The line parsed well but holds no message: passed over without a log entry.
        if (!*m)
            continue;
        auto parts = h.inject_mo((*m)->account, (*m)->from, (*m)->to, (*m)->text);
        if (!parts)
            log.write(log_level::warn, where + parts.error().text());
        else
            log.write(log_level::debug, where + std::to_string(*parts) + " part(s) queued");
    }
}

} // namespace

int main(int argc, char **argv)
{
    program_options o;
    if (auto code = parse(argc, argv, o))
        return *code;

    settings s = default_settings();
    if (!o.config.empty()) {
        auto loaded = load_config(o.config);
        if (!loaded) {
            std::fprintf(stderr, "tarvex-smsc: %s\n", loaded.error().text().c_str());
            return 2;
        }
        s = std::move(*loaded);
    }
    // Dereferenced without a test because the option's IsMember check admits just the four names
    // log_level_of knows, and the default is one of them. A level added in one place has to be
    // added in the other.
    logger log(*log_level_of(o.log_level));
    // A connection is a descriptor: thousands of sessions need more than
    // the usual soft limit of 1024.
    if (rlimit nofile{}; getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur < nofile.rlim_max) {
        // Raising the soft limit up to the hard one needs no privilege; if it fails, the program
        // goes on with the old limit.
        nofile.rlim_cur = nofile.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &nofile);
    }
    // hardware_concurrency may give 0 when the count is unknown; the max keeps at least one loop,
    // and sessions[0] and loops[0] below depend on that.
    unsigned threads = o.threads ? o.threads : std::max(1u, std::thread::hardware_concurrency());
    // A shard of the simulator for each loop.
    hub h(std::move(s), threads);

    io::loop_options lo;
    lo.drain_timeout = std::chrono::milliseconds(o.drain_ms);
    std::vector<std::unique_ptr<io::loop>> loops;
    std::vector<std::unique_ptr<loop_sessions>> sessions;
    connection_settings cs;
    cs.capture_dir = o.capture;
    // Both ports are passed by reference to listen_on, which writes back the port in use. With
    // --port 0 and three loops, the first loop asks for 0 and gets, say, 40001; the second and
    // third then ask for 40001.
    std::uint16_t port = o.port;
    std::uint16_t tls_port_now = o.tls_port.value_or(0);
    for (unsigned i = 0; i < threads; ++i) {
        auto lp = io::loop::create(lo);
        if (!lp) {
            std::fprintf(stderr, "tarvex-smsc: %s\n", lp.error().text().c_str());
            return 1;
        }
        auto here = std::make_unique<loop_sessions>();
        here->loop = lp->get();
        here->shard = i;
        io::server_options so;
        so.address = o.listen;
        so.port = port;
        // Several listeners can share one port only if each asks for reuse, the first included, so
        // this is settled before any loop listens.
        so.reuse_port = threads > 1;
        // Points at the heap object, not at the unique_ptr, so it stays good when `here` is moved
        // into sessions below. The factory and the waker keep this pointer, so the object must
        // outlive their use of it.
        loop_sessions *hp = here.get();
        auto factory = [&h, &log, hp, cs](const io::link_info &) {
            return std::make_unique<smsc_connection>(h, log, *hp, cs);
        };
        // Listens; the first loop learns the port (0: a free one), the
        // others share it.
        auto listen_on = [&](const io::server_options &opt, std::uint16_t &bound) {
            auto id = (*lp)->listen(opt, factory);
            if (!id) {
                std::fprintf(stderr, "tarvex-smsc: %s\n", id.error().text().c_str());
                return false;
            }
            auto p = (*lp)->listener_port(*id);
            if (!p) {
                std::fprintf(stderr, "tarvex-smsc: %s\n", p.error().text().c_str());
                return false;
            }
            bound = *p;
            return true;
        };
        if (!listen_on(so, port))
            return 1;
        if (o.tls_port) {
            io::server_options ts = so;
            ts.port = tls_port_now;
            ts.tls = io::tls_server_options{o.tls_cert, o.tls_key, {}};
            if (!listen_on(ts, tls_port_now))
                return 1;
        }
        // Receipts that another thread leaves for this loop's sessions wake them.
        h.set_waker(i, [lp = lp->get(), hp, &h] {
            // The waker may be called on another loop's thread, so it touches no session itself:
            // it posts the work to the loop that owns them, and mail_waiting is asked only when
            // that work runs.
            lp->post([hp, &h](io::loop &) { wake_sessions(*hp, h.mail_waiting(hp->shard)); });
        });
        loops.push_back(std::move(*lp));
        sessions.push_back(std::move(here));
    }

    if (!o.outbind.empty())
        if (auto ok = start_outbind(h, log, *sessions[0], cs, o.outbind); !ok) {
            std::fprintf(stderr, "tarvex-smsc: --outbind: %s\n", ok.error().text().c_str());
            return 2;
        }

    if (!o.mo.empty() && o.mo != "-") {
        std::ifstream in(o.mo);
        if (!in) {
            std::fprintf(stderr, "tarvex-smsc: %s: cannot be read\n", o.mo.c_str());
            return 2;
        }
        // Reads the whole file on this thread before the loops start, so these messages are queued
        // by the time the listening line is printed.
        read_mo(in, o.mo, h, log);
    } else if (o.mo == "-") {
        // Blocked on standard input until it ends; the process may end first.
        std::thread([&h, &log] { read_mo(std::cin, "stdin", h, log); }).detach();
    }

    std::vector<io::loop *> raw;
    for (auto &lp : loops)
        raw.push_back(lp.get());
    // Set before the handlers are installed, so the first signal they handle already finds the
    // loops. raw must not change from here on, since the handler may walk it at any moment.
    signal_loops = &raw;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    auto started = std::chrono::steady_clock::now();
    // Computed anew at each call: the HTTP API gets this function for the running figures, and
    // main calls it once more for the final report. steady_clock keeps the seconds right when the
    // system time is changed.
    auto facts = [&h, started] {
        run_facts run;
        run.sessions = static_cast<long>(h.sessions_made());
        run.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return run;
    };
    std::unique_ptr<http_api> http;
    if (o.http_port) {
        // On the first loop, as --outbind.
        auto outbind = [&h, &log, here = sessions[0].get(), cs](const std::string &system_id) {
            return request_outbind(h, log, *here, cs, system_id);
        };
        auto api = http_api::start(h, o.http_listen, *o.http_port, facts, outbind);
        if (!api) {
            std::fprintf(stderr, "tarvex-smsc: %s\n", api.error().text().c_str());
            return 1;
        }
        http = std::move(*api);
    }

    // Printed once the listeners are open and with the ports really bound, so a script that passed
    // 0 can read them. The flush matters when standard output is a pipe, which is buffered.
    std::printf("listening on %s:%u\n", o.listen.c_str(), static_cast<unsigned>(port));
    if (o.tls_port)
        std::printf("tls on %s:%u\n", o.listen.c_str(), static_cast<unsigned>(tls_port_now));
    if (http)
        std::printf("http on %s:%u\n", o.http_listen.c_str(), static_cast<unsigned>(http->port()));
    std::fflush(stdout);
    log.write(log_level::info, "listening with " + std::to_string(threads) + " thread(s)");

    std::vector<std::thread> workers;
    // From 1: loop 0 runs on the main thread below.
    for (std::size_t i = 1; i < loops.size(); ++i)
        workers.emplace_back([lp = loops[i].get(), &log] {
            if (auto ok = lp->run(); !ok)
                log.write(log_level::error, ok.error().text());
        });
    int code = 0;
    if (auto ok = loops[0]->run(); !ok) {
        log.write(log_level::error, ok.error().text());
        code = 1;
    }
    // The statistics wait for this: after the joins no loop thread changes the counts any more.
    for (std::thread &w : workers)
        w.join();
    // The handlers stay installed, but raw ends with main, so the pointer is cleared first.
    signal_loops = nullptr;
    if (http)
        http->stop();

    run_facts run = facts();
    hub::snapshot snap = h.stats();
    std::string report = o.json ? stats_json(snap, run) + "\n" : stats_text(snap, run);
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    // The reader of standard input may still wait for a line and hold the
    // hub: the process ends without running the destructors under it.
    if (o.mo == "-")
        std::_Exit(code);
    return code;
}
