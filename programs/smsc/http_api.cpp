// cpp-httplib may throw inside; nothing of it leaves this file.
#include "http_api.hpp"

#include <thread>

#include <httplib.h>

#include "json_text.h"
#include "outbind.hpp"
#include "time_stamp.hpp"

namespace tarvex::smsc {

// Defined here so that the header needs no httplib. The thread runs inside `server`, so it must be
// joined before this is destroyed.
struct http_api::state {
    httplib::Server server;
    std::thread thread;
};

namespace {

// Adds the closing newline itself: callers pass the line without one.
void text_reply(httplib::Response &res, int status, const std::string &body)
{
    res.status = status;
    res.set_content(body + "\n", "text/plain; charset=utf-8");
}

} // namespace

// Builds the page from one snapshot, family by family: metric() writes a family's HELP and TYPE
// once, then line() its samples. Samples of one family must stay together under their header.
std::string stats_prometheus(const hub::snapshot &s, long bound_now)
{
    const counters &c = s.stats;
    std::string out;
    auto metric = [&](const char *name, const char *type, const char *help) {
        out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    };
    // `labels` comes ready formatted, as type="receiver"; when it is empty the braces are left out
    // too.
    auto line = [&](const std::string &name, const std::string &labels, std::uint64_t v) {
        out += name + (labels.empty() ? "" : "{" + labels + "}") + " " + std::to_string(v) + "\n";
    };
    metric("tarvex_smsc_binds_total", "counter", "Binds accepted, by bind type.");
    // In the index order of c.binds; a change of order there must be made here as well.
    const char *types[] = {"transmitter", "receiver", "transceiver"};
    for (int i = 0; i < 3; ++i)
        line("tarvex_smsc_binds_total", std::string("type=\"") + types[i] + "\"", c.binds[i]);
    metric("tarvex_smsc_bind_refusals_total", "counter", "Binds refused.");
    line("tarvex_smsc_bind_refusals_total", "", c.bind_refusals);
    metric("tarvex_smsc_bound_sessions", "gauge", "Sessions bound now.");
    // The gauge is signed: a negative value cast to unsigned would show as an enormous number, so
    // it is held at 0.
    line("tarvex_smsc_bound_sessions", "", static_cast<std::uint64_t>(bound_now < 0 ? 0 : bound_now));
    metric("tarvex_smsc_pdus_in_total", "counter", "PDUs received, by type.");
    // One sample for each type seen so far; before the first PDU the family is a header alone.
    for (const auto &[k, v] : c.pdus_in)
        line("tarvex_smsc_pdus_in_total", "pdu=\"" + k + "\"", v);
    metric("tarvex_smsc_pdus_out_total", "counter", "PDUs sent, by type.");
    for (const auto &[k, v] : c.pdus_out)
        line("tarvex_smsc_pdus_out_total", "pdu=\"" + k + "\"", v);
    metric("tarvex_smsc_responses_total", "counter", "Responses sent, by command_status.");
    for (const auto &[k, v] : c.statuses_out)
        line("tarvex_smsc_responses_total", "status=\"" + k + "\"", v);
    metric("tarvex_smsc_messages_accepted_total", "counter", "Messages stored.");
    line("tarvex_smsc_messages_accepted_total", "", c.accepted);
    metric("tarvex_smsc_store_messages", "gauge", "Messages in the store.");
    line("tarvex_smsc_store_messages", "", s.stored);
    metric("tarvex_smsc_receipts_sent_total", "counter", "Delivery receipts sent.");
    line("tarvex_smsc_receipts_sent_total", "", c.receipts_sent);
    metric("tarvex_smsc_receipts_pending", "gauge", "Receipts waiting for a receiver.");
    line("tarvex_smsc_receipts_pending", "", s.receipts_pending);
    // Brings its own HELP and TYPE lines, so metric() is not called for it.
    out += latency_prometheus("tarvex_smsc_response_latency_seconds", s.latency);
    return out;
}

// The handlers keep a reference to `h`, which must outlive the returned object, and copies of
// `run` and `outbind`. They run on the server's threads, at the same time as the loops and one
// another, so both functions must bear being called from there.
result<std::unique_ptr<http_api>>
http_api::start(hub &h, const std::string &address, std::uint16_t port,
                std::function<run_facts()> run,
                std::function<result<void>(const std::string &system_id)> outbind)
{
    // Covers the set-up, whose exceptions come back as an error result like a failed bind.
    try {
        auto s = std::make_unique<state>();
        httplib::Server &srv = s->server;
        srv.Get("/stats", [&h, run](const httplib::Request &, httplib::Response &res) {
            res.set_content(stats_json(h.stats(), run()) + "\n", "application/json");
        });
        srv.Get("/metrics", [&h](const httplib::Request &, httplib::Response &res) {
            res.set_content(stats_prometheus(h.stats(), h.bound_now()),
                            "text/plain; version=0.0.4");
        });
        srv.Post("/profile", [&h](const httplib::Request &req, httplib::Response &res) {
            // Checked first because get_param_value gives an empty string for a missing parameter,
            // which the hub could not tell from one sent empty.
            if (!req.has_param("account") || !req.has_param("profile"))
                return text_reply(res, 400, "wants the parameters account and profile");
            auto ok = h.set_profile(req.get_param_value("account"),
                                    req.get_param_value("profile"));
            text_reply(res, ok ? 200 : 404, ok ? "ok" : ok.error().text());
        });
        srv.Post("/mo", [&h](const httplib::Request &req, httplib::Response &res) {
            for (const char *p : {"account", "from", "to"})
                if (!req.has_param(p))
                    return text_reply(res, 400, "wants the parameters account, from and to");
            // The request body goes in unchanged as the text; the result is the number of parts it
            // made.
            auto n = h.inject_mo(req.get_param_value("account"), req.get_param_value("from"),
                                 req.get_param_value("to"), req.body);
            if (!n)
                return text_reply(res, 400, n.error().text());
            res.set_content("{\"parts\":" + std::to_string(*n) + "}\n", "application/json");
        });
        srv.Post("/available", [&h](const httplib::Request &req, httplib::Response &res) {
            if (!req.has_param("prefix"))
                return text_reply(res, 400, "wants the parameter prefix");
            // The hub reads no clock of its own here: the time of the call is passed in.
            auto n = h.set_available(req.get_param_value("prefix"), wall_now());
            if (!n)
                return text_reply(res, 404, n.error().text());
            res.set_content("{\"alerts\":" + std::to_string(*n) + "}\n", "application/json");
        });
        srv.Post("/outbind", [outbind](const httplib::Request &req, httplib::Response &res) {
            if (!req.has_param("account"))
                return text_reply(res, 400, "wants the parameter account");
            std::string account = req.get_param_value("account");
            auto ok = outbind(account);
            if (!ok) {
                // The three known outbind errors get a status each; any other failure answers 502.
                int code = ok.error().code();
                int status = code == outbind_no_account    ? 404
                             : code == outbind_no_address ? 409
                             : code == outbind_no_answer  ? 503
                                                          : 502;
                return text_reply(res, status, ok.error().text());
            }
            // 202, not 200: the outbind has been started, which says nothing of how the ESME's
            // session goes.
            res.status = 202;
            res.set_content("{\"outbind\":" + json_string(account) + "}\n", "application/json");
        });
        // Bound here, before the thread exists, so that the caller learns of a failure and of the
        // port chosen. Port 0 yields whatever number the system gave; a fixed port yields itself,
        // or -1 when it cannot be had.
        int bound = port == 0 ? srv.bind_to_any_port(address)
                              : (srv.bind_to_port(address, port) ? port : -1);
        if (bound <= 0)
            return error(TARVEX_EARG, "the HTTP API cannot listen on " + address + ":" +
                                          std::to_string(port));
        // The lambda takes the server's address, not `s`, which is moved away on the next line;
        // the state stays where it is on the heap. listen_after_bind blocks until the server is
        // stopped.
        s->thread = std::thread([srv = &s->server] { srv->listen_after_bind(); });
        // The constructor is private, out of make_unique's reach.
        return std::unique_ptr<http_api>(new http_api(std::move(s), static_cast<std::uint16_t>(bound)));
    } catch (const std::exception &e) {
        return error(TARVEX_EARG, std::string("the HTTP API: ") + e.what());
    }
}

http_api::http_api(std::unique_ptr<state> s, std::uint16_t port) : s_(std::move(s)), port_(port) {}

void http_api::stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit stop(): a joined
    // thread is no longer joinable.
    if (!s_ || !s_->thread.joinable())
        return;
    // Must come before the join, which would otherwise wait on a thread still listening.
    s_->server.stop();
    s_->thread.join();
}

// Destroying a thread that is still joinable ends the process, so it is joined before the state
// goes.
http_api::~http_api() { stop(); }

} // namespace tarvex::smsc
