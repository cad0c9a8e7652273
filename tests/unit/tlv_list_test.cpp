// tarvex_unpack_tlvs: the optional parameters of a PDU of any type, after
// its body, as a tlv_t list, with the checks and texts of tarvex_unpack.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "record_util.h"

namespace unit {
namespace {

using testutil::to_hex;

// A data_sm_resp that says why a data_sm failed, worked out by hand.
const Bytes failed_data_sm_resp = {
    0x00, 0x00, 0x00, 0x31, // command_length 49
    0x80, 0x00, 0x01, 0x03, // command_id data_sm_resp
    0x00, 0x00, 0x00, 0xFE, // command_status ESME_RDELIVERYFAILURE
    0x00, 0x00, 0x00, 0x07, // sequence_number 7
    'M', '1', 0x00,         // message_id "M1\0"
    0x04, 0x25, 0x00, 0x01, // delivery_failure_reason, length 1
    0x02,                   //   2: temporary network error
    0x04, 0x23, 0x00, 0x03, // network_error_code, length 3
    0x03, 0x00, 0x01,       //   GSM, error 1
    0x00, 0x1D, 0x00, 0x09, // additional_status_info_text, length 9
    'n', 'o', ' ', 'r', 'o', 'u', 't', 'e', 0x00,
    0x04, 0x20, 0x00, 0x01, // dpf_result, length 1
    0x00,                   //   0: not set
};

struct Node {
    uint16_t tag;
    uint16_t length;
    std::string value; // hex of the value's storage, `length` octets
};

std::vector<Node> nodes_of(const tlv_t *t)
{
    std::vector<Node> v;
    for (; t && v.size() < 1000; t = t->next)
        v.push_back({t->tag, t->length, to_hex(Bytes(t->value.octet, t->value.octet + t->length))});
    return v;
}

TEST(UnpackTlvs, GivesTheParametersOfAPduWhoseRecordHasNoList)
{
    TailCopy in(failed_data_sm_resp);
    tlv_t *list = nullptr;
    ASSERT_EQ(tarvex_unpack_tlvs(in.data(), in.size(), &list), 0) << tarvex_strerror;
    EXPECT_STREQ(tarvex_strerror, "");
    auto got = nodes_of(list);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].tag, 0x0425);
    EXPECT_EQ(list->value.val08, 2);
    EXPECT_EQ(got[1].tag, 0x0423);
    EXPECT_EQ(got[1].value, "03 00 01");
    EXPECT_EQ(got[2].tag, 0x001D);
    EXPECT_EQ(got[2].value, "6E 6F 20 72 6F 75 74 65 00");
    EXPECT_EQ(got[3].tag, 0x0420);
    EXPECT_EQ(got[3].length, 1);
    destroy_tlv(list);

    // tarvex_unpack skips them and says where to get them.
    Rec r;
    ASSERT_EQ(tarvex_unpack(DATA_SM_RESP, r.ptr(), in.data(), in.size()), 0);
    EXPECT_STREQ(tarvex_strerror,
                 "tarvex_unpack: data_sm_resp has no optional parameter list: skipped 4 TLVs: "
                 "0x0425 0x0423 0x001D 0x0420 (tarvex_unpack_tlvs decodes them)");
}

// For a record with a list it gives the list that tarvex_unpack gives; the
// PDU's other lists are not kept.
TEST(UnpackTlvs, GivesTheListTarvexUnpackGives)
{
    for (const char *name : {"submit_sm", "submit_multi", "deliver_sm", "bind_receiver_resp",
                             "alert_notification", "data_sm"}) {
        SCOPED_TRACE(name);
        const Bytes &wire = rt_vector(name);
        Rec r;
        ASSERT_EQ(tarvex_unpack(pdu_id(name), r.ptr(), wire.data(), static_cast<int>(wire.size())),
                  0);
        tlv_t *list = nullptr;
        ASSERT_EQ(tarvex_unpack_tlvs(wire.data(), static_cast<int>(wire.size()), &list), 0)
            << tarvex_strerror;
        std::vector<std::string> want, got;
        for (const std::string &f : fields(pdu_id(name), r.ptr()))
            if (f.rfind("tlv", 0) == 0)
                want.push_back(f);
        submit_sm_t holder{};
        holder.tlv = list;
        for (const std::string &f : fields(SUBMIT_SM, &holder))
            if (f.rfind("tlv", 0) == 0)
                got.push_back(f);
        EXPECT_EQ(got, want);
        destroy_tlv(list);
    }
}

// A PDU without optional parameters, an error response of the header alone
// among them, gives an empty list.
TEST(UnpackTlvs, EmptyForAPduWithoutParameters)
{
    for (const char *name : {"enquire_link", "query_sm_resp", "submit_multi_resp"}) {
        const Bytes &wire = rt_vector(name);
        tlv_t *list = nullptr;
        EXPECT_EQ(tarvex_unpack_tlvs(wire.data(), static_cast<int>(wire.size()), &list), 0)
            << name << ": " << tarvex_strerror;
        EXPECT_EQ(list, nullptr);
    }
    const Bytes refused = {0x00, 0x00, 0x00, 0x10, 0x80, 0x00, 0x00, 0x04,
                           0x00, 0x00, 0x00, 0x45, 0x00, 0x00, 0x00, 0x02};
    tlv_t *list = nullptr;
    EXPECT_EQ(tarvex_unpack_tlvs(refused.data(), 16, &list), 0) << tarvex_strerror;
    EXPECT_EQ(list, nullptr);
}

struct Bad {
    const char *what;
    Bytes wire;
    int err;
    const char *text;
    int nodes_left; // in the list after the failure
};
void PrintTo(const Bad &b, std::ostream *os) { *os << b.what; }

Bytes changed(const char *base, size_t off, std::initializer_list<uint8_t> with)
{
    Bytes b = rt_vector(base);
    std::copy(with.begin(), with.end(), b.begin() + static_cast<long>(off));
    return b;
}
Bytes cut_framed(const char *base, size_t n)
{
    Bytes b = rt_vector(base);
    b.resize(n);
    fix_length(b);
    return b;
}

class UnpackTlvsError : public testing::TestWithParam<Bad> {};

// The body and the parameters are checked as tarvex_unpack checks them, with
// the same texts; the nodes made before a failure are in the list.
TEST_P(UnpackTlvsError, HasTheTextOfTarvexUnpack)
{
    const Bad &b = GetParam();
    TailCopy in(b.wire);
    tlv_t *list = nullptr;
    EXPECT_EQ(tarvex_unpack_tlvs(in.data(), in.size(), &list), b.err);
    EXPECT_EQ(tarvex_errno, b.err);
    EXPECT_STREQ(tarvex_strerror, b.text);
    EXPECT_EQ(count_nodes(list), b.nodes_left);
    destroy_tlv(list);

    Rec r;
    EXPECT_EQ(tarvex_unpack2(r.ptr(), in.data(), in.size()), b.err);
    std::string text = tarvex_strerror;
    EXPECT_EQ("tarvex_unpack_tlvs" + text.substr(std::string("tarvex_unpack2").size()), b.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackTlvsError,
    testing::Values(
        Bad{"message_payload_length_1025", changed("submit_sm", 88, {0x04, 0x01}), TARVEX_ETLVLEN,
            "tarvex_unpack_tlvs: submit_sm.tlv[1].length at octet 88: length 1025 above 1024",
            2},
        Bad{"payload_cut_in_its_value", cut_framed("submit_sm", 100), TARVEX_ETRUNC,
            "tarvex_unpack_tlvs: submit_sm.tlv[1].value at octet 90: needs 20 octets, 10 left "
            "in the PDU",
            2},
        Bad{"destination_addr_without_nul",
            changed("submit_sm", 36, {'7', '7', '7', '7', '7', '7', '7', '7', '7', '7', '7',
                                      '7', '7', '7', '7', '7', '7', '7', '7', '7', '7'}),
            TARVEX_ECSTR,
            "tarvex_unpack_tlvs: submit_sm.destination_addr at octet 36: no NUL within 21 octets",
            0},
        Bad{"body_of_a_list_less_pdu_cut", cut_framed("bind_transmitter", 40), TARVEX_ETRUNC,
            "tarvex_unpack_tlvs: bind_transmitter.address_range at octet 39: no NUL before the "
            "end of the PDU (1 octets left, field of 41)",
            0}),
    [](const testing::TestParamInfo<Bad> &i) { return std::string(i.param.what); });

TEST(UnpackTlvs, RefusesAListThatHoldsNodesAndNullArguments)
{
    const Bytes &wire = rt_vector("submit_sm");
    tlv_t node{};
    tlv_t *list = nullptr;
    build_tlv(&list, &node);
    EXPECT_EQ(tarvex_unpack_tlvs(wire.data(), static_cast<int>(wire.size()), &list), TARVEX_EARG);
    EXPECT_STREQ(tarvex_strerror, "tarvex_unpack_tlvs: the list holds nodes already: free it "
                                  "(destroy_tlv) before decoding into it");
    EXPECT_EQ(count_nodes(list), 1);
    destroy_tlv(list);
    EXPECT_EQ(tarvex_unpack_tlvs(nullptr, 16, &list), TARVEX_EARG);
    EXPECT_EQ(tarvex_unpack_tlvs(wire.data(), static_cast<int>(wire.size()), nullptr), TARVEX_EARG);
    EXPECT_EQ(tarvex_unpack_tlvs(wire.data(), -1, &list), TARVEX_EARG);
}

} // namespace
} // namespace unit
