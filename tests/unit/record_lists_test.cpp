// The lists of a record as a whole: freeing every list of any record type,
// refusing to decode into a record whose lists hold nodes, the room of
// tarvex_any_record, and the bound on the nodes of one decode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "codec_lists.h"
#include "record_util.h"
#include "reused_node.h"
#include "rt_records.h"

namespace unit {
namespace {

// tarvex_any_record has room for each of the 27 records.
#define TVX_PDU(name, constant, id)                                                \
    static_assert(sizeof(tarvex_any_record) >= sizeof(name##_t));
#include "def_frame/pdus.def"

class ShapeLists : public testing::TestWithParam<Shape> {};

// Every list of a filled record is freed and its head emptied (the leak
// check of the sanitizer build proves the freeing); the error state of the
// call before is left alone.
TEST_P(ShapeLists, DestroyListsFreesEveryListOfTheType)
{
    const Shape &s = GetParam();
    tarvex_any_record r;
    std::memset(&r, 0, sizeof r);
    Rec filled(s.id);
    s.fill(filled);
    std::memcpy(&r, filled.ptr(), sizeof r);
    std::memset(filled.ptr(), 0, sizeof r); // r owns the lists now

    uint8_t bad[4] = {0, 0, 0, 4};
    ASSERT_EQ(tarvex_unpack(s.id, filled.ptr(), bad, 4), TARVEX_ELENGTH);
    std::string why = tarvex_strerror;
    EXPECT_EQ(tarvex_destroy_lists(s.id, &r), 0);
    EXPECT_EQ(tarvex_errno, TARVEX_ELENGTH);
    EXPECT_EQ(tarvex_strerror, why);
    for (const std::string &f : fields(s.id, &r))
        if (f.find('[') != std::string::npos)
            ADD_FAILURE() << "a node is left: " << f;
}

INSTANTIATE_TEST_SUITE_P(RoundTripValues, ShapeLists, testing::ValuesIn(shapes()),
                         [](const testing::TestParamInfo<Shape> &i) { return i.param.name; });

TEST(DestroyLists, RefusesAnUnknownTypeAndANullRecord)
{
    tarvex_any_record r;
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(tarvex_destroy_lists(0x0000000A, &r), TARVEX_ECMDID);
    EXPECT_STREQ(tarvex_strerror,
                 "tarvex_destroy_lists: command_id 0x0000000A is not an SMPP v3.4 PDU");
    EXPECT_EQ(tarvex_destroy_lists(SUBMIT_SM, nullptr), TARVEX_EARG);
    EXPECT_EQ(tarvex_errno, TARVEX_EARG);
}

// tarvex_unpack2 into a tarvex_any_record: whichever type the PDU names.
TEST(AnyRecord, HoldsWhateverTypeThePduNames)
{
    for (const PduInfo &p : all_pdus()) {
        SCOPED_TRACE(p.name);
        const Bytes &wire = rt_vector(p.name);
        tarvex_any_record r;
        std::memset(&r, 0, sizeof r);
        TailCopy in(wire);
        ASSERT_EQ(tarvex_unpack2(&r, in.data(), in.size()), 0) << tarvex_strerror;
        EXPECT_EQ(r.generic_nack.command_id, p.id);
        uint8_t buf[512];
        int len = 0;
        EXPECT_EQ(tarvex_pack2(buf, sizeof buf, &len, &r), 0) << tarvex_strerror;
        EXPECT_EQ(testutil::to_hex(Bytes(buf, buf + len)), testutil::to_hex(wire));
        EXPECT_EQ(tarvex_destroy_lists(p.id, &r), 0);
    }
}

struct Reused {
    const char *base;
    const char *text;
};
void PrintTo(const Reused &r, std::ostream *os) { *os << r.base; }

class ReusedRecord : public testing::TestWithParam<Reused> {};

// Decoding appends to the lists it fills, so a record whose lists hold nodes
// is refused before anything is read, its lists left as they were; once they
// are freed the same record decodes again.
TEST_P(ReusedRecord, IsRefusedUntilItsListsAreFreed)
{
    const Reused &c = GetParam();
    uint32_t id = pdu_id(c.base);
    const Bytes &wire = rt_vector(c.base);
    Rec r(id);
    ASSERT_EQ(tarvex_unpack(id, r.ptr(), wire.data(), static_cast<int>(wire.size())), 0);
    auto before = fields(id, r.ptr());

    EXPECT_EQ(tarvex_unpack(id, r.ptr(), wire.data(), static_cast<int>(wire.size())),
              TARVEX_EARG);
    EXPECT_EQ(tarvex_errno, TARVEX_EARG);
    EXPECT_STREQ(tarvex_strerror, c.text);
    EXPECT_EQ(fields(id, r.ptr()), before);
    EXPECT_EQ(tarvex_unpack2(r.ptr(), wire.data(), static_cast<int>(wire.size())), TARVEX_EARG);

    ASSERT_EQ(tarvex_destroy_lists(id, r.ptr()), 0);
    ASSERT_EQ(tarvex_unpack(id, r.ptr(), wire.data(), static_cast<int>(wire.size())), 0)
        << tarvex_strerror;
    EXPECT_EQ(fields(id, r.ptr()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ReusedRecord,
    testing::Values(
        Reused{"submit_sm", "tarvex_unpack: submit_sm.tlv: the record's list holds nodes "
                            "already: free them (tarvex_destroy_lists) before decoding into it"},
        // The first list of the record that holds nodes is named.
        Reused{"submit_multi",
               "tarvex_unpack: submit_multi.dest_addr_def: the record's list holds nodes "
               "already: free them (tarvex_destroy_lists) before decoding into it"},
        Reused{"submit_multi_resp",
               "tarvex_unpack: submit_multi_resp.unsuccess_smes: the record's list holds "
               "nodes already: free them (tarvex_destroy_lists) before decoding into it"}),
    [](const testing::TestParamInfo<Reused> &i) { return std::string(i.param.base); });

// The refusal looks at every list of the record, not only the first: with
// each list of a decoded PDU in turn the only one left holding nodes (a
// submit_multi whose parameters remain while its destinations are freed,
// and the other way round), the decode is refused naming that list.
TEST(ReusedRecord, IsRefusedWhicheverListHoldsNodes)
{
    std::vector<std::string> checked;
    for (const PduInfo &p : all_pdus()) {
        const Bytes &wire = rt_vector(p.name);
        std::vector<std::string> names;
        {
            Rec r(p.id);
            ASSERT_EQ(tarvex_unpack(p.id, r.ptr(), wire.data(), static_cast<int>(wire.size())), 0);
            tarvex::each_list(p.id, r.ptr(), [&](const char *name, auto *head) {
                if (head)
                    names.push_back(name);
                return true;
            });
        }
        for (const std::string &kept : names) {
            SCOPED_TRACE(std::string(p.name) + " holding nodes in " + kept + " alone");
            Rec r(p.id);
            ASSERT_EQ(tarvex_unpack(p.id, r.ptr(), wire.data(), static_cast<int>(wire.size())), 0);
            tarvex::each_list(p.id, r.ptr(), [&](const char *name, auto *&head) {
                if (kept != name) {
                    tarvex::destroy_list(head);
                    head = nullptr;
                }
                return true;
            });
            auto before = fields(p.id, r.ptr());
            EXPECT_EQ(tarvex_unpack(p.id, r.ptr(), wire.data(), static_cast<int>(wire.size())),
                      TARVEX_EARG);
            EXPECT_EQ(std::string(tarvex_strerror),
                      "tarvex_unpack: " + std::string(p.name) + "." + kept +
                          ": the record's list holds nodes already: free them "
                          "(tarvex_destroy_lists) before decoding into it");
            EXPECT_EQ(tarvex_unpack2(r.ptr(), wire.data(), static_cast<int>(wire.size())),
                      TARVEX_EARG);
            EXPECT_EQ(fields(p.id, r.ptr()), before);
            checked.push_back(std::string(p.name) + "." + kept);
        }
    }
    for (const char *both : {"submit_multi.dest_addr_def", "submit_multi.tlv"})
        EXPECT_NE(std::find(checked.begin(), checked.end(), both), checked.end()) << both;
}

// A node taken again from this thread's shelf of freed nodes.
TEST(ReusedNode, ShowsNothingOfThePduBefore)
{
    testutil::expect_reused_tlv_node_is_empty(rt_vector("submit_sm"));
}

// The submit_sm of the vectors without its two TLVs (80 octets), then `n`
// empty vendor TLVs (tag 0x1400, length 0).
Bytes submit_sm_with_empty_tlvs(size_t n)
{
    Bytes b = rt_vector("submit_sm");
    b.resize(80);
    b.reserve(80 + 4 * n);
    for (size_t i = 0; i < n; ++i)
        b.insert(b.end(), {0x14, 0x00, 0x00, 0x00});
    fix_length(b);
    return b;
}

// One decode makes at most 512 list nodes: the 513th is refused with the
// list named, and the 512 made are linked for the caller to free.
TEST(NodeBound, RefusesTheNodeAfterThe512th)
{
    Bytes at_bound = submit_sm_with_empty_tlvs(512);
    Rec ok(SUBMIT_SM);
    ASSERT_EQ(tarvex_unpack(SUBMIT_SM, ok.ptr(), at_bound.data(),
                            static_cast<int>(at_bound.size())),
              0)
        << tarvex_strerror;
    EXPECT_EQ(count_nodes(ok.u.submit_sm.tlv), 512);

    Bytes over = submit_sm_with_empty_tlvs(513);
    Rec r(SUBMIT_SM);
    EXPECT_EQ(tarvex_unpack(SUBMIT_SM, r.ptr(), over.data(), static_cast<int>(over.size())),
              TARVEX_ECOUNT);
    // 80 octets of body, then 512 TLVs of 4 octets: the 513th at 2128.
    EXPECT_STREQ(tarvex_strerror, "tarvex_unpack: submit_sm.tlv[512] at octet 2128: more "
                                  "than 512 list nodes in one PDU");
    EXPECT_EQ(count_nodes(r.u.submit_sm.tlv), 512);
}

// A megabyte of empty TLVs (1,000,080 octets, 250,000 TLVs) costs 512 nodes,
// not 250,000 (260 MB).
TEST(NodeBound, HoldsForAMegabyteOfEmptyTlvs)
{
    Bytes huge = submit_sm_with_empty_tlvs(250000);
    ASSERT_EQ(huge.size(), 1000080u);
    Rec r(SUBMIT_SM);
    EXPECT_EQ(tarvex_unpack(SUBMIT_SM, r.ptr(), huge.data(), static_cast<int>(huge.size())),
              TARVEX_ECOUNT);
    EXPECT_EQ(count_nodes(r.u.submit_sm.tlv), 512);
    tlv_t *list = nullptr;
    EXPECT_EQ(tarvex_unpack_tlvs(huge.data(), static_cast<int>(huge.size()), &list),
              TARVEX_ECOUNT);
    EXPECT_EQ(count_nodes(list), 512);
    destroy_tlv(list);
}

} // namespace
} // namespace unit
