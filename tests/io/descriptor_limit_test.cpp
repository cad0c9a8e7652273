// A server out of file descriptors: the connection it cannot accept stays
// in the backlog and the listener stays readable. The loop must not spin
// on it, and must take the connection once a descriptor is free again. Run
// in a child process, whose descriptor limit the test lowers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "io_support.h"

namespace {

using namespace iotest;
using namespace std::chrono_literals;

int open_descriptors()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
        n -= 3; // ".", ".." and the directory's own
    }
    return n;
}

int connect_to(std::uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(DescriptorLimit, TheLoopWaitsInsteadOfSpinningAndAcceptsLater)
{
#ifdef TARVEX_SANITIZED
    // UBSan tests memory for its vptr check through a pipe, which it cannot
    // open while every descriptor is taken: it reports a false fault.
    GTEST_SKIP() << "not under the sanitizers, which need descriptors of their own";
#endif
    auto lp = std::move(loop::create().value());
    auto server = std::make_shared<record>();
    auto id = lp->listen({}, echo_factory(server));
    ASSERT_TRUE(id);
    const std::uint16_t port = lp->listener_port(*id).value();
    int report[2];
    ASSERT_EQ(pipe(report), 0);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // One descriptor left: the first connection takes it.
        close(report[0]);
        rlimit r{};
        getrlimit(RLIMIT_NOFILE, &r);
        r.rlim_cur = static_cast<rlim_t>(open_descriptors() + 2); // a margin for the kernel's count
        setrlimit(RLIMIT_NOFILE, &r);
        long ready = 1;
        [[maybe_unused]] ssize_t w = write(report[1], &ready, sizeof ready);
        // Until three came in, or a bound a loaded machine stays within.
        long rounds = 0;
        const auto start = clock::now();
        while (server->opens < 3 && clock::now() < start + 20s) {
            (void)lp->run_once(50ms);
            ++rounds;
        }
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
        long out[3] = {rounds, server->opens, static_cast<long>(ms.count())};
        w = write(report[1], out, sizeof out);
        _exit(0);
    }
    close(report[1]);
    // The clients connect once the child's limit is set.
    long ready = 0;
    ASSERT_EQ(read(report[0], &ready, sizeof ready), static_cast<ssize_t>(sizeof ready));
    std::vector<int> clients;
    for (int i = 0; i < 4; ++i)
        clients.push_back(connect_to(port));
    // The time in which a loop that spins on the full listener would do so.
    std::this_thread::sleep_for(300ms);
    // The first ones end: their descriptors in the server are free again.
    close(clients[0]);
    close(clients[1]);
    long got[3] = {-1, -1, -1};
    ASSERT_EQ(read(report[0], got, sizeof got), static_cast<ssize_t>(sizeof got));
    int st = 0;
    waitpid(child, &st, 0);
    close(report[0]);
    for (int fd : clients)
        if (fd >= 0)
            close(fd);
    // Spinning would be thousands of rounds a second; pausing for 100 ms at
    // a time, a few dozen.
    EXPECT_LT(got[0], 50 + got[2] / 4) << "rounds of the loop in " << got[2] << " ms";
    EXPECT_GE(got[1], 3) << "connections accepted";
}

} // namespace
