// libFuzzer target of the C++ interface: any bytes through decode, to_json,
// to_string, the list ranges, to_record and encode. The view decoder must
// agree with tarvex_unpack2 on the same bytes (the same error number and
// text, naming its own call, or the same dump); a view's record must encode
// to exactly the bytes it was decoded from (a refusal aside: a response of
// the header alone encodes with its body, a refused bind or submission as
// its header alone) and decode again to the same
// JSON. Views take TLV values beyond the 1024 octets of a record and the
// parameters of list-less PDUs: only those are refused by to_record.
// Violations abort.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tarvex/tarvex.hpp>

#include "call_texts.h"

namespace {

[[noreturn]] void die(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "fuzz_views: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// Calls f(record) with an empty record of the type `id` names; false when
// it names none.
template <class F> bool with_record_of(std::uint32_t id, F &&f)
{
    switch (id) {
#define TVX_PDU(name, constant, id)                                                           \
    case id: {                                                                                \
        tarvex::record<name##_t> r;                                                           \
        f(r);                                                                                 \
        return true;                                                                          \
    }
#include "def_frame/pdus.def"
    default:
        return false;
    }
}

std::string c_dump(std::uint32_t id, void *rec)
{
    static thread_local std::string text;
    text.assign(1 << 20, '\0');
    auto *t = reinterpret_cast<std::uint8_t *>(text.data());
    if (tarvex_dumpPdu(id, t, static_cast<int>(text.size()), rec) != 0)
        die("tarvex_dumpPdu of a decoded record", tarvex_strerror);
    return text.c_str();
}

// The record decoder's outcome on the same bytes: 0 and its dump, or the
// error and its text.
struct COutcome {
    int err = TARVEX_ECMDID;
    std::string text;
};
COutcome record_decode(const std::uint8_t *data, size_t size, std::uint32_t id)
{
    COutcome c;
    auto run = [&](auto &rec) {
        c.err = tarvex_unpack2(&rec.get(), data, static_cast<int>(size));
        c.text = c.err ? tarvex_strerror : c_dump(id, &rec.get());
    };
    if (!with_record_of(id, run)) {
        tarvex::record<generic_nack_t> none; // refused before any list is touched
        run(none);
    }
    return c;
}

void check_lists(const tarvex::pdu_view &v)
{
    size_t n = 0;
    for (const tarvex::tlv_view &t : v.tlvs())
        n += t.value().size() == t.length() ? 1 : 0;
    if (n != v.tlvs().size())
        die("a TLV's value differs from its length", tarvex::to_json(v));
    std::visit(
        [&](const auto &b) {
            if constexpr (requires { b.dest_addr_def(); }) {
                size_t d = 0;
                for (const tarvex::dad_view &e : b.dest_addr_def())
                    d += e.dest_flag() == 1 || e.dest_flag() == 2;
                if (d != b.number_of_dests())
                    die("the destinations differ from number_of_dests", tarvex::to_json(v));
            }
            if constexpr (requires { b.unsuccess_smes(); }) {
                size_t u = 0;
                for (const tarvex::udad_view &e : b.unsuccess_smes())
                    u += e.destination_addr().size() < 21;
                if (u != b.no_unsuccess())
                    die("the unsuccessful destinations differ from no_unsuccess",
                        tarvex::to_json(v));
            }
        },
        v.body());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size > 16384)
        return -1;
    std::span<const std::uint8_t> bytes(data, size);
    std::uint32_t id = size >= 8 ? std::uint32_t{data[4]} << 24 | std::uint32_t{data[5]} << 16 |
                                       std::uint32_t{data[6]} << 8 | data[7]
                                 : 0;
    COutcome c = record_decode(data, size, id);
    tarvex::result<tarvex::pdu_view> v = tarvex::decode(bytes);

    if (!v) {
        if (v.error().code() == 0 || v.error().text().empty())
            die("decode failed without an error", "");
        bool record_limit = c.err == TARVEX_ETLVLEN && v.error().code() == TARVEX_ETRUNC;
        if (!record_limit &&
            (c.err != v.error().code() ||
             testutil::renamed(c.text, "tarvex_unpack2", "tarvex::decode") != v.error().text()))
            die("the view decoder and tarvex_unpack2 disagree",
                c.text + "\n" + v.error().text());
        return 0;
    }

    std::string json = tarvex::to_json(*v);
    if (json.rfind("{\"pdu\":\"", 0) != 0 || json.back() != '}')
        die("to_json is not one object", json);
    std::string dump = tarvex::to_string(*v);
    check_lists(*v);

    std::visit(
        [&](const auto &body) {
            auto rec = tarvex::to_record(body);
            if (!rec) {
                int e = rec.error().code();
                if (e != TARVEX_ETLVLEN && e != TARVEX_ENOSPC)
                    die("to_record refused a view for another reason", rec.error().text());
                if (e == TARVEX_ETLVLEN &&
                    (c.err != e ||
                     testutil::renamed(c.text, "tarvex_unpack2", "tarvex::to_record") !=
                         rec.error().text()))
                    die("to_record and tarvex_unpack2 disagree", c.text + "\n" + rec.error().text());
                if (e == TARVEX_ENOSPC && dump.rfind(c.text + "\ntlv[0] ", 0) != 0)
                    die("the dump of a list-less PDU's view is not the record's and its TLVs",
                        c.text + "\n---\n" + dump);
                return;
            }
            if (c.err != 0 || dump != c.text)
                die("the view's dump differs from tarvex_unpack2's record", c.text + "\n---\n" + dump);
            std::vector<std::uint8_t> wire;
            auto n = tarvex::encode(*rec, wire);
            if (!n)
                die("encode of a view's record", n.error().text());
            if (*n != tarvex::encoded_size(*rec))
                die("encoded_size differs from what encode wrote", json);
            // A response with a non-zero command_status may come as its
            // header alone (a record encodes it with its empty body), and
            // a refused bind or submission encodes as its header alone.
            bool refused = (id & 0x80000000u) &&
                           v->command_status() != tarvex::command_status::ESME_ROK;
            bool header_alone = refused && (size == 16 || wire.size() == 16);
            if (header_alone && wire.size() == 16 &&
                std::memcmp(wire.data() + 4, data + 4, 12) != 0)
                die("a refusal encodes to another header", json);
            if (!header_alone && (wire.size() != size || std::memcmp(wire.data(), data, size) != 0))
                die("a view's record encodes to other bytes", json);
            auto again = tarvex::decode(wire);
            if (!again)
                die("the encoding of a view's record does not decode", again.error().text());
            if (!header_alone && tarvex::to_json(*again) != json)
                die("the re-encoded PDU decodes to another view", json);
        },
        v->body());
    return 0;
}
