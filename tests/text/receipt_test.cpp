// Delivery receipts as SMSCs send them: the customary text with fields
// missing, in other cases and orders, dates of 10 and 12 digits, ids in hex
// or decimal; the receipted_message_id and message_state parameters
// preferred, and their disagreements named.
#include <gtest/gtest.h>

#include <cstring>

#include "tarvex_params.h"
#include "text.hpp"
#include "text_util.h"

namespace {

using namespace tarvex::text;

using opt = std::optional<std::string>;

// One row of the table. The fields follow a fixed order, whatever order the keys have in the text,
// because the rows fill them by position.
struct Variant {
    const char *what;
    // A view rather than a C string, so that a row can count a trailing NUL: "id:5 stat:delivered
    // err:0" is 25 octets and the row passes 26.
    std::string_view text;
    // {} means the key must not be found, "" that it was found with nothing after it. The row with
    // "submit date: done date:..." expects "" for the submit date and {} for the text it lacks.
    opt id, sub, dlvrd, submit_date, done_date, stat, err, body;
    // The message_state number that the stat word stands for, such as 2 for DELIVRD or 5 for
    // UNDELIV. It is empty when the word is unknown, which does not make the parse fail.
    std::optional<std::uint8_t> state;
};

// The Dates test picks rows 1 and 4 by index, so a new row belongs at the end, or those indexes
// must move with it.
const Variant variants[] = {
    {"the customary text, 10-digit dates",
     "id:0000000012345678 sub:001 dlvrd:001 submit date:1601010100 done date:1601010101 "
     "stat:DELIVRD err:000 text:none",
     "0000000012345678", "001", "001", "1601010100", "1601010101", "DELIVRD", "000", "none", 2},
    {"no sub or dlvrd, upper case, 12-digit dates, hex id",
     "ID:1A2B3C4D SUBMIT DATE:190608165232 DONE DATE:190608165237 STAT:UNDELIV ERR:012 "
     "TEXT:Hello World",
     "1A2B3C4D", {}, {}, "190608165232", "190608165237", "UNDELIV", "012", "Hello World", 5},
    {"any order, a key across a line break, an empty text",
     "stat:EXPIRED err:000 id:42 done\ndate:2001021530 submit date:2001011530 dlvrd:000 "
     "sub:001 text:",
     "42", "001", "000", "2001011530", "2001021530", "EXPIRED", "000", "", 3},
    {"keys with '_', Text: capitalised, keys inside the text",
     "id:7 submit_date:2401021530 done_date:2401021531 stat:DELIVRD Text:your stat:BAD id:9",
     "7", {}, {}, "2401021530", "2401021531", "DELIVRD", {}, "your stat:BAD id:9", 2},
    {"an empty value before the next key, no text",
     "id:77 submit date: done date:2001011530 stat:ACCEPTD",
     "77", {}, {}, "", "2001011530", "ACCEPTD", {}, {}, 6},
    {"the standard's state name, a trailing NUL",
     std::string_view("id:5 stat:delivered err:0\0", 26),
     "5", {}, {}, {}, {}, "delivered", "0", {}, 2},
    {"an unknown stat word", "id:5 stat:WHATEVER", "5", {}, {}, {}, {}, "WHATEVER", {}, {}, {}},
    {"a text that is not last ends at the next field's key",
     "id:9 sub:001 text:Hi there sub:x stat:DELIVRD err:000",
     "9", "001", {}, {}, {}, "DELIVRD", "000", "Hi there sub:x", 2},
    {"a second text: key passed over", "id:8 text:one err:002 text:two stat:EXPIRED",
     "8", {}, {}, {}, {}, "EXPIRED", "002", "one", 3},
    {"date keys without a space, a stat word in double quotes",
     "id:3 submitdate:2401021530 DoneDate:2401021531 stat:\"DELIVRD\"",
     "3", {}, {}, "2401021530", "2401021531", "\"DELIVRD\"", {}, {}, 2},
    {"14-digit dates, a stat word in single quotes",
     "id:4 submit date:20240102153000 done date:20240102153100 stat:'UNDELIV' err:001",
     "4", {}, {}, "20240102153000", "20240102153100", "'UNDELIV'", "001", {}, 5},
};

TEST(Receipt, ParsesRealWorldVariants)
{
    for (const Variant &v : variants) {
        auto r = parse_receipt(v.text);
        // ASSERT leaves the whole test at the first row that does not parse, since the checks
        // below read through r. They are EXPECTs, so one wrong field does not hide the others.
        ASSERT_TRUE(r) << v.what << ": " << r.error().text();
        EXPECT_EQ(r->id, v.id) << v.what;
        EXPECT_EQ(r->sub, v.sub) << v.what;
        EXPECT_EQ(r->dlvrd, v.dlvrd) << v.what;
        EXPECT_EQ(r->submit_date, v.submit_date) << v.what;
        EXPECT_EQ(r->done_date, v.done_date) << v.what;
        // stat keeps the word as it was written, quotes and case included, while state is worked
        // out from it: "'UNDELIV'" stays quoted here and still gives 5 below.
        EXPECT_EQ(r->stat, v.stat) << v.what;
        EXPECT_EQ(r->err, v.err) << v.what;
        // In these rows a key whose field was already read does not end the text, and a new one
        // does: after "id:9 sub:001", the text "Hi there sub:x stat:DELIVRD" runs on through
        // "sub:x" and stops before "stat:".
        EXPECT_EQ(r->text, v.body) << v.what;
        EXPECT_EQ(r->state, v.state) << v.what;
        // No parameters are passed, so message_id falls back to the id of the text, and there is
        // nothing for it to disagree with.
        EXPECT_EQ(r->message_id, v.id) << v.what;
        EXPECT_TRUE(r->mismatches.empty()) << v.what;
    }
}

TEST(Receipt, Dates)
{
    // Row 1 has the submit date 190608165232, read in pairs as 19 06 08 16 52 32; the two-digit
    // year 19 becomes 2019.
    auto r = parse_receipt(variants[1].text);
    ASSERT_TRUE(r && r->submit_time);
    EXPECT_EQ(r->submit_time->year, 2019);
    EXPECT_EQ(r->submit_time->month, 6);
    EXPECT_EQ(r->submit_time->day, 8);
    EXPECT_EQ(r->submit_time->hour, 16);
    EXPECT_EQ(r->submit_time->minute, 52);
    EXPECT_EQ(r->submit_time->second, 32);
    auto t = parse_receipt_time("1601010100");
    ASSERT_TRUE(t);
    // Ten digits end at the minute (16 01 01 01 00), which leaves none for the seconds.
    EXPECT_FALSE(t->second);
    EXPECT_FALSE(parse_receipt_time("1613011530"));   // month 13
    EXPECT_FALSE(parse_receipt_time("16010115"));     // 8 digits
    EXPECT_FALSE(parse_receipt_time("16010115301"));  // 11 digits
    EXPECT_FALSE(parse_receipt_time("16010a1530"));
    // 14 digits: YYYYMMDDhhmmss.
    t = parse_receipt_time("20240229235958");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->year, 2024);
    EXPECT_EQ(t->month, 2);
    EXPECT_EQ(t->day, 29);
    EXPECT_EQ(t->hour, 23);
    EXPECT_EQ(t->minute, 59);
    EXPECT_EQ(t->second, 58);
    EXPECT_FALSE(parse_receipt_time("1601011530123")); // 13 digits
    // Dates that do not exist.
    for (const char *none : {"2402301200", "2302291200", "2404311200", "2406310000",
                             "21000229000000", "2401312600", "2401311260"})
        EXPECT_FALSE(parse_receipt_time(none)) << none;
    // The valid neighbours of the dates refused above: 29 February exists in 2024 but not in 2023,
    // and in 2000, which 400 divides, but not in 2100.
    for (const char *some : {"2402291200", "20000229000000", "2401311200", "2412312359"})
        EXPECT_TRUE(parse_receipt_time(some)) << some;
    r = parse_receipt("id:1 submit date:2402311200 stat:DELIVRD"); // 31 February
    ASSERT_TRUE(r);
    // A date that does not exist costs only the parsed time: the receipt is still accepted and the
    // digits stay readable as sent.
    EXPECT_EQ(r->submit_date, "2402311200");
    EXPECT_FALSE(r->submit_time);
    r = parse_receipt(variants[4].text); // "submit date:" empty
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->submit_time);
    EXPECT_TRUE(r->done_time);
}

TEST(Receipt, NotAReceipt)
{
    auto r = parse_receipt("Hello there, see you at 5");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), TARVEX_ECHARSET);
    EXPECT_EQ(r.error().text(),
              "parse_receipt: none of the fields of a receipt (id:, stat:, ...) in 25 octets of text");
    // Empty text fails when it comes alone; with an id parameter beside it the same text makes a
    // receipt, as a later test checks.
    EXPECT_FALSE(parse_receipt(""));
}

TEST(Receipt, IdsInHexOrDecimal)
{
    // Leading zeros and letter case do not count.
    EXPECT_TRUE(same_message_id("0001A2B", "1a2b"));
    EXPECT_TRUE(same_message_id("6699", "1A2B")); // decimal 6699 is hex 1A2B
    EXPECT_TRUE(same_message_id("1a2b", "6699"));
    // Hex 10 is 16, but neither id holds a letter to mark it as hex, so both are taken as decimal.
    EXPECT_FALSE(same_message_id("10", "16")); // two decimal ids stay apart
    EXPECT_FALSE(same_message_id("abc", "abd"));
    // Twenty digits, above the 18446744073709551615 that 64 bits hold, so equal ids must match
    // even when they do not fit an integer.
    EXPECT_TRUE(same_message_id("64567564356765435676", "64567564356765435676"));
    EXPECT_FALSE(same_message_id("6699", "1A2C"));
}

TEST(Receipt, ParametersArePreferredAndMismatchesNamed)
{
    auto r = parse_receipt("id:6699 stat:DELIVRD", "1A2B", 2);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message_id, "1A2B");
    EXPECT_EQ(r->state, 2);
    EXPECT_TRUE(r->mismatches.empty()); // the same id in another base

    // 6700 is hex 1A2C, one above 1A2B, and DELIVRD is state 2, not 5, so both fields disagree and
    // both parameters win.
    r = parse_receipt("id:6700 stat:DELIVRD", "1A2B", 5);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message_id, "1A2B");
    EXPECT_EQ(r->state, 5);
    // The size is asserted before the entries are indexed; id comes before stat.
    ASSERT_EQ(r->mismatches.size(), 2u);
    EXPECT_EQ(r->mismatches[0].field, "id");
    EXPECT_EQ(r->mismatches[0].text, "6700");
    EXPECT_EQ(r->mismatches[0].parameter, "1A2B");
    EXPECT_EQ(r->mismatches[1].field, "stat");
    EXPECT_EQ(r->mismatches[1].text, "DELIVRD");
    // The text side quotes the word as sent, the parameter side gives the state's name and its
    // number.
    EXPECT_EQ(r->mismatches[1].parameter, "UNDELIVERABLE (5)");

    // Parameters alone, with a text that holds no field, still make a receipt.
    r = parse_receipt("", "ABC", std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message_id, "ABC");
    EXPECT_FALSE(r->state);
}

// A deliver_sm receipt: esm_class 0x04, the text in short_message, and
// receipted_message_id (a C-Octet String with its NUL) and message_state.
TEST(Receipt, FromADeliverSmRecord)
{
    deliver_sm_t sm;
    // Zeroing also leaves sm.tlv null, the empty list that build_tlv then adds to.
    std::memset(&sm, 0, sizeof sm);
    sm.esm_class = 0x04;
    const char text[] = "id:6699 sub:001 dlvrd:001 submit date:2401021530 done date:2401021531 "
                        "stat:DELIVRD err:000 text:Hi";
    sm.sm_length = sizeof text - 1;
    std::memcpy(sm.short_message, text, sizeof text - 1);
    tlv_t t;
    std::memset(&t, 0, sizeof t);
    t.tag = 0x001E;
    t.length = 5;
    std::memcpy(t.value.octet, "1A2B", 5);
    build_tlv(&sm.tlv, &t);
    std::memset(&t, 0, sizeof t);
    t.tag = 0x0427;
    t.length = 1;
    t.value.val08 = 2;
    build_tlv(&sm.tlv, &t);
    auto r = parse_receipt(sm);
    // Freed before the first ASSERT, which could return early and leak the list. The checks below
    // therefore need a result that does not point into it.
    destroy_tlv(sm.tlv);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->receipted_message_id, "1A2B");
    EXPECT_EQ(r->message_state_param, 2);
    EXPECT_EQ(r->message_id, "1A2B");
    EXPECT_EQ(r->text, "Hi");
    EXPECT_TRUE(r->mismatches.empty());

    // The same text in UCS-2 is decoded first.
    std::memset(&sm, 0, sizeof sm);
    sm.data_coding = 0x08;
    auto wide = to_ucs2("id:77 stat:REJECTD");
    sm.sm_length = static_cast<std::uint8_t>(wide->size());
    std::memcpy(sm.short_message, wide->data(), wide->size());
    // esm_class is 0 after the memset, so the record is accepted for its fields and not for the
    // 0x04 bit.
    r = parse_receipt(sm);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, "77");
    EXPECT_EQ(r->state, 8);
}

// Under data_coding 0 a receipt is ASCII, as SMSCs write it: the octets
// that GSM 03.38 reads otherwise (0x5F '_' is '§' there, 0x24 '$' is '¤',
// 0x40 '@' is '¡', 0x00 a trailing NUL is '@', the brackets are not in its
// default table) stay themselves, alike in the C++ and the C call.
TEST(Receipt, DataCoding0IsReadAsAscii)
{
    const char text[] = "id:ab_c$1 submit date:2401021530 stat:DELIVRD err:000 "
                        "text:a@b[c]{d}\\^~|";
    deliver_sm_t sm;
    std::memset(&sm, 0, sizeof sm);
    sm.esm_class = 0x04;
    sm.data_coding = 0x00;
    sm.sm_length = sizeof text; // with its NUL
    std::memcpy(sm.short_message, text, sizeof text);
    auto r = parse_receipt(sm);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->id, "ab_c$1");
    EXPECT_EQ(r->message_id, "ab_c$1");
    EXPECT_EQ(r->submit_date, "2401021530");
    EXPECT_EQ(r->state, 2);
    // sm_length counted the NUL, and the comparison takes in the length, so a NUL left at the end
    // of the text would fail here.
    EXPECT_EQ(r->text, "a@b[c]{d}\\^~|");

    tarvex_receipt c;
    ASSERT_EQ(tarvex_parse_receipt_deliver_sm(&sm, &c), 0) << tarvex_strerror;
    // The C result gives a pointer and a length, so the strings are built from both and do not
    // rely on a closing NUL.
    EXPECT_EQ(std::string(c.id.ptr, c.id.len), *r->id);
    EXPECT_EQ(std::string(c.text.ptr, c.text.len), *r->text);
    EXPECT_EQ(c.state, 2);
}

TEST(Receipt, BuildsTheCustomaryText)
{
    receipt r;
    r.id = "123";
    r.sub = "001";
    r.dlvrd = "001";
    r.submit_date = "2401021530";
    r.done_date = "2401021531";
    r.stat = "DELIVRD";
    r.err = "000";
    r.text = "Hello, this is a long message";
    // The text is cut to 20 characters, which ends it at "a lon".
    EXPECT_EQ(build_receipt(r), "id:123 sub:001 dlvrd:001 submit date:2401021530 done "
                                "date:2401021531 stat:DELIVRD err:000 text:Hello, this is a lon");
    r.sub.reset();
    r.dlvrd.reset();
    r.text = "ééééééééééééééééééééé"; // 21 characters, 42 octets: cut to 20
    // Fields that were reset lose their key as well. The cut counts characters, not octets: 20 'é'
    // take 40 octets, and a cut at 20 octets would leave only 10.
    EXPECT_EQ(build_receipt(r), "id:123 submit date:2401021530 done date:2401021531 stat:DELIVRD "
                                "err:000 text:éééééééééééééééééééé");
    auto back = parse_receipt(build_receipt(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->done_date, "2401021531");
    // r.state was never set, so this 2 comes from the word DELIVRD in the built text.
    EXPECT_EQ(back->state, 2);
}

} // namespace
