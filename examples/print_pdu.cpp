// Reads one PDU from a file (a capture of its wire bytes), decodes it as a
// view and prints it twice: as the record dump and as JSON. A deliver_sm that
// is a delivery receipt also gets its receipted_message_id and message_state.
//   print_pdu capture.bin
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <tarvex/tarvex.hpp>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s capture.bin\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
    if (!file.eof() && !file) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }

    tarvex::result<tarvex::pdu_view> pdu = tarvex::decode(bytes);
    if (!pdu) {
        std::printf("error %d: %s\n", pdu.error().code(), pdu.error().text().c_str());
        return 1;
    }
    std::printf("%.*s, sequence_number %u, %zu octets\n\n", static_cast<int>(pdu->name().size()),
                pdu->name().data(), pdu->sequence_number(), pdu->bytes().size());
    std::printf("%s\n\n%s\n", tarvex::to_string(*pdu).c_str(), tarvex::to_json(*pdu).c_str());

    if (const auto *sm = std::get_if<tarvex::deliver_sm_view>(&pdu->body())) {
        auto id = tarvex::find_tlv(*sm, tarvex::tlv::receipted_message_id);
        auto state = tarvex::find_tlv(*sm, tarvex::tlv::message_state);
        if (id && state)
            std::printf("\nreceipt for %.*s: %s\n", static_cast<int>(id->size()), id->data(),
                        tarvex::to_string(*state).c_str());
    }
    return 0;
}
