// Record dumps: the same record dumps the same before encoding and after
// decoding, codes carry the standard's names, and a text that does not fit
// fails whole instead of being cut.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "record_util.h"
#include "test_name.h"
#include "rt_records.h"

namespace unit {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

std::string dump(uint32_t id, void *rec)
{
    static uint8_t text[8192];
    std::memset(text, 0, sizeof text);
    EXPECT_EQ(tarvex_dumpPdu(id, text, sizeof text, rec), 0) << tarvex_strerror;
    return reinterpret_cast<char *>(text);
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// The line of field `name`: the line whose first word it is.
std::string line(const std::string &text, const std::string &name)
{
    for (auto &l : lines(text))
        if (l.rfind(name + " ", 0) == 0)
            return l;
    return "(no line " + name + ")";
}

class ShapeDump : public testing::TestWithParam<Shape> {};

// Filled record and the record decoded from its encoding dump the same, but
// for command_length, which only the decoded one knows.
TEST_P(ShapeDump, SameBeforeEncodingAndAfterDecoding)
{
    const Shape &s = GetParam();
    Rec filled;
    s.fill(filled);
    std::string before = dump(s.id, filled.ptr());
    EXPECT_STREQ(tarvex_strerror, "");
    uint8_t buf[2048];
    int len = 0;
    ASSERT_EQ(tarvex_pack(s.id, buf, sizeof buf, &len, filled.ptr()), 0);
    Rec back;
    ASSERT_EQ(tarvex_unpack(s.id, back.ptr(), buf, len), 0);
    std::string after = dump(s.id, back.ptr());

    auto a = lines(before), b = lines(after);
    ASSERT_EQ(a.size(), b.size()) << before << "\n---\n" << after;
    ASSERT_GE(a.size(), 4u);
    EXPECT_THAT(a[0], StartsWith("command_length "));
    EXPECT_THAT(b[0], StartsWith("command_length "));
    EXPECT_THAT(b[0], HasSubstr("(" + std::to_string(len) + ")"));
    EXPECT_NE(a[0], b[0]);
    for (size_t i = 1; i < a.size(); ++i)
        EXPECT_EQ(a[i], b[i]);
    // No line end after the last line: callers print it with one.
    EXPECT_NE(after.back(), '\n');

    // The form that takes the type from command_id gives the same text.
    uint8_t text[4096];
    ASSERT_EQ(tarvex_dumpPdu2(text, sizeof text, filled.ptr()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(text)), before);
}

// Every size too small for the text fails with TARVEX_ENOSPC and an empty
// text, never a cut one, and writes nothing past the size; the text with its
// NUL fits exactly.
TEST_P(ShapeDump, TooSmallSizeFailsWithEmptyText)
{
    const Shape &s = GetParam();
    Rec rec;
    s.fill(rec);
    std::string full = dump(s.id, rec.ptr());
    const int need = static_cast<int>(full.size()) + 1;
    constexpr int guard = 16;
    for (int size = 1; size <= need; ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        Bytes text(static_cast<size_t>(size + guard), 0xA5);
        int rc = tarvex_dumpPdu(s.id, text.data(), size, rec.ptr());
        if (size < need) {
            ASSERT_NE(rc, 0);
            ASSERT_EQ(tarvex_errno, TARVEX_ENOSPC);
            ASSERT_EQ(text[0], 0);
            ASSERT_THAT(tarvex_strerror, StartsWith(std::string("tarvex_dumpPdu: ") + s.name));
        } else {
            ASSERT_EQ(rc, 0) << tarvex_strerror;
            EXPECT_EQ(std::string(reinterpret_cast<char *>(text.data())), full);
        }
        for (int i = size; i < size + guard; ++i)
            ASSERT_EQ(text[static_cast<size_t>(i)], 0xA5) << "written at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(RoundTripValues, ShapeDump, testing::ValuesIn(shapes()),
                         [](const testing::TestParamInfo<Shape> &i) { return i.param.name; });

class SectionDump : public testing::TestWithParam<PduInfo> {};

// Decoded, encoded and decoded again, every hand-worked PDU dumps the same.
TEST_P(SectionDump, SameAfterAnotherRoundTrip)
{
    const PduInfo &p = GetParam();
    const Bytes &wire = rt_vector(p.name);
    Rec one;
    ASSERT_EQ(tarvex_unpack(p.id, one.ptr(), wire.data(), static_cast<int>(wire.size())), 0);
    std::string first = dump(p.id, one.ptr());
    uint8_t buf[2048];
    int len = 0;
    ASSERT_EQ(tarvex_pack(p.id, buf, sizeof buf, &len, one.ptr()), 0);
    Rec two;
    ASSERT_EQ(tarvex_unpack(p.id, two.ptr(), buf, len), 0);
    EXPECT_EQ(dump(p.id, two.ptr()), first);
    EXPECT_THAT(line(first, "command_id"), HasSubstr(p.name));
    EXPECT_THAT(line(first, "command_status"), HasSubstr("ESME_ROK"));
}

INSTANTIATE_TEST_SUITE_P(RtPdus, SectionDump, testing::ValuesIn(all_pdus()),
                         [](const testing::TestParamInfo<PduInfo> &i) { return i.param.name; });

struct KeyLine {
    const char *shape;
    const char *field; // first word of the line
    const char *shows;
};
void PrintTo(const KeyLine &k, std::ostream *os)
{
    *os << k.shape << " " << k.field << " shows " << k.shows;
}

class DumpKeyLine : public testing::TestWithParam<KeyLine> {};

TEST_P(DumpKeyLine, ShowsTheStandardName)
{
    const KeyLine &k = GetParam();
    const Shape &s = shape(k.shape);
    Rec rec;
    s.fill(rec);
    EXPECT_THAT(line(dump(s.id, rec.ptr()), k.field), HasSubstr(k.shows));
}

INSTANTIATE_TEST_SUITE_P(
    Names, DumpKeyLine,
    testing::Values(KeyLine{"submit_sm", "command_id", "submit_sm"},
                    KeyLine{"submit_sm", "command_status", "ESME_ROK"},
                    KeyLine{"submit_sm", "source_addr_ton", "National"},
                    KeyLine{"submit_sm", "source_addr_npi", "ISDN (E.163/E.164)"},
                    KeyLine{"submit_sm", "dest_addr_npi", "Unknown"},
                    KeyLine{"submit_sm", "destination_addr", "\"1121312309000\""},
                    KeyLine{"submit_sm", "short_message", "Zarnof Quilbe Tevrin"},
                    KeyLine{"submit_sm", "tlv[0]", "user_message_reference"},
                    KeyLine{"submit_sm", "tlv[1]", "message_payload"},
                    KeyLine{"data_sm", "tlv[1]", "Zarnof Quilbe Tevrin"},
                    KeyLine{"query_sm_resp", "message_state", "ENROUTE"},
                    KeyLine{"query_sm_resp", "final_date", "\"No se\""},
                    KeyLine{"submit_multi", "dest_addr_def[0]", "SME address"},
                    KeyLine{"submit_multi", "dest_addr_def[1]", "distribution list"},
                    KeyLine{"submit_multi", "dest_addr_def[1]", "list_name_01"},
                    KeyLine{"submit_multi", "dest_addr_def[2]", "1100007777"},
                    KeyLine{"submit_multi_resp", "unsuccess_smes[1]", "9922223333"},
                    KeyLine{"deliver_sm", "tlv[2]", "0x1501"},
                    KeyLine{"bind_receiver_resp", "tlv[0]", "sc_interface_version"},
                    KeyLine{"bind_receiver_resp", "system_id", "\"123456789012345\""},
                    KeyLine{"alert_notification", "tlv[0]", "ms_availability_status"},
                    KeyLine{"alert_notification", "esme_addr_npi", "ISDN"},
                    KeyLine{"generic_nack", "command_id", "generic_nack"}),
    [](const testing::TestParamInfo<KeyLine> &i) {
        return testutil::test_name(std::string(i.param.shape) + "_" + i.param.field + "_" +
                                   std::to_string(i.index));
    });

struct ExactLine {
    const char *what;
    const char *shape;
    std::function<void(Rec &)> change; // null: the round-trip values
    const char *field;                 // first word of the line
    std::string text;                  // the whole line
};
void PrintTo(const ExactLine &e, std::ostream *os) { *os << e.what; }

class DumpLine : public testing::TestWithParam<ExactLine> {};

// Lines of the dump, whole: the name in a column of 24 (a longer name
// followed by one space), integers in hex and unsigned decimal, codes by
// name or "(unknown)", texts quoted with escapes, octet strings with a NUL
// inside in hex.
TEST_P(DumpLine, IsExact)
{
    const ExactLine &e = GetParam();
    const Shape &s = shape(e.shape);
    Rec rec;
    s.fill(rec);
    if (e.change)
        e.change(rec);
    EXPECT_EQ(line(dump(s.id, rec.ptr()), e.field), e.text);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DumpLine,
    testing::Values(
        ExactLine{"request_command_id", "submit_sm", nullptr, "command_id",
                  "command_id              0x00000004 (4) submit_sm"},
        ExactLine{"response_command_id_in_unsigned_decimal", "bind_receiver_resp", nullptr,
                  "command_id", "command_id              0x80000001 (2147483649) bind_receiver_resp"},
        ExactLine{"unknown_status", "submit_sm",
                  [](Rec &r) { r.u.submit_sm.command_status = 0x00012345; }, "command_status",
                  "command_status          0x00012345 (74565) (unknown)"},
        ExactLine{"vendor_status", "submit_sm",
                  [](Rec &r) { r.u.submit_sm.command_status = 0x00000400; }, "command_status",
                  "command_status          0x00000400 (1024) vendor-specific"},
        ExactLine{"unknown_ton", "submit_sm", [](Rec &r) { r.u.submit_sm.source_addr_ton = 7; },
                  "source_addr_ton", "source_addr_ton         0x07 (7) (unknown)"},
        ExactLine{"name_of_22_characters", "submit_sm", nullptr, "schedule_delivery_time",
                  "schedule_delivery_time  \"\""},
        ExactLine{"name_of_23_characters", "submit_sm", nullptr, "replace_if_present_flag",
                  "replace_if_present_flag 0x00 (0)"},
        ExactLine{"escaped_backslash_and_quote", "submit_sm",
                  [](Rec &r) { set_text(r.u.submit_sm.source_addr, "a\\b\"c\x01"); },
                  "source_addr", "source_addr             \"a\\\\b\\\"c\\x01\""},
        ExactLine{"octet_string_with_a_nul_inside", "submit_sm",
                  [](Rec &r) {
                      std::memcpy(r.u.submit_sm.short_message, "ab\0cd", 5);
                      r.u.submit_sm.sm_length = 5;
                  },
                  "short_message", "short_message           61 62 00 63 64 (5 octets)"},
        ExactLine{"tlv_node", "submit_sm", nullptr, "tlv[0]",
                  "tlv[0]                  tag 0x0204 (516) user_message_reference, length 0x0002 "
                  "(2), value 0x0024 (36)"},
        ExactLine{"integer_parameter_kept_as_octets", "submit_sm",
                  [](Rec &r) {
                      r.u.submit_sm.tlv->length = 3;
                      std::memcpy(r.u.submit_sm.tlv->value.octet, "\x01\x02\x03", 3);
                  },
                  "tlv[0]",
                  "tlv[0]                  tag 0x0204 (516) user_message_reference, length 0x0003 "
                  "(3), value 01 02 03 (integer parameter of length 3, kept as octets)"},
        ExactLine{"empty_list", "submit_sm",
                  [](Rec &r) {
                      destroy_tlv(r.u.submit_sm.tlv);
                      r.u.submit_sm.tlv = nullptr;
                  },
                  "tlv", "tlv                     (none)"}),
    [](const testing::TestParamInfo<ExactLine> &i) { return std::string(i.param.what); });

// A code that the standard does not name still shows its number.
TEST(DumpCodes, UnknownValuesShowTheirNumber)
{
    Rec rec;
    shape("submit_sm").fill(rec);
    rec.u.submit_sm.command_status = 0x00012345;
    rec.u.submit_sm.source_addr_ton = 7;
    rec.u.submit_sm.source_addr_npi = 2;
    rec.u.submit_sm.tlv->tag = 0x0999;
    std::string text = dump(SUBMIT_SM, rec.ptr());
    EXPECT_THAT(line(text, "command_status"), HasSubstr("0x00012345"));
    EXPECT_THAT(line(text, "source_addr_ton"), HasSubstr("0x07"));
    EXPECT_THAT(line(text, "source_addr_ton"), Not(HasSubstr("National")));
    EXPECT_THAT(line(text, "source_addr_npi"), HasSubstr("0x02"));
    EXPECT_THAT(line(text, "tlv[0]"), HasSubstr("0x0999"));
}

// Long octet values are cut, with the number of octets left out: text after
// 160 characters, hex after 64 octets.
TEST(DumpOctets, LongValuesAreCutWithTheCountLeftOut)
{
    Rec rec;
    shape("data_sm").fill(rec);
    tlv_t *payload = rec.u.data_sm.tlv->next;
    payload->length = 300;
    std::memset(payload->value.octet, 'A', 300);
    std::string l = line(dump(DATA_SM, rec.ptr()), "tlv[1]");
    EXPECT_THAT(l, HasSubstr("140 more octets"));
    EXPECT_THAT(l, Not(HasSubstr(std::string(161, 'A'))));
    EXPECT_THAT(l, HasSubstr(std::string(160, 'A')));

    Rec sm;
    shape("submit_sm").fill(sm);
    sm.u.submit_sm.sm_length = 254;
    std::memset(sm.u.submit_sm.short_message, 0xFF, 254);
    std::string s = line(dump(SUBMIT_SM, sm.ptr()), "short_message");
    EXPECT_THAT(s, HasSubstr("FF FF"));
    EXPECT_THAT(s, HasSubstr("190"));
}

// Whenever an octet or a character is not shown, the line says so: a text
// of 160 printable octets is shown whole, one of 161 with the octet left
// out counted; the same at 64 and 65 octets of hex, and for the decoded
// text line at 160 and 161 characters.
struct Cut {
    uint8_t data_coding;
    uint8_t octet;
    size_t n;
    const char *label; // the line looked at
    std::string tail;  // how it ends
};
void PrintTo(const Cut &c, std::ostream *os)
{
    *os << c.label << " of " << c.n << " octets 0x" << std::hex << int{c.octet};
}

class DumpCut : public testing::TestWithParam<Cut> {};

TEST_P(DumpCut, SaysWhenAnOctetIsLeftOut)
{
    const Cut &c = GetParam();
    Rec sm;
    shape("submit_sm").fill(sm);
    submit_sm_t &r = sm.u.submit_sm;
    r.esm_class = 0;
    r.data_coding = c.data_coding;
    r.sm_length = static_cast<uint8_t>(c.n);
    std::memset(r.short_message, c.octet, c.n);
    std::string l = line(dump(SUBMIT_SM, sm.ptr()), c.label);
    EXPECT_THAT(l, testing::EndsWith(c.tail));

    // The same text in a message_payload parameter.
    if (c.octet == 'A') {
        tlv_t *payload = r.tlv->next;
        ASSERT_EQ(payload->tag, 0x0424);
        payload->length = static_cast<uint16_t>(c.n);
        std::memset(payload->value.octet, 'A', c.n);
        std::string t = line(dump(SUBMIT_SM, sm.ptr()), "tlv[1]");
        std::string shown = "\"" + std::string(c.n < 160 ? c.n : 160, 'A') + "\"";
        EXPECT_THAT(t, testing::EndsWith(c.n > 160 ? shown + " ... (" + std::to_string(c.n - 160) +
                                                         " more octets)"
                                                   : shown));
    }
}

std::string repeat(const std::string &s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    LongText, DumpCut,
    testing::Values(
        // 8-bit binary: the octets as text, as they are printable.
        Cut{0x04, 'A', 160, "short_message", "\"" + std::string(160, 'A') + "\" (160 octets)"},
        Cut{0x04, 'A', 161, "short_message",
            "\"" + std::string(160, 'A') + "\" ... (1 more octets) (161 octets)"},
        Cut{0x04, 0xE9, 64, "short_message", repeat("E9 ", 63) + "E9 (64 octets)"},
        Cut{0x04, 0xE9, 65, "short_message", repeat("E9 ", 63) + "E9 ... (1 more octets) (65 octets)"},
        // Latin-1: the text line below the hex, cut after 160 characters.
        Cut{0x03, 0xE9, 160, "short_message.text", "\"" + repeat("é", 160) + "\""},
        Cut{0x03, 0xE9, 161, "short_message.text", "\"" + repeat("é", 160) + "\" ..."}),
    [](const testing::TestParamInfo<Cut> &i) {
        return std::string(i.param.data_coding == 0x03 ? "text" : i.param.octet == 'A' ? "printable" : "hex") +
               std::to_string(i.param.n);
    });

TEST(DumpPdu2, RefusesAnUnknownCommandId)
{
    Rec rec;
    shape("replace_sm").fill(rec);
    rec.u.replace_sm.command_id = 0x0C;
    uint8_t text[2048];
    std::memset(text, 'x', sizeof text);
    EXPECT_NE(tarvex_dumpPdu2(text, sizeof text, rec.ptr()), 0);
    EXPECT_EQ(tarvex_errno, TARVEX_ECMDID);
    EXPECT_EQ(text[0], 0);
}

} // namespace
} // namespace unit
