// The HTTP API on a port of its own (cpp-httplib, its own thread):
//   GET  /stats                        the statistics, as at exit with --json
//   GET  /metrics                      the same for Prometheus
//   POST /profile?account=A&profile=P  switches the account's fault profile
//   POST /mo?account=A&from=F&to=T     a mobile-originated message, the body its text
//   POST /available?prefix=P           destinations under an unavailable prefix back
//   POST /outbind?account=A            an outbind to the account's ESME, as --outbind
// Errors are 400 (or 404, 409, 502, 503) with a line saying what is wrong.
#ifndef TARVEX_SMSC_HTTP_API_HPP
#define TARVEX_SMSC_HTTP_API_HPP

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <tarvex/result.hpp>

#include "hub.hpp"
#include "stats_report.hpp"

namespace tarvex::smsc {

class http_api {
  public:
    // Binds `address`:`port` (0: a free one) and serves on a thread of its
    // own until stop(). `run` gives the facts of the run for the statistics;
    // `outbind` starts an account's outbind from the API's thread.
    static result<std::unique_ptr<http_api>>
    start(hub &h, const std::string &address, std::uint16_t port, std::function<run_facts()> run,
          std::function<result<void>(const std::string &system_id)> outbind);
    ~http_api();
    std::uint16_t port() const { return port_; }
    void stop();

    struct state;

  private:
    explicit http_api(std::unique_ptr<state> s, std::uint16_t port);
    std::unique_ptr<state> s_;
    std::uint16_t port_;
};

// The statistics in Prometheus' text format.
std::string stats_prometheus(const hub::snapshot &s, long bound_now);

} // namespace tarvex::smsc

#endif
