/*
 * Runs peer.js under Node.js as a child process and lets a client program talk to it. start()
 * launches the child and reads its port from a pipe, the client then runs with a configuration
 * that names that port, and finish() waits for the child to exit and parses the recording it left.
 * Both report failure as a non-empty string. pid_ ties them together: while it is positive there
 * is a child to reap, by finish() or else by the destructor.
 */
#include "npm_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support.h"

namespace clients {

namespace {

// How long the peer may run: its own time-out ends it, and the wait for
// its port line is bounded too.
const char peer_timeout_s[] = "15";
// Applies to each poll() call, so the wait starts afresh after every byte received.
constexpr int port_wait_ms = 10000;

bool readable_file(const std::string &p)
{
    return access(p.c_str(), R_OK) == 0;
}

} // namespace

NpmPeer::~NpmPeer()
{
    // The test also guards kill(): a pid of -1, left by finish() or a failed fork, would signal
    // every process it may reach.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::string NpmPeer::start(const std::string &record_file, const std::vector<std::string> &extra)
{
    const std::string node = TARVEX_NODE;
    const std::string dir = TARVEX_SMSC_DIR;
    if (node.empty())
        return "node was not found when the build was configured: install Node.js and "
               "configure again";
    const std::string modules = TARVEX_SMSC_NODE_MODULES;
    if (!readable_file(modules + "/smpp/package.json"))
        return modules + " holds no npm package smpp: run `npm ci` in " + dir +
               " before the tests, or configure TARVEX_SMSC_NODE_MODULES with the folder that "
               "holds it";

    record_file_ = record_file;
    std::vector<std::string> argv = {node,         dir + "/peer.js", "--record", record_file,
                                     "--timeout", peer_timeout_s};
    argv.insert(argv.end(), extra.begin(), extra.end());

    // The environment with NODE_PATH, where peer.js finds its packages when
    // they are not beside it; made before the fork, which copies it.
    std::vector<std::string> env_text = {"NODE_PATH=" + modules};
    // An inherited NODE_PATH is dropped so that the entry above is the one in force.
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "NODE_PATH=", 10) != 0)
            env_text.push_back(*e);
    // These pointers lead into the strings of env_text, as args does into argv, so neither vector
    // may change before execve().
    std::vector<char *> env;
    for (auto &e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<char *> args;
    for (auto &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);

    int out[2];
    // Close-on-exec shuts both pipe ends in the new program; the copy that dup2() makes on
    // descriptor 1 lacks the flag and stays open.
    if (pipe2(out, O_CLOEXEC) != 0)
        return "pipe() failed";
    pid_ = fork();
    if (pid_ < 0)
        return "fork() failed";
    if (pid_ == 0) {
        dup2(out[1], 1);
        execve(args[0], args.data(), env.data());
        // Reached when execve() fails. _exit() skips the exit handlers and stdio buffers copied
        // from the test process.
        _exit(127);
    }
    // While the parent held this end open, read() would never see end of file from a child that
    // died early.
    close(out[1]);

    // The peer's first line on standard output is its port.
    std::string line;
    char c;
    struct pollfd pfd = {out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&pfd, 1, port_wait_ms) == 1) {
        if (read(out[0], &c, 1) != 1)
            break;
        line += c;
    }
    close(out[0]);
    // "40123\n" gives 40123; an empty line gives 0, reported below as a failure.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0)
        return "peer.js did not report its port (output: \"" + line + "\")";
    return "";
}

std::string NpmPeer::finish(json::Value &record)
{
    if (pid_ <= 0)
        return "peer.js was not started";
    int st = 0;
    waitpid(pid_, &st, 0);
    // The child is reaped, so the destructor must not signal a pid that may be reused.
    pid_ = -1;
    // The message shows the raw wait status: exit code 1 appears as 256.
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        return "peer.js did not end cleanly (status " + std::to_string(st) +
               "): it timed out or failed";
    std::ifstream in(record_file_);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    // The temporary string lives until the end of this full expression, as long as the parser
    // refers to it.
    if (!json::Parser(text.str()).parse(record, error))
        return "recording " + record_file_ + ": " + error;
    return "";
}

namespace {

// One client run against a fresh peer, with the configuration document
// that `doc` writes for the peer's port.
PeerSession run_with_peer(const std::string &program, const std::vector<std::string> &peer_options,
                          const std::function<std::string(int port)> &doc)
{
    PeerSession s;
    // Declared before the peer, so the peer is destroyed first.
    TempDir dir;
    NpmPeer peer;
    s.problem = peer.start(dir.path() + "/record.json", peer_options);
    if (!s.problem.empty())
        return s;
    s.run = run_client(program, dir.write("config.xml", doc(peer.port())));
    s.problem = peer.finish(s.record);
    return s;
}

} // namespace

PeerSession run_against_peer(const std::string &program, const std::string &smpp,
                             const std::string &messages, TcpAttrs tcp,
                             const std::vector<std::string> &peer_options)
{
    return run_with_peer(program, peer_options, [&](int port) {
        return config_xml(tcp ? tcp(port) : loopback(port), smpp, messages);
    });
}

PeerSession run_against_peer_doc(const std::string &program, const std::string &doc,
                                 const std::vector<std::string> &peer_options)
{
    return run_with_peer(program, peer_options, [&](int port) {
        std::string text = doc;
        // Replaces every occurrence; the search restarts from the beginning and ends because
        // digits never form a new marker.
        for (size_t at; (at = text.find("@PORT@")) != std::string::npos;)
            text.replace(at, 6, std::to_string(port));
        return text;
    });
}

} // namespace clients
