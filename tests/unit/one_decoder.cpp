#include "one_decoder.h"

#include <gtest/gtest.h>

#include <tarvex/tarvex.hpp>

#include "call_texts.h"

namespace unit {
namespace {

std::string record_dump(uint32_t id, void *rec)
{
    std::vector<uint8_t> text(1 << 16);
    EXPECT_EQ(tarvex_dumpPdu(id, text.data(), static_cast<int>(text.size()), rec), 0)
        << tarvex_strerror;
    return reinterpret_cast<const char *>(text.data());
}

} // namespace

void expect_one_decoder(const Bytes &b, uint32_t want)
{
    TailCopy in(b);
    std::span<const uint8_t> bytes(in.data(), b.size());
    Rec rec(want);
    int rc = want ? tarvex_unpack(want, rec.ptr(), in.data(), in.size())
                  : tarvex_unpack2(rec.ptr(), in.data(), in.size());
    const std::string c_call = want ? "tarvex_unpack" : "tarvex_unpack2";
    const std::string c_text = tarvex_strerror;
    const int c_err = tarvex_errno;
    tarvex::result<tarvex::pdu_view> v =
        want ? tarvex::decode(bytes, tarvex::command_id{want}) : tarvex::decode(bytes);

    if (rc != 0 && c_err == TARVEX_ETLVLEN) {
        if (!v) {
            EXPECT_EQ(v.error().code(), TARVEX_ETRUNC) << v.error().text();
            return;
        }
        std::visit(
            [&](const auto &body) {
                auto r = tarvex::to_record(body);
                ASSERT_FALSE(r) << "a record took a TLV value it cannot hold";
                EXPECT_EQ(r.error().code(), c_err);
                EXPECT_EQ(r.error().text(), testutil::renamed(c_text, c_call, "tarvex::to_record"));
            },
            v->body());
        return;
    }
    if (rc != 0) {
        ASSERT_FALSE(v) << "the view decoder takes what tarvex_unpack refuses: " << c_text;
        EXPECT_EQ(v.error().code(), c_err);
        EXPECT_EQ(v.error().text(), testutil::renamed(c_text, c_call, "tarvex::decode"));
        return;
    }
    ASSERT_TRUE(v) << "the view decoder refuses what tarvex_unpack takes: " << v.error().text();
    uint32_t id = rec.command_id();
    EXPECT_EQ(static_cast<uint32_t>(v->command_id()), id);
    const std::string c_dump = record_dump(id, rec.ptr());
    const std::string v_dump = tarvex::to_string(*v);
    std::visit(
        [&](const auto &body) {
            using R = typename std::decay_t<decltype(body)>::record_type;
            auto r = tarvex::to_record(body);
            if (!tarvex::detail::has_tlvs<R> && !body.tlvs().empty()) {
                EXPECT_EQ(v_dump.substr(0, c_dump.size() + 8), c_dump + "\ntlv[0] ");
                ASSERT_FALSE(r);
                EXPECT_EQ(r.error().code(), TARVEX_ENOSPC);
                return;
            }
            EXPECT_EQ(v_dump, c_dump);
            ASSERT_TRUE(r) << r.error().text();
            EXPECT_EQ(fields(id, &r->get(), true), fields(id, rec.ptr(), true));
        },
        v->body());
}

} // namespace unit
