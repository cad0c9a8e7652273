// Encoding failures: records that cannot be put on the wire, and buffers too
// small for the PDU, which must never be written past their size.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "record_util.h"
#include "rt_records.h"

namespace unit {
namespace {

using testing::StartsWith;
using testutil::to_hex;

constexpr size_t guard = 16;
constexpr uint8_t guard_byte = 0xA5;

class EveryPdu : public testing::TestWithParam<PduInfo> {};

// The record of every hand-worked PDU, given every buffer size below its
// length, fails with TARVEX_ENOSPC, reports no length and leaves the octets
// after the buffer alone; the exact size succeeds.
TEST_P(EveryPdu, TooSmallBufferFailsWithoutWritingPastIt)
{
    const PduInfo &p = GetParam();
    const Bytes &wire = rt_vector(p.name);
    ASSERT_FALSE(wire.empty());
    Rec rec;
    ASSERT_EQ(tarvex_unpack(p.id, rec.ptr(), wire.data(), static_cast<int>(wire.size())), 0);
    for (size_t size = 0; size <= wire.size(); ++size) {
        SCOPED_TRACE("buffer of " + std::to_string(size) + " octets");
        Bytes buf(size + guard, guard_byte);
        int len = -1;
        int rc = tarvex_pack(p.id, buf.data(), static_cast<int>(size), &len, rec.ptr());
        if (size < wire.size()) {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(tarvex_errno, TARVEX_ENOSPC);
            EXPECT_EQ(len, 0);
            EXPECT_THAT(tarvex_strerror, StartsWith(std::string("tarvex_pack: ") + p.name + "."));
        } else {
            ASSERT_EQ(rc, 0) << tarvex_strerror;
            EXPECT_EQ(to_hex(Bytes(buf.begin(), buf.begin() + len)), to_hex(wire));
        }
        EXPECT_EQ(to_hex(Bytes(buf.begin() + static_cast<long>(size), buf.end())),
                  to_hex(Bytes(guard, guard_byte)));
    }
}

INSTANTIATE_TEST_SUITE_P(RtPdus, EveryPdu, testing::ValuesIn(all_pdus()),
                         [](const testing::TestParamInfo<PduInfo> &i) { return i.param.name; });

struct BadRecord {
    const char *what;
    const char *shape;             // filled with the round-trip values first
    std::function<void(Rec &)> change;
    uint32_t pack_as;              // 0: the shape's own command_id
    int err;
    const char *text;              // exact error text, or null
};
void PrintTo(const BadRecord &b, std::ostream *os) { *os << b.shape << ": " << b.what; }

const std::vector<BadRecord> &bad_records()
{
    static const std::vector<BadRecord> c = {
        {"source_addr of 21 octets without NUL", "submit_sm",
         [](Rec &r) { std::memset(r.u.submit_sm.source_addr, 'A', 21); }, 0, TARVEX_ECSTR,
         "tarvex_pack: submit_sm.source_addr at octet 22: no NUL within 21 octets"},
        {"system_id of 16 characters", "bind_transceiver",
         [](Rec &r) { std::memcpy(r.u.bind_transceiver.system_id, "1234567890123456", 16); }, 0,
         TARVEX_ECSTR, nullptr},
        {"one-octet validity_period holding a character", "deliver_sm",
         [](Rec &r) { r.u.deliver_sm.validity_period[0] = '1'; }, 0, TARVEX_ECSTR, nullptr},
        {"dl_name without NUL", "submit_multi",
         [](Rec &r) { std::memset(r.u.submit_multi.dest_addr_def->next->value.dl_name, 'L', 21); },
         0, TARVEX_ECSTR,
         "tarvex_pack: submit_multi.dest_addr_def[1].dl_name at octet 50: no NUL within 21 "
         "octets"},
        {"udad destination_addr without NUL", "submit_multi_resp",
         [](Rec &r) {
             std::memset(r.u.submit_multi_resp.unsuccess_smes->destination_addr, '9', 21);
         },
         0, TARVEX_ECSTR, nullptr},
        {"sm_length 255", "submit_sm", [](Rec &r) { r.u.submit_sm.sm_length = 255; }, 0,
         TARVEX_ESMLEN, "tarvex_pack: submit_sm.sm_length at octet 59: length 255 above 254"},
        {"sm_length 255 in replace_sm", "replace_sm", [](Rec &r) { r.u.replace_sm.sm_length = 255; },
         0, TARVEX_ESMLEN, nullptr},
        {"number_of_dests 2 for 3 destinations", "submit_multi",
         [](Rec &r) { r.u.submit_multi.number_of_dests = 2; }, 0, TARVEX_ECOUNT,
         "tarvex_pack: submit_multi.number_of_dests at octet 34: count 2 differs from the 3 "
         "entries of the list"},
        {"number_of_dests 4 for 3 destinations", "submit_multi",
         [](Rec &r) { r.u.submit_multi.number_of_dests = 4; }, 0, TARVEX_ECOUNT, nullptr},
        {"no_unsuccess 0 for 3 entries", "submit_multi_resp",
         [](Rec &r) { r.u.submit_multi_resp.no_unsuccess = 0; }, 0, TARVEX_ECOUNT, nullptr},
        {"no_unsuccess 1 for an empty list", "submit_multi_resp",
         [](Rec &r) {
             destroy_udad(r.u.submit_multi_resp.unsuccess_smes);
             r.u.submit_multi_resp.unsuccess_smes = nullptr;
             r.u.submit_multi_resp.no_unsuccess = 1;
         },
         0, TARVEX_ECOUNT, nullptr},
        {"dest_flag 3", "submit_multi",
         [](Rec &r) { r.u.submit_multi.dest_addr_def->next->next->dest_flag = 3; }, 0,
         TARVEX_EDESTFLAG,
         "tarvex_pack: submit_multi.dest_addr_def[2].dest_flag at octet 63: dest_flag 3 is "
         "neither 1 (SME address) nor 2 (distribution list)"},
        {"dest_flag 0", "submit_multi", [](Rec &r) { r.u.submit_multi.dest_addr_def->dest_flag = 0; },
         0, TARVEX_EDESTFLAG, nullptr},
        {"TLV length 1025", "submit_sm", [](Rec &r) { r.u.submit_sm.tlv->next->length = 1025; }, 0,
         TARVEX_ETLVLEN, "tarvex_pack: submit_sm.tlv[1].length at octet 88: length 1025 above 1024"},
        {"TLV length 0xFFFF", "alert_notification",
         [](Rec &r) {
             r.u.alert_notification.tlv->tag = 0x1501;
             r.u.alert_notification.tlv->length = 0xFFFF;
         },
         0, TARVEX_ETLVLEN, nullptr},
        {"unknown command_id", "replace_sm", [](Rec &r) { r.u.replace_sm.command_id = 0x0A; }, 0x0A,
         TARVEX_ECMDID, "tarvex_pack: command_id 0x0000000A is not an SMPP v3.4 PDU"},
        {"record of another type", "submit_sm", [](Rec &r) { r.u.submit_sm.command_id = DELIVER_SM; },
         SUBMIT_SM, TARVEX_EMISMATCH, nullptr},
    };
    return c;
}

class BadRecordPack : public testing::TestWithParam<BadRecord> {};

TEST_P(BadRecordPack, FailsWithItsErrorNumber)
{
    const BadRecord &c = GetParam();
    const Shape &s = shape(c.shape);
    Rec rec(s.id);
    s.fill(rec);
    c.change(rec);
    uint8_t buf[2048];
    int len = -1;
    EXPECT_NE(tarvex_pack(c.pack_as ? c.pack_as : s.id, buf, sizeof buf, &len, rec.ptr()), 0);
    EXPECT_EQ(tarvex_errno, c.err) << tarvex_strerror;
    EXPECT_EQ(len, 0);
    if (c.text)
        EXPECT_STREQ(tarvex_strerror, c.text);
    else
        EXPECT_THAT(tarvex_strerror, StartsWith("tarvex_pack: "));

    // The form that takes the type from command_id refuses the same record.
    if (c.err != TARVEX_EMISMATCH) {
        len = -1;
        EXPECT_NE(tarvex_pack2(buf, sizeof buf, &len, rec.ptr()), 0);
        EXPECT_EQ(tarvex_errno, c.err);
        EXPECT_THAT(tarvex_strerror, StartsWith("tarvex_pack2: "));
    }
}

INSTANTIATE_TEST_SUITE_P(OneChange, BadRecordPack, testing::ValuesIn(bad_records()),
                         [](const testing::TestParamInfo<BadRecord> &i) {
                             std::string s = i.param.what;
                             for (char &ch : s)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return s;
                         });

// The text of a too-small buffer names the field, its octet and the size.
TEST(Pack, TooSmallBufferTextIsExact)
{
    Rec rec;
    shape("submit_sm").fill(rec);
    uint8_t buf[100];
    int len = 0;
    EXPECT_EQ(tarvex_pack(SUBMIT_SM, buf, sizeof buf, &len, rec.ptr()), TARVEX_ENOSPC);
    EXPECT_STREQ(tarvex_strerror, "tarvex_pack: submit_sm.tlv[1].value at octet 90: 20 octets "
                                  "do not fit the 100-octet buffer");
    EXPECT_EQ(tarvex_pack(SUBMIT_SM, buf, 30, &len, rec.ptr()), TARVEX_ENOSPC);
    EXPECT_STREQ(tarvex_strerror, "tarvex_pack: submit_sm.source_addr at octet 22: 12 octets "
                                  "do not fit the 30-octet buffer");
}

// tarvex_pack2 encodes the type that command_id names: the bind_transceiver
// record relabelled as bind_transmitter (same body) gives the transceiver's
// bytes with command_id 2.
TEST(Pack2, TakesTheTypeFromCommandId)
{
    Rec rec;
    shape("bind_transceiver").fill(rec);
    rec.u.bind_transceiver.command_id = BIND_TRANSMITTER;
    Bytes want = rt_vector("bind_transceiver");
    want.at(7) = 0x02;
    uint8_t buf[128];
    int len = 0;
    ASSERT_EQ(tarvex_pack2(buf, sizeof buf, &len, rec.ptr()), 0) << tarvex_strerror;
    EXPECT_EQ(to_hex(Bytes(buf, buf + len)), to_hex(want));

    rec.u.bind_transceiver.command_id = 0;
    EXPECT_NE(tarvex_pack2(buf, sizeof buf, &len, rec.ptr()), 0);
    EXPECT_EQ(tarvex_errno, TARVEX_ECMDID);
    EXPECT_STREQ(tarvex_strerror, "tarvex_pack2: command_id 0x00000000 is not an SMPP v3.4 PDU");
}

// command_length is worked out whatever the record holds; command_status
// travels as given.
TEST(Pack, WorksOutCommandLengthAndKeepsCommandStatus)
{
    Rec nack;
    shape("generic_nack").fill(nack);
    nack.u.generic_nack.command_length = 999;
    nack.u.generic_nack.command_status = 0x00000003;
    uint8_t buf[16];
    int len = 0;
    ASSERT_EQ(tarvex_pack(GENERIC_NACK, buf, sizeof buf, &len, nack.ptr()), 0);
    EXPECT_EQ(to_hex(Bytes(buf, buf + len)),
              "00 00 00 10 80 00 00 00 00 00 00 03 00 00 00 01");
}

// A message_payload of 1024 octets, the most a TLV holds, is encoded whole.
TEST(Pack, TlvOf1024Octets)
{
    Rec rec;
    shape("data_sm").fill(rec);
    tlv_t *payload = rec.u.data_sm.tlv->next;
    payload->length = 1024;
    std::memset(payload->value.octet, 'x', 1024);
    uint8_t buf[2048];
    int len = 0;
    ASSERT_EQ(tarvex_pack(DATA_SM, buf, sizeof buf, &len, rec.ptr()), 0) << tarvex_strerror;
    ASSERT_EQ(len, 79 - 20 + 1024);
    EXPECT_EQ(buf[57], 0x04);
    EXPECT_EQ(buf[58], 0x00);
    EXPECT_EQ(buf[len - 1], 'x');
    Rec back;
    ASSERT_EQ(tarvex_unpack(DATA_SM, back.ptr(), buf, len), 0) << tarvex_strerror;
    EXPECT_EQ(fields(DATA_SM, back.ptr()), fields(DATA_SM, rec.ptr()));
}

TEST(NullArguments, AreRefused)
{
    Rec rec;
    shape("generic_nack").fill(rec);
    uint8_t buf[64];
    int len = 0;
    EXPECT_EQ(tarvex_pack(GENERIC_NACK, nullptr, 64, &len, rec.ptr()), TARVEX_EARG);
    EXPECT_EQ(tarvex_pack(GENERIC_NACK, buf, 64, nullptr, rec.ptr()), TARVEX_EARG);
    EXPECT_EQ(tarvex_pack(GENERIC_NACK, buf, -1, &len, rec.ptr()), TARVEX_EARG);
    EXPECT_EQ(tarvex_pack2(buf, 64, &len, nullptr), TARVEX_EARG);
    EXPECT_EQ(tarvex_unpack(GENERIC_NACK, nullptr, buf, 16), TARVEX_EARG);
    EXPECT_EQ(tarvex_unpack(GENERIC_NACK, rec.ptr(), nullptr, 16), TARVEX_EARG);
    EXPECT_EQ(tarvex_unpack2(rec.ptr(), buf, -1), TARVEX_EARG);
    EXPECT_EQ(tarvex_dumpPdu(GENERIC_NACK, nullptr, 64, rec.ptr()), TARVEX_EARG);
    EXPECT_EQ(tarvex_dumpPdu2(buf, 64, nullptr), TARVEX_EARG);
    EXPECT_EQ(tarvex_dumpBuf(nullptr, 64, buf, 1), TARVEX_EARG);
    EXPECT_EQ(tarvex_errno, TARVEX_EARG);
}

} // namespace
} // namespace unit
