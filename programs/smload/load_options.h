// smload's options, as CLI11 parses them from the command line.
#ifndef SMLOAD_LOAD_OPTIONS_H
#define SMLOAD_LOAD_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>

#include <tarvex/session.hpp>
#include <tarvex/text.hpp>

namespace smload {

struct load_options {
    std::string host = "127.0.0.1";
    std::uint16_t port = 2775;
    std::string system_id = "smload";
    std::string password;
    std::string system_type;
    tarvex::session::bind_type bind = tarvex::session::bind_type::transceiver;
    std::optional<std::uint64_t> count; // messages; with --bind rx, deliver_sm to take
    std::optional<double> duration;     // seconds
    unsigned connections = 1;
    unsigned window = 10;
    double rate = 0; // messages/s in total; 0: as fast as the window allows
    bool dlr = false;
    std::string from = "smload";
    std::string to = "0000000000";
    std::string text = "smload test message";
    tarvex::text::concat split = tarvex::text::concat::udh8;
    double timeout = 10; // seconds: a submit_sm's response, and receipts after the last one
    bool tls = false;
    std::string ca;
    bool insecure = false; // TLS without verifying the SMSC
    bool json = false;
    unsigned threads = 0; // 0: one per connection, up to the cores
};

// Parses argv into `out`. Returns -1 to go on, else the exit status (after
// --help, or a wrong option, whose message was printed).
int parse_options(int argc, char **argv, load_options &out);

} // namespace smload

#endif
