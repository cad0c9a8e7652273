// Helpers of the C++ interface's tests: the hand-worked vectors as spans,
// and the C API's dump of a record for comparisons.
#ifndef TARVEX_CPP_TEST_SUPPORT_H
#define TARVEX_CPP_TEST_SUPPORT_H

#include <span>
#include <string>
#include <vector>

#include <tarvex/tarvex.hpp>

#include "vectors.h"

namespace cpptest {

using testutil::Bytes;

// A section of tests/vectors/rt_pdus.txt or cpp_pdus.txt, by name.
const Bytes &vector_bytes(const std::string &name);
// The sections of rt_pdus.txt: one PDU of each of the 27 types.
const std::vector<std::pair<std::string, Bytes>> &rt_vectors();

// The deliver_sm of cpp_pdus.txt with its 4000-octet message_payload.
Bytes long_payload_deliver_sm();

// The submit_sm of the vector submit_sm_bare, as a record.
tarvex::record<submit_sm_t> bare_submit();
// `head` (a vector's octets) with `tail` appended and command_length set to
// the sum.
Bytes pdu_of(const Bytes &head, const Bytes &tail);

// tarvex_dumpPdu of a C record of type `id`.
std::string c_dump(std::uint32_t id, void *rec);

std::string hex(std::span<const std::uint8_t> b);

} // namespace cpptest

#endif
