// Reassembly of incoming parts: out of order, duplicates, a missing part
// released after its time, the limits with the oldest released first, the
// three carriers, and parts read from deliver_sm records.
#include <gtest/gtest.h>

#include <cstring>

#include "tarvex_params.h"
#include "text.hpp"
#include "text_util.h"

namespace {

using namespace tarvex::text;
using std::chrono::milliseconds;
using textutil::Bytes;
using textutil::unhex;

// A part with a concatenation UDH (8-bit reference) and its text.
struct Part {
    Bytes sm;
    incoming in(const char *src = "111", const char *dst = "222") const
    {
        incoming i;
        i.source_addr = src;
        i.destination_addr = dst;
        i.esm_class = 0x40;
        i.short_message = sm;
        return i;
    }
};

Part udh_part(std::uint8_t ref, std::uint8_t total, std::uint8_t seq, const std::string &text)
{
    // UDHL 5, IEI 00 (concatenation, 8-bit reference), length 3, ref, total, seq
    const std::uint8_t udh[] = {0x05, 0x00, 0x03, ref, total, seq};
    Part p;
    p.sm.assign(udh, udh + sizeof udh);
    for (char c : text)
        p.sm.push_back(static_cast<std::uint8_t>(c));
    return p;
}

std::string text_of(const message &m) { return std::string(m.data.begin(), m.data.end()); }

std::vector<event> add(reassembler &r, const incoming &in, long ms)
{
    auto ev = r.add(in, milliseconds(ms));
    EXPECT_TRUE(ev) << ev.error().text();
    return ev ? std::move(*ev) : std::vector<event>{};
}

TEST(Reassembler, OutOfOrderAndDuplicates)
{
    reassembler r;
    Part p1 = udh_part(7, 3, 1, "Hello, "), p2 = udh_part(7, 3, 2, "wor"), p3 = udh_part(7, 3, 3, "ld");
    EXPECT_TRUE(add(r, p3.in(), 0).empty());
    EXPECT_TRUE(add(r, p1.in(), 10).empty());
    auto dup = add(r, p1.in(), 20);
    ASSERT_EQ(dup.size(), 1u);
    EXPECT_EQ(dup[0].kind, event_kind::duplicate);
    EXPECT_EQ(r.open_messages(), 1u);
    EXPECT_EQ(r.open_octets(), 9u); // the duplicate is not held twice
    auto done = add(r, p2.in(), 30);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].kind, event_kind::complete);
    EXPECT_EQ(text_of(done[0].msg), "Hello, world");
    EXPECT_EQ(done[0].msg.source_addr, "111");
    EXPECT_EQ(done[0].msg.destination_addr, "222");
    EXPECT_EQ(done[0].msg.reference, 7);
    EXPECT_EQ(done[0].msg.total, 3);
    EXPECT_TRUE(done[0].msg.missing.empty());
    EXPECT_EQ(r.open_messages(), 0u);
    EXPECT_EQ(r.open_octets(), 0u);
}

// A part that comes again after its message completed (an SMSC that
// resends a deliver_sm whose response it missed) is dropped while the
// message is remembered, and opens nothing that would expire later.
TEST(Reassembler, DuplicateAfterCompletionIsDropped)
{
    reassembler::limits l;
    l.timeout = milliseconds(1000);
    reassembler r(l);
    Part p1 = udh_part(5, 2, 1, "Hel"), p2 = udh_part(5, 2, 2, "lo");
    add(r, p1.in(), 0);
    ASSERT_EQ(add(r, p2.in(), 10).size(), 1u);
    auto dup = add(r, p1.in(), 20);
    ASSERT_EQ(dup.size(), 1u);
    EXPECT_EQ(dup[0].kind, event_kind::duplicate);
    EXPECT_EQ(text_of(dup[0].msg), "Hel");
    EXPECT_EQ(dup[0].msg.reference, 5);
    EXPECT_EQ(dup[0].msg.total, 2);
    EXPECT_EQ(r.open_messages(), 0u);
    EXPECT_TRUE(r.expire(milliseconds(900)).empty());

    // Remembered for the timeout after completion (at 10 ms): then the
    // part opens a message again.
    EXPECT_EQ(add(r, p2.in(), 1009).size(), 1u);
    EXPECT_TRUE(add(r, p2.in(), 1010).empty());
    EXPECT_EQ(r.open_messages(), 1u);
}

// The reference reused for another text opens a new message at once.
TEST(Reassembler, ReusedReferenceAfterCompletionOpensAMessage)
{
    reassembler r;
    add(r, udh_part(5, 2, 1, "Hel").in(), 0);
    add(r, udh_part(5, 2, 2, "lo").in(), 1);
    EXPECT_TRUE(add(r, udh_part(5, 2, 2, "ld").in(), 2).empty());
    auto ev = add(r, udh_part(5, 2, 1, "Wor").in(), 3);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, event_kind::complete);
    EXPECT_EQ(text_of(ev[0].msg), "World");
}

// The memory holds `completed_memory` messages, the oldest forgotten
// first; 0 remembers none.
TEST(Reassembler, CompletedMemoryIsBounded)
{
    for (std::size_t memory : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(memory);
        reassembler::limits l;
        l.completed_memory = memory;
        reassembler r(l);
        for (std::uint8_t ref : {1, 2}) {
            add(r, udh_part(ref, 2, 1, "a").in(), 0);
            add(r, udh_part(ref, 2, 2, "b").in(), 0);
        }
        EXPECT_TRUE(add(r, udh_part(1, 2, 1, "a").in(), 1).empty()); // forgotten: opens
        auto dup = add(r, udh_part(2, 2, 1, "a").in(), 1);
        EXPECT_EQ(dup.size(), memory);
        EXPECT_EQ(r.open_messages(), 2 - memory);
    }
}

TEST(Reassembler, KeysKeepMessagesApart)
{
    reassembler r;
    // Same reference from two senders, and to two recipients.
    EXPECT_TRUE(add(r, udh_part(1, 2, 1, "A1").in("a", "x"), 0).empty());
    EXPECT_TRUE(add(r, udh_part(1, 2, 1, "B1").in("b", "x"), 0).empty());
    EXPECT_TRUE(add(r, udh_part(1, 2, 1, "C1").in("a", "y"), 0).empty());
    auto a = add(r, udh_part(1, 2, 2, "A2").in("a", "x"), 0);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(text_of(a[0].msg), "A1A2");
    EXPECT_EQ(r.open_messages(), 2u);
}

TEST(Reassembler, MissingPartIsReleasedAfterItsTime)
{
    reassembler::limits l;
    l.timeout = milliseconds(1000);
    reassembler r(l);
    add(r, udh_part(9, 3, 1, "one ").in(), 100);
    add(r, udh_part(9, 3, 3, "three").in(), 600);
    EXPECT_TRUE(r.expire(milliseconds(1099)).empty());
    auto gone = r.expire(milliseconds(1100)); // 1000 ms after the first part
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].kind, event_kind::expired);
    EXPECT_EQ(text_of(gone[0].msg), "one three");
    EXPECT_EQ(gone[0].msg.missing, Bytes{2});
    EXPECT_EQ(r.open_messages(), 0u);
    // The late part opens a new message of its own.
    EXPECT_TRUE(add(r, udh_part(9, 3, 2, "two ").in(), 1200).empty());
    EXPECT_EQ(r.open_messages(), 1u);
    // Offering a part releases what is overdue first.
    auto ev = add(r, udh_part(10, 2, 1, "x").in(), 2200);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, event_kind::expired);
    EXPECT_EQ(ev[0].msg.missing, (Bytes{1, 3}));
}

TEST(Reassembler, LimitsReleaseTheOldestFirst)
{
    reassembler::limits l;
    l.max_messages = 2;
    l.max_octets = 10;
    reassembler r(l);
    add(r, udh_part(1, 2, 1, "aaa").in(), 0);
    add(r, udh_part(2, 2, 1, "bbb").in(), 1);
    auto ev = add(r, udh_part(3, 2, 1, "ccc").in(), 2); // a third message: 1 goes
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, event_kind::evicted);
    EXPECT_EQ(ev[0].msg.reference, 1);
    EXPECT_EQ(text_of(ev[0].msg), "aaa");
    EXPECT_EQ(ev[0].msg.missing, Bytes{2});
    EXPECT_EQ(r.open_octets(), 6u);

    ev = add(r, udh_part(3, 2, 2, "cccccc").in(), 3); // 12 octets: 2 goes, 3 completes
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, event_kind::evicted);
    EXPECT_EQ(ev[0].msg.reference, 2);
    EXPECT_EQ(ev[1].kind, event_kind::complete);
    EXPECT_EQ(text_of(ev[1].msg), "ccccccccc");
    EXPECT_EQ(r.open_messages(), 0u);

    // A part above the octet limit on its own is released at once.
    ev = add(r, udh_part(4, 2, 1, "0123456789A").in(), 4);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, event_kind::evicted);
    EXPECT_EQ(text_of(ev[0].msg), "0123456789A");
    EXPECT_EQ(r.open_octets(), 0u);
}

TEST(Reassembler, WholeMessagesAndOtherCarriers)
{
    reassembler r;
    // No UDH: complete at once.
    Bytes plain = textutil::bytes("hi");
    incoming in;
    in.source_addr = "1";
    in.short_message = plain;
    auto ev = add(r, in, 0);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, event_kind::complete);
    EXPECT_EQ(text_of(ev[0].msg), "hi");

    // sar_* parameters, 16-bit reference.
    Bytes a = textutil::bytes("sar "), b = textutil::bytes("parts");
    in.sar = segment{0x1234, 2, 2};
    in.short_message = b;
    EXPECT_TRUE(add(r, in, 0).empty());
    in.sar = segment{0x1234, 2, 1};
    in.short_message = a;
    ev = add(r, in, 0);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(text_of(ev[0].msg), "sar parts");
    EXPECT_EQ(ev[0].msg.reference, 0x1234);

    // A 16-bit reference UDH: 06 08 04 ref ref total seq.
    Bytes u1 = unhex("06 08 04 AB CD 02 01 41"), u2 = unhex("06 08 04 AB CD 02 02 42");
    incoming x;
    x.esm_class = 0x40;
    x.short_message = u2;
    EXPECT_TRUE(add(r, x, 0).empty());
    x.short_message = u1;
    ev = add(r, x, 0);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(text_of(ev[0].msg), "AB");
    EXPECT_EQ(ev[0].msg.reference, 0xABCD);

    // message_payload: the whole text in one piece.
    Bytes payload = textutil::bytes("all of it");
    incoming y;
    y.short_message = {};
    y.message_payload = std::span<const std::uint8_t>(payload);
    ev = add(r, y, 0);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(text_of(ev[0].msg), "all of it");

    // A concatenation element with numbers out of range is ignored: the
    // part stands alone (TS 23.040 9.2.3.24.1).
    Bytes bad = unhex("05 00 03 01 02 03 41");
    x.short_message = bad;
    ev = add(r, x, 0);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(text_of(ev[0].msg), "A");
}

TEST(Reassembler, BadUdhIsAnErrorThatChangesNothing)
{
    reassembler r;
    add(r, udh_part(1, 2, 1, "a").in(), 0);
    Bytes bad = unhex("09 00 03 01 02 02 41"); // UDHL 9, 6 octets after it
    incoming in;
    in.source_addr = "111";
    in.destination_addr = "222";
    in.esm_class = 0x40;
    in.short_message = bad;
    auto ev = r.add(in, milliseconds(100000000));
    ASSERT_FALSE(ev);
    EXPECT_EQ(ev.error().code(), TARVEX_EUDH);
    EXPECT_EQ(ev.error().text(),
              "reassembler::add: parse_udh: UDHL 9 runs past the 6 octets after it");
    EXPECT_EQ(r.open_messages(), 1u); // not even expired
}

// Packed GSM 03.38 parts: each part's septets start after its own fill bits,
// so they are unpacked before they are joined. The first part's last septet,
// '@' (0x00), ends on its octet boundary (1 + 153 * 7 bits = 134 octets): it
// is text, not padding.
TEST(Reassembler, PackedPartsAreJoinedAsSeptets)
{
    split_options opt;
    opt.packed = true;
    opt.reference = 0x55;
    std::string text = std::string(152, 'x') + "@" + std::string(47, 'y') + "€";
    auto parts = split(text, opt);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2u);
    reassembler::limits l;
    l.packed = true;
    reassembler r(l);
    incoming i;
    i.esm_class = 0x40;
    i.short_message = (*parts)[1].short_message;
    EXPECT_TRUE(add(r, i, 0).empty());
    i.short_message = (*parts)[0].short_message;
    auto ev = add(r, i, 0);
    ASSERT_EQ(ev.size(), 1u);
    auto back = decode(ev[0].msg.data, ev[0].msg.data_coding);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, text);
}

// deliver_sm records through incoming_part: UDH parts and a data_sm-like
// part with the sar_* parameters in the record's list.
TEST(Reassembler, PartsFromDeliverSmRecords)
{
    auto fill = [](deliver_sm_t &sm, const Bytes &udh_and_text) {
        std::memset(&sm, 0, sizeof sm);
        sm.command_id = DELIVER_SM;
        std::strcpy(reinterpret_cast<char *>(sm.source_addr), "4477");
        std::strcpy(reinterpret_cast<char *>(sm.destination_addr), "100");
        sm.esm_class = 0x40;
        sm.data_coding = 0x08;
        sm.sm_length = static_cast<std::uint8_t>(udh_and_text.size());
        std::memcpy(sm.short_message, udh_and_text.data(), udh_and_text.size());
    };
    deliver_sm_t a, b;
    fill(a, unhex("05 00 03 2A 02 01 04 1F 04 40")); // "Пр"
    fill(b, unhex("05 00 03 2A 02 02 04 38"));       // "и"
    reassembler r;
    EXPECT_TRUE(add(r, incoming_part(b), 0).empty());
    auto ev = add(r, incoming_part(a), 0);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].msg.source_addr, "4477");
    EXPECT_EQ(ev[0].msg.data_coding, 0x08);
    EXPECT_EQ(*decode(ev[0].msg.data, ev[0].msg.data_coding), "При");

    data_sm_t d;
    std::memset(&d, 0, sizeof d);
    std::strcpy(reinterpret_cast<char *>(d.source_addr), "5");
    tlv_t t;
    std::memset(&t, 0, sizeof t);
    t.tag = 0x020C, t.length = 2, t.value.val16 = 0x0101;
    build_tlv(&d.tlv, &t);
    t.tag = 0x020E, t.length = 1, t.value.val08 = 2;
    build_tlv(&d.tlv, &t);
    t.tag = 0x020F, t.length = 1, t.value.val08 = 1;
    build_tlv(&d.tlv, &t);
    t.tag = 0x0424, t.length = 3;
    std::memcpy(t.value.octet, "abc", 3);
    build_tlv(&d.tlv, &t);
    incoming in = incoming_part(d);
    ASSERT_TRUE(in.sar);
    EXPECT_EQ(in.sar->reference, 0x0101);
    EXPECT_EQ(in.sar->total, 2);
    EXPECT_EQ(in.sar->seqnum, 1);
    ASSERT_TRUE(in.message_payload);
    EXPECT_EQ(std::string(in.message_payload->begin(), in.message_payload->end()), "abc");
    destroy_tlv(d.tlv);
}

} // namespace
