// Views: the hand-worked PDUs through decode, to_record and encode; the
// accessors of a view against the bytes they were decoded from; what views
// hold that records cannot (a 4000-octet message_payload, the failure
// parameters of a data_sm_resp); to_string and to_json.
#include <gtest/gtest.h>

#include "call_texts.h"
#include "cpp_support.h"

namespace cpptest {
namespace {

using namespace std::string_view_literals;

// The text borrows the octets and is valid only as long as they are. Its size comes from the span,
// so a NUL inside does not end it.
std::string_view text_of(std::span<const std::uint8_t> s)
{
    return {reinterpret_cast<const char *>(s.data()), s.size()};
}

// Every PDU of the vectors decodes to its type, converts to a record that
// holds what tarvex_unpack gives, and encodes back to exactly its bytes;
// encoded_size says so first, and both dumps are one text.
TEST(Vectors, DecodeToRecordEncodeGivesTheSameBytes)
{
    for (const auto &section : rt_vectors()) {
        // The section's name doubles as the expected PDU name, so a section of rt_vectors has to
        // be called exactly what its PDU is.
        const std::string &name = section.first;
        const Bytes &wire = section.second;
        SCOPED_TRACE(name);
        auto v = tarvex::decode(wire);
        ASSERT_TRUE(v) << v.error().text();
        EXPECT_EQ(v->name(), name);
        // Equal addresses, not just equal octets, show that the view refers to the caller's
        // buffer; wire must therefore outlive v.
        EXPECT_EQ(v->bytes().data(), wire.data());
        // The generic lambda is compiled for each view type of the variant, so each needs
        // pdu_name, pdu_id, record_type and the calls made here. A failed ASSERT inside returns
        // from the lambda only, and the loop goes on with the next vector.
        std::visit(
            [&](const auto &body) {
                EXPECT_EQ(body.pdu_name, name);
                auto rec = tarvex::to_record(body);
                ASSERT_TRUE(rec) << rec.error().text();

                using R = typename std::decay_t<decltype(body)>::record_type;
                // A second record, filled by the C decoder from the same octets, is the reference
                // for the one to_record made.
                tarvex::record<R> c_rec;
                ASSERT_EQ(tarvex_unpack2(&c_rec.get(), wire.data(), static_cast<int>(wire.size())),
                          0);
                auto id = static_cast<std::uint32_t>(body.pdu_id);
                // The structs are compared through their dumps, since a list in them is held by
                // pointers that differ between two equal records.
                EXPECT_EQ(c_dump(id, &rec->get()), c_dump(id, &c_rec.get()));
                // The view is dumped without going through a record, yet has to give the C
                // library's text for the same PDU.
                EXPECT_EQ(tarvex::to_string(body), c_dump(id, &c_rec.get()));
                EXPECT_EQ(tarvex::to_string(*v), tarvex::to_string(body));
                EXPECT_EQ(tarvex::to_json(*v), tarvex::to_json(body));

                EXPECT_EQ(tarvex::encoded_size(*rec), wire.size());
                // The buffer has exactly the size encoded_size promised, so an encode that needed
                // one octet more would fail here. This overload fills a fixed span and returns the
                // count written.
                std::vector<std::uint8_t> out(wire.size());
                auto n = tarvex::encode(*rec, std::span(out));
                ASSERT_TRUE(n) << n.error().text();
                EXPECT_EQ(*n, wire.size());
                EXPECT_EQ(hex(out), hex(wire));
            },
            v->body());
    }
}

// The pointer checks below follow from the field sizes. The header takes 16 octets, "SMS" with its
// NUL 4, and the type and numbering plan 1 each, so source_addr starts at 22. Its 12 octets, the
// two octets after it and 14 of destination_addr end at 50; ten more octets up to sm_length put
// short_message at 60.
TEST(SubmitSmView, AccessorsAreTheFieldsWhereTheyStand)
{
    const Bytes &wire = vector_bytes("submit_sm");
    auto r = tarvex::decode_as<tarvex::submit_sm_view>(wire);
    ASSERT_TRUE(r) << r.error().text();
    const tarvex::submit_sm_view &v = *r;
    EXPECT_EQ(v.command_length(), 110u);
    EXPECT_EQ(v.command_id(), tarvex::command_id::submit_sm);
    EXPECT_EQ(v.command_status(), tarvex::command_status::ESME_ROK);
    EXPECT_EQ(v.sequence_number(), 1u);
    EXPECT_EQ(v.service_type(), "SMS");
    EXPECT_EQ(v.source_addr_ton(), tarvex::ton::national);
    EXPECT_EQ(v.source_addr_npi(), tarvex::npi::isdn);
    EXPECT_EQ(v.source_addr(), "09000011111");
    EXPECT_EQ(v.source_addr().data(), reinterpret_cast<const char *>(wire.data()) + 22);
    EXPECT_EQ(v.dest_addr_npi(), tarvex::npi::unknown);
    EXPECT_EQ(v.destination_addr(), "1121312309000");
    EXPECT_EQ(v.schedule_delivery_time(), "");
    EXPECT_EQ(v.sm_length(), 20);
    EXPECT_EQ(text_of(v.short_message()), "Zarnof Quilbe Tevrin");
    EXPECT_EQ(v.short_message().data(), wire.data() + 60);

    ASSERT_EQ(v.tlvs().size(), 2u);
    std::vector<std::uint16_t> tags;
    for (const tarvex::tlv_view &t : v.tlvs())
        tags.push_back(t.tag());
    // The order is that of the wire, not one sorted by tag, although the two agree here.
    EXPECT_EQ(tags, (std::vector<std::uint16_t>{0x0204, 0x0424}));
    // The raw value is the octets 00 24; the typed lookup on the next line reads the same two
    // octets as 36.
    EXPECT_EQ(hex(v.tlvs().begin()->value()), "00 24");
    EXPECT_EQ(tarvex::find_tlv(v, tarvex::tlv::user_message_reference), 36);
    auto payload = tarvex::find_tlv(v, tarvex::tlv::message_payload);
    ASSERT_TRUE(payload);
    EXPECT_EQ(text_of(*payload), "Zarnof Quilbe Tevrin");
    // The message ends at 80, user_message_reference takes 6 octets and the tag and length of
    // message_payload 4, which gives 90. With its 20 octets the PDU ends at 110, its
    // command_length.
    EXPECT_EQ(payload->data(), wire.data() + 90);
    // A tag the PDU does not carry gives an empty result, not an error.
    EXPECT_FALSE(tarvex::find_tlv(v, tarvex::tlv::message_state));
    ASSERT_TRUE(tarvex::find_tlv(v, 0x0424));
    EXPECT_EQ(tarvex::find_tlv(v, 0x0424)->length(), 20);
}

TEST(ListViews, DestinationsAndUnsuccessfulDestinationsInWireOrder)
{
    // The view borrows the vector's octets and is read long after this statement, so vector_bytes
    // has to return storage that stays alive, not a temporary.
    auto m = tarvex::decode_as<tarvex::submit_multi_view>(vector_bytes("submit_multi"));
    ASSERT_TRUE(m) << m.error().text();
    EXPECT_EQ(m->number_of_dests(), 3);
    std::vector<std::string> dests;
    for (const tarvex::dad_view &d : m->dest_addresses())
        dests.push_back(d.dest_flag() == 1
                            ? std::to_string(static_cast<int>(d.sme().dest_addr_ton())) + "/" +
                                  std::string(d.sme().destination_addr())
                            : "list " + std::string(d.dl_name()));
    EXPECT_EQ(dests, (std::vector<std::string>{"0/0900002222", "list list_name_01", "2/1100007777"}));
    EXPECT_EQ(m->dest_addresses().size(), 3u);
    EXPECT_EQ(text_of(m->short_message()), "Zarnof Quilbe Tevrin");
    EXPECT_EQ(m->tlvs().size(), 2u);

    auto r = tarvex::decode_as<tarvex::submit_multi_resp_view>(vector_bytes("submit_multi_resp"));
    ASSERT_TRUE(r) << r.error().text();
    std::vector<std::string> failed;
    for (const tarvex::udad_view &u : r->unsuccess_smes())
        failed.push_back(std::string(u.destination_addr()) + ":" +
                         std::to_string(static_cast<std::uint32_t>(u.error_status_code())));
    // The number after the colon is the 4-octet error_status_code in decimal, cast from its enum
    // because std::to_string takes no scoped enum.
    EXPECT_EQ(failed, (std::vector<std::string>{"9911112222:100", "9922223333:101", "9933334444:102"}));
    EXPECT_EQ(r->unsuccess_smes().begin()->dest_addr_npi(), tarvex::npi::isdn);
}

// Each entry of a list has only its own fields: a distribution list after
// an SME address shows no address, an SME address after a list no list
// name, and each unsuccessful destination of a submit_multi_resp its own
// values, in the view, its JSON and its record alike.
TEST(ListViews, EachEntryHasOnlyItsOwnFields)
{
    auto m = tarvex::decode_as<tarvex::submit_multi_view>(vector_bytes("submit_multi_alternating"));
    ASSERT_TRUE(m) << m.error().text();
    std::vector<std::string> dests;
    // Both halves are read on purpose, whatever dest_flag says. On a list entry sme() gives 0, 0
    // and an empty address, and on an address dl_name() is empty, so a value carried over from the
    // entry before would appear in the text.
    for (const tarvex::dad_view &d : m->dest_addresses())
        dests.push_back(std::to_string(d.dest_flag()) + " " +
                        std::to_string(static_cast<int>(d.sme().dest_addr_ton())) + "/" +
                        std::to_string(static_cast<int>(d.sme().dest_addr_npi())) + "/" +
                        std::string(d.sme().destination_addr()) + " [" +
                        std::string(d.dl_name()) + "]");
    EXPECT_EQ(dests, (std::vector<std::string>{"1 1/1/447700900001 []", "2 0/0/ [friends]",
                                               "1 2/8/0900003333 []", "2 0/0/ [staff]"}));
    // The JSON goes further than the accessors: it leaves out the fields of the other kind instead
    // of writing them empty.
    EXPECT_NE(tarvex::to_json(*m).find(
                  "\"number_of_dests\":4,\"dest_addr_def\":["
                  "{\"dest_flag\":1,\"dest_addr_ton\":1,\"dest_addr_npi\":1,"
                  "\"destination_addr\":\"447700900001\"},"
                  "{\"dest_flag\":2,\"dl_name\":\"friends\"},"
                  "{\"dest_flag\":1,\"dest_addr_ton\":2,\"dest_addr_npi\":8,"
                  "\"destination_addr\":\"0900003333\"},"
                  "{\"dest_flag\":2,\"dl_name\":\"staff\"}],"),
              std::string::npos)
        << tarvex::to_json(*m);
    auto rec = tarvex::to_record(*m);
    ASSERT_TRUE(rec) << rec.error().text();
    std::vector<std::string> in_record;
    // The record keeps the destinations as a list linked by next and ended by null. Only the
    // member that dest_flag names is read, as the other one means nothing for that entry.
    for (const dad_t *d = rec->get().dest_addr_def; d; d = d->next)
        in_record.push_back(d->dest_flag == 1
                                ? std::string(reinterpret_cast<const char *>(
                                      d->value.sme.destination_addr))
                                : "[" + std::string(reinterpret_cast<const char *>(
                                            d->value.dl_name)) + "]");
    EXPECT_EQ(in_record, (std::vector<std::string>{"447700900001", "[friends]", "0900003333",
                                                   "[staff]"}));

    auto r = tarvex::decode_as<tarvex::submit_multi_resp_view>(
        vector_bytes("submit_multi_resp_three"));
    ASSERT_TRUE(r) << r.error().text();
    std::vector<std::string> failed;
    for (const tarvex::udad_view &u : r->unsuccess_smes())
        failed.push_back(std::to_string(static_cast<int>(u.dest_addr_ton())) + "/" +
                         std::to_string(static_cast<int>(u.dest_addr_npi())) + "/" +
                         std::string(u.destination_addr()) + ":" +
                         std::to_string(static_cast<std::uint32_t>(u.error_status_code())));
    // The second entry has no address and stands between two full ones, so anything left from the
    // first would show in it. Unlike the destinations above, its empty fields do appear in the
    // JSON.
    EXPECT_EQ(failed,
              (std::vector<std::string>{"1/1/447700900001:17", "0/0/:11", "2/8/0900003333:69"}));
    EXPECT_NE(tarvex::to_json(*r).find(
                  "\"unsuccess_smes\":[{\"dest_addr_ton\":1,\"dest_addr_npi\":1,"
                  "\"destination_addr\":\"447700900001\",\"error_status_code\":17},"
                  "{\"dest_addr_ton\":0,\"dest_addr_npi\":0,\"destination_addr\":\"\","
                  "\"error_status_code\":11},"
                  "{\"dest_addr_ton\":2,\"dest_addr_npi\":8,"
                  "\"destination_addr\":\"0900003333\",\"error_status_code\":69}]"),
              std::string::npos)
        << tarvex::to_json(*r);
}

// A message_payload of 4000 octets arrives in a deliver_sm: the view holds
// it where it stands; the record, whose values hold 1024 octets, is refused.
TEST(LongPayload, DecodesAsAView)
{
    Bytes wire = long_payload_deliver_sm();
    // 57 octets stand before the payload's value: tag at 53, length at 55, value from 57. Hence 57
    // + 4000 = 4057, and hence the octet 55 named by the error below.
    ASSERT_EQ(wire.size(), 4057u);
    auto v = tarvex::decode_as<tarvex::deliver_sm_view>(wire);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(v->source_addr(), "447700900123");
    EXPECT_EQ(v->sm_length(), 0);
    EXPECT_TRUE(v->short_message().empty());
    auto payload = tarvex::find_tlv(*v, tarvex::tlv::message_payload);
    ASSERT_TRUE(payload);
    ASSERT_EQ(payload->size(), 4000u);
    EXPECT_EQ(payload->data(), wire.data() + 57);
    // The text is 20 octets long and fills the payload 200 times, so the last 20 octets from 3980
    // are one whole copy of it.
    EXPECT_EQ(text_of(payload->subspan(3980)), "Zarnof Quilbe Tevrin");

    // The failure belongs to the conversion alone; the view stays usable, and both dumps below are
    // made from it.
    auto rec = tarvex::to_record(*v);
    ASSERT_FALSE(rec);
    EXPECT_EQ(rec.error().code(), TARVEX_ETLVLEN);
    EXPECT_EQ(rec.error().text(),
              "tarvex::to_record: deliver_sm.tlv[0].length at octet 55: length 4000 above 1024");

    std::string dump = tarvex::to_string(*v);
    // The dump shows the first 160 octets of the value, eight copies of the text, and counts the
    // rest: 4000 - 160 = 3840.
    std::string shown = "\"";
    for (int i = 0; i < 8; ++i)
        shown += "Zarnof Quilbe Tevrin";
    EXPECT_NE(dump.find("tlv[0]                  tag 0x0424 (1060) message_payload, length 0x0FA0 "
                        "(4000), value " + shown + "\" ... (3840 more octets)"),
              std::string::npos)
        << dump;
    std::string json = tarvex::to_json(*v);
    EXPECT_NE(json.find("\"tlv\":[{\"tag\":1060,\"name\":\"message_payload\",\"length\":4000,"
                        "\"value\":\"5A61726E"),
              std::string::npos);
    // The value's 8000 hex digits, then its text (short_message is empty, so
    // the payload is the user data): the 4000 characters of data_coding 0.
    std::size_t text_at = json.find("\"value\":\"") + 9 + 8000;
    // The 9 skipped above is the length of the key "value" with its quotes, the colon and the
    // opening quote. After the 8000 digits come the 10 characters that close the value and open
    // the text.
    EXPECT_EQ(json.substr(text_at, 10), "\",\"text\":\"");
    // The last 4 characters close the string, the parameter, the list and the PDU. The sum works
    // only because the text needs no escapes: each octet is one character.
    EXPECT_EQ(json.size(), text_at + 10 + 4000 + 4);
    EXPECT_EQ(json.substr(json.size() - 24), "Zarnof Quilbe Tevrin\"}]}");
}

// A data_sm_resp says why a data_sm failed in four optional parameters that
// its record has no list for: the view keeps them.
TEST(DataSmRespFailure, TheFourFailureParametersAreKept)
{
    const Bytes &wire = vector_bytes("data_sm_resp_failure");
    auto v = tarvex::decode(wire);
    ASSERT_TRUE(v) << v.error().text();
    // Asking first makes a wrong type a test failure; std::get alone would throw.
    ASSERT_TRUE(std::holds_alternative<tarvex::data_sm_resp_view>(v->body()));
    const auto &resp = std::get<tarvex::data_sm_resp_view>(v->body());
    EXPECT_EQ(resp.message_id(), "ds-1");
    EXPECT_EQ(v->command_status(), tarvex::command_status::ESME_RDELIVERYFAILURE);
    EXPECT_EQ(resp.tlvs().size(), 4u);
    EXPECT_EQ(tarvex::find_tlv(resp, tarvex::tlv::delivery_failure_reason), 1);
    auto net = tarvex::find_tlv(*v, tarvex::tlv::network_error_code);
    ASSERT_TRUE(net);
    // This parameter has no integer or text form here: its typed lookup gives the three octets as
    // they stand.
    EXPECT_EQ(hex(*net), "03 00 0D");
    // The parameter is 18 octets long on the wire, 17 characters and the NUL, and the typed lookup
    // leaves the NUL out.
    EXPECT_EQ(tarvex::find_tlv(*v, tarvex::tlv::additional_status_info_text), "subscriber absent"sv);
    EXPECT_EQ(tarvex::find_tlv(*v, tarvex::tlv::dpf_result), 1);

    auto rec = tarvex::to_record(resp);
    ASSERT_FALSE(rec);
    EXPECT_EQ(rec.error().code(), TARVEX_ENOSPC);
    EXPECT_EQ(rec.error().text(), "tarvex::to_record: data_sm_resp: the record has no list for "
                                  "the PDU's 4 optional parameters (read them from the view)");

    // The two dumps treat the same text differently: here its NUL is shown as \x00, while the JSON
    // below drops it. The length is 18 in both.
    EXPECT_EQ(tarvex::to_string(*v),
              "command_length          0x0000003C (60)\n"
              "command_id              0x80000103 (2147483907) data_sm_resp\n"
              "command_status          0x000000FE (254) ESME_RDELIVERYFAILURE\n"
              "sequence_number         0x00000007 (7)\n"
              "message_id              \"ds-1\"\n"
              "tlv[0]                  tag 0x0425 (1061) delivery_failure_reason, length 0x0001 "
              "(1), value 0x01 (1)\n"
              "tlv[1]                  tag 0x0423 (1059) network_error_code, length 0x0003 (3), "
              "value 03 00 0D\n"
              "tlv[2]                  tag 0x001D (29) additional_status_info_text, length "
              "0x0012 (18), value \"subscriber absent\\x00\"\n"
              "tlv[3]                  tag 0x0420 (1056) dpf_result, length 0x0001 (1), value "
              "0x01 (1)");
    EXPECT_EQ(tarvex::to_json(*v),
              "{\"pdu\":\"data_sm_resp\",\"command_length\":60,\"command_id\":2147483907,"
              "\"command_status\":254,\"sequence_number\":7,\"message_id\":\"ds-1\",\"tlv\":["
              "{\"tag\":1061,\"name\":\"delivery_failure_reason\",\"length\":1,\"value\":1},"
              "{\"tag\":1059,\"name\":\"network_error_code\",\"length\":3,\"value\":\"03000D\"},"
              "{\"tag\":29,\"name\":\"additional_status_info_text\",\"length\":18,"
              "\"value\":\"subscriber absent\"},"
              "{\"tag\":1056,\"name\":\"dpf_result\",\"length\":1,\"value\":1}]}");
}

// The whole text is compared, so a renamed, moved or added field fails this test. The message
// appears as hex and again as text; message_payload is hex only, because short_message is not
// empty and is itself the user data, unlike in the long deliver_sm above.
TEST(Json, SubmitSmByItsFieldNamesInWireOrder)
{
    auto v = tarvex::decode(vector_bytes("submit_sm"));
    ASSERT_TRUE(v);
    EXPECT_EQ(tarvex::to_json(*v),
              "{\"pdu\":\"submit_sm\",\"command_length\":110,\"command_id\":4,"
              "\"command_status\":0,\"sequence_number\":1,\"service_type\":\"SMS\","
              "\"source_addr_ton\":2,\"source_addr_npi\":1,\"source_addr\":\"09000011111\","
              "\"dest_addr_ton\":2,\"dest_addr_npi\":0,\"destination_addr\":\"1121312309000\","
              "\"esm_class\":0,\"protocol_id\":0,\"priority_flag\":0,"
              "\"schedule_delivery_time\":\"\",\"validity_period\":\"\","
              "\"registered_delivery\":0,\"replace_if_present_flag\":0,\"data_coding\":0,"
              "\"sm_default_msg_id\":0,\"sm_length\":20,"
              "\"short_message\":\"5A61726E6F66205175696C62652054657672696E\","
              "\"short_message_text\":\"Zarnof Quilbe Tevrin\",\"tlv\":["
              "{\"tag\":516,\"name\":\"user_message_reference\",\"length\":2,\"value\":36},"
              "{\"tag\":1060,\"name\":\"message_payload\",\"length\":20,"
              "\"value\":\"5A61726E6F66205175696C62652054657672696E\"}]}");
}

// The header of the submit_sm_resp of the vectors, then `body`.
Bytes submit_sm_resp_with(const Bytes &body)
{
    Bytes b = vector_bytes("submit_sm_resp");
    // Only the 16 octets of the header are kept, so body has to bring the message_id with its NUL
    // as well as any parameters.
    b.resize(16);
    b.insert(b.end(), body.begin(), body.end());
    // Only the lowest octet of command_length is written, so the PDU must stay below 256 octets
    // and the other three must already be 0.
    b[3] = static_cast<std::uint8_t>(b.size());
    return b;
}

// The decoder accepts parameters whose length or ending is unusual, and the JSON must then fall
// back to hex rather than refuse them. The list check looks for a part of the text only; the
// second check compares all of it.
TEST(Json, ListsAndTextsAreEscaped)
{
    auto m = tarvex::decode(vector_bytes("submit_multi_resp"));
    ASSERT_TRUE(m);
    EXPECT_NE(tarvex::to_json(*m).find(
                  "\"no_unsuccess\":3,\"unsuccess_smes\":[{\"dest_addr_ton\":2,"
                  "\"dest_addr_npi\":1,\"destination_addr\":\"9911112222\","
                  "\"error_status_code\":100},"),
              std::string::npos);

    // A text with a quote, a backslash, a control octet and one above 0x7F;
    // a vendor parameter; a C-Octet String parameter without its NUL; an
    // integer parameter of an unusual length; a tag without a name.
    Bytes body = {'a', '"', 'b', '\\', 0x01, 0xE9, 0x00,       // message_id
                  0x14, 0x01, 0x00, 0x01, 0x7F,                // vendor tag 0x1401
                  0x00, 0x1E, 0x00, 0x02, 'i', 'd',            // receipted_message_id, no NUL
                  0x04, 0x27, 0x00, 0x00,                      // message_state of length 0
                  0x00, 0x01, 0x00, 0x00};                     // tag 0x0001, empty
    Bytes b = submit_sm_resp_with(body);
    auto v = tarvex::decode(b);
    ASSERT_TRUE(v) << v.error().text();
    // The 26 octets of body and the header make 42. An integer parameter without octets becomes an
    // empty string, not 0, so the reader can tell it from a real zero, and a tag without a name
    // gives null.
    EXPECT_EQ(tarvex::to_json(*v),
              "{\"pdu\":\"submit_sm_resp\",\"command_length\":42,\"command_id\":2147483652,"
              "\"command_status\":0,\"sequence_number\":1,"
              "\"message_id\":\"a\\\"b\\\\\\u0001\\u00e9\",\"tlv\":["
              "{\"tag\":5121,\"name\":\"vendor-specific\",\"length\":1,\"value\":\"7F\"},"
              "{\"tag\":30,\"name\":\"receipted_message_id\",\"length\":2,\"value\":\"6964\"},"
              "{\"tag\":1063,\"name\":\"message_state\",\"length\":0,\"value\":\"\"},"
              "{\"tag\":1,\"name\":null,\"length\":0,\"value\":\"\"}]}");
}

// DEL and every octet above it are escaped in a C-Octet String, as the
// other octets outside printable ASCII are; a standard C-Octet String
// parameter is a string only when its one NUL ends it, and hex otherwise
// (a NUL before its end, or two).
TEST(Json, DelAndHighOctetsEscapedAndNulsBeforeTheEndAsHex)
{
    Bytes body = {'x', 0x7F, 0x80, 0xFF, 0x00,             // message_id
                  0x00, 0x1E, 0x00, 0x04, 'a', 0x00, 'b', 0x00, // receipted_message_id, NUL inside
                  0x00, 0x1D, 0x00, 0x03, 'x', 0x00, 0x00,      // additional_status_info_text, two NULs
                  0x00, 0x1E, 0x00, 0x03, 'i', 'd', 0x00};      // receipted_message_id "id"
    Bytes b = submit_sm_resp_with(body);
    auto v = tarvex::decode(b);
    ASSERT_TRUE(v) << v.error().text();
    // The same tag appears first as hex and then as a string, so the form is chosen for each
    // parameter from its octets and not from its tag alone.
    EXPECT_EQ(tarvex::to_json(*v),
              "{\"pdu\":\"submit_sm_resp\",\"command_length\":43,\"command_id\":2147483652,"
              "\"command_status\":0,\"sequence_number\":1,"
              "\"message_id\":\"x\\u007f\\u0080\\u00ff\",\"tlv\":["
              "{\"tag\":30,\"name\":\"receipted_message_id\",\"length\":4,\"value\":\"61006200\"},"
              "{\"tag\":29,\"name\":\"additional_status_info_text\",\"length\":3,"
              "\"value\":\"780000\"},"
              "{\"tag\":30,\"name\":\"receipted_message_id\",\"length\":3,\"value\":\"id\"}]}");
}

TEST(DecodeErrors, TheTextsOfTheRecordDecoderNamingTheirCall)
{
    // This is a copy, so the shared vector stays as it is for the other tests.
    Bytes b = vector_bytes("submit_sm");
    // destination_addr starts at octet 36 and may take 21 octets. Filling 36 to 56 removes its NUL
    // and the zero octets of the fields after it, so the search finds none within the limit.
    for (int i = 36; i < 57; ++i)
        b[i] = '7';
    auto v = tarvex::decode(b);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().code(), TARVEX_ECSTR);
    EXPECT_EQ(v.error().text(),
              "tarvex::decode: submit_sm.destination_addr at octet 36: no NUL within 21 octets");

    auto as = tarvex::decode_as<tarvex::submit_sm_resp_view>(vector_bytes("submit_sm"));
    ASSERT_FALSE(as);
    EXPECT_EQ(as.error().code(), TARVEX_EMISMATCH);
    // The text names both types, and the call as tarvex::decode although decode_as was used.
    EXPECT_EQ(as.error().text(), "tarvex::decode: the PDU is a submit_sm (0x00000004), not the "
                                 "submit_sm_resp (0x80000004) asked for");

    // An empty span has no octets to read, so the length must be checked before the header is
    // touched.
    auto none = tarvex::decode(std::span<const std::uint8_t>());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), "tarvex::decode: 0 octets are shorter than the 16-octet PDU header");
}

// The frame is checked before any body, whatever the command_id names: each
// case gives the C decoder's error number and text, under its own name.
TEST(DecodeErrors, FrameErrorsAreThoseOfTheCDecoder)
{
    // A complete enquire_link, which is a header without a body: length 16, command_id 0x15,
    // sequence_number 1. Each case spoils one thing in it, or two where the octets are also cut to
    // 12.
    const Bytes header = {0, 0, 0, 16, 0, 0, 0, 0x15, 0, 0, 0, 0, 0, 0, 0, 1};
    // Each call changes one octet in its own copy. Index 3 is the low octet of command_length and
    // index 7 that of command_id; 8 is less than the header needs, and 17 one more than the 16
    // octets given.
    auto with = [&](std::size_t at, std::uint8_t v) {
        Bytes b = header;
        b[at] = v;
        return b;
    };
    const struct {
        const char *what;
        Bytes pdu;
    } cases[] = {
        {"7 octets", Bytes(header.begin(), header.begin() + 7)},
        {"12 octets of an enquire_link", Bytes(header.begin(), header.begin() + 12)},
        {"12 octets of no PDU", [&] {
             Bytes b = with(7, 0x77);
             b.resize(12);
             return b;
         }()},
        {"no PDU of SMPP v3.4", with(7, 0x77)},
        {"command_length below the header", with(3, 8)},
        {"command_length above the octets", with(3, 17)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvex::record<enquire_link_t> rec;
        // The C decoder has to fail first, since its error number and text are the expected values
        // below. They are read after decode has run, so they stand for this call only as long as
        // decode does not write to them.
        ASSERT_NE(tarvex_unpack2(&rec.get(), c.pdu.data(), static_cast<int>(c.pdu.size())), 0);
        auto v = tarvex::decode(c.pdu);
        ASSERT_FALSE(v);
        EXPECT_EQ(v.error().code(), tarvex_errno);
        // Only the name of the call may differ, so it is replaced in the C text before the
        // comparison.
        EXPECT_EQ(v.error().text(),
                  testutil::renamed(tarvex_strerror, "tarvex_unpack2", "tarvex::decode"));
    }
}

// A refusal with the header alone (SMSCs answer a failed bind so) is a
// complete PDU: its view has empty body fields.
TEST(ErrorResponse, HeaderAloneDecodes)
{
    Bytes b = {0x00, 0x00, 0x00, 0x10,   // command_length 16
               0x80, 0x00, 0x00, 0x02,   // command_id bind_transmitter_resp
               0x00, 0x00, 0x00, 0x0E,   // command_status ESME_RINVPASWD
               0x00, 0x00, 0x00, 0x01};  // sequence_number 1
    auto v = tarvex::decode_as<tarvex::bind_transmitter_resp_view>(b);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(v->command_status(), tarvex::command_status::ESME_RINVPASWD);
    // The PDU ends with the header and has not even the NUL of an empty system_id. A decoder that
    // went on to look for it would fail, so a response that ends here has to be accepted before
    // its body is read.
    EXPECT_EQ(v->system_id(), "");
    EXPECT_TRUE(v->tlvs().empty());
}

} // namespace
} // namespace cpptest
