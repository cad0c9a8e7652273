// The text helpers in use: a long text split into submit_sm records and
// encoded, the same parts joined again as a receiver gets them in
// deliver_sm records, and a delivery receipt read.
#include <cstdio>
#include <cstring>
#include <string>

#include <tarvex/text.hpp>
#include <tarvex_params.h>

namespace text = tarvex::text;

int main()
{
    std::string message;
    for (int i = 0; i < 8; ++i)
        message += "Grüße aus Köln: your parcel of 25€ leaves today. ";

    // GSM 03.38 or UCS-2, and what it costs.
    text::gsm7_fit fit = text::fits_gsm7(message);
    std::printf("%zu octets of UTF-8, %s, %zu septets\n", message.size(),
                fit ? "GSM 03.38" : "UCS-2", fit.septets);

    text::split_options opt;
    opt.reference = 0x2A; // the message's concatenation reference, the caller's to count
    auto parts = text::split(message, opt);
    if (!parts) {
        std::printf("split: %s\n", parts.error().text().c_str());
        return 1;
    }

    text::reassembler joiner;
    auto now = std::chrono::milliseconds(0); // the caller's clock
    for (const text::part &p : *parts) {
        submit_sm_t sm;
        std::memset(&sm, 0, sizeof sm);
        sm.command_id = SUBMIT_SM;
        std::strcpy(reinterpret_cast<char *>(sm.destination_addr), "447700900123");
        if (auto r = text::fill_submit_sm(sm, p); !r) {
            std::printf("fill_submit_sm: %s\n", r.error().text().c_str());
            return 1;
        }
        std::uint8_t wire[512];
        int len = 0;
        if (tarvex_pack(SUBMIT_SM, wire, sizeof wire, &len, &sm) != 0) {
            std::printf("tarvex_pack: %s\n", tarvex_strerror);
            return 1;
        }
        std::printf("part: %d octets on the wire, esm_class 0x%02X, sm_length %u\n", len,
                    sm.esm_class, sm.sm_length);
        destroy_tlv(sm.tlv);

        // The receiver's deliver_sm carries the same fields.
        deliver_sm_t dm;
        std::memset(&dm, 0, sizeof dm);
        std::strcpy(reinterpret_cast<char *>(dm.source_addr), "447700900123");
        dm.esm_class = sm.esm_class;
        dm.data_coding = sm.data_coding;
        dm.sm_length = sm.sm_length;
        std::memcpy(dm.short_message, sm.short_message, sm.sm_length);
        auto events = joiner.add(text::incoming_part(dm), now);
        if (!events) {
            std::printf("reassembler: %s\n", events.error().text().c_str());
            return 1;
        }
        for (const text::event &e : *events)
            if (e.kind == text::event_kind::complete) {
                auto back = text::decode(e.msg.data, e.msg.data_coding);
                std::printf("joined %u parts from %s: %s\n", e.msg.total,
                            e.msg.source_addr.c_str(),
                            back && *back == message ? "the same text" : "another text");
            }
    }

    auto receipt = text::parse_receipt("id:6699 sub:001 dlvrd:001 submit date:2401021530 "
                                       "done date:2401021531 stat:DELIVRD err:000 text:Grüße",
                                       "1A2B", std::nullopt);
    if (receipt)
        std::printf("receipt for %s: stat %s, message_state %u, %zu mismatches\n",
                    receipt->message_id->c_str(), receipt->stat->c_str(), *receipt->state,
                    receipt->mismatches.size());
    return 0;
}
