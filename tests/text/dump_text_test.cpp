// Record dumps and JSON show the user data decoded: short_message and a
// message_payload that carries the text, by data_coding, with a UDH split
// off when esm_class says one leads the octets. Dumps of a text that reads
// the same as its octets stay as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tarvex/tarvex.hpp"
#include "tarvex_params.h"
#include "text_util.h"

namespace {

using textutil::Bytes;
using textutil::unhex;

struct Deliver {
    deliver_sm_t rec;
    Deliver(std::uint8_t esm_class, std::uint8_t data_coding, const Bytes &sm)
    {
        std::memset(&rec, 0, sizeof rec);
        rec.command_id = DELIVER_SM;
        rec.sequence_number = 1;
        std::strcpy(reinterpret_cast<char *>(rec.source_addr), "4477");
        std::strcpy(reinterpret_cast<char *>(rec.destination_addr), "100");
        rec.esm_class = esm_class;
        rec.data_coding = data_coding;
        rec.sm_length = static_cast<std::uint8_t>(sm.size());
        if (!sm.empty())
            std::memcpy(rec.short_message, sm.data(), sm.size());
    }
    ~Deliver() { destroy_tlv(rec.tlv); }

    std::string dump()
    {
        std::vector<std::uint8_t> text(8192);
        EXPECT_EQ(tarvex_dumpPdu(DELIVER_SM, text.data(), static_cast<int>(text.size()), &rec), 0)
            << tarvex_strerror;
        return reinterpret_cast<char *>(text.data());
    }
    Bytes wire()
    {
        Bytes out(2048);
        int len = 0;
        EXPECT_EQ(tarvex_pack(DELIVER_SM, out.data(), static_cast<int>(out.size()), &len, &rec), 0)
            << tarvex_strerror;
        out.resize(static_cast<std::size_t>(len));
        return out;
    }
};

// The dump's lines from the one of `first` on, as many as `n`.
std::string lines_from(const std::string &dump, const std::string &first, int n)
{
    std::size_t at = dump.find(first);
    if (at == std::string::npos)
        return "(no line " + first + ")";
    std::size_t end = at;
    for (int i = 0; i < n && end != std::string::npos; ++i)
        end = dump.find('\n', end + 1);
    return dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// "Привет 😀" in UCS-2 (П 041F, р 0440, и 0438, в 0432, е 0435, т 0442,
// space 0020, U+1F600 as D83D DE00) after a concatenation UDH:
//   05 00 03 2A 02 01   UDHL 5, IEI 00 length 3, reference 0x2A, 2 parts, part 1
TEST(DumpText, Ucs2AfterAUdh)
{
    Deliver d(0x40, 0x08,
              unhex("05 00 03 2A 02 01 04 1F 04 40 04 38 04 32 04 35 04 42 00 20 D8 3D DE 00"));
    std::string dump = d.dump();
    EXPECT_EQ(lines_from(dump, "short_message ", 3),
              "short_message           05 00 03 2A 02 01 04 1F 04 40 04 38 04 32 04 35 04 42 00 "
              "20 D8 3D DE 00 (24 octets)\n"
              "short_message.udh       iei 0x00 2A 02 01\n"
              "short_message.text      \"Привет 😀\"");

    // The view of the same PDU dumps to the same text, and its JSON has the
    // header's elements and the text (non-ASCII as \u escapes).
    Bytes wire = d.wire();
    auto v = tarvex::decode(wire);
    ASSERT_TRUE(v) << v.error().text();
    std::string text = tarvex::to_string(*v);
    text.erase(0, text.find('\n')); // command_length aside, as the record has none
    dump.erase(0, dump.find('\n'));
    EXPECT_EQ(text, dump);
    std::string json = tarvex::to_json(*v);
    EXPECT_NE(json.find("\"short_message\":\"050003"), std::string::npos) << json;
    EXPECT_NE(json.find("\"short_message_udh\":[{\"iei\":0,\"data\":\"2A0201\"}],"
                        "\"short_message_text\":\"\\u041f\\u0440\\u0438\\u0432\\u0435\\u0442 "
                        "\\ud83d\\ude00\",\"tlv\":[]"),
              std::string::npos)
        << json;
}

TEST(DumpText, TextLinesWhereTheOctetsDoNotReadAsTheText)
{
    const struct {
        const char *what;
        std::uint8_t esm_class, data_coding;
        const char *octets;
        const char *text_line; // null: none
    } cases[] = {
        // GSM 03.38: 41 'A', 00 '@', 1B 65 the euro sign, 0A a line feed
        {"GSM 03.38 off its ASCII places", 0, 0x00, "41 00 1B 65 0A", "\"A@€\\n\""},
        {"Latin-1", 0, 0x03, "63 61 66 E9", "\"café\""},
        {"a lone surrogate, replaced", 0, 0x08, "00 61 D8 3D", "\"a\xEF\xBF\xBD\""},
        {"GSM 03.38 at its ASCII places: the dump as it was", 0, 0x00, "48 65 6C 6C 6F", nullptr},
        {"8-bit data", 0, 0x04, "00 01 02", nullptr},
        {"a data_coding without text", 0, 0x05, "8A 8B", nullptr},
    };
    for (const auto &c : cases) {
        Deliver d(c.esm_class, c.data_coding, unhex(c.octets));
        std::string dump = d.dump();
        std::size_t at = dump.find("short_message.text      ");
        if (!c.text_line) {
            EXPECT_EQ(at, std::string::npos) << c.what << "\n" << dump;
            continue;
        }
        EXPECT_EQ(lines_from(dump, "short_message.text", 1),
                  std::string("short_message.text      ") + c.text_line)
            << c.what;
    }
}

TEST(DumpText, AUdhThatRunsPastItsOctets)
{
    Deliver d(0x40, 0x00, unhex("09 00 03 01 02 01 41")); // UDHL 9, 6 octets after it
    std::string dump = d.dump();
    EXPECT_EQ(lines_from(dump, "short_message.udh", 1),
              "short_message.udh       (runs past its octets)");
    EXPECT_EQ(dump.find("short_message.text"), std::string::npos);
    Bytes wire = d.wire(); // the view borrows it
    auto v = tarvex::decode(wire);
    ASSERT_TRUE(v);
    std::string json = tarvex::to_json(*v);
    EXPECT_EQ(json.find("short_message_udh"), std::string::npos) << json;
    EXPECT_EQ(json.find("short_message_text"), std::string::npos) << json;
}

// A message_payload carries the user data where short_message is empty:
// its node shows the text after the value.
TEST(DumpText, MessagePayloadText)
{
    Deliver d(0x00, 0x08, {});
    tlv_t t;
    std::memset(&t, 0, sizeof t);
    t.tag = 0x0424; // message_payload: "Жук" in UCS-2
    t.length = 6;
    std::memcpy(t.value.octet, "\x04\x16\x04\x43\x04\x3A", 6);
    build_tlv(&d.rec.tlv, &t);
    std::string dump = d.dump();
    EXPECT_EQ(lines_from(dump, "tlv[0]", 1),
              "tlv[0]                  tag 0x0424 (1060) message_payload, length 0x0006 (6), "
              "value 04 16 04 43 04 3A, text \"Жук\"");
    Bytes wire = d.wire(); // the view borrows it
    auto v = tarvex::decode(wire);
    ASSERT_TRUE(v);
    EXPECT_NE(tarvex::to_json(*v).find(
                  "\"value\":\"04160443043A\",\"text\":\"\\u0416\\u0443\\u043a\"}]"),
              std::string::npos)
        << tarvex::to_json(*v);
}

} // namespace
