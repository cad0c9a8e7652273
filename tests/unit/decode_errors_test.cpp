// Malformed PDUs: each case is a valid hand-worked vector with one change,
// decoded from the very end of a heap block; and every vector cut short.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "one_decoder.h"
#include "record_util.h"
#include "test_name.h"
#include "rt_records.h"

namespace unit {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

using Change = std::function<void(Bytes &)>;

Change set8(size_t off, uint8_t v)
{
    return [=](Bytes &b) { b.at(off) = v; };
}
Change set16(size_t off, uint16_t v)
{
    return [=](Bytes &b) {
        b.at(off) = static_cast<uint8_t>(v >> 8);
        b.at(off + 1) = static_cast<uint8_t>(v);
    };
}
Change set32(size_t off, uint32_t v)
{
    return [=](Bytes &b) { put32(b, off, v); };
}
// Overwrites `n` octets from `off` with `c`.
Change fill(size_t off, size_t n, uint8_t c)
{
    return [=](Bytes &b) {
        for (size_t i = 0; i < n; ++i)
            b.at(off + i) = c;
    };
}
// Keeps the first `n` octets; command_length stays as it was.
Change cut(size_t n)
{
    return [=](Bytes &b) { b.resize(n); };
}
// Keeps the first `n` octets and makes command_length say so.
Change cut_framed(size_t n)
{
    return [=](Bytes &b) {
        b.resize(n);
        fix_length(b);
    };
}
// Replaces the `n` octets from `off` by `with`, command_length fixed.
Change replace(size_t off, size_t n, const Bytes &with)
{
    return [=](Bytes &b) {
        b.erase(b.begin() + static_cast<long>(off), b.begin() + static_cast<long>(off + n));
        b.insert(b.begin() + static_cast<long>(off), with.begin(), with.end());
        fix_length(b);
    };
}
Change append(const Bytes &more, bool framed)
{
    return [=](Bytes &b) {
        b.insert(b.end(), more.begin(), more.end());
        if (framed)
            fix_length(b);
    };
}

struct Malformed {
    const char *what;
    const char *base;    // vector section it is derived from
    Change change;
    uint32_t unpack_as;  // 0: the base's own command_id
    int err;
    const char *text;    // exact error text, or null
};
void PrintTo(const Malformed &m, std::ostream *os) { *os << m.base << ": " << m.what; }

// Octet offsets below are those of the sections of rt_pdus.txt.
const std::vector<Malformed> &cases()
{
    static const std::vector<Malformed> c = {
        // Framing
        {"no octet at all", "unbind", cut(0), 0, TARVEX_ELENGTH,
         "tarvex_unpack: 0 octets are shorter than the 16-octet PDU header"},
        {"15 octets", "unbind", cut(15), 0, TARVEX_ELENGTH,
         "tarvex_unpack: 15 octets are shorter than the 16-octet PDU header"},
        {"command_length 15", "unbind", set32(0, 15), 0, TARVEX_ELENGTH,
         "tarvex_unpack: unbind: command_length 15 at octet 0 is below the 16-octet header"},
        {"command_length 0", "enquire_link", set32(0, 0), 0, TARVEX_ELENGTH, nullptr},
        {"command_length one below the octets", "submit_sm", set32(0, 109), 0, TARVEX_ELENGTH,
         nullptr},
        {"command_length one above the octets", "submit_sm", set32(0, 111), 0, TARVEX_ELENGTH,
         "tarvex_unpack: submit_sm: command_length 111 at octet 0 differs from the octets given"},
        {"command_length 0xFFFFFFFF", "submit_sm", set32(0, 0xFFFFFFFF), 0, TARVEX_ELENGTH, nullptr},
        {"one stray octet past command_length", "submit_sm", append({0x00}, false), 0,
         TARVEX_ELENGTH, nullptr},
        {"cut one octet short", "data_sm", cut(78), 0, TARVEX_ELENGTH, nullptr},
        // command_id
        {"command_id 0", "unbind", set32(4, 0), 0, TARVEX_ECMDID,
         "tarvex_unpack: command_id 0x00000000 at octet 4 is not an SMPP v3.4 PDU"},
        {"command_id 0x0A between the defined ones", "outbind", set32(4, 0x0000000A), 0xA,
         TARVEX_ECMDID, nullptr},
        {"command_id 0x80000022", "submit_multi_resp", set32(4, 0x80000022), 0x80000022,
         TARVEX_ECMDID, nullptr},
        {"command_id 0x104 after data_sm", "data_sm_resp", set32(4, 0x00000104), 0x104,
         TARVEX_ECMDID, nullptr},
        {"a submit_sm read as submit_sm_resp", "submit_sm", nullptr, SUBMIT_SM_RESP,
         TARVEX_EMISMATCH,
         "tarvex_unpack: the PDU is a submit_sm (0x00000004), not the submit_sm_resp "
         "(0x80000004) asked for"},
        {"a bind_receiver read as bind_transmitter (same body)", "bind_receiver", nullptr,
         BIND_TRANSMITTER, TARVEX_EMISMATCH, nullptr},
        {"a deliver_sm read as submit_sm", "deliver_sm", nullptr, SUBMIT_SM, TARVEX_EMISMATCH,
         nullptr},
        // C-Octet Strings
        {"destination_addr of 21 octets without NUL", "submit_sm", fill(36, 21, '7'), 0,
         TARVEX_ECSTR,
         "tarvex_unpack: submit_sm.destination_addr at octet 36: no NUL within 21 octets"},
        {"system_id of 16 characters", "bind_receiver_resp", set8(31, '6'), 0, TARVEX_ECSTR,
         "tarvex_unpack: bind_receiver_resp.system_id at octet 16: no NUL within 16 octets"},
        {"one-octet schedule_delivery_time holding a character", "deliver_sm", set8(49, '1'), 0,
         TARVEX_ECSTR,
         "tarvex_unpack: deliver_sm.schedule_delivery_time at octet 49: no NUL within 1 octets"},
        {"one-octet message_id holding a character", "deliver_sm_resp", set8(16, 'A'), 0,
         TARVEX_ECSTR, nullptr},
        {"message_id of 65 characters", "submit_sm_resp", replace(16, 12, Bytes(65, '8')), 0,
         TARVEX_ECSTR, nullptr},
        {"final_date of 17 characters", "query_sm_resp", replace(28, 6, Bytes(17, '9')), 0,
         TARVEX_ECSTR, nullptr},
        {"dl_name without NUL within 21 octets", "submit_multi", set8(62, 'x'), 0, TARVEX_ECSTR,
         "tarvex_unpack: submit_multi.dest_addr_def[1].dl_name at octet 50: no NUL within 21 "
         "octets"},
        {"message_id running to the end of the PDU", "submit_sm_resp", cut_framed(27), 0,
         TARVEX_ETRUNC,
         "tarvex_unpack: submit_sm_resp.message_id at octet 16: no NUL before the end of the "
         "PDU (11 octets left, field of 65)"},
        // Fixed fields past the end
        {"error_code missing", "query_sm_resp", cut_framed(35), 0, TARVEX_ETRUNC, nullptr},
        {"last error_status_code three octets", "submit_multi_resp", cut_framed(79), 0,
         TARVEX_ETRUNC,
         "tarvex_unpack: submit_multi_resp.unsuccess_smes[2].error_status_code at octet 76: "
         "needs 4 octets, 3 left in the PDU"},
        {"bind body missing", "bind_transmitter", cut_framed(16), 0, TARVEX_ETRUNC, nullptr},
        // sm_length
        {"sm_length 21 with 20 octets left", "replace_sm", set8(37, 21), 0, TARVEX_ETRUNC,
         "tarvex_unpack: replace_sm.short_message at octet 38: needs 21 octets, 20 left in the "
         "PDU"},
        {"sm_length 254 with 20 octets left", "replace_sm", set8(37, 254), 0, TARVEX_ETRUNC,
         nullptr},
        {"sm_length 255", "replace_sm", set8(37, 255), 0, TARVEX_ESMLEN,
         "tarvex_unpack: replace_sm.sm_length at octet 37: length 255 above 254"},
        {"sm_length 255 in submit_sm", "submit_sm", set8(59, 255), 0, TARVEX_ESMLEN, nullptr},
        // List counts
        {"number_of_dests 255", "submit_multi", set8(34, 255), 0, TARVEX_ECOUNT,
         "tarvex_unpack: submit_multi.number_of_dests at octet 34: count 255 asks for more "
         "entries than the 102 octets left hold"},
        {"no_unsuccess 255", "submit_multi_resp", set8(28, 255), 0, TARVEX_ECOUNT, nullptr},
        {"no_unsuccess 8: more than 51 octets can hold", "submit_multi_resp", set8(28, 8), 0,
         TARVEX_ECOUNT, nullptr},
        {"no_unsuccess 7: fourth entry missing", "submit_multi_resp", set8(28, 7), 0,
         TARVEX_ETRUNC, nullptr},
        // dest_flag
        {"dest_flag 3", "submit_multi", set8(49, 3), 0, TARVEX_EDESTFLAG,
         "tarvex_unpack: submit_multi.dest_addr_def[1].dest_flag at octet 49: dest_flag 3 is "
         "neither 1 (SME address) nor 2 (distribution list)"},
        {"dest_flag 0", "submit_multi", set8(35, 0), 0, TARVEX_EDESTFLAG, nullptr},
        // TLV lengths
        {"message_payload length 1025", "submit_sm", set16(88, 1025), 0, TARVEX_ETLVLEN,
         "tarvex_unpack: submit_sm.tlv[1].length at octet 88: length 1025 above 1024"},
        {"message_payload length 0xFFFF", "data_sm", set16(57, 0xFFFF), 0, TARVEX_ETLVLEN,
         nullptr},
        {"message_payload length 1024 with 20 octets left", "submit_sm", set16(88, 1024), 0,
         TARVEX_ETRUNC, nullptr},
        // TLV header or value past the end
        {"vendor TLV value one octet longer than the PDU", "deliver_sm", set16(108, 21), 0,
         TARVEX_ETRUNC,
         "tarvex_unpack: deliver_sm.tlv[2].value at octet 110: needs 21 octets, 20 left in the "
         "PDU"},
        {"TLV value missing", "alert_notification", cut_framed(46), 0, TARVEX_ETRUNC, nullptr},
        {"TLV length cut to one octet", "alert_notification", cut_framed(45), 0, TARVEX_ETRUNC,
         "tarvex_unpack: alert_notification.tlv[0].length at octet 44: needs 2 octets, 1 left "
         "in the PDU"},
        {"TLV tag cut to one octet", "alert_notification", cut_framed(43), 0, TARVEX_ETRUNC,
         nullptr},
        {"one stray octet after the last TLV", "bind_transmitter_resp", append({0x02}, true), 0,
         TARVEX_ETRUNC,
         "tarvex_unpack: bind_transmitter_resp.tlv[1].tag at octet 31: needs 2 octets, 1 left "
         "in the PDU"},
        // Optional parameters after the body of a record without a list are
        // checked before they are skipped.
        {"TLV after query_sm_resp cut in its value", "query_sm_resp",
         append({0x04, 0x27, 0x00, 0x01}, true), 0, TARVEX_ETRUNC, nullptr},
        {"TLV of length 1025 after submit_multi_resp", "submit_multi_resp",
         append({0x15, 0x01, 0x04, 0x01}, true), 0, TARVEX_ETLVLEN, nullptr},
    };
    return c;
}

class MalformedPdu : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedPdu, FailsWithItsErrorNumber)
{
    const Malformed &m = GetParam();
    Bytes b = rt_vector(m.base);
    ASSERT_FALSE(b.empty());
    if (m.change)
        m.change(b);
    uint32_t id = m.unpack_as ? m.unpack_as : pdu_id(m.base);
    TailCopy in(b);
    Rec rec(pdu_id(m.base));
    int rc = tarvex_unpack(id, rec.ptr(), in.data(), in.size());
    EXPECT_NE(rc, 0);
    EXPECT_EQ(tarvex_errno, m.err) << tarvex_strerror;
    if (m.text)
        EXPECT_STREQ(tarvex_strerror, m.text);
    else
        EXPECT_THAT(tarvex_strerror, StartsWith("tarvex_unpack: "));

    // The same bytes through the form that reads the type from the PDU.
    if (!m.unpack_as || m.err == TARVEX_ECMDID) {
        Rec rec2(pdu_id(m.base));
        EXPECT_NE(tarvex_unpack2(rec2.ptr(), in.data(), in.size()), 0);
        EXPECT_EQ(tarvex_errno, m.err);
        EXPECT_THAT(tarvex_strerror, StartsWith("tarvex_unpack2: "));
    }
}

std::string case_name(const testing::TestParamInfo<Malformed> &i)
{
    return testutil::test_name(i.param.what);
}

INSTANTIATE_TEST_SUITE_P(OneChange, MalformedPdu, testing::ValuesIn(cases()), case_name);

// A failed decode leaves the nodes that it created linked into the record,
// the complete ones with their values; the record's destroy calls free them
// (the leak check of the sanitizer build proves it).
TEST(FailedDecode, LeavesItsNodesReachable)
{
    Bytes multi = rt_vector("submit_multi");
    multi.at(49) = 3; // second destination's dest_flag
    Rec m;
    ASSERT_EQ(tarvex_unpack(SUBMIT_MULTI, m.ptr(), multi.data(), static_cast<int>(multi.size())),
              TARVEX_EDESTFLAG);
    const dad_t *d = m.u.submit_multi.dest_addr_def;
    ASSERT_EQ(count_nodes(d), 2);
    EXPECT_STREQ(reinterpret_cast<const char *>(d->value.sme.destination_addr), "0900002222");
    EXPECT_EQ(m.u.submit_multi.tlv, nullptr);

    Bytes sm = rt_vector("submit_sm");
    sm.resize(100); // message_payload cut in its value
    fix_length(sm);
    Rec s;
    ASSERT_EQ(tarvex_unpack(SUBMIT_SM, s.ptr(), sm.data(), static_cast<int>(sm.size())),
              TARVEX_ETRUNC);
    ASSERT_EQ(count_nodes(s.u.submit_sm.tlv), 2);
    EXPECT_EQ(s.u.submit_sm.tlv->value.val16, 36);

    Bytes resp = rt_vector("submit_multi_resp");
    resp.resize(79);
    fix_length(resp);
    Rec r;
    ASSERT_EQ(tarvex_unpack(SUBMIT_MULTI_RESP, r.ptr(), resp.data(), static_cast<int>(resp.size())),
              TARVEX_ETRUNC);
    EXPECT_EQ(count_nodes(r.u.submit_multi_resp.unsuccess_smes), 3);
}

// A node that a failed decode leaves behind holds nothing but what was
// decoded into it: no heap bytes of an earlier use (the library keeps freed
// nodes for reuse). Nodes are filled and freed first, so that stale bytes
// would show.
TEST(FailedDecode, LeavesCleanNodes)
{
    const Bytes &multi = rt_vector("submit_multi");
    const Bytes &resp = rt_vector("submit_multi_resp");
    for (int i = 0; i < 4; ++i) {
        Rec a, b;
        tarvex_unpack(SUBMIT_MULTI, a.ptr(), multi.data(), static_cast<int>(multi.size()));
        tarvex_unpack(SUBMIT_MULTI_RESP, b.ptr(), resp.data(), static_cast<int>(resp.size()));
    }

    // The second destination's dest_flag is 3: its node has nothing else.
    Bytes bad = multi;
    bad.at(49) = 3;
    Rec m;
    ASSERT_EQ(tarvex_unpack(SUBMIT_MULTI, m.ptr(), bad.data(), static_cast<int>(bad.size())),
              TARVEX_EDESTFLAG);
    const dad_t *d = m.u.submit_multi.dest_addr_def;
    ASSERT_EQ(count_nodes(d), 2);
    dad_t want{};
    want.dest_flag = 3;
    EXPECT_EQ(std::memcmp(d->next, &want, sizeof want), 0);

    // The third unsuccessful destination lacks a octet of its
    // error_status_code: its node holds its address alone.
    Bytes cut = resp;
    cut.resize(79);
    fix_length(cut);
    Rec r;
    ASSERT_EQ(tarvex_unpack(SUBMIT_MULTI_RESP, r.ptr(), cut.data(), static_cast<int>(cut.size())),
              TARVEX_ETRUNC);
    const udad_t *u = r.u.submit_multi_resp.unsuccess_smes;
    ASSERT_EQ(count_nodes(u), 3);
    udad_t last{};
    last.dest_addr_ton = u->next->next->dest_addr_ton;
    last.dest_addr_npi = u->next->next->dest_addr_npi;
    set_text(last.destination_addr,
             reinterpret_cast<const char *>(u->next->next->destination_addr));
    EXPECT_EQ(std::memcmp(u->next->next, &last, sizeof last), 0);
}

class CutVector : public testing::TestWithParam<PduInfo> {};

// Every vector cut at every length, as it would come off a socket: the
// framing refuses it, reading nothing past the cut.
TEST_P(CutVector, EveryCutFailsOnItsLength)
{
    const Bytes &whole = rt_vector(GetParam().name);
    ASSERT_FALSE(whole.empty());
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE("cut to " + std::to_string(n) + " octets");
        TailCopy in(whole.data(), n);
        Rec rec(GetParam().id);
        EXPECT_NE(tarvex_unpack(GetParam().id, rec.ptr(), in.data(), in.size()), 0);
        EXPECT_EQ(tarvex_errno, TARVEX_ELENGTH);
    }
}

// Every cut from 16 octets on with command_length saying the cut length, so
// that the body decoder meets the end: it fails on the field it could not
// complete, or, at the boundary of an optional parameter, gives a complete
// PDU that encodes back to exactly the cut bytes.
TEST_P(CutVector, EveryFramedCutFailsCleanlyOrIsComplete)
{
    const PduInfo &p = GetParam();
    const Bytes &whole = rt_vector(p.name);
    ASSERT_FALSE(whole.empty());
    for (size_t n = 16; n < whole.size(); ++n) {
        SCOPED_TRACE("cut to " + std::to_string(n) + " octets");
        Bytes b(whole.begin(), whole.begin() + static_cast<long>(n));
        fix_length(b);
        TailCopy in(b);
        Rec rec(p.id);
        int rc = tarvex_unpack(p.id, rec.ptr(), in.data(), in.size());
        if (rc == 0) {
            uint8_t buf[2048];
            int len = 0;
            ASSERT_EQ(tarvex_pack(p.id, buf, sizeof buf, &len, rec.ptr()), 0);
            EXPECT_EQ(testutil::to_hex(Bytes(buf, buf + len)), testutil::to_hex(b));
        } else {
            EXPECT_TRUE(tarvex_errno == TARVEX_ETRUNC || tarvex_errno == TARVEX_ECOUNT)
                << tarvex_errno << ": " << tarvex_strerror;
            EXPECT_THAT(tarvex_strerror, StartsWith(std::string("tarvex_unpack: ") + p.name + "."));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RtPdus, CutVector, testing::ValuesIn(all_pdus()),
                         [](const testing::TestParamInfo<PduInfo> &i) { return i.param.name; });

// The malformed table through the view decoder: the error number and text of
// tarvex_unpack, naming tarvex::decode (one_decoder.h says where a view goes
// past a record's limit).
class MalformedView : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedView, FailsAsTarvexUnpackFails)
{
    const Malformed &m = GetParam();
    Bytes b = rt_vector(m.base);
    ASSERT_FALSE(b.empty());
    if (m.change)
        m.change(b);
    expect_one_decoder(b, m.unpack_as ? m.unpack_as : pdu_id(m.base));
}

INSTANTIATE_TEST_SUITE_P(OneChange, MalformedView, testing::ValuesIn(cases()), case_name);

} // namespace
} // namespace unit
