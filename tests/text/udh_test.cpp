// User data headers (TS 23.040 9.2.3.24): any elements parsed and built,
// bounds checked, concatenation found.
#include <gtest/gtest.h>

#include "text.hpp"
#include "text_util.h"

namespace {

using namespace tarvex::text;
using textutil::Bytes;
using textutil::hex;
using textutil::unhex;

// 0B          UDHL: 11 octets of elements
// 05 04       IEI application ports, 16-bit; length 4
// 0B 84 23 F0 destination port 2948 (WAP push), originator port 9200
// 00 03       IEI concatenation, 8-bit reference; length 3
// 7F 03 01    reference 0x7F, 3 parts, part 1
// 68 69       user data "hi"
const char *const two_elements = "0B 05 04 0B 84 23 F0 00 03 7F 03 01 68 69";

TEST(Udh, ParsesAnyElements)
{
    Bytes ud = unhex(two_elements);
    auto h = parse_udh(ud);
    ASSERT_TRUE(h) << h.error().text();
    EXPECT_EQ(h->length, 12u);
    ASSERT_EQ(h->elements.size(), 2u);
    EXPECT_EQ(h->elements[0].iei, iei_ports16);
    EXPECT_EQ(hex(h->elements[0].data), "0B 84 23 F0");
    EXPECT_EQ(h->elements[1].iei, iei_concat8);
    EXPECT_EQ(hex(h->rest), "68 69");
    auto c = find_concat(h->elements);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->reference, 0x7F);
    EXPECT_EQ(c->total, 3);
    EXPECT_EQ(c->seqnum, 1);

    auto built = build_udh(h->elements);
    ASSERT_TRUE(built);
    EXPECT_EQ(hex(*built), "0B 05 04 0B 84 23 F0 00 03 7F 03 01");

    // An element of no data, and a header of no elements.
    EXPECT_EQ(parse_udh(unhex("02 24 00"))->elements.size(), 1u);
    EXPECT_TRUE(parse_udh(unhex("00 41"))->elements.empty());
    EXPECT_EQ(hex(*build_udh({})), "00");
}

TEST(Udh, RefusesWhatRunsPastItsOctets)
{
    const struct {
        const char *octets;
        const char *error;
    } cases[] = {
        {"", "parse_udh: no octets, not even UDHL"},
        {"06 00 03 01 02", "parse_udh: UDHL 6 runs past the 4 octets after it"},
        {"05 00 04 01 02 01", "parse_udh: octet 1: element 0x00 of length 4 runs past the header (3 octets left)"},
        {"04 00 01 01 41 42", "parse_udh: octet 4: an element needs IEI and length, 1 octet of the header is left"},
    };
    for (const auto &c : cases) {
        auto h = parse_udh(unhex(c.octets));
        ASSERT_FALSE(h) << c.octets;
        EXPECT_EQ(h.error().code(), TARVEX_EUDH);
        EXPECT_EQ(h.error().text(), c.error);
    }
    Bytes big(256, 0);
    information_element e{0x70, big};
    auto b = build_udh(std::span(&e, 1));
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().text(), "build_udh: element 0 (0x70) has 256 octets, above 255");
    std::vector<information_element> many(64, information_element{0x70, std::span(big).first(2)});
    b = build_udh(many);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().text(), "build_udh: the elements take 256 octets, above 255");
}

// TS 23.040: a repeated element counts once, the last; one whose numbers
// are 0 or past the total is ignored.
TEST(Udh, ConcatenationRules)
{
    Bytes a = unhex("01 03 03"), b = unhex("01 02 02"), zero = unhex("01 00 01"),
          past = unhex("01 02 03"), wide = unhex("AB CD 04 02");
    std::vector<information_element> e = {{iei_concat8, b}, {iei_concat16, wide}};
    EXPECT_EQ(find_concat(e)->reference, 0xABCD); // the last one
    e = {{iei_concat8, b}, {iei_concat8, zero}};
    EXPECT_EQ(find_concat(e)->seqnum, 2); // the invalid last one is ignored
    e = {{iei_concat8, past}};
    EXPECT_FALSE(find_concat(e)); // part 3 of 2
    e = {{iei_concat8, a}, {iei_ports8, b}};
    EXPECT_EQ(find_concat(e)->seqnum, 3);
    e = {{iei_concat16, a}}; // wrong length for its kind
    EXPECT_FALSE(find_concat(e));
}

} // namespace
