// The test SMSC of tests/smsc/peer.js (the npm package smpp), run as a
// child process for one client session.
#ifndef TARVEX_TESTS_CLIENTS_NPM_PEER_H
#define TARVEX_TESTS_CLIENTS_NPM_PEER_H

#include <sys/types.h>

#include <string>
#include <vector>

#include <functional>

#include "json.h"
#include "run.h"

namespace clients {

class NpmPeer {
public:
    NpmPeer() = default;
    NpmPeer(const NpmPeer &) = delete;
    NpmPeer &operator=(const NpmPeer &) = delete;
    ~NpmPeer();

    // Starts the peer, recording into `record_file`, with more options of
    // peer.js in `extra`; waits for its port. Returns an empty string, or
    // why it could not start (node or the npm packages missing...).
    std::string start(const std::string &record_file, const std::vector<std::string> &extra = {});
    int port() const { return port_; }
    // Waits until the peer has stopped (after the client's session ends, or
    // its own time-out) and reads its recording into `record`. Returns an
    // empty string, or what went wrong.
    std::string finish(json::Value &record);

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string record_file_;
};

// One client run against a fresh peer.
struct PeerSession {
    std::string problem; // empty, or why the peer could not serve
    testutil::Run run;   // the client's output and exit status
    json::Value record;  // what the peer received
    // The PDUs of the first (only) session.
    const json::Value &pdus() const { return record["sessions"][0]["pdus"]; }
};

// conn_tcp attributes for the peer's port.
using TcpAttrs = std::function<std::string(int port)>;

// Runs `program` with a configuration of conn_tcp from `tcp` (by default
// the peer on 127.0.0.1), conn_smpp with `smpp` attributes and `messages`
// (raw XML), against a peer started with `peer_options`.
PeerSession run_against_peer(const std::string &program, const std::string &smpp,
                             const std::string &messages, TcpAttrs tcp = nullptr,
                             const std::vector<std::string> &peer_options = {});
// The same with a whole document, "@PORT@" standing for the peer's port.
PeerSession run_against_peer_doc(const std::string &program, const std::string &doc,
                                 const std::vector<std::string> &peer_options = {});

} // namespace clients

#endif
