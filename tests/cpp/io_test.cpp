// Input and output that fit C++ code: decode from any contiguous octets
// (but not from a temporary container that would leave the view dangling),
// operator<< of views, records, codes and errors, a record's encoding,
// dump and JSON without going through view_of.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>

#include "cpp_support.h"

namespace cpptest {
namespace {

using namespace tarvex;

template <class C>
concept decodes = requires(C &&c) { tarvex::decode(std::forward<C>(c)); };
template <class C>
concept decodes_as = requires(C &&c) { tarvex::decode_as<submit_sm_view>(std::forward<C>(c)); };

TEST(DecodeInput, EveryContiguousRunOfOctets)
{
    const Bytes &wire = vector_bytes("submit_sm");
    const std::string text(wire.begin(), wire.end());
    std::vector<std::byte> bytes(wire.size());
    std::memcpy(bytes.data(), wire.data(), wire.size());
    std::array<std::uint8_t, 110> fixed{};
    ASSERT_EQ(wire.size(), fixed.size());
    std::copy(wire.begin(), wire.end(), fixed.begin());
    const std::vector<char> chars(wire.begin(), wire.end());

    std::vector<result<pdu_view>> all;
    all.push_back(decode(wire));
    all.push_back(decode(std::span<const std::byte>(bytes)));
    all.push_back(decode(bytes));
    all.push_back(decode(std::string_view(text)));
    all.push_back(decode(text));
    all.push_back(decode(fixed));
    all.push_back(decode(chars));
    all.push_back(decode(text.data(), text.size()));
    all.push_back(decode(wire.data(), wire.size()));
    all.push_back(decode(bytes.data(), bytes.size(), command_id::submit_sm));
    for (const auto &v : all) {
        ASSERT_TRUE(v) << v.error().text();
        EXPECT_EQ(v->sequence_number(), 1u);
        EXPECT_EQ(to_json(*v), to_json(all[0].value()));
    }
    auto typed = decode_as<submit_sm_view>(text);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->source_addr(), "09000011111");
    EXPECT_EQ(typed->bytes().data(), reinterpret_cast<const std::uint8_t *>(text.data()));
    auto wrong = decode(chars.data(), chars.size(), command_id::deliver_sm);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().kind(), errc::mismatch);

    // What a view may borrow from: a named container, or a span or
    // string_view, temporaries too, as they borrow in turn. A temporary
    // container is gone before its view is used: that does not compile.
    static_assert(decodes<const Bytes &> && decodes<std::string &> && decodes<std::string_view>);
    static_assert(decodes<std::span<const std::uint8_t>> && decodes<std::span<std::byte>>);
    static_assert(!decodes<Bytes> && !decodes<std::string> && !decodes<std::vector<char>>);
    static_assert(!decodes<std::array<std::uint8_t, 4>>);
    static_assert(!decodes_as<Bytes> && decodes_as<const Bytes &>);
    static_assert(!decodes<std::vector<int>>, "not octets");
}

TEST(TextOutput, StreamsAndRecordTexts)
{
    record<submit_sm_t> r = bare_submit();
    r.esm_class(esm_class(messaging_mode::default_mode, message_type::normal, true));

    auto wire = encode(r);
    ASSERT_TRUE(wire) << wire.error().text();
    EXPECT_EQ(wire->size(), 45u);
    auto v = decode(*wire);
    ASSERT_TRUE(v);

    // The record's dump is the C API's, of the record as it stands
    // (command_length 0 until it is encoded).
    EXPECT_EQ(to_string(r), c_dump(SUBMIT_SM, &r.get()));
    EXPECT_NE(to_string(r).find("command_length          0x00000000 (0)\n"), std::string::npos);
    auto json = to_json(r);
    ASSERT_TRUE(json) << json.error().text();
    EXPECT_EQ(*json, to_json(*v));

    std::ostringstream o;
    o << *v << '|' << std::get<submit_sm_view>(v->body()) << '|' << r;
    EXPECT_EQ(o.str(), to_string(*v) + '|' + to_string(*v) + '|' + to_string(r));

    std::ostringstream codes;
    codes << command_id::submit_sm << ' ' << command_status::ESME_RTHROTTLED << ' '
          << ton::international << ' ' << npi::isdn << ' ' << message_state::delivered << ' '
          << command_status{0x400} << ' ' << r.esm_class() << ' '
          << registered_delivery(receipt::on_success_or_failure) << ' ' << errc::cstr;
    EXPECT_EQ(codes.str(), "submit_sm ESME_RTHROTTLED International ISDN (E.163/E.164) "
                           "DELIVERED 0x00000400 0x40 0x01 a C-Octet String without its NUL");

    // A record that does not encode: its dump shows it as it is, its JSON
    // and its encoding are the encoder's error.
    r->sm_length = 255;
    EXPECT_EQ(to_string(r), c_dump(SUBMIT_SM, &r.get()));
    auto bad = to_json(r);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), errc::smlen);
    auto none = encode(r);
    ASSERT_FALSE(none);
    std::ostringstream e;
    e << none.error();
    EXPECT_EQ(e.str(), none.error().text());
    EXPECT_EQ(e.str().rfind("tarvex::encode: submit_sm.sm_length", 0), 0u) << e.str();
}

// A dump longer than the first text grows until it fits.
TEST(TextOutput, LongRecordDumps)
{
    record<submit_multi_t> m;
    for (int i = 0; i < 255; ++i)
        ASSERT_TRUE(m.add_dest(ton::international, npi::isdn, "447700900123"));
    std::string dump = to_string(m);
    EXPECT_GT(dump.size(), 4096u);
    EXPECT_EQ(dump, c_dump(SUBMIT_MULTI, &m.get()));
}

} // namespace
} // namespace cpptest
