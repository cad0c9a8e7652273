// smload: an SMPP load generator on the session engine and the event loop.
// The connections are spread over one event loop per thread; the main
// thread waits for them, shows a progress line on a terminal, passes
// SIGINT and SIGTERM on as a shutdown (unbind, then close), and prints the
// summary.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <tarvex/io/loop.hpp>

#include "load_options.h"
#include "load_session.h"
#include "message_pdus.h"
#include "summary.h"

namespace {

using namespace smload;
using namespace std::chrono_literals;

tarvex::io::client_options client_options_of(const load_options &o)
{
    tarvex::io::client_options c;
    c.host = o.host;
    c.port = o.port;
    if (o.tls) {
        tarvex::io::tls_client_options t;
        t.ca_file = o.ca;
        t.verify_peer = !o.insecure;
        c.tls = t;
    }
    return c;
}

// Connection i's share of the messages and of the rate.
session_plan plan_of(const load_options &o, unsigned i)
{
    session_plan p;
    if (o.count) {
        p.messages = *o.count / o.connections + (i < *o.count % o.connections ? 1 : 0);
    }
    if (o.duration)
        p.duration = std::chrono::duration_cast<tarvex::io::duration>(
            std::chrono::duration<double>(*o.duration));
    p.rate = o.rate / o.connections;
    return p;
}

void show_progress(const progress_counters &p, bool dlr, std::chrono::duration<double> elapsed)
{
    std::fprintf(stderr, "\r%7.1f s  submitted %llu  answered %llu", elapsed.count(),
                 static_cast<unsigned long long>(p.submitted.load()),
                 static_cast<unsigned long long>(p.answered.load()));
    if (dlr)
        std::fprintf(stderr, "  receipts %llu", static_cast<unsigned long long>(p.receipts.load()));
    std::fflush(stderr);
}

} // namespace

int main(int argc, char **argv)
{
    load_options o;
    if (int status = parse_options(argc, argv, o); status >= 0)
        return status;
    auto pdus = message_pdus(o);
    if (!pdus) {
        std::fprintf(stderr, "smload: %s\n", pdus.error().text().c_str());
        return 2;
    }

    // The signals are taken by the main thread alone: the loops' threads
    // inherit the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::vector<std::unique_ptr<tarvex::io::loop>> loops;
    for (unsigned t = 0; t < o.threads; ++t) {
        auto lp = tarvex::io::loop::create();
        if (!lp) {
            std::fprintf(stderr, "smload: %s\n", lp.error().text().c_str());
            return 1;
        }
        loops.push_back(std::move(*lp));
    }
    std::vector<load_stats> stats(o.connections);
    progress_counters progress;
    const tarvex::io::client_options target = client_options_of(o);
    for (unsigned i = 0; i < o.connections; ++i) {
        auto h = std::make_unique<load_session>(o, *pdus, plan_of(o, i), stats[i], progress);
        if (auto id = loops[i % o.threads]->connect(target, std::move(h)); !id) {
            std::fprintf(stderr, "smload: %s\n", id.error().text().c_str());
            return 1;
        }
    }

    std::atomic<unsigned> running{o.threads};
    std::vector<std::string> loop_errors(o.threads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < o.threads; ++t)
        threads.emplace_back([&, t] {
            if (auto r = loops[t]->run(); !r)
                loop_errors[t] = r.error().text();
            running--;
        });

    const bool terminal = isatty(STDERR_FILENO);
    const auto started = std::chrono::steady_clock::now();
    bool interrupted = false;
    while (running > 0) {
        timespec wait{0, 250 * 1000 * 1000};
        if (sigtimedwait(&signals, nullptr, &wait) > 0) {
            // The second signal cuts the sessions instead of waiting.
            for (auto &lp : loops)
                interrupted ? lp->stop() : lp->interrupt();
            interrupted = true;
        }
        if (terminal)
            show_progress(progress, o.dlr, std::chrono::steady_clock::now() - started);
    }
    for (auto &t : threads)
        t.join();
    if (terminal)
        std::fprintf(stderr, "\n");

    load_stats all;
    for (auto &s : stats)
        all.merge(std::move(s));
    for (auto &e : loop_errors)
        if (!e.empty())
            all.add_problem("event loop: " + e);
    if (interrupted)
        all.add_problem("interrupted");
    for (const std::string &p : all.problems)
        std::fprintf(stderr, "smload: %s\n", p.c_str());
    run_figures f = figures_of(all);
    std::string out = o.json ? summary_json(o, all, f) : summary_text(o, all, f);
    std::fputs(out.c_str(), stdout);
    return exit_status(o, all, pdus->size());
}
