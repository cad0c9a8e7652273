// The HTTP API's port from tarvex-smsc's line for it, for the program tests.
#ifndef TARVEX_TESTS_HTTP_PORT_H
#define TARVEX_TESTS_HTTP_PORT_H

#include <chrono>
#include <regex>
#include <string>

#include "child_process.h"

namespace sim_test {

// The port of the "http on 127.0.0.1:N" line, or 0.
inline int http_port(child_process &smsc)
{
    using namespace std::chrono_literals;
    std::smatch m;
    std::regex http_line("\nhttp on 127\\.0\\.0\\.1:([0-9]+)\n");
    if (!smsc.wait_for("\nhttp on 127.0.0.1:", 10s))
        return 0;
    // The line is written whole; its end may come in a later read.
    for (int i = 0; i < 100 && !std::regex_search(smsc.out, m, http_line); ++i)
        (void)smsc.wait_for("\n\n", 100ms);
    return m.empty() ? 0 : std::stoi(m[1]);
}

} // namespace sim_test

#endif
