// A C++20 program that uses the installed libtarvex as any outside user
// would, through <tarvex/tarvex.hpp> alone: builds the submit_sm of
// consumer.c as an owned record, encodes it, checks the wire bytes, decodes
// them as a view and checks its fields. Exits 0 when all agree.
#include <cstdio>
#include <string_view>
#include <vector>

#include <tarvex/tarvex.hpp>

namespace {

// The PDU below, worked out by hand from SMPP v3.4.
const std::vector<std::uint8_t> expected = {
    0x00, 0x00, 0x00, 0x2B, // command_length 43
    0x00, 0x00, 0x00, 0x04, // command_id submit_sm
    0x00, 0x00, 0x00, 0x00, // command_status 0
    0x00, 0x00, 0x00, 0x07, // sequence_number 7
    0x00,                   // service_type ""
    0x01, 0x01,             // source_addr_ton 1, source_addr_npi 1
    0x31, 0x00,             // source_addr "1"
    0x01, 0x01,             // dest_addr_ton 1, dest_addr_npi 1
    0x32, 0x00,             // destination_addr "2"
    0x00, 0x00, 0x00,       // esm_class, protocol_id, priority_flag
    0x00, 0x00,             // schedule_delivery_time "", validity_period ""
    0x00, 0x00, 0x00, 0x00, // registered_delivery, replace_if_present_flag,
                            // data_coding, sm_default_msg_id
    0x02, 0x68, 0x69,       // sm_length 2, short_message "hi"
    0x02, 0x04, 0x00, 0x02, // tlv user_message_reference, length 2
    0x00, 0x07,             // value 7
};

int failed(const char *what, const tarvex::error &e = {})
{
    std::printf("consumer_cpp: %s %s\n", what, e.text().c_str());
    return 1;
}

} // namespace

int main()
{
    tarvex::record<submit_sm_t> sm;
    sm->sequence_number = 7;
    sm->source_addr_ton = sm->source_addr_npi = 1;
    sm->dest_addr_ton = sm->dest_addr_npi = 1;
    for (auto r : {sm.set_text(&submit_sm_t::source_addr, "1"),
                   sm.set_text(&submit_sm_t::destination_addr, "2"), sm.set_short_message("hi"),
                   sm.add_tlv(tarvex::tlv::user_message_reference, 7)})
        if (!r)
            return failed("filling the record:", r.error());

    std::vector<std::uint8_t> wire;
    auto n = tarvex::encode(sm, wire);
    if (!n)
        return failed("encode:", n.error());
    if (wire != expected || tarvex::encoded_size(sm) != expected.size())
        return failed("encode gave other bytes");

    auto v = tarvex::decode_as<tarvex::submit_sm_view>(wire);
    if (!v)
        return failed("decode:", v.error());
    if (v->sequence_number() != 7 || v->source_addr() != "1" || v->destination_addr() != "2" ||
        v->dest_addr_ton() != tarvex::ton::international ||
        tarvex::find_tlv(*v, tarvex::tlv::user_message_reference) != 7 ||
        tarvex::to_json(*v).rfind("{\"pdu\":\"submit_sm\",\"command_length\":43,", 0) != 0)
        return failed("the view differs from the record");
    std::puts("consumer_cpp: passed");
    return 0;
}
