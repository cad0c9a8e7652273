// PDUs of the engine's tests, worked out by hand from SMPP v3.4, octet by
// octet. The header-only ones come from header(), whose four fields are
// all there is to them.
#ifndef TARVEX_SESSION_TEST_WIRE_H
#define TARVEX_SESSION_TEST_WIRE_H

#include <cstdint>
#include <vector>

namespace sessiontest::wire {

using Bytes = std::vector<std::uint8_t>;

// A 16-octet PDU: command_length 16, then command_id, command_status and
// sequence_number, each 4 octets, big-endian.
inline Bytes header(std::uint32_t id, std::uint32_t status, std::uint32_t seq)
{
    Bytes b = {0x00, 0x00, 0x00, 0x10};
    for (std::uint32_t v : {id, status, seq})
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<std::uint8_t>(v >> shift));
    return b;
}

// Command ids and statuses used below.
constexpr std::uint32_t generic_nack = 0x80000000;
constexpr std::uint32_t unbind = 0x00000006;
constexpr std::uint32_t unbind_resp = 0x80000006;
constexpr std::uint32_t enquire_link = 0x00000015;
constexpr std::uint32_t enquire_link_resp = 0x80000015;
constexpr std::uint32_t submit_sm_resp_id = 0x80000004;
constexpr std::uint32_t rinvcmdlen = 0x00000002;
constexpr std::uint32_t rinvcmdid = 0x00000003;
constexpr std::uint32_t rinvbndsts = 0x00000004;
constexpr std::uint32_t rsyserr = 0x00000008;
constexpr std::uint32_t rthrottled = 0x00000058;
constexpr std::uint32_t rmsgqful = 0x00000014;

// bind_transceiver of system_id "esme1", password "pw", sequence_number 1.
inline const Bytes bind_trx_1 = {
    0x00, 0x00, 0x00, 0x1E,             // command_length 30
    0x00, 0x00, 0x00, 0x09,             // command_id bind_transceiver
    0x00, 0x00, 0x00, 0x00,             // command_status
    0x00, 0x00, 0x00, 0x01,             // sequence_number 1
    'e',  's',  'm',  'e',  '1',  0x00, // system_id "esme1"
    'p',  'w',  0x00,                   // password "pw"
    0x00,                               // system_type ""
    0x34,                               // interface_version 3.4
    0x00,                               // addr_ton
    0x00,                               // addr_npi
    0x00,                               // address_range ""
};

// bind_transceiver_resp, ESME_ROK, system_id "SMSC", sequence_number 1.
inline const Bytes bind_trx_resp_1 = {
    0x00, 0x00, 0x00, 0x15,       // command_length 21
    0x80, 0x00, 0x00, 0x09,       // command_id bind_transceiver_resp
    0x00, 0x00, 0x00, 0x00,       // command_status ESME_ROK
    0x00, 0x00, 0x00, 0x01,       // sequence_number 1
    'S',  'M',  'S',  'C',  0x00, // system_id "SMSC"
};

// bind_transceiver_resp, ESME_ROK, system_id "", sequence_number 1.
inline const Bytes bind_trx_resp_1_empty = {
    0x00, 0x00, 0x00, 0x11, // command_length 17
    0x80, 0x00, 0x00, 0x09, // command_id bind_transceiver_resp
    0x00, 0x00, 0x00, 0x00, // command_status ESME_ROK
    0x00, 0x00, 0x00, 0x01, // sequence_number 1
    0x00,                   // system_id ""
};

// bind_transceiver_resp refused, ESME_RINVPASWD: the header alone.
inline const Bytes bind_trx_resp_1_refused = {
    0x00, 0x00, 0x00, 0x10, // command_length 16
    0x80, 0x00, 0x00, 0x09, // command_id bind_transceiver_resp
    0x00, 0x00, 0x00, 0x0E, // command_status ESME_RINVPASWD
    0x00, 0x00, 0x00, 0x01, // sequence_number 1
};

// submit_sm to "123" of the text "hi", everything else empty or 0.
inline Bytes submit_sm(std::uint8_t seq)
{
    return {
        0x00, 0x00, 0x00, 0x26, // command_length 38
        0x00, 0x00, 0x00, 0x04, // command_id submit_sm
        0x00, 0x00, 0x00, 0x00, // command_status
        0x00, 0x00, 0x00, seq,  // sequence_number
        0x00,                   // service_type ""
        0x00,                   // source_addr_ton
        0x00,                   // source_addr_npi
        0x00,                   // source_addr ""
        0x00,                   // dest_addr_ton
        0x00,                   // dest_addr_npi
        '1',  '2',  '3',  0x00, // destination_addr "123"
        0x00,                   // esm_class
        0x00,                   // protocol_id
        0x00,                   // priority_flag
        0x00,                   // schedule_delivery_time ""
        0x00,                   // validity_period ""
        0x00,                   // registered_delivery
        0x00,                   // replace_if_present_flag
        0x00,                   // data_coding
        0x00,                   // sm_default_msg_id
        0x02,                   // sm_length 2
        'h',  'i',              // short_message "hi"
    };
}

// submit_sm_resp, ESME_ROK, message_id "m1".
inline Bytes submit_sm_resp(std::uint8_t seq)
{
    return {
        0x00, 0x00, 0x00, 0x13, // command_length 19
        0x80, 0x00, 0x00, 0x04, // command_id submit_sm_resp
        0x00, 0x00, 0x00, 0x00, // command_status ESME_ROK
        0x00, 0x00, 0x00, seq,  // sequence_number
        'm',  '1',  0x00,       // message_id "m1"
    };
}

// deliver_sm from "9" to "123" of the text "yo".
inline Bytes deliver_sm(std::uint8_t seq)
{
    return {
        0x00, 0x00, 0x00, 0x27, // command_length 39
        0x00, 0x00, 0x00, 0x05, // command_id deliver_sm
        0x00, 0x00, 0x00, 0x00, // command_status
        0x00, 0x00, 0x00, seq,  // sequence_number
        0x00,                   // service_type ""
        0x00,                   // source_addr_ton
        0x00,                   // source_addr_npi
        '9',  0x00,             // source_addr "9"
        0x00,                   // dest_addr_ton
        0x00,                   // dest_addr_npi
        '1',  '2',  '3',  0x00, // destination_addr "123"
        0x00,                   // esm_class
        0x00,                   // protocol_id
        0x00,                   // priority_flag
        0x00,                   // schedule_delivery_time ""
        0x00,                   // validity_period ""
        0x00,                   // registered_delivery
        0x00,                   // replace_if_present_flag
        0x00,                   // data_coding
        0x00,                   // sm_default_msg_id
        0x02,                   // sm_length 2
        'y',  'o',              // short_message "yo"
    };
}

// deliver_sm_resp with `status` and its body: message_id, always "".
inline Bytes deliver_sm_resp(std::uint8_t status, std::uint8_t seq)
{
    return {
        0x00, 0x00, 0x00, 0x11,   // command_length 17
        0x80, 0x00, 0x00, 0x05,   // command_id deliver_sm_resp
        0x00, 0x00, 0x00, status, // command_status
        0x00, 0x00, 0x00, seq,    // sequence_number
        0x00,                     // message_id ""
    };
}

} // namespace sessiontest::wire

#endif
