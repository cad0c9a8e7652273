// Helpers of the client tests: scratch files, configurations, running a
// client and reading its trace.
#ifndef TARVEX_TESTS_CLIENTS_SUPPORT_H
#define TARVEX_TESTS_CLIENTS_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "run.h"
#include "temp_dir.h"

namespace clients {

using Bytes = std::vector<uint8_t>;

// A scratch folder of the test.
using testutil::TempDir;

// A configuration document: conn_tcp with `tcp` attributes, conn_smpp
// with `smpp` attributes, then `messages` as given (raw XML).
std::string config_xml(const std::string &tcp, const std::string &smpp,
                       const std::string &messages);
// conn_tcp attributes for a server on 127.0.0.1 at `port`.
std::string loopback(int port);

// A TCP socket bound to a free port of 127.0.0.1, not listening yet, and
// that port in `*port`; -1 when none could be made.
int loopback_socket(int *port);

// Runs smsubmit or smbatch with -c `config`.
testutil::Run run_client(const std::string &program, const std::string &config);

// The lines of the output that report a failure, in order: the "Error"
// lines, the refusals of the SMSC, the missing-tag lines.
std::vector<std::string> failure_lines(const std::string &out);
// The bytes of every hex dump printed under `heading` ("SENDING BUFFER",
// "RECEIVE BUFFER"), read back from the dump's hexadecimal columns.
std::vector<Bytes> dumped_bytes(const std::string &out, const std::string &heading);
// The text printed under every `heading` ("SENDING PDU", ...), up to the
// next heading or separator.
std::vector<std::string> sections(const std::string &out, const std::string &heading);

// Lower-case hex of bytes, as the test SMSC records octet strings.
std::string hex_of(const Bytes &b);
std::string hex_of(const std::string &s);
Bytes from_hex(const std::string &hex);
// A 32-bit big-endian integer at `at`, 0 when the bytes end first.
uint32_t be32(const Bytes &b, size_t at);

} // namespace clients

#endif
