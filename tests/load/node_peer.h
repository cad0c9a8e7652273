// A peer of tests/smsc run by node for one test: started with posix_spawn,
// its port read from the file it writes once listening, its counts read
// from the JSON file it writes when it stops. Bounded waits throughout.
#ifndef TARVEX_TESTS_LOAD_NODE_PEER_H
#define TARVEX_TESTS_LOAD_NODE_PEER_H

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json.h"
#include "temp_dir.h"

extern char **environ;

namespace loadtest {

class node_peer {
  public:
    node_peer() = default;
    node_peer(const node_peer &) = delete;
    node_peer &operator=(const node_peer &) = delete;
    ~node_peer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Runs tests/smsc/<script> with `args`, and --port-file and the file of
    // its counts (`counts_option`, "--stats" or "--record"). Empty, or why
    // it did not start.
    std::string start(const std::string &script, std::vector<std::string> args,
                      const std::string &counts_option = "--stats")
    {
        if (std::string(TARVEX_NODE).empty())
            return "node was not found when the build was configured";
        port_file_ = dir_.path() + "/port";
        counts_file_ = dir_.path() + "/counts.json";
        std::vector<std::string> argv = {TARVEX_NODE, std::string(TARVEX_SMSC_DIR) + "/" + script,
                                         "--port-file", port_file_, counts_option, counts_file_};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char *> cargs;
        for (auto &a : argv)
            cargs.push_back(a.data());
        cargs.push_back(nullptr);
        if (posix_spawn(&pid_, cargs[0], nullptr, nullptr, cargs.data(), environ) != 0)
            return "posix_spawn of node failed";
        for (int i = 0; i < 200 && port_ == 0; ++i) {
            std::ifstream in(port_file_);
            in >> port_;
            if (port_ == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return port_ ? "" : script + " did not write its port in 10 s";
    }
    int port() const { return port_; }

    // Waits (at most 20 s) for the peer to stop by itself and reads its
    // counts. Empty, or what went wrong.
    std::string finish(json::Value &counts)
    {
        int st = -1;
        for (int i = 0; i < 400; ++i) {
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (pid_ > 0)
            return "the peer did not stop in 20 s";
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
            return "the peer ended with status " + std::to_string(st) + " (timed out?)";
        std::ifstream in(counts_file_);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!json::Parser(text.str()).parse(counts, error))
            return counts_file_ + ": " + error;
        return "";
    }

  private:
    testutil::TempDir dir_;
    std::string port_file_, counts_file_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace loadtest

#endif
