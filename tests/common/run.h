// Runs a program of the build with arguments and captures its standard
// output and exit status, for the tests of the programs.
#ifndef TARVEX_TEST_RUN_H
#define TARVEX_TEST_RUN_H

#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace testutil {

// Longer than any program of the tests runs on a loaded machine, shorter
// than the tests' own time-outs (60 s the least).
inline constexpr std::chrono::seconds run_limit{50};

struct Run {
    int status = -1;   // exit status, or -1 when the program did not exit
    std::string out;   // standard output
    std::string err;   // standard error
};

// Runs argv[0] with the remaining arguments, standard input from the open
// descriptor `in` (closed here).
inline Run run_with_input(const std::vector<std::string> &argv, int in)
{
    Run r;
    int outp[2], errp[2];
    if (in < 0 || pipe(outp) != 0 || pipe(errp) != 0)
        return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(outp[1], 1);
        dup2(errp[1], 2);
        close(outp[0]);
        close(errp[0]);
        std::vector<char *> args;
        for (auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in);
    close(outp[1]);
    close(errp[1]);
    // Read both pipes until both close, without letting either fill up.
    // A program that does not end in time is killed, before the test's own
    // time-out would leave it running behind the test.
    const auto end = std::chrono::steady_clock::now() + run_limit;
    bool out_open = true, err_open = true;
    char buf[4096];
    while (out_open || err_open) {
        fd_set fds;
        FD_ZERO(&fds);
        if (out_open)
            FD_SET(outp[0], &fds);
        if (err_open)
            FD_SET(errp[0], &fds);
        int top = (outp[0] > errp[0] ? outp[0] : errp[0]) + 1;
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            end - std::chrono::steady_clock::now());
        timeval tv{static_cast<time_t>(left.count() / 1000000),
                   static_cast<suseconds_t>(left.count() % 1000000)};
        int ready = left.count() > 0 ? select(top, &fds, nullptr, nullptr, &tv) : 0;
        if (ready == 0) {
            kill(pid, SIGKILL);
            r.err += "(killed: it ran longer than the test allows)\n";
            break;
        }
        if (ready < 0)
            break;
        if (out_open && FD_ISSET(outp[0], &fds)) {
            ssize_t n = read(outp[0], buf, sizeof buf);
            if (n <= 0)
                out_open = false;
            else
                r.out.append(buf, static_cast<size_t>(n));
        }
        if (err_open && FD_ISSET(errp[0], &fds)) {
            ssize_t n = read(errp[0], buf, sizeof buf);
            if (n <= 0)
                err_open = false;
            else
                r.err.append(buf, static_cast<size_t>(n));
        }
    }
    close(outp[0]);
    close(errp[0]);
    int st = 0;
    if (waitpid(pid, &st, 0) == pid && WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    return r;
}

// Standard input from /dev/null.
inline Run run(const std::vector<std::string> &argv)
{
    return run_with_input(argv, open("/dev/null", O_RDONLY | O_CLOEXEC));
}

// Standard input holding `bytes`, from a file that is gone once the run ends.
inline Run run(const std::vector<std::string> &argv, const std::string &bytes)
{
    std::string name = temp_path("tarvex-stdin-XXXXXX");
    char *path = name.data();
    int fd = mkstemp(path);
    if (fd < 0)
        return Run{};
    unlink(path);
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return Run{};
    }
    return run_with_input(argv, fd);
}

// Standard input on a terminal (a pseudo-terminal that nobody types on).
inline Run run_on_terminal(const std::vector<std::string> &argv)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return Run{};
    int pts = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    Run r = run_with_input(argv, pts);
    close(master);
    return r;
}

} // namespace testutil

#endif
