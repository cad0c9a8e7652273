#include "rt_records.h"

#include <cstdlib>

namespace unit {

namespace {

// A cleared node for the list helpers of the round-trip programs.
tlv_t &scratch_tlv()
{
    static thread_local tlv_t t;
    std::memset(&t, 0, sizeof t);
    return t;
}

void fill_generic_nack(Rec &r)
{
    auto &b = r.u.generic_nack;
    b.command_id = GENERIC_NACK;
    b.sequence_number = 1;
}

void fill_bind_transceiver(Rec &r)
{
    auto &b = r.u.bind_transceiver;
    b.command_id = BIND_TRANSCEIVER;
    b.sequence_number = 1;
    set_text(b.system_id, "system_id");
    set_text(b.password, "zqv");
    set_text(b.system_type, "syst");
    b.interface_version = 0x34;
    b.addr_ton = 2;
    b.addr_npi = 1;
    set_text(b.address_range, "address_range");
}

void fill_bind_receiver_resp(Rec &r)
{
    auto &b = r.u.bind_receiver_resp;
    b.command_id = BIND_RECEIVER_RESP;
    b.sequence_number = 1;
    set_text(b.system_id, "123456789012345");
    append_interface_version(&b.tlv, scratch_tlv());
}

void fill_submit_sm(Rec &r)
{
    auto &b = r.u.submit_sm;
    b.command_id = SUBMIT_SM;
    b.sequence_number = 1;
    set_text(b.service_type, "SMS");
    b.source_addr_ton = 2;
    b.source_addr_npi = 1;
    set_text(b.source_addr, "09000011111");
    b.dest_addr_ton = 2;
    b.dest_addr_npi = 0;
    set_text(b.destination_addr, "1121312309000");
    set_short_message(b);
    append_message_tlvs(&b.tlv, scratch_tlv());
}

void fill_submit_multi(Rec &r)
{
    auto &b = r.u.submit_multi;
    b.command_id = SUBMIT_MULTI;
    b.sequence_number = 1;
    b.number_of_dests = 3;
    dad_t d;
    std::memset(&d, 0, sizeof d);
    d.dest_flag = 1;
    d.value.sme.dest_addr_ton = 0;
    d.value.sme.dest_addr_npi = 0;
    set_text(d.value.sme.destination_addr, "0900002222");
    build_dad(&b.dest_addr_def, &d);
    d.dest_flag = 2;
    set_text(d.value.dl_name, "list_name_01");
    build_dad(&b.dest_addr_def, &d);
    d.dest_flag = 1;
    d.value.sme.dest_addr_ton = 2;
    d.value.sme.dest_addr_npi = 1;
    set_text(d.value.sme.destination_addr, "1100007777");
    build_dad(&b.dest_addr_def, &d);
    set_text(b.service_type, "SMS");
    b.source_addr_ton = 2;
    b.source_addr_npi = 1;
    set_text(b.source_addr, "09000011111");
    set_short_message(b);
    append_message_tlvs(&b.tlv, scratch_tlv());
}

void fill_submit_multi_resp(Rec &r)
{
    auto &b = r.u.submit_multi_resp;
    b.command_id = SUBMIT_MULTI_RESP;
    b.sequence_number = 1;
    set_text(b.message_id, "88898239379");
    b.no_unsuccess = 3;
    static const struct {
        uint8_t ton, npi;
        const char *addr;
        uint32_t status;
    } entries[] = {{2, 1, "9911112222", 100}, {0, 0, "9922223333", 101}, {2, 1, "9933334444", 102}};
    udad_t u;
    std::memset(&u, 0, sizeof u);
    for (auto &e : entries) {
        u.dest_addr_ton = e.ton;
        u.dest_addr_npi = e.npi;
        set_text(u.destination_addr, e.addr);
        u.error_status_code = e.status;
        build_udad(&b.unsuccess_smes, &u);
    }
}

void fill_deliver_sm(Rec &r)
{
    auto &b = r.u.deliver_sm;
    b.command_id = DELIVER_SM;
    b.sequence_number = 1;
    set_text(b.service_type, "CMT");
    b.source_addr_ton = 2;
    b.source_addr_npi = 1;
    set_text(b.source_addr, "0900001111");
    b.dest_addr_ton = 2;
    b.dest_addr_npi = 1;
    set_text(b.destination_addr, "0900001111");
    set_short_message(b);
    append_message_tlvs(&b.tlv, scratch_tlv());
    append_tlv_message(&b.tlv, scratch_tlv(), TAG_VENDOR_1501); // travels as octets
}

void fill_data_sm(Rec &r)
{
    auto &b = r.u.data_sm;
    b.command_id = DATA_SM;
    b.sequence_number = 1;
    set_text(b.service_type, "CMT");
    b.source_addr_ton = 2;
    b.source_addr_npi = 1;
    set_text(b.source_addr, "0900001111");
    b.dest_addr_ton = 2;
    b.dest_addr_npi = 1;
    set_text(b.destination_addr, "0900001111");
    append_message_tlvs(&b.tlv, scratch_tlv());
}

void fill_query_sm_resp(Rec &r)
{
    auto &b = r.u.query_sm_resp;
    b.command_id = QUERY_SM_RESP;
    b.sequence_number = 1;
    set_text(b.message_id, "88898239379");
    set_text(b.final_date, "No se");
    b.message_state = 1;
    b.error_code = 4;
}

void fill_replace_sm(Rec &r)
{
    auto &b = r.u.replace_sm;
    b.command_id = REPLACE_SM;
    b.sequence_number = 1;
    set_text(b.message_id, "CMT");
    b.source_addr_ton = 2;
    b.source_addr_npi = 1;
    set_text(b.source_addr, "0900001111");
    set_short_message(b);
}

void fill_alert_notification(Rec &r)
{
    auto &b = r.u.alert_notification;
    b.command_id = ALERT_NOTIFICATION;
    b.sequence_number = 1;
    b.source_addr_ton = 2;
    b.source_addr_npi = 1;
    set_text(b.source_addr, "0900001111");
    b.esme_addr_ton = 2;
    b.esme_addr_npi = 1;
    set_text(b.esme_addr, "0900001111");
    append_tlv_val08(&b.tlv, scratch_tlv(), TAG_MS_AVAILABILITY_STATUS, 36);
}

} // namespace

const std::vector<Shape> &shapes()
{
    static const std::vector<Shape> s = {
        {"generic_nack", GENERIC_NACK, fill_generic_nack},
        {"bind_transceiver", BIND_TRANSCEIVER, fill_bind_transceiver},
        {"bind_receiver_resp", BIND_RECEIVER_RESP, fill_bind_receiver_resp},
        {"submit_sm", SUBMIT_SM, fill_submit_sm},
        {"submit_multi", SUBMIT_MULTI, fill_submit_multi},
        {"submit_multi_resp", SUBMIT_MULTI_RESP, fill_submit_multi_resp},
        {"deliver_sm", DELIVER_SM, fill_deliver_sm},
        {"data_sm", DATA_SM, fill_data_sm},
        {"query_sm_resp", QUERY_SM_RESP, fill_query_sm_resp},
        {"replace_sm", REPLACE_SM, fill_replace_sm},
        {"alert_notification", ALERT_NOTIFICATION, fill_alert_notification},
    };
    return s;
}

const Shape &shape(const char *name)
{
    for (auto &s : shapes())
        if (std::strcmp(s.name, name) == 0)
            return s;
    std::abort();
}

} // namespace unit
