#include "cpp_support.h"

#include <gtest/gtest.h>

namespace cpptest {

const std::vector<std::pair<std::string, Bytes>> &rt_vectors()
{
    static const auto v = testutil::read_vectors(TARVEX_VECTORS_DIR "/rt_pdus.txt");
    return v;
}

const Bytes &vector_bytes(const std::string &name)
{
    static const auto rt = testutil::vector_map(TARVEX_VECTORS_DIR "/rt_pdus.txt");
    static const auto cpp = testutil::vector_map(TARVEX_VECTORS_DIR "/cpp_pdus.txt");
    static const Bytes none;
    if (auto i = rt.find(name); i != rt.end())
        return i->second;
    if (auto i = cpp.find(name); i != cpp.end())
        return i->second;
    return none;
}

Bytes long_payload_deliver_sm()
{
    Bytes b = vector_bytes("deliver_sm_long_payload_head");
    const std::string text = "Zarnof Quilbe Tevrin";
    for (int i = 0; i < 200; ++i)
        b.insert(b.end(), text.begin(), text.end());
    return b;
}

tarvex::record<submit_sm_t> bare_submit()
{
    tarvex::record<submit_sm_t> r;
    r->sequence_number = 7;
    r->dest_addr_ton = 1;
    r->dest_addr_npi = 1;
    EXPECT_TRUE(r.set_text(&submit_sm_t::destination_addr, "447700900123"));
    return r;
}

Bytes pdu_of(const Bytes &head, const Bytes &tail)
{
    Bytes b = head;
    b.insert(b.end(), tail.begin(), tail.end());
    for (int i = 0; i < 4; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b.size() >> (24 - 8 * i));
    return b;
}

std::string c_dump(std::uint32_t id, void *rec)
{
    std::vector<std::uint8_t> text(1 << 16);
    EXPECT_EQ(tarvex_dumpPdu(id, text.data(), static_cast<int>(text.size()), rec), 0)
        << tarvex_strerror;
    return reinterpret_cast<const char *>(text.data());
}

std::string hex(std::span<const std::uint8_t> b)
{
    return testutil::to_hex(Bytes(b.begin(), b.end()));
}

} // namespace cpptest
