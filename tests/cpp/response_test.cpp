// Requests and their responses: the pairs of pdus.def, make_response for
// records and views, and a response of the header alone told apart from one
// with an empty body.
#include <gtest/gtest.h>

#include "cpp_support.h"

namespace cpptest {
namespace {

using namespace tarvex;

TEST(Responses, PairsOfTheStandard)
{
    const struct {
        command_id id;
        bool request, response;
        std::optional<command_id> answer, asked;
    } cases[] = {
        {command_id::submit_sm, true, false, command_id::submit_sm_resp, std::nullopt},
        {command_id::submit_sm_resp, false, true, std::nullopt, command_id::submit_sm},
        {command_id::bind_transceiver, true, false, command_id::bind_transceiver_resp,
         std::nullopt},
        {command_id::enquire_link_resp, false, true, std::nullopt, command_id::enquire_link},
        {command_id::generic_nack, false, true, std::nullopt, std::nullopt},
        {command_id::alert_notification, true, false, std::nullopt, std::nullopt},
        {command_id::outbind, true, false, std::nullopt, std::nullopt},
        {command_id{0x00000099}, false, false, std::nullopt, std::nullopt},
        {command_id{0x80000099}, false, false, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(to_string(c.id));
        EXPECT_EQ(is_request(c.id), c.request);
        EXPECT_EQ(is_response(c.id), c.response);
        EXPECT_EQ(response_id(c.id), c.answer);
        EXPECT_EQ(request_id(c.id), c.asked);
    }
    static_assert(response_id(command_id::data_sm) == command_id::data_sm_resp);
}

TEST(Responses, MakeResponseFromRecordsAndViews)
{
    record<submit_sm_t> sm = bare_submit();
    sm->sequence_number = 0x7FFFFFFF;
    record<submit_sm_resp_t> ok = make_response(sm);
    EXPECT_EQ(ok->command_id, SUBMIT_SM_RESP);
    EXPECT_EQ(ok->sequence_number, 0x7FFFFFFFu);
    EXPECT_EQ(ok.command_status(), command_status::ESME_ROK);

    const Bytes deliver = long_payload_deliver_sm();
    auto dr = decode_as<deliver_sm_view>(deliver);
    ASSERT_TRUE(dr) << dr.error().text();
    auto busy = make_response(*dr, command_status::ESME_RTHROTTLED);
    static_assert(std::is_same_v<decltype(busy), record<deliver_sm_resp_t>>);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(encode(busy, out));
    EXPECT_EQ(hex(out), "00 00 00 11 "  // command_length 17
                        "80 00 00 05 "  // command_id deliver_sm_resp
                        "00 00 00 58 "  // command_status ESME_RTHROTTLED
                        "00 00 00 2A "  // sequence_number 42, the request's
                        "00");          // message_id ""

    static_assert(has_response<record<submit_multi_t>>);
    static_assert(has_response<unbind_view>);
    static_assert(!has_response<record<alert_notification_t>>);
    static_assert(!has_response<outbind_view>);
    static_assert(!has_response<record<generic_nack_t>>);
    static_assert(!has_response<submit_sm_resp_view>);
    static_assert(!has_response<int> && !has_response<pdu_view>);
}

// A refused bind goes out as its header alone; an accepted one with an
// empty system_id has a body of one NUL. The view and the JSON say which.
TEST(Responses, HeaderAloneIsNotAnEmptyBody)
{
    record<bind_transmitter_t> bind;
    bind->sequence_number = 3;
    std::vector<std::uint8_t> refused_wire, empty_wire;
    ASSERT_TRUE(encode(make_response(bind, command_status::ESME_RINVPASWD), refused_wire));
    ASSERT_TRUE(encode(make_response(bind), empty_wire));
    EXPECT_EQ(hex(refused_wire), "00 00 00 10 80 00 00 02 00 00 00 0E 00 00 00 03");
    EXPECT_EQ(hex(empty_wire), "00 00 00 11 80 00 00 02 00 00 00 00 00 00 00 03 00");

    auto refused = decode(refused_wire);
    auto empty = decode(empty_wire);
    ASSERT_TRUE(refused && empty);
    EXPECT_TRUE(refused->header_only());
    EXPECT_TRUE(std::get<bind_transmitter_resp_view>(refused->body()).header_only());
    EXPECT_FALSE(empty->header_only());
    EXPECT_EQ(to_json(*refused),
              "{\"pdu\":\"bind_transmitter_resp\",\"command_length\":16,"
              "\"command_id\":2147483650,\"command_status\":14,\"sequence_number\":3,"
              "\"header_only\":true,\"tlv\":[]}");
    EXPECT_EQ(to_json(*empty),
              "{\"pdu\":\"bind_transmitter_resp\",\"command_length\":17,"
              "\"command_id\":2147483650,\"command_status\":0,\"sequence_number\":3,"
              "\"system_id\":\"\",\"tlv\":[]}");

    // A PDU without body fields is never "header only": it has no body to
    // leave out.
    const Bytes nack = {0x00, 0x00, 0x00, 0x10, 0x80, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x09};
    auto n = decode(nack);
    ASSERT_TRUE(n) << n.error().text();
    EXPECT_FALSE(n->header_only());
    EXPECT_EQ(to_json(*n).find("header_only"), std::string::npos);
}

} // namespace
} // namespace cpptest
