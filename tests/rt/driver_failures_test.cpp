// doTest's failure paths, called in-process with records that make one of
// its library calls fail; its standard output is captured around the call.
//
// Encoding fails on records the codec refuses (a text without NUL, a PDU
// larger than the 2048-octet buffer), the record dump on a record whose text
// exceeds 2048 octets. Decoding the driver's own encoding cannot fail on the
// bytes: the decoder accepts everything the encoder writes. What it can fail
// on is memory for the list nodes it creates, which come from the library's
// replaceable allocator; so this program installs, before anything
// allocates, an allocator that can be told to refuse one allocation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core.h"
#include "rt_output.h"
#include "tarvex_heap.h"

namespace {

// Allocations left before the one that is refused; -1: refuse none.
int allocations_before_failure = -1;

void *refusing_malloc(size_t size)
{
    if (allocations_before_failure == 0) {
        allocations_before_failure = -1;
        return nullptr;
    }
    if (allocations_before_failure > 0)
        --allocations_before_failure;
    return std::malloc(size);
}
void *plain_realloc(void *p, size_t size) { return std::realloc(p, size); }
void plain_free(void *p) { std::free(p); }

struct Outcome {
    int result = 0;
    std::string out; // standard output of the call
    int err = 0;     // tarvex_errno and the status text right after it
    std::string text;
};

Outcome run_doTest(uint32_t id, void *dst, void *src)
{
    Outcome o;
    std::fflush(stdout);
    std::FILE *capture = std::tmpfile();
    int saved = dup(1);
    dup2(fileno(capture), 1);
    o.result = doTest(id, dst, src);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    o.err = tarvex_errno;
    o.text = tarvex_strerror;
    std::rewind(capture);
    for (int c; (c = std::getc(capture)) != EOF;)
        o.out += static_cast<char>(c);
    std::fclose(capture);
    return o;
}

std::string error_lines(const char *call, const Outcome &o)
{
    return std::string("Error in ") + call + "():" + std::to_string(o.err) + ":\n" + o.text + "\n";
}

// Rows 1 to 9 for `src`, from the library's own dumps of it, which the
// driver prints unchanged.
std::string encoding_rows(uint32_t id, void *src)
{
    uint8_t pdu[2048], dump[2048] = {}, hex[2048] = {};
    int len = 0;
    tarvex_pack(id, pdu, sizeof pdu, &len, src);
    tarvex_dumpPdu(id, dump, sizeof dump, src);
    tarvex_dumpBuf(hex, sizeof hex, pdu, len);
    return rt::encoding_rows(reinterpret_cast<char *>(dump), reinterpret_cast<char *>(hex));
}

// A submit_sm of 33 octets plus one message_payload of 1024 octets and one
// of `second` octets: 1065 + `second` octets in all.
void fill_large_submit_sm(submit_sm_t &b, tlv_t &tlv, uint16_t second)
{
    set_header(b, SUBMIT_SM);
    tlv.tag = TAG_MESSAGE_PAYLOAD;
    tlv.length = 1024;
    std::memset(tlv.value.octet, 'x', sizeof tlv.value.octet);
    build_tlv(&b.tlv, &tlv);
    tlv.length = second;
    build_tlv(&b.tlv, &tlv);
}

TEST(DoTest, PackFailurePrintsOnlyItsErrorLines)
{
    bind_transmitter_t a, b;
    clear(a);
    clear(b);
    set_header(b, BIND_TRANSMITTER);
    std::memset(b.system_id, 'x', sizeof b.system_id); // no NUL within 16 octets

    Outcome o = run_doTest(BIND_TRANSMITTER, &a, &b);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.err, TARVEX_ECSTR);
    EXPECT_NE(o.text, "");
    EXPECT_EQ(o.out, error_lines("tarvex_pack", o));
}

// The driver hands the library its 2048-octet buffer with its true size: a
// PDU of exactly 2048 octets makes the whole round trip, one more octet
// fails to encode.
TEST(DoTest, EncodesIntoTheWhole2048OctetBuffer)
{
    struct Case {
        uint16_t second;
        int result;
    } cases[] = {{983, 0}, {984, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(1065 + c.second);
        submit_sm_t a, b;
        tlv_t tlv;
        clear(a);
        clear(b);
        clear(tlv);
        fill_large_submit_sm(b, tlv, c.second);

        Outcome o = run_doTest(SUBMIT_SM, &a, &b);
        EXPECT_EQ(o.result, c.result);
        if (c.result != 0) {
            EXPECT_EQ(o.err, TARVEX_ENOSPC);
            EXPECT_EQ(o.out, error_lines("tarvex_pack", o));
        } else {
            std::string why;
            EXPECT_TRUE(rt::split_run(o.out, &why)) << why;
            EXPECT_EQ(a.command_length, 2048u);
        }
        destroy_tlv(b.tlv);
        destroy_tlv(a.tlv);
    }
}

TEST(DoTest, SourceDumpFailurePrintsThePackRowThenItsErrorLines)
{
    submit_sm_t a, b;
    tlv_t tlv;
    clear(a);
    clear(b);
    clear(tlv);
    set_header(b, SUBMIT_SM);
    // 40 short TLVs: a small PDU whose dump, one line a TLV, exceeds 2048.
    for (int i = 0; i < 40; ++i)
        append_tlv_val16(&b.tlv, tlv, TAG_USER_MESSAGE_REFERENCE, 2, static_cast<uint16_t>(i));

    Outcome o = run_doTest(SUBMIT_SM, &a, &b);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.err, TARVEX_ENOSPC);
    EXPECT_EQ(o.out, rt::parse_line("tarvex_pack") + error_lines("tarvex_dumpPdu", o));
    EXPECT_EQ(a.tlv, nullptr);
    destroy_tlv(b.tlv);
}

// The decoder's first list node refused, and its second one after the first
// was linked into the destination: either way rows 1 to 9, then the error;
// what the decoder linked stays in the destination's list for the caller to
// free (the sanitizer build checks that nothing leaks).
TEST(DoTest, UnpackFailurePrintsRowsOneToNineThenItsErrorLines)
{
    {
        alert_notification_t a, b;
        tlv_t tlv;
        clear(a);
        clear(b);
        clear(tlv);
        set_header(b, ALERT_NOTIFICATION);
        set_text(b.source_addr, "0900001111");
        append_tlv_val08(&b.tlv, tlv, TAG_MS_AVAILABILITY_STATUS, 1);

        allocations_before_failure = 0;
        Outcome o = run_doTest(ALERT_NOTIFICATION, &a, &b);
        EXPECT_EQ(o.result, -1);
        EXPECT_EQ(o.err, TARVEX_ENOMEM);
        EXPECT_EQ(o.out, encoding_rows(ALERT_NOTIFICATION, &b) + error_lines("tarvex_unpack", o));
        EXPECT_EQ(a.tlv, nullptr);
        destroy_tlv(b.tlv);
        destroy_tlv(a.tlv);
    }
    {
        submit_sm_t a, b;
        tlv_t tlv;
        clear(a);
        clear(b);
        clear(tlv);
        set_header(b, SUBMIT_SM);
        append_message_tlvs(&b.tlv, tlv);

        allocations_before_failure = 1;
        Outcome o = run_doTest(SUBMIT_SM, &a, &b);
        EXPECT_EQ(o.result, -1);
        EXPECT_EQ(o.err, TARVEX_ENOMEM);
        EXPECT_EQ(o.out, encoding_rows(SUBMIT_SM, &b) + error_lines("tarvex_unpack", o));
        ASSERT_NE(a.tlv, nullptr);
        EXPECT_EQ(a.tlv->tag, TAG_USER_MESSAGE_REFERENCE);
        EXPECT_EQ(a.tlv->next, nullptr);
        destroy_tlv(b.tlv);
        destroy_tlv(a.tlv);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Before the first allocation of the library, or it keeps its defaults.
    const tarvex_memory_functions refusing = {refusing_malloc, plain_realloc, plain_free};
    tarvex_set_memory_functions(&refusing);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
