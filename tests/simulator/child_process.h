// A program of the test run as a child: its standard output and error read
// as they come, with a deadline on every wait, stopped by a signal.
#ifndef TARVEX_TESTS_CHILD_PROCESS_H
#define TARVEX_TESTS_CHILD_PROCESS_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace sim_test {

class child_process {
  public:
    child_process() = default;
    child_process(const child_process &) = delete;
    child_process &operator=(const child_process &) = delete;
    ~child_process()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close_pipes();
    }

    // Starts argv[0]; false when it cannot.
    bool start(const std::vector<std::string> &argv)
    {
        int outp[2], errp[2];
        if (pipe(outp) != 0 || pipe(errp) != 0)
            return false;
        pid_ = fork();
        if (pid_ == 0) {
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(outp[1], 1);
            dup2(errp[1], 2);
            std::vector<char *> args;
            for (const std::string &a : argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(outp[1]);
        close(errp[1]);
        out_fd_ = outp[0];
        err_fd_ = errp[0];
        return pid_ > 0;
    }

    // Reads until standard output holds `text`, for at most `limit`.
    bool wait_for(const std::string &text, std::chrono::milliseconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (out.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_some(left))
                return out.find(text) != std::string::npos;
        }
        return true;
    }

    void signal(int sig) { kill(pid_, sig); }

    // Reads everything until the child exits, for at most `limit`; its exit
    // status, or -1 when it did not exit in time (it is killed then).
    int finish(std::chrono::milliseconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            if (!read_some(left) && out_fd_ < 0 && err_fd_ < 0)
                break;
        }
        int st = 0;
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            }
            usleep(10000);
        }
        return -1;
    }

    std::string out, err;

  private:
    // Waits for output; false when both pipes are closed or time ran out.
    bool read_some(std::chrono::milliseconds limit)
    {
        pollfd fds[2];
        int n = 0;
        if (out_fd_ >= 0)
            fds[n++] = {out_fd_, POLLIN, 0};
        if (err_fd_ >= 0)
            fds[n++] = {err_fd_, POLLIN, 0};
        if (n == 0)
            return false;
        if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(limit.count())) <= 0)
            return false;
        for (int i = 0; i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            bool is_out = fds[i].fd == out_fd_;
            if (got <= 0) {
                close(fds[i].fd);
                (is_out ? out_fd_ : err_fd_) = -1;
            } else {
                (is_out ? out : err).append(buf, static_cast<std::size_t>(got));
            }
        }
        return true;
    }
    void close_pipes()
    {
        if (out_fd_ >= 0)
            close(out_fd_);
        if (err_fd_ >= 0)
            close(err_fd_);
        out_fd_ = err_fd_ = -1;
    }

    pid_t pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
};

} // namespace sim_test

#endif
