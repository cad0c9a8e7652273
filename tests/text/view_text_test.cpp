// The text helpers on views: a PDU written out octet by octet, read as a
// view and as a C record, gives the same part and the same receipt; and a
// view carries what a record cannot, a message_payload above 1024 octets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tarvex.hpp"
#include "text.hpp"
#include "text_util.h"

namespace {

using namespace tarvex::text;
using textutil::Bytes;
using textutil::unhex;

// A PDU written field by field: big-endian integers, C-Octet Strings with
// their NUL, and command_length set at the end.
struct Pdu {
    Bytes b;
    explicit Pdu(std::uint32_t command_id) { u32(0).u32(command_id).u32(0).u32(1); }
    Pdu &u8(std::uint8_t v) { return b.push_back(v), *this; }
    Pdu &u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v >> 8)).u8(v & 0xFF); }
    Pdu &u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v >> 16)).u16(v & 0xFFFF); }
    Pdu &cstr(const std::string &s) { return octets(Bytes(s.begin(), s.end())).u8(0); }
    Pdu &octets(const Bytes &o) { return b.insert(b.end(), o.begin(), o.end()), *this; }
    Pdu &tlv(std::uint16_t tag, const Bytes &v)
    {
        return u16(tag).u16(static_cast<std::uint16_t>(v.size())).octets(v);
    }
    // deliver_sm and submit_sm share their body up to short_message.
    Pdu &sm_body(std::uint8_t esm_class, std::uint8_t data_coding, const Bytes &short_message)
    {
        cstr("").u8(1).u8(1).cstr("447700900123").u8(1).u8(1).cstr("12345");
        u8(esm_class).u8(0).u8(0).cstr("").cstr("").u8(0).u8(0).u8(data_coding).u8(0);
        return u8(static_cast<std::uint8_t>(short_message.size())).octets(short_message);
    }
    Bytes done()
    {
        Bytes out = b;
        auto n = static_cast<std::uint32_t>(out.size());
        for (int i = 0; i < 4; ++i)
            out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
        return out;
    }
};

Bytes ascii(const std::string &s) { return Bytes(s.begin(), s.end()); }

template <class View> View view_of(const Bytes &pdu)
{
    auto v = tarvex::decode_as<View>(pdu);
    EXPECT_TRUE(v) << v.error().text();
    return *v;
}

void expect_same_part(const incoming &a, const incoming &b)
{
    EXPECT_EQ(a.source_addr, b.source_addr);
    EXPECT_EQ(a.destination_addr, b.destination_addr);
    EXPECT_EQ(a.esm_class, b.esm_class);
    EXPECT_EQ(a.data_coding, b.data_coding);
    EXPECT_EQ(Bytes(a.short_message.begin(), a.short_message.end()),
              Bytes(b.short_message.begin(), b.short_message.end()));
    ASSERT_EQ(a.message_payload.has_value(), b.message_payload.has_value());
    if (a.message_payload) {
        EXPECT_EQ(Bytes(a.message_payload->begin(), a.message_payload->end()),
                  Bytes(b.message_payload->begin(), b.message_payload->end()));
    }
    ASSERT_EQ(a.sar.has_value(), b.sar.has_value());
    if (a.sar) {
        EXPECT_EQ(a.sar->reference, b.sar->reference);
        EXPECT_EQ(a.sar->total, b.sar->total);
        EXPECT_EQ(a.sar->seqnum, b.sar->seqnum);
    }
}

TEST(TextOnViews, ReceiptOfAView)
{
    std::string text = "id:6699 sub:001 dlvrd:001 submit date:2401021530 done date:2401021531 "
                       "stat:DELIVRD err:000 text:Hi";
    Bytes pdu = Pdu(0x00000005)
                    .sm_body(0x04, 0x00, ascii(text))
                    .tlv(0x001E, ascii(std::string("1A2B", 5))) // receipted_message_id and its NUL
                    .tlv(0x0427, {0x02})                        // message_state DELIVERED
                    .done();
    auto v = view_of<tarvex::deliver_sm_view>(pdu);
    auto r = parse_receipt(v);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->id, "6699");
    EXPECT_EQ(r->receipted_message_id, "1A2B");
    EXPECT_EQ(r->message_state_param, 2);
    EXPECT_EQ(r->message_id, "1A2B");
    EXPECT_EQ(r->state, 2);
    EXPECT_EQ(r->text, "Hi");
    EXPECT_TRUE(r->mismatches.empty());

    // The record of the same octets reads alike.
    tarvex::record<deliver_sm_t> rec;
    ASSERT_EQ(tarvex_unpack(DELIVER_SM, &rec.get(), pdu.data(), static_cast<int>(pdu.size())), 0)
        << tarvex_strerror;
    expect_same_part(incoming_part(v), incoming_part(rec.get()));
    auto rr = parse_receipt(rec.get());
    ASSERT_TRUE(rr);
    EXPECT_EQ(rr->id, r->id);
    EXPECT_EQ(rr->done_date, r->done_date);
    EXPECT_EQ(rr->message_id, r->message_id);
    EXPECT_EQ(rr->state, r->state);
}

// A receipt in a message_payload of 1500 octets (the text padded with
// spaces): a record cannot hold it, a view can.
TEST(TextOnViews, ReceiptInALongMessagePayload)
{
    std::string text = "id:77 stat:UNDELIV err:001 text:" + std::string(1468, ' ');
    ASSERT_EQ(text.size(), 1500u);
    Bytes pdu = Pdu(0x00000005).sm_body(0x04, 0x01, {}).tlv(0x0424, ascii(text)).done();
    auto v = view_of<tarvex::deliver_sm_view>(pdu);
    auto r = parse_receipt(v);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->message_id, "77");
    EXPECT_EQ(r->state, 5);
    EXPECT_EQ(r->err, "001");
    tarvex::record<deliver_sm_t> rec;
    EXPECT_EQ(tarvex_unpack(DELIVER_SM, &rec.get(), pdu.data(), static_cast<int>(pdu.size())),
              TARVEX_ETLVLEN);
}

// Two data_sm parts carried by the sar_* parameters, each with a
// message_payload of 1100 octets, joined in order whatever order they come.
TEST(TextOnViews, DataSmPartsAboveARecordsParameter)
{
    auto part = [](std::uint8_t seq, char fill) {
        return Pdu(0x00000103)
            .cstr("").u8(1).u8(1).cstr("447700900123").u8(1).u8(1).cstr("12345")
            .u8(0x00).u8(0).u8(0x01) // esm_class, registered_delivery, data_coding IA5
            .tlv(0x020C, {0x01, 0x2C}) // sar_msg_ref_num 300
            .tlv(0x020E, {0x02})
            .tlv(0x020F, {seq})
            .tlv(0x0424, Bytes(1100, static_cast<std::uint8_t>(fill)))
            .done();
    };
    Bytes second = part(2, 'b'), first = part(1, 'a');
    reassembler joiner;
    auto ev = joiner.add(incoming_part(view_of<tarvex::data_sm_view>(second)),
                         std::chrono::milliseconds(0));
    ASSERT_TRUE(ev && ev->empty());
    incoming in = incoming_part(view_of<tarvex::data_sm_view>(first));
    ASSERT_TRUE(in.sar && in.message_payload);
    EXPECT_EQ(in.sar->reference, 300);
    EXPECT_EQ(in.message_payload->size(), 1100u);
    ev = joiner.add(in, std::chrono::milliseconds(1));
    ASSERT_TRUE(ev);
    ASSERT_EQ(ev->size(), 1u);
    EXPECT_EQ((*ev)[0].kind, event_kind::complete);
    EXPECT_EQ((*ev)[0].msg.reference, 300);
    EXPECT_EQ((*ev)[0].msg.data, [] {
        Bytes b(2200, 'a');
        std::fill(b.begin() + 1100, b.end(), 'b');
        return b;
    }());
}

// submit_sm and deliver_sm parts with a concatenation UDH or the sar_*
// parameters: the view and the record give the same part.
TEST(TextOnViews, PartsOfViewsAndRecordsAgree)
{
    const Bytes udh_part = unhex("05 00 03 2A 02 01 48 69");
    struct Case {
        const char *what;
        std::uint32_t command_id;
        Bytes pdu;
    } cases[] = {
        {"submit_sm with a UDH", 0x00000004, Pdu(0x00000004).sm_body(0x40, 0x00, udh_part).done()},
        {"deliver_sm with a UDH", 0x00000005, Pdu(0x00000005).sm_body(0x40, 0x08, udh_part).done()},
        {"submit_sm with sar_*", 0x00000004,
         Pdu(0x00000004)
             .sm_body(0x00, 0x00, ascii("Hi"))
             .tlv(0x020C, {0x00, 0x07})
             .tlv(0x020E, {0x03})
             .tlv(0x020F, {0x02})
             .done()},
        {"deliver_sm with a 1-octet sar_msg_ref_num", 0x00000005,
         Pdu(0x00000005)
             .sm_body(0x00, 0x00, ascii("Hi"))
             .tlv(0x020C, {0x07})
             .tlv(0x020E, {0x03})
             .tlv(0x020F, {0x02})
             .done()},
    };
    auto agree = []<class View>(const Bytes &pdu) {
        tarvex::record<typename View::record_type> rec;
        ASSERT_EQ(tarvex_unpack(static_cast<std::uint32_t>(View::pdu_id), &rec.get(), pdu.data(),
                                static_cast<int>(pdu.size())),
                  0)
            << tarvex_strerror;
        expect_same_part(incoming_part(view_of<View>(pdu)), incoming_part(rec.get()));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.command_id == 0x00000004)
            agree.operator()<tarvex::submit_sm_view>(c.pdu);
        else
            agree.operator()<tarvex::deliver_sm_view>(c.pdu);
    }
    incoming sar = incoming_part(view_of<tarvex::submit_sm_view>(cases[2].pdu));
    ASSERT_TRUE(sar.sar);
    EXPECT_EQ(sar.sar->reference, 7);
    EXPECT_EQ(sar.sar->total, 3);
    EXPECT_EQ(sar.sar->seqnum, 2);
}

} // namespace
