// Long messages split into parts: the sizes of TS 23.040 (140 octets of user
// data an SMS, a 6-octet concatenation UDH with an 8-bit reference, 7 with
// a 16-bit one), cuts that keep escapes and surrogate pairs whole, the three
// carriers, and a part put into a submit_sm and encoded.
#include <gtest/gtest.h>

#include <cstring>

#include "tarvex_params.h"
#include "text.hpp"
#include "text_util.h"

namespace {

using namespace tarvex::text;
using textutil::Bytes;
using textutil::hex;

std::string repeat(const std::string &s, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// Octets `from` to `to` of a part's short_message, as hex.
std::string octets(const part &p, std::size_t from, std::size_t to)
{
    return hex(std::span(p.short_message).subspan(from, to - from));
}

// The user data of each part, the UDH left out.
std::vector<std::size_t> sizes(const std::vector<part> &parts, std::size_t udh)
{
    std::vector<std::size_t> out;
    for (const part &p : parts)
        out.push_back(p.short_message.size() - (p.esm_class ? udh : 0));
    return out;
}

TEST(Split, PartCountsAtTheLimits)
{
    const struct {
        const char *what;
        std::string text;
        split_options opt;
        std::vector<std::size_t> want; // user data octets of each part
    } cases[] = {
        {"GSM 160", repeat("a", 160), {}, {160}},
        {"GSM 161", repeat("a", 161), {}, {153, 8}},
        {"GSM 306", repeat("a", 306), {}, {153, 153}},
        {"GSM 307", repeat("a", 307), {}, {153, 153, 1}},
        {"GSM 161, 16-bit reference", repeat("a", 161), {{}, concat::udh16}, {152, 9}},
        {"UCS-2 70", repeat("Ж", 70), {}, {140}},
        {"UCS-2 71", repeat("Ж", 71), {}, {134, 8}},
        {"UCS-2 135", repeat("Ж", 135), {}, {134, 134, 2}},
        {"UCS-2 71, 16-bit reference", repeat("Ж", 71), {{}, concat::udh16}, {132, 10}},
        {"Latin-1 140", repeat("é", 140), {latin1_coding}, {140}},
        {"Latin-1 141", repeat("é", 141), {latin1_coding}, {134, 7}},
        // sar_* parts leave room for the UDH the SMSC adds: 6 octets for a
        // reference up to 255, 7 for a 16-bit one.
        {"GSM 306, sar, reference 255", repeat("a", 306), {{}, concat::sar, 0xFF}, {153, 153}},
        {"GSM 306, sar, reference 256", repeat("a", 306), {{}, concat::sar, 0x100}, {152, 152, 2}},
        {"UCS-2 71, sar, reference 255", repeat("Ж", 71), {{}, concat::sar, 0xFF}, {134, 8}},
        {"UCS-2 71, sar, reference 256", repeat("Ж", 71), {{}, concat::sar, 0x100}, {132, 10}},
        {"Latin-1 141, sar, reference 0x1234", repeat("é", 141),
         {latin1_coding, concat::sar, 0x1234}, {133, 8}},
    };
    for (const auto &c : cases) {
        auto parts = split(c.text, c.opt);
        ASSERT_TRUE(parts) << c.what << ": " << parts.error().text();
        std::size_t udh = c.opt.carrier == concat::udh16 ? 7 : 6;
        EXPECT_EQ(sizes(*parts, udh), c.want) << c.what;
    }
    auto bin = split_binary(Bytes(141, 0xAB));
    ASSERT_TRUE(bin);
    EXPECT_EQ(sizes(*bin, 6), (std::vector<std::size_t>{134, 7}));
    EXPECT_EQ((*bin)[0].data_coding, binary_coding);
}

// 161 'a' with the 8-bit reference 0x4B: each part opens with
//   05        UDHL: 5 octets of elements
//   00 03     IEI concatenation, 8-bit reference; length 3
//   4B 02 0n  reference, 2 parts, part n
// and carries esm_class 0x40, data_coding 0.
TEST(Split, ConcatenationUdhWithAnEightBitReference)
{
    split_options opt;
    opt.reference = 0x124B; // only the low octet travels
    auto parts = split(repeat("a", 161), opt);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2u);
    const part &one = (*parts)[0], &two = (*parts)[1];
    EXPECT_EQ(octets(one, 0, 6),
              "05 00 03 4B 02 01");
    EXPECT_EQ(hex(two.short_message), "05 00 03 4B 02 02 61 61 61 61 61 61 61 61");
    EXPECT_EQ(one.esm_class, 0x40);
    EXPECT_EQ(one.data_coding, gsm7_coding);
    EXPECT_FALSE(one.sar);
    EXPECT_TRUE(one.message_payload.empty());
}

// With a 16-bit reference: 06, then 08 04 (IEI, length), 12 34 02 0n.
TEST(Split, ConcatenationUdhWithASixteenBitReference)
{
    split_options opt;
    opt.carrier = concat::udh16;
    opt.reference = 0x1234;
    auto parts = split(repeat("Ж", 71), opt);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ(octets((*parts)[1], 0, 9),
              "06 08 04 12 34 02 02 04 16");
    EXPECT_EQ((*parts)[1].data_coding, ucs2_coding);
}

// Septet 153 of a part would be the escape of "€" (1B 65): the part stops
// before it and the next one opens with the pair.
TEST(Split, NeverCutsAnEscape)
{
    auto parts = split(repeat("a", 152) + "€" + repeat("b", 10));
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ(sizes(*parts, 6), (std::vector<std::size_t>{152, 12}));
    EXPECT_EQ(octets((*parts)[1], 6, 9),
              "1B 65 62");
}

// 66 'a' and an emoji: the emoji's high surrogate would be unit 67 of the
// first part, so the part ends after 66 units and the pair D83D DE00 opens
// the next one whole.
TEST(Split, NeverCutsASurrogatePair)
{
    auto parts = split(repeat("a", 66) + "😀" + repeat("b", 10));
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0].data_coding, ucs2_coding);
    EXPECT_EQ(sizes(*parts, 6), (std::vector<std::size_t>{132, 24}));
    EXPECT_EQ(octets((*parts)[1], 6, 12),
              "D8 3D DE 00 00 62");
    std::string joined;
    for (const part &p : *parts)
        joined += *from_ucs2(std::span(p.short_message).subspan(6));
    EXPECT_EQ(joined, repeat("a", 66) + "😀" + repeat("b", 10));
}

// Packed: after the 6-octet UDH one fill bit, then 153 septets in the 134
// octets left (1 + 153 * 7 = 1072 bits). 'a' is 0x61: the first octet
// after the UDH is 0x61 << 1 = C2, the next 0x61 | (0x61 & 1) << 7 = E1.
TEST(Split, PackedPartsCarryFillBits)
{
    split_options opt;
    opt.packed = true;
    auto parts = split(repeat("a", 161), opt);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0].short_message.size(), 140u);
    EXPECT_EQ(octets((*parts)[0], 6, 8),
              "C2 E1");
    auto text = from_gsm7_packed(std::span((*parts)[0].short_message).subspan(6), 1);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, repeat("a", 153));
    // Unsplit, 160 septets pack into 140 octets.
    auto one = split(repeat("a", 160), opt);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ((*one)[0].short_message.size(), 140u);
}

// Packed sar_* parts have no UDH in short_message: their septets start at
// bit 0 there, and after one fill bit behind the 6-octet UDH the SMSC adds.
// 151 'a', CR, CR, 20 'b': a first part of 153 septets would end in CR on
// an octet boundary behind the SMSC's header (1 + 153 * 7 = 1072 bits) and
// need a second CR past its 134 octets; one of 152 ends in CR on a boundary
// in short_message (152 * 7 = 1064 bits), whose second CR would be read as
// text. The first part is 151 septets (1057 bits, 133 octets), and the
// message joins back as it was.
TEST(Split, PackedSarPartsSizedAsWritten)
{
    split_options opt;
    opt.carrier = concat::sar;
    opt.packed = true;
    opt.reference = 9;
    std::string text = repeat("a", 151) + "\r\r" + repeat("b", 20);
    auto parts = split(text, opt);
    ASSERT_TRUE(parts) << parts.error().text();
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0].short_message.size(), 133u);
    EXPECT_EQ(*from_gsm7_packed((*parts)[0].short_message, 0, 151), repeat("a", 151));
    EXPECT_EQ(*from_gsm7_packed((*parts)[1].short_message, 0, 22), "\r\r" + repeat("b", 20));

    reassembler::limits l;
    l.packed = true;
    reassembler joiner(l);
    std::vector<event> got;
    for (const part &p : *parts) {
        incoming in;
        in.source_addr = "1";
        in.destination_addr = "2";
        in.short_message = p.short_message;
        in.sar = p.sar;
        auto ev = joiner.add(in, std::chrono::milliseconds(0));
        ASSERT_TRUE(ev);
        got.insert(got.end(), ev->begin(), ev->end());
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(*decode(got[0].msg.data, gsm7_coding), text);
}

TEST(Split, SarParametersAndPayload)
{
    split_options opt;
    opt.carrier = concat::sar;
    opt.reference = 0x004B;
    auto parts = split(repeat("a", 161), opt);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0].short_message.size(), 153u); // room left for the SMSC's UDH
    EXPECT_EQ((*parts)[0].esm_class, 0);
    ASSERT_TRUE((*parts)[1].sar);
    EXPECT_EQ((*parts)[1].sar->reference, 0x004B);
    EXPECT_EQ((*parts)[1].sar->total, 2);
    EXPECT_EQ((*parts)[1].sar->seqnum, 2);

    opt.carrier = concat::payload;
    parts = split(repeat("a", 400), opt);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 1u);
    EXPECT_TRUE((*parts)[0].short_message.empty());
    EXPECT_EQ((*parts)[0].message_payload.size(), 400u);

    // A text that fits one SMS travels alone, without concatenation.
    opt.carrier = concat::sar;
    parts = split("hi", opt);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 1u);
    EXPECT_FALSE((*parts)[0].sar);
}

TEST(Split, Errors)
{
    auto r = split(repeat("a", 255 * 153 + 1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), TARVEX_EPARTS);
    EXPECT_EQ(r.error().text(), "split: the text needs more than 255 parts");
    EXPECT_TRUE(split(repeat("a", 255 * 153)));

    split_options opt;
    opt.data_coding = gsm7_coding;
    r = split("ab中", opt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "split: character 3 (U+4E2D at octet 2) has no GSM 03.38 form");
    opt.replace = true;
    EXPECT_TRUE(split("ab中", opt));

    opt.data_coding = binary_coding;
    r = split("ab", opt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), TARVEX_ECHARSET);

    opt = {};
    opt.carrier = concat::payload;
    opt.data_coding = latin1_coding;
    r = split(repeat("a", 65536), opt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "split: 65536 octets, above the 65535 of a message_payload");
}

// Part 2 of 161 'a' with the sar_* parameters, reference 0x004B, put into a
// submit_sm from "1" to "2" and encoded:
const char *const sar_part_wire =
    "00 00 00 3B "             // command_length 59
    "00 00 00 04 "             // command_id submit_sm
    "00 00 00 00 "             // command_status
    "00 00 00 02 "             // sequence_number 2
    "00 "                      // service_type ""
    "01 01 31 00 "             // source_addr_ton, _npi, source_addr "1"
    "01 01 32 00 "             // dest_addr_ton, _npi, destination_addr "2"
    "00 00 00 "                // esm_class (no UDH), protocol_id, priority_flag
    "00 00 "                   // schedule_delivery_time, validity_period ""
    "00 00 00 00 "             // registered_delivery, replace_if_present_flag,
                               // data_coding 0, sm_default_msg_id
    "08 61 61 61 61 61 61 61 61 " // sm_length 8, eight 'a' septets
    "02 0C 00 02 00 4B "       // sar_msg_ref_num 0x004B
    "02 0E 00 01 02 "          // sar_total_segments 2
    "02 0F 00 01 02";          // sar_segment_seqnum 2

TEST(Split, PartIntoASubmitSmRecord)
{
    split_options opt;
    opt.carrier = concat::sar;
    opt.reference = 0x004B;
    auto parts = split(repeat("a", 161), opt);
    ASSERT_TRUE(parts);
    submit_sm_t sm;
    std::memset(&sm, 0, sizeof sm);
    sm.command_id = SUBMIT_SM;
    sm.sequence_number = 2;
    sm.source_addr_ton = sm.source_addr_npi = sm.dest_addr_ton = sm.dest_addr_npi = 1;
    std::strcpy(reinterpret_cast<char *>(sm.source_addr), "1");
    std::strcpy(reinterpret_cast<char *>(sm.destination_addr), "2");
    ASSERT_TRUE(fill_submit_sm(sm, (*parts)[1]));
    std::uint8_t wire[256];
    int len = 0;
    ASSERT_EQ(tarvex_pack(SUBMIT_SM, wire, sizeof wire, &len, &sm), 0) << tarvex_strerror;
    EXPECT_EQ(hex(Bytes(wire, wire + len)), textutil::hex(textutil::unhex(sar_part_wire)));
    destroy_tlv(sm.tlv);

    // The UDH indicator joins the caller's other esm_class bits.
    std::memset(&sm, 0, sizeof sm);
    sm.esm_class = 0x03;
    parts = split(repeat("a", 161));
    ASSERT_TRUE(fill_submit_sm(sm, (*parts)[0]));
    EXPECT_EQ(sm.esm_class, 0x43);
    EXPECT_EQ(sm.sm_length, 159);
    EXPECT_EQ(sm.tlv, nullptr);

    // A message_payload above the 1024 octets of a record's parameter.
    opt.carrier = concat::payload;
    parts = split(repeat("a", 1025), opt);
    ASSERT_TRUE(parts);
    std::memset(&sm, 0, sizeof sm);
    auto r = fill_submit_sm(sm, (*parts)[0]);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), TARVEX_ETLVLEN);
    EXPECT_EQ(sm.tlv, nullptr);
    parts = split(repeat("a", 1024), opt);
    ASSERT_TRUE(fill_submit_sm(sm, (*parts)[0]));
    ASSERT_NE(sm.tlv, nullptr);
    EXPECT_EQ(sm.tlv->tag, 0x0424);
    EXPECT_EQ(sm.tlv->length, 1024);
    EXPECT_EQ(sm.sm_length, 0);
    destroy_tlv(sm.tlv);
}

} // namespace
