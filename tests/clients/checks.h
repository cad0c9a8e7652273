// Checks shared by the client tests, on what the test SMSC received and on
// the trace that the client printed.
#ifndef TARVEX_TESTS_CLIENTS_CHECKS_H
#define TARVEX_TESTS_CLIENTS_CHECKS_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "json.h"
#include "support.h"

namespace clients {

// The bind_transmitter that the SMSC received: the credentials as
// configured (the real password), SMPP v3.4, sequence_number 1, no address.
inline void expect_bind(const json::Value &pdu, const std::string &system_id,
                        const std::string &password, const std::string &system_type)
{
    EXPECT_EQ(pdu["command"].text, "bind_transmitter");
    EXPECT_EQ(pdu["sequence_number"].integer(), 1);
    EXPECT_EQ(pdu["system_id"].text, system_id);
    EXPECT_EQ(pdu["password"].text, password);
    EXPECT_EQ(pdu["system_type"].text, system_type);
    EXPECT_EQ(pdu["interface_version"].integer(), 0x34);
    EXPECT_EQ(pdu["addr_ton"].integer(), 0);
    EXPECT_EQ(pdu["addr_npi"].integer(), 0);
    EXPECT_EQ(pdu["address_range"].text, "");
}

// The trace of the bind request hides the password in both forms: the
// record text holds one '*' per character, and the hex dump shows the bytes
// that the SMSC received (`raw_hex`) with 0x2A over the password's octets,
// which follow the 16-octet header and the NUL-terminated system_id.
inline void expect_password_masked(const std::string &out, const std::string &raw_hex,
                                   const std::string &system_id, const std::string &password)
{
    auto texts = sections(out, "SENDING PDU");
    auto dumps = dumped_bytes(out, "SENDING BUFFER");
    ASSERT_FALSE(texts.empty());
    ASSERT_FALSE(dumps.empty());
    if (!password.empty()) {
        EXPECT_NE(texts[0].find("\"" + std::string(password.size(), '*') + "\""),
                  std::string::npos)
            << texts[0];
        EXPECT_EQ(out.find(password), std::string::npos) << "the password shows in the trace";
    }
    Bytes masked = from_hex(raw_hex);
    size_t at = 16 + system_id.size() + 1;
    ASSERT_LE(at + password.size(), masked.size());
    ASSERT_EQ(std::string(masked.begin() + static_cast<long>(at),
                          masked.begin() + static_cast<long>(at + password.size())),
              password);
    std::memset(masked.data() + at, 0x2A, password.size());
    EXPECT_EQ(hex_of(dumps[0]), hex_of(masked));
}

// A client run that went through without a single failure message and
// without anything on standard error (where a sanitizer would report).
inline void expect_clean_run(const testutil::Run &r)
{
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(failure_lines(r.out), std::vector<std::string>{}) << r.out;
}

} // namespace clients

#endif
