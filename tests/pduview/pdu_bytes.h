// Hand-made SMPP v3.4 wire bytes for the viewer's fixtures: big-endian
// integers, C-Octet Strings with their NUL, TLVs, and a header whose
// command_length is the size of the whole PDU.
#ifndef PDUVIEW_TEST_PDU_BYTES_H
#define PDUVIEW_TEST_PDU_BYTES_H

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "vectors.h"

namespace pdubytes {

using testutil::Bytes;

inline Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes be16(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// The characters and the NUL.
inline Bytes cstr(const std::string &s)
{
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

inline Bytes octets(const std::string &s) { return Bytes(s.begin(), s.end()); }

inline Bytes tlv(uint16_t tag, const Bytes &value)
{
    return be16(tag) + be16(static_cast<uint16_t>(value.size())) + value;
}

// Header (command_length = 16 + body) and body.
inline Bytes pdu(uint32_t id, const Bytes &body, uint32_t status = 0, uint32_t seq = 1)
{
    return be32(static_cast<uint32_t>(16 + body.size())) + be32(id) + be32(status) + be32(seq) + body;
}

// The same bytes with another command_length in octets 0 to 3.
inline Bytes with_length(Bytes b, uint32_t length)
{
    Bytes l = be32(length);
    for (size_t i = 0; i < 4 && i < b.size(); ++i)
        b[i] = l[i];
    return b;
}

// The octets of a file, empty when it cannot be read.
inline Bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string as_string(const Bytes &b) { return std::string(b.begin(), b.end()); }

} // namespace pdubytes

#endif
