/*
 * Turns argv into a checked load_options, ready for the run. CLI11 writes most values straight
 * into the struct; --bind, --split, --count and --duration go through locals first, because they
 * need a lookup or a record of whether they were given. After parsing come the password fallback,
 * the default count, the rules in check and last the thread count, in that order, since each step
 * relies on the values settled before it. Wrong input ends in a printed message and an exit
 * status, good input in -1.
 */
#include "load_options.h"

#include <cstdlib>
#include <map>
#include <thread>

#include <CLI/CLI.hpp>

namespace smload {

namespace {

using tarvex::session::bind_type;
using tarvex::text::concat;

// Checks what CLI11 cannot say alone; empty when all is well.
std::string check(const load_options &o, bool ca_given)
{
    if (o.count && *o.count == 0)
        return "--count must be at least 1";
    // Written as a negation so that NaN, which compares false with everything, is refused too; `<=
    // 0` would let it pass. --rate and --timeout are tested the same way.
    if (o.duration && !(*o.duration > 0))
        return "--duration must be above 0";
    if (o.connections < 1 || o.connections > 10000)
        return "--connections must be between 1 and 10000";
    if (o.window < 1)
        return "--window must be at least 1";
    if (!(o.rate >= 0))
        return "--rate must be 0 or more";
    if (!(o.timeout > 0))
        return "--timeout must be above 0";
    if (o.dlr && o.bind == bind_type::transmitter)
        return "--dlr needs a bind that receives (--bind trx): receipts come as deliver_sm";
    if (ca_given && !o.tls)
        return "--ca is for --tls";
    // With neither limit a receiver's session would have no point at which to end, as it submits
    // nothing whose answers could finish it.
    if (o.bind == bind_type::receiver && !o.count && !o.duration)
        return "--bind rx takes deliver_sm until --count or --duration";
    return "";
}

} // namespace

int parse_options(int argc, char **argv, load_options &o)
{
    CLI::App app{"smload: an SMPP load generator. Binds C connections to an SMSC, submits "
                 "messages with a window, optionally at a fixed rate and with receipts, and "
                 "prints messages/s, latencies and counts by command_status."};
    app.set_version_flag("--version", "smload 1.0.0");
    // Kept as text so that CLI11 can check the names and show the default in the help; the enum
    // values are looked up after parsing.
    std::string bind = "trx", split = "udh";
    std::uint64_t count = 0;
    double duration = 0;
    app.add_option("--host", o.host, "the SMSC's host or address")->capture_default_str();
    app.add_option("--port", o.port, "the SMSC's port")->capture_default_str();
    app.add_option("--system-id", o.system_id, "system_id of the bind")->capture_default_str();
    app.add_option("--password", o.password,
                   "password of the bind (never shown); else SMLOAD_PASSWORD from the "
                   "environment, which keeps it off the command line");
    app.add_option("--system-type", o.system_type, "system_type of the bind");
    app.add_option("--bind", bind, "tx, rx or trx")
        ->check(CLI::IsMember({"tx", "rx", "trx"}))
        ->capture_default_str();
    // The option pointer is kept to ask later whether --count was given: the value alone can't
    // tell an explicit 0, which check refuses, from no option at all.
    auto *count_opt = app.add_option("--count", count, "messages to submit in all (default 1000)");
    auto *duration_opt =
        app.add_option("--duration", duration, "seconds to submit for (with --count: what ends first)");
    app.add_option("--connections", o.connections, "connections (sessions) at once")
        ->capture_default_str();
    app.add_option("--window", o.window, "requests outstanding per connection at most")
        ->capture_default_str();
    app.add_option("--rate", o.rate, "messages/s in total, sent on schedule (0: no limit)")
        ->capture_default_str();
    app.add_flag("--dlr", o.dlr, "request receipts, match them and time them");
    app.add_option("--from", o.from, "source_addr")->capture_default_str();
    app.add_option("--to", o.to, "destination_addr")->capture_default_str();
    app.add_option("--text", o.text, "the text (UTF-8): GSM 03.38 when it fits, else UCS-2")
        ->capture_default_str();
    app.add_option("--split", split, "how a long text is carried: udh, sar or payload")
        ->check(CLI::IsMember({"udh", "sar", "payload"}))
        ->capture_default_str();
    app.add_option("--timeout", o.timeout,
                   "seconds for a response, and for the receipts after the last response")
        ->capture_default_str();
    app.add_flag("--tls", o.tls, "TLS, verifying the SMSC's certificate");
    auto *ca_opt = app.add_option("--ca", o.ca, "CA file to verify the SMSC with (with --tls)");
    app.add_flag("--insecure", o.insecure, "with --tls: do not verify the SMSC's certificate");
    app.add_flag("--json", o.json, "print the summary as one JSON object on stdout");
    app.add_option("--threads", o.threads, "event loops (threads); default: one per connection, "
                                           "up to the cores");
    try {
        // --help and --version leave by an exception as well; app.exit prints what belongs to each
        // case and gives 0 for these two, non-zero for a real error.
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return app.exit(e);
    }
    static const std::map<std::string, bind_type> binds = {
        {"tx", bind_type::transmitter}, {"rx", bind_type::receiver}, {"trx", bind_type::transceiver}};
    static const std::map<std::string, concat> splits = {
        {"udh", concat::udh8}, {"sar", concat::sar}, {"payload", concat::payload}};
    if (o.password.empty())
        if (const char *p = std::getenv("SMLOAD_PASSWORD"))
            o.password = p;
    // at() can't throw here, because IsMember let through just the keys of these maps. A new name
    // has to go into both places.
    o.bind = binds.at(bind);
    o.split = splits.at(split);
    if (*count_opt)
        o.count = count;
    if (*duration_opt)
        o.duration = duration;
    // Must run before check. With --duration alone the count stays empty, so time alone ends the
    // run; a receiver gets no default, which lets check refuse one without a limit.
    if (!o.count && !o.duration && o.bind != bind_type::receiver)
        o.count = 1000;
    if (std::string problem = check(o, bool(*ca_opt)); !problem.empty()) {
        std::fprintf(stderr, "smload: %s\n", problem.c_str());
        return 2;
    }
    if (o.threads == 0) {
        // hardware_concurrency may give 0 when the number is unknown, hence the floor of 1. With 8
        // cores, 3 connections get 3 threads and 20 connections get 8.
        unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        o.threads = std::min(o.connections, cores);
    }
    // Caps an explicit --threads as well: 16 threads for 4 connections become 4. check has made
    // sure of at least one connection, so the result is never 0.
    o.threads = std::min(o.threads, o.connections);
    return -1;
}

} // namespace smload
