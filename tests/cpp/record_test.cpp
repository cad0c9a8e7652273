// Owned records: filled through set_text and the adders, they encode to the
// hand-worked bytes; what does not fit is refused, never cut; the lists go
// with the record. And the typed tables: codes, names, TLV kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "cpp_support.h"

namespace cpptest {
namespace {

using tarvex::record;
namespace tlv = tarvex::tlv;

const std::string message = "Zarnof Quilbe Tevrin";

template <class T, auto Field>
concept can_set_text = requires(record<T> &r) { r.set_text(Field, "x"); };

// The submit_sm of the round-trip program, as tests/vectors/rt_pdus.txt has it.
record<submit_sm_t> rt_submit_sm()
{
    record<submit_sm_t> r;
    r->sequence_number = 1;
    EXPECT_TRUE(r.set_text(&submit_sm_t::service_type, "SMS"));
    r->source_addr_ton = 2;
    r->source_addr_npi = 1;
    EXPECT_TRUE(r.set_text(&submit_sm_t::source_addr, "09000011111"));
    r->dest_addr_ton = 2;
    EXPECT_TRUE(r.set_text(&submit_sm_t::destination_addr, "1121312309000"));
    EXPECT_TRUE(r.set_short_message(message));
    EXPECT_TRUE(r.add_tlv(tlv::user_message_reference, 36));
    EXPECT_TRUE(r.add_tlv(tlv::message_payload, message));
    return r;
}

TEST(Record, BuiltWithTheAddersEncodesToTheHandWorkedBytes)
{
    record<submit_sm_t> r = rt_submit_sm();
    EXPECT_EQ(r->command_id, SUBMIT_SM);
    EXPECT_EQ(r.tlvs().size(), 2u);
    std::vector<std::uint8_t> out = {0xAA}; // appended after what is there
    auto n = tarvex::encode(r, out);
    ASSERT_TRUE(n) << n.error().text();
    EXPECT_EQ(*n, 110u);
    EXPECT_EQ(out.size(), 111u);
    EXPECT_EQ(hex(std::span(out).subspan(1)), hex(vector_bytes("submit_sm")));

    record<submit_multi_t> m;
    m->sequence_number = 1;
    ASSERT_TRUE(m.set_text(&submit_multi_t::service_type, "SMS"));
    m->source_addr_ton = 2;
    m->source_addr_npi = 1;
    ASSERT_TRUE(m.set_text(&submit_multi_t::source_addr, "09000011111"));
    ASSERT_TRUE(m.add_dest(tarvex::ton::unknown, tarvex::npi::unknown, "0900002222"));
    ASSERT_TRUE(m.add_dest("list_name_01"));
    ASSERT_TRUE(m.add_dest(tarvex::ton::national, tarvex::npi::isdn, "1100007777"));
    EXPECT_EQ(m->number_of_dests, 3);
    ASSERT_TRUE(m.set_short_message(message));
    ASSERT_TRUE(m.add_tlv(tlv::user_message_reference, 36));
    ASSERT_TRUE(m.add_tlv(0x0424, std::span(reinterpret_cast<const std::uint8_t *>(message.data()),
                                            message.size())));
    std::vector<std::uint8_t> mo;
    ASSERT_TRUE(tarvex::encode(m, mo));
    EXPECT_EQ(hex(mo), hex(vector_bytes("submit_multi")));

    record<submit_multi_resp_t> u;
    u->command_id = SUBMIT_MULTI_RESP;
    u->sequence_number = 1;
    ASSERT_TRUE(u.set_text(&submit_multi_resp_t::message_id, "88898239379"));
    using tarvex::command_status;
    ASSERT_TRUE(u.add_unsuccess(tarvex::ton::national, tarvex::npi::isdn, "9911112222",
                                command_status{100}));
    ASSERT_TRUE(u.add_unsuccess(tarvex::ton::unknown, tarvex::npi::unknown, "9922223333",
                                command_status{101}));
    ASSERT_TRUE(u.add_unsuccess(tarvex::ton::national, tarvex::npi::isdn, "9933334444",
                                command_status{102}));
    std::vector<std::uint8_t> uo;
    ASSERT_TRUE(tarvex::encode(u, uo));
    EXPECT_EQ(hex(uo), hex(vector_bytes("submit_multi_resp")));
}

TEST(Record, SetTextRefusesWhatDoesNotFit)
{
    record<submit_sm_t> r;
    ASSERT_TRUE(r.set_text(&submit_sm_t::source_addr, std::string(20, '1')));
    auto too_long = r.set_text(&submit_sm_t::source_addr, std::string(21, '2'));
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().code(), TARVEX_ENOSPC);
    EXPECT_EQ(too_long.error().text(), "tarvex::record::set_text: submit_sm.source_addr: 21 "
                                       "characters do not fit 21 octets (20 and the NUL at most)");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r->source_addr)), std::string(20, '1'));

    auto nul = r.set_text(&submit_sm_t::service_type, std::string_view("a\0b", 3));
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().code(), TARVEX_EARG);
    EXPECT_EQ(nul.error().text(),
              "tarvex::record::set_text: submit_sm.service_type: a NUL at character 1 of the text");

    // short_message is no C-Octet String: set_text of it does not compile.
    static_assert(!can_set_text<submit_sm_t, &submit_sm_t::short_message>);
    static_assert(!can_set_text<submit_sm_t, &data_sm_t::service_type> &&
                  can_set_text<submit_sm_t, &submit_sm_t::service_type>);

    ASSERT_TRUE(r.set_short_message(std::string(254, 'x')));
    auto sm = r.set_short_message(std::string(255, 'x'));
    ASSERT_FALSE(sm);
    EXPECT_EQ(sm.error().code(), TARVEX_ESMLEN);
    EXPECT_EQ(r->sm_length, 254);

    record<deliver_sm_resp_t> d; // message_id of one octet: the empty text alone
    EXPECT_TRUE(d.set_text(&deliver_sm_resp_t::message_id, ""));
    EXPECT_FALSE(d.set_text(&deliver_sm_resp_t::message_id, "1"));
}

TEST(Record, TypedAddersRefuseValuesAboveTheirParameter)
{
    record<deliver_sm_t> r;
    ASSERT_TRUE(r.add_tlv(tlv::receipted_message_id, std::string(64, '9')));
    auto id = r.add_tlv(tlv::receipted_message_id, std::string(65, '9'));
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().code(), TARVEX_ENOSPC);
    EXPECT_EQ(id.error().text(), "tarvex::record::add_tlv: receipted_message_id: 65 characters "
                                 "do not fit 65 octets (64 and the NUL at most)");

    const std::uint8_t four[] = {3, 0, 0, 13};
    auto net = r.add_tlv(tlv::network_error_code, std::span(four));
    ASSERT_FALSE(net);
    EXPECT_EQ(net.error().code(), TARVEX_ETLVLEN);
    EXPECT_EQ(net.error().text(),
              "tarvex::record::add_tlv: deliver_sm: 4 octets above the 3 of network_error_code");

    std::vector<std::uint8_t> big(1025, 'x');
    auto payload = r.add_tlv(tlv::message_payload, std::span(big));
    ASSERT_FALSE(payload);
    EXPECT_EQ(payload.error().text(), "tarvex::record::add_tlv: deliver_sm: tag 0x0424 "
                                      "message_payload: length 1025 above 1024");
    big.resize(1024);
    EXPECT_TRUE(r.add_tlv(tlv::message_payload, std::span(big)));
    EXPECT_EQ(r.tlvs().size(), 2u);

    // Octets of a standard integer parameter are its big-endian value.
    const std::uint8_t ttl[] = {0x00, 0x01, 0x51, 0x80};
    ASSERT_TRUE(r.add_tlv(0x0017, std::span(ttl)));
    ASSERT_TRUE(r.add_tlv(tlv::message_state, 2));
    EXPECT_EQ(tarvex::find_tlv(r, tlv::qos_time_to_live), 86400u);
    EXPECT_EQ(tarvex::find_tlv(r, 0x0017)->value.val32, 86400u);
    EXPECT_EQ(tarvex::find_tlv(r, tlv::message_state), tarvex::message_state::delivered);
    EXPECT_EQ(tarvex::find_tlv(r, tlv::receipted_message_id), std::string(64, '9'));
    EXPECT_EQ(tarvex::find_tlv(r, tlv::message_payload)->size(), 1024u);
    EXPECT_FALSE(tarvex::find_tlv(r, tlv::dpf_result));

    const std::vector<std::uint8_t> nothing;
    auto v = tarvex::decode(nothing);
    EXPECT_FALSE(v);
    std::vector<std::uint8_t> storage;
    auto view = tarvex::view_of(r, storage);
    ASSERT_TRUE(view) << view.error().text();
    EXPECT_EQ(tarvex::find_tlv(*view, tlv::qos_time_to_live), 86400u);
    EXPECT_EQ(tarvex::find_tlv(*view, tlv::receipted_message_id), std::string(64, '9'));
    EXPECT_EQ(view->tlvs().size(), 4u);
}

TEST(Record, CountedListsStopAtWhatTheirCountCanSay)
{
    record<submit_multi_t> m;
    for (int i = 0; i < 255; ++i)
        ASSERT_TRUE(m.add_dest("dl"));
    auto more = m.add_dest("dl");
    ASSERT_FALSE(more);
    EXPECT_EQ(more.error().code(), TARVEX_ECOUNT);
    EXPECT_EQ(m->number_of_dests, 255);
    EXPECT_EQ(m.dest_addr_def().size(), 255u);
    auto long_name = m.add_dest(std::string(21, 'n'));
    EXPECT_FALSE(long_name);
}

TEST(Record, MovesTakeTheLists)
{
    record<submit_sm_t> a = rt_submit_sm();
    const tlv_t *first = a->tlv;
    record<submit_sm_t> b(std::move(a));
    EXPECT_EQ(b->tlv, first);
    EXPECT_EQ(a->tlv, nullptr); // NOLINT(bugprone-use-after-move): moved-from is empty
    record<submit_sm_t> c;
    ASSERT_TRUE(c.add_tlv(tlv::sar_msg_ref_num, 7));
    c = std::move(b); // c's own list is freed
    EXPECT_EQ(c->tlv, first);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(tarvex::encode(c, out));
    EXPECT_EQ(hex(out), hex(vector_bytes("submit_sm")));
    static_assert(!std::is_copy_constructible_v<record<submit_sm_t>>);
    static_assert(std::is_nothrow_move_constructible_v<record<submit_sm_t>>);
}

TEST(Encode, RefusesWhatTarvexPackRefuses)
{
    record<submit_sm_t> r = rt_submit_sm();
    EXPECT_EQ(tarvex::encoded_size(r), 110u);
    std::vector<std::uint8_t> small(109, 0xEE);
    small.resize(120, 0x55); // a guard past what encode is given
    auto n = tarvex::encode(r, std::span(small).first(109));
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error().code(), TARVEX_ENOSPC);
    EXPECT_EQ(n.error().text().rfind("tarvex::encode: submit_sm.tlv[1].value at octet ", 0), 0u)
        << n.error().text();
    for (size_t i = 109; i < 120; ++i)
        EXPECT_EQ(small[i], 0x55);
    EXPECT_FALSE(tarvex::encode(r, std::span<std::uint8_t>()));

    std::vector<std::uint8_t> out = {1, 2, 3};
    r->sm_length = 255;
    auto bad = tarvex::encode(r, out);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code(), TARVEX_ESMLEN);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3}));
}

// Every PDU of the vectors, encoded into every size of buffer from none to
// its own: tarvex::encode succeeds exactly where tarvex_pack does, with the
// same octets, or fails with the same error (its text opening with its own
// call's name), and writes nothing past the buffer it is given.
TEST(Encode, AgreesWithTarvexPackAtEveryBufferSize)
{
    for (const auto &section : rt_vectors()) {
        SCOPED_TRACE(section.first);
        const Bytes &wire = section.second;
        auto v = tarvex::decode(wire);
        ASSERT_TRUE(v) << v.error().text();
        std::visit(
            [&](const auto &body) {
                auto rec = tarvex::to_record(body);
                ASSERT_TRUE(rec) << rec.error().text();
                auto id = static_cast<std::uint32_t>(body.pdu_id);
                for (size_t size = 0; size <= wire.size(); ++size) {
                    SCOPED_TRACE(size);
                    Bytes c(size + 8, 0x55), cpp(size + 8, 0x55);
                    int len = 0;
                    int rc = tarvex_pack(id, c.data(), static_cast<int>(size), &len, &rec->get());
                    auto n = tarvex::encode(*rec, std::span(cpp).first(size));
                    ASSERT_EQ(rc == 0, n.has_value()) << tarvex_strerror;
                    if (rc == 0) {
                        EXPECT_EQ(*n, static_cast<size_t>(len));
                    } else {
                        EXPECT_EQ(n.error().code(), rc);
                        std::string c_text = tarvex_strerror;
                        ASSERT_EQ(c_text.rfind("tarvex_pack: ", 0), 0u) << c_text;
                        EXPECT_EQ(n.error().text(),
                                  "tarvex::encode: " + c_text.substr(strlen("tarvex_pack: ")));
                    }
                    for (size_t i = size; i < size + 8; ++i)
                        ASSERT_EQ(cpp[i], 0x55) << "written past the buffer at " << i;
                    if (rc == 0) {
                        EXPECT_EQ(hex(std::span(cpp).first(size)),
                                  hex(std::span(c).first(size)));
                    }
                }
            },
            v->body());
    }
}

// A refused bind or submission is the header alone, as SMPP v3.4 has it;
// other responses keep their bodies.
TEST(Encode, ErrorResponsesOfTheHeaderAlone)
{
    record<submit_sm_resp_t> refused;
    refused->sequence_number = 2;
    refused->command_status = 0x45; // ESME_RSUBMITFAIL
    ASSERT_TRUE(refused.set_text(&submit_sm_resp_t::message_id, "ignored"));
    EXPECT_EQ(tarvex::encoded_size(refused), 16u);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(tarvex::encode(refused, out));
    EXPECT_EQ(hex(out), "00 00 00 10 "  // command_length 16
                        "80 00 00 04 "  // command_id submit_sm_resp
                        "00 00 00 45 "  // command_status ESME_RSUBMITFAIL
                        "00 00 00 02"); // sequence_number 2

    record<query_sm_resp_t> failed;
    failed->command_status = 0x67; // ESME_RQUERYFAIL: its body stays
    EXPECT_EQ(tarvex::encoded_size(failed), 16u + 4u);
    std::vector<std::uint8_t> q;
    ASSERT_TRUE(tarvex::encode(failed, q));
    EXPECT_EQ(q.size(), 20u);
}

TEST(Codes, NamesFromTheDumpTables)
{
    using namespace tarvex;
    EXPECT_EQ(to_string(command_id::submit_sm), "submit_sm");
    EXPECT_EQ(to_string(command_id::data_sm_resp), "data_sm_resp");
    EXPECT_EQ(static_cast<std::uint32_t>(command_id::generic_nack), 0x80000000u);
    EXPECT_EQ(to_string(command_id{0x00000099}), "0x00000099");
    EXPECT_EQ(to_string(command_status::ESME_RTHROTTLED), "ESME_RTHROTTLED");
    EXPECT_EQ(static_cast<std::uint32_t>(command_status::ESME_RTHROTTLED), 0x58u);
    EXPECT_EQ(to_string(command_status{0x400}), "0x00000400");
    EXPECT_EQ(to_string(ton::network_specific), "Network Specific");
    EXPECT_EQ(to_string(ton{7}), "0x07");
    EXPECT_EQ(to_string(npi::land_mobile), "Land Mobile (E.212)");
    EXPECT_EQ(static_cast<int>(npi::wap_client_id), 18);
    EXPECT_EQ(to_string(message_state::undeliverable), "UNDELIVERABLE");
    EXPECT_EQ(to_string(message_state{0}), "0x00");
}

TEST(Codes, TlvTagsWithTheirKinds)
{
    using namespace tarvex;
    const tlv_tag_info *payload = find_tlv_tag(0x0424);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->name, "message_payload");
    EXPECT_EQ(payload->kind, tlv_kind::octets);
    EXPECT_EQ(payload->size, 65535);
    EXPECT_EQ(find_tlv_tag(0x001E)->kind, tlv_kind::cstring);
    EXPECT_EQ(find_tlv_tag(0x001E)->size, 65);
    EXPECT_EQ(find_tlv_tag(0x0017)->kind, tlv_kind::integer);
    EXPECT_EQ(find_tlv_tag(0x0017)->size, 4);
    EXPECT_EQ(find_tlv_tag(0x1401), nullptr);
    for (size_t i = 1; i < tlv_tags().size(); ++i)
        EXPECT_LT(tlv_tags()[i - 1].tag, tlv_tags()[i].tag);
    static_assert(std::is_same_v<decltype(tlv::qos_time_to_live)::value_type, std::uint32_t>);
    static_assert(std::is_same_v<decltype(tlv::sms_signal)::value_type, std::uint16_t>);
    static_assert(std::is_same_v<decltype(tlv::message_state)::value_type, message_state>);
    static_assert(std::is_same_v<decltype(tlv::dpf_result)::value_type, std::uint8_t>);
    static_assert(tlv::callback_num.max == 19 && tlv::callback_num.tag == 0x0381);
}

} // namespace
} // namespace cpptest
