// The JSON of a view stays one object on one line of ASCII whatever the
// octets hold, and gives integer parameters of every standard size as
// numbers.
#include <gtest/gtest.h>

#include <string_view>

#include "cpp_support.h"

namespace cpptest {
namespace {

// The JSON from the first key after "sequence_number", for comparisons.
std::string body_json(const Bytes &wire)
{
    auto v = tarvex::decode(wire);
    EXPECT_TRUE(v) << v.error().text();
    if (!v)
        return {};
    std::string j = tarvex::to_json(*v);
    std::size_t at = j.find("\"sequence_number\":");
    return at == std::string::npos ? j : j.substr(j.find(',', at) + 1);
}

// Every control octet (0x01 to 0x1F and 0x7F) in a C-Octet String, and line
// breaks in a decoded text: each one escaped, none left raw.
TEST(JsonLines, EveryControlOctetIsEscaped)
{
    Bytes id;
    for (std::uint8_t c = 0x01; c < 0x20; ++c)
        id.push_back(c);
    id.push_back(0x7F);
    id.push_back(0x00);
    const Bytes head = {
        0x00, 0x00, 0x00, 0x00, // command_length, set by pdu_of
        0x80, 0x00, 0x00, 0x04, // command_id submit_sm_resp
        0x00, 0x00, 0x00, 0x00, // command_status 0
        0x00, 0x00, 0x00, 0x03, // sequence_number 3
    };
    std::string json = body_json(pdu_of(head, id)); // message_id: the 32 octets and NUL
    EXPECT_EQ(json.substr(0, 14), "\"message_id\":\"");
    EXPECT_NE(json.find("\\u0009\\u000a\\u000b\\u000c\\u000d"), std::string::npos) << json;
    EXPECT_NE(json.find("\\u001f\\u007f\""), std::string::npos) << json;
    std::size_t escapes = 0;
    for (std::size_t at = json.find("\\u00"); at != std::string::npos;
         at = json.find("\\u00", at + 1))
        ++escapes;
    EXPECT_EQ(escapes, 32u);

    // A deliver_sm whose text breaks lines: LF and CR in GSM 03.38 (data
    // coding 0), in the short_message and in a message_payload.
    const Bytes gsm = {
        0x00, 0x00, 0x00, 0x00, // command_length, set by pdu_of
        0x00, 0x00, 0x00, 0x05, // command_id deliver_sm
        0x00, 0x00, 0x00, 0x00, // command_status 0
        0x00, 0x00, 0x00, 0x04, // sequence_number 4
        0x00,                   // service_type ""
        0x00, 0x00, 'A', 0x00,  // source_addr_ton, source_addr_npi, source_addr "A"
        0x00, 0x00, 'B', 0x00,  // dest_addr_ton, dest_addr_npi, destination_addr "B"
        0x00, 0x00, 0x00,       // esm_class, protocol_id, priority_flag
        0x00, 0x00,             // schedule_delivery_time "", validity_period ""
        0x00, 0x00, 0x00, 0x00, // registered_delivery, replace_if_present_flag,
                                // data_coding 0, sm_default_msg_id
        0x05, 'a', 0x0A, 'b', 0x0D, 'c', // sm_length 5, "a\nb\rc"
    };
    json = body_json(pdu_of(gsm, {}));
    EXPECT_NE(json.find("\"short_message_text\":\"a\\u000ab\\u000dc\""), std::string::npos)
        << json;

    Bytes ucs2 = gsm;
    ucs2[32] = 0x08;                     // data_coding 8: UCS-2
    ucs2.resize(ucs2.size() - 6);
    ucs2.push_back(0x00);                // sm_length 0: the text in the payload
    json = body_json(pdu_of(ucs2, {0x04, 0x24, 0x00, 0x06, // message_payload, 6 octets:
                                   0x00, 0x0A,             // U+000A LINE FEED
                                   0x20, 0x28,             // U+2028 LINE SEPARATOR
                                   0x00, 0x85}));          // U+0085 NEXT LINE
    EXPECT_NE(json.find("\"text\":\"\\u000a\\u2028\\u0085\""), std::string::npos) << json;

    for (const std::string &j : {body_json(pdu_of(head, id)), json})
        for (char c : j)
            ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "octet " << int(c) << " in " << j;
}

TEST(JsonLines, IntegerParametersOfEverySizeAreNumbers)
{
    const Bytes tlvs = {
        0x00, 0x17, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, // qos_time_to_live 4294967295
        0x00, 0x17, 0x00, 0x04, 0x89, 0xAB, 0xCD, 0xEF, // qos_time_to_live 2309737967
        0x00, 0x17, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, // qos_time_to_live 0
        0x12, 0x03, 0x00, 0x02, 0xFF, 0xFE,             // sms_signal 65534
        0x04, 0x27, 0x00, 0x01, 0x02,                   // message_state 2
        0x00, 0x17, 0x00, 0x03, 0x01, 0x02, 0x03,       // qos_time_to_live of 3 octets
        0x14, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, // vendor tag 0x1401
    };
    std::string json = body_json(pdu_of(vector_bytes("submit_sm_bare"), tlvs));
    std::string_view tail = json;
    tail = tail.substr(tail.find("\"tlv\":"));
    EXPECT_EQ(tail,
              "\"tlv\":["
              "{\"tag\":23,\"name\":\"qos_time_to_live\",\"length\":4,\"value\":4294967295},"
              "{\"tag\":23,\"name\":\"qos_time_to_live\",\"length\":4,\"value\":2309737967},"
              "{\"tag\":23,\"name\":\"qos_time_to_live\",\"length\":4,\"value\":0},"
              "{\"tag\":4611,\"name\":\"sms_signal\",\"length\":2,\"value\":65534},"
              "{\"tag\":1063,\"name\":\"message_state\",\"length\":1,\"value\":2},"
              "{\"tag\":23,\"name\":\"qos_time_to_live\",\"length\":3,\"value\":\"010203\"},"
              "{\"tag\":5121,\"name\":\"vendor-specific\",\"length\":4,\"value\":\"00000001\"}]}");
}

} // namespace
} // namespace cpptest
