// Settings of the event loop's connections: TLS, the reconnect back-off, a
// client's target and a server's listening address.
#ifndef TARVEX_IO_OPTIONS_HPP
#define TARVEX_IO_OPTIONS_HPP

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tarvex::io {

// TLS of a client. The peer's certificate is verified by default, against
// ca_file, or the system's trust store when ca_file is empty, and its name
// against server_name (the host connected to when empty; an IP address is
// compared with the certificate's IP entries).
struct tls_client_options {
    std::string ca_file;
    std::string cert_file; // a client certificate, when the peer asks one
    std::string key_file;
    std::string server_name;
    bool verify_peer = true;
};

// TLS of a server: its certificate and key (PEM files); with ca_file set,
// clients must present a certificate signed by it.
struct tls_server_options {
    std::string cert_file;
    std::string key_file;
    std::string ca_file;
};

// A client's reconnect: the n-th attempt in a row waits
// min(cap, first * factor^(n-1)), less a random share of up to `jitter` of it
// (0.5: between half and all of it), so that many clients do not come back at
// once. After the peer said the account is bound already, at least
// `already_bound` (an old session of ours may still hold the bind).
struct reconnect_options {
    bool enabled = false;
    std::chrono::milliseconds first{1000};
    std::chrono::milliseconds cap{60000};
    double factor = 2.0;
    double jitter = 0.5;
    std::chrono::milliseconds already_bound{30000};
    // Attempts in a row before it gives up; 0 for no limit.
    unsigned max_attempts = 0;
};

struct client_options {
    std::string host; // a name or an address
    std::uint16_t port = 0;
    // The TCP connect and the TLS handshake together.
    std::chrono::milliseconds connect_timeout{10000};
    std::optional<tls_client_options> tls;
    reconnect_options reconnect;
    // The most octets waiting to be written in the loop's buffer; beyond,
    // the handler keeps them (and holds the reading by want_bytes()).
    std::size_t output_limit = 256 * 1024;
};

struct server_options {
    std::string address = "127.0.0.1"; // "::1", "0.0.0.0"...
    std::uint16_t port = 0;            // 0: a free one (listener_port() says which)
    // SO_REUSEPORT: loops on several threads listen on the same port, the
    // kernel spreads the connections among them.
    bool reuse_port = false;
    int backlog = 512;
    std::optional<tls_server_options> tls;
    std::chrono::milliseconds handshake_timeout{10000};
    std::size_t output_limit = 256 * 1024;
};

struct loop_options {
    // How long a connection asked to shut down may take before it is cut.
    std::chrono::milliseconds drain_timeout{5000};
    // Seed of the reconnect jitter; 0 for one from the system.
    std::uint64_t seed = 0;
};

} // namespace tarvex::io

#endif
