// Builds a submit_sm with optional parameters as an owned record, encodes it
// into a vector and reads it back as a view. Every step that can fail says
// why, as a value: a text too long for its field is refused, not cut.
#include <cstdio>
#include <vector>

#include <tarvex/tarvex.hpp>

namespace {

int fail(const tarvex::error &e)
{
    std::printf("error %d: %s\n", e.code(), e.text().c_str());
    return 1;
}

} // namespace

int main()
{
    namespace tlv = tarvex::tlv;
    tarvex::record<submit_sm_t> sm;
    sm->sequence_number = 1;
    sm->dest_addr_ton = static_cast<std::uint8_t>(tarvex::ton::international);
    sm->dest_addr_npi = static_cast<std::uint8_t>(tarvex::npi::isdn);
    sm->registered_delivery = 1;
    for (auto r : {sm.set_text(&submit_sm_t::source_addr, "12345"),
                   sm.set_text(&submit_sm_t::destination_addr, "447700900123"),
                   sm.add_tlv(tlv::user_message_reference, 36),
                   sm.add_tlv(tlv::message_payload, "Hello from libtarvex in C++")})
        if (!r)
            return fail(r.error());

    // Refused: destination_addr holds 20 characters and its NUL.
    if (auto r = sm.set_text(&submit_sm_t::destination_addr, "4477009001234567890123"); !r)
        std::printf("refused as it should be: %s\n\n", r.error().text().c_str());

    std::vector<std::uint8_t> wire;
    tarvex::result<std::size_t> n = tarvex::encode(sm, wire);
    if (!n)
        return fail(n.error());
    std::printf("%zu octets on the wire:", *n);
    for (std::uint8_t b : wire)
        std::printf(" %02X", b);
    std::printf("\n\n");

    auto back = tarvex::decode_as<tarvex::submit_sm_view>(wire);
    if (!back)
        return fail(back.error());
    auto payload = tarvex::find_tlv(*back, tlv::message_payload);
    std::printf("to %.*s: \"%.*s\", user_message_reference %u\n\n",
                static_cast<int>(back->destination_addr().size()), back->destination_addr().data(),
                payload ? static_cast<int>(payload->size()) : 0,
                payload ? reinterpret_cast<const char *>(payload->data()) : "",
                unsigned{tarvex::find_tlv(*back, tlv::user_message_reference).value_or(0)});
    std::printf("%s\n", tarvex::to_string(*back).c_str());
    return 0;
}
