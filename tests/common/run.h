// Runs a program of the build with arguments and captures its standard
// output and exit status, for the tests of the programs.
#ifndef TARVEX_TEST_RUN_H
#define TARVEX_TEST_RUN_H

#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testutil {

struct Run {
    int status = -1;   // exit status, or -1 when the program did not exit
    std::string out;   // standard output
    std::string err;   // standard error
};

// Runs argv[0] with the remaining arguments, standard input from /dev/null.
inline Run run(const std::vector<std::string> &argv)
{
    Run r;
    int outp[2], errp[2];
    if (pipe(outp) != 0 || pipe(errp) != 0)
        return r;
    pid_t pid = fork();
    if (pid == 0) {
        std::FILE *null = std::fopen("/dev/null", "r");
        if (null)
            dup2(fileno(null), 0);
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
    close(outp[1]);
    close(errp[1]);
    // Read both pipes until both close, without letting either fill up.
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
        if (select(top, &fds, nullptr, nullptr, nullptr) < 0)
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

} // namespace testutil

#endif
