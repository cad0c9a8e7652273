#include "rt_records.h"

#include <cstdlib>

namespace unit {

const uint8_t message_text[20] = {'Z', 'a', 'r', 'n', 'o', 'f', ' ', 'Q', 'u', 'i',
                                  'l', 'b', 'e', ' ', 'T', 'e', 'v', 'r', 'i', 'n'};

namespace {

void add_tlv16(tlv_t *&head, uint16_t tag, uint16_t length, uint16_t v)
{
    tlv_t n;
    std::memset(&n, 0, sizeof n);
    n.tag = tag;
    n.length = length;
    n.value.val16 = v;
    build_tlv(&head, &n);
}

void add_tlv8(tlv_t *&head, uint16_t tag, uint8_t v)
{
    tlv_t n;
    std::memset(&n, 0, sizeof n);
    n.tag = tag;
    n.length = 1;
    n.value.val08 = v;
    build_tlv(&head, &n);
}

void add_tlv_message(tlv_t *&head, uint16_t tag)
{
    tlv_t n;
    std::memset(&n, 0, sizeof n);
    n.tag = tag;
    n.length = sizeof message_text;
    std::memcpy(n.value.octet, message_text, sizeof message_text);
    build_tlv(&head, &n);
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
    // sc_interface_version through the 16-bit member with length 1: the
    // codec takes the 1-octet value from val08, the first octet.
    add_tlv16(b.tlv, 0x0210, 1, 0x0034);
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
    b.sm_length = sizeof message_text;
    std::memcpy(b.short_message, message_text, sizeof message_text);
    add_tlv16(b.tlv, 0x0204, 2, 36);
    add_tlv_message(b.tlv, 0x0424);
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
    b.sm_length = sizeof message_text;
    std::memcpy(b.short_message, message_text, sizeof message_text);
    add_tlv16(b.tlv, 0x0204, 2, 36);
    add_tlv_message(b.tlv, 0x0424);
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
    b.sm_length = sizeof message_text;
    std::memcpy(b.short_message, message_text, sizeof message_text);
    add_tlv16(b.tlv, 0x0204, 2, 36);
    add_tlv_message(b.tlv, 0x0424);
    add_tlv_message(b.tlv, 0x1501); // SMSC vendor range: travels as octets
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
    add_tlv16(b.tlv, 0x0204, 2, 36);
    add_tlv_message(b.tlv, 0x0424);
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
    b.sm_length = sizeof message_text;
    std::memcpy(b.short_message, message_text, sizeof message_text);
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
    add_tlv8(b.tlv, 0x0422, 36);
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
