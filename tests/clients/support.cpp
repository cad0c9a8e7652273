#include "support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "program_text.h"
#include "wire_be32.h"

namespace clients {

std::string config_xml(const std::string &tcp, const std::string &smpp,
                       const std::string &messages)
{
    return "<?xml version=\"1.0\"?>\n<config>\n  <conn_tcp " + tcp + "/>\n  <conn_smpp " + smpp +
           "/>\n" + messages + "</config>\n";
}

std::string loopback(int port)
{
    return "host=\"127.0.0.1\" port=\"" + std::to_string(port) + "\"";
}

int loopback_socket(int *port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

testutil::Run run_client(const std::string &program, const std::string &config)
{
    return testutil::run({program, "-c", config});
}

namespace {

std::vector<std::string> lines_of(const std::string &out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool starts_with(const std::string &s, const std::string &p)
{
    return s.compare(0, p.size(), p) == 0;
}

bool is_heading(const std::string &line)
{
    return line == trace_separator || line == "SENDING PDU " || line == "SENDING BUFFER " ||
           line == "RECEIVE BUFFER " || line == "RECEIVE PDU ";
}

} // namespace

std::vector<std::string> failure_lines(const std::string &out)
{
    std::vector<std::string> found;
    for (const auto &line : lines_of(out))
        if (starts_with(line, "Error") || starts_with(line, "Bad hex") ||
            starts_with(line, "Can't find") || line.find(" refused: ") != std::string::npos ||
            line.find(" refused by generic_nack: ") != std::string::npos)
            found.push_back(line);
    return found;
}

std::vector<std::string> sections(const std::string &out, const std::string &heading)
{
    std::vector<std::string> found;
    auto lines = lines_of(out);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != heading + " ")
            continue;
        std::string text;
        for (size_t j = i + 1; j < lines.size() && !is_heading(lines[j]); ++j)
            text += lines[j] + "\n";
        found.push_back(text);
    }
    return found;
}

std::vector<Bytes> dumped_bytes(const std::string &out, const std::string &heading)
{
    // A dump line holds its hexadecimal pairs in its first 55 characters,
    // the character column after them.
    std::vector<Bytes> found;
    for (const auto &text : sections(out, heading)) {
        Bytes b;
        for (const auto &line : lines_of(text)) {
            if (!starts_with(line, "   "))
                continue;
            std::istringstream cols(line.substr(0, 55));
            for (std::string pair; cols >> pair;)
                if (pair.size() == 2 && std::isxdigit(static_cast<unsigned char>(pair[0])) &&
                    std::isxdigit(static_cast<unsigned char>(pair[1])))
                    b.push_back(static_cast<uint8_t>(std::strtoul(pair.c_str(), nullptr, 16)));
        }
        found.push_back(b);
    }
    return found;
}

std::string hex_of(const Bytes &b)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

std::string hex_of(const std::string &s)
{
    return hex_of(Bytes(s.begin(), s.end()));
}

Bytes from_hex(const std::string &hex)
{
    Bytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return b;
}

uint32_t be32(const Bytes &b, size_t at)
{
    return at + 4 <= b.size() ? load_be32(b.data() + at) : 0;
}

} // namespace clients
