// Reads captures of PDUs (each file one PDU or several back to back, as
// they came over TCP), decodes each as a view without copying it, and
// prints the delivery receipts among them: the message they are for, its
// state and dates, and where the text and the parameters disagree.
//   read_receipts capture.bin...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <tarvex/tarvex.hpp>
#include <tarvex/text.hpp>

namespace text = tarvex::text;

namespace {

std::string date_of(const std::optional<text::receipt_time> &t)
{
    if (!t)
        return "?";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", t->year, t->month, t->day, t->hour,
                  t->minute);
    return buf;
}

void show(const tarvex::deliver_sm_view &sm)
{
    // esm_class bits 2 to 5 give the message type: 0x04 is a receipt.
    if ((static_cast<std::uint8_t>(sm.esm_class()) & 0x3C) != 0x04)
        return;
    tarvex::result<text::receipt> r = text::parse_receipt(sm);
    if (!r) {
        std::printf("a receipt from %.*s that does not read: %s\n",
                    static_cast<int>(sm.source_addr().size()), sm.source_addr().data(),
                    r.error().text().c_str());
        return;
    }
    std::string state = r->state ? tarvex::to_string(tarvex::message_state{*r->state}) : "?";
    std::printf("receipt for %s: %s, submitted %s, done %s, err %s\n",
                r->message_id.value_or("?").c_str(), state.c_str(),
                date_of(r->submit_time).c_str(), date_of(r->done_time).c_str(),
                r->err.value_or("?").c_str());
    for (const text::receipt_mismatch &m : r->mismatches)
        std::printf("  %s: the text says %s, the parameter %s\n", m.field.c_str(), m.text.c_str(),
                    m.parameter.c_str());
}

// Each PDU of `bytes`, framed by its command_length.
int read_all(const char *name, std::span<const std::uint8_t> bytes)
{
    int failures = 0;
    while (!bytes.empty()) {
        std::size_t len = 0;
        for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
            len = len << 8 | bytes[i];
        if (bytes.size() < 16 || len < 16 || len > bytes.size()) {
            std::printf("%s: %zu octets left that are no whole PDU\n", name, bytes.size());
            return failures + 1;
        }
        tarvex::result<tarvex::pdu_view> pdu = tarvex::decode(bytes.first(len));
        if (!pdu) {
            std::printf("%s: %s\n", name, pdu.error().text().c_str());
            ++failures;
        } else if (const auto *sm = std::get_if<tarvex::deliver_sm_view>(&pdu->body())) {
            show(*sm);
        }
        bytes = bytes.subspan(len);
    }
    return failures;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s capture.bin...\n", argv[0]);
        return 2;
    }
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
        if (!file.eof() && !file) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
            return 1;
        }
        failures += read_all(argv[i], bytes);
    }
    return failures ? 1 : 0;
}
