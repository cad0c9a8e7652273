// libFuzzer target of the decoder. Any bytes are decoded with tarvex_unpack2
// and with tarvex_unpack for each of the 27 command_ids. What decodes is
// dumped, encoded again, and decoded again: the second record must dump to
// the same text as the first (command_length aside, since skipped TLVs and
// an empty error response change the size; a failed bind or submit_sm
// response goes out without its body), and encoding it must give the same
// bytes. tarvex_unpack_tlvs must give the result of tarvex_unpack2. A
// failed call must leave an error number and a text. Every list is
// destroyed, also after a failure. Violations abort.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tarvex_params.h"
#include "tarvex_structs.h"

namespace {

constexpr uint32_t command_ids[] = {
#define TVX_PDU(name, constant, id) constant,
#include "def_frame/pdus.def"
};


[[noreturn]] void die(const char *what, uint32_t id, const char *detail)
{
    std::fprintf(stderr, "fuzz_decode: command_id 0x%08X: %s\n%s\n", id, what,
                 detail ? detail : "");
    std::abort();
}

void check_failure_reported(int rc, uint32_t id, const char *call)
{
    if (rc == 0)
        return;
    if (tarvex_errno == 0 || tarvex_strerror[0] == '\0' ||
        !std::memchr(tarvex_strerror, '\0', sizeof tarvex_strerror))
        die(call, id, "failed without an error number and a NUL-terminated text");
}

// Inputs above this size are skipped: no PDU of SMPP v3.4 comes near it, and
// it bounds the dump of a record (about 100 characters per 4-octet TLV) far
// below the size of the text buffers.
constexpr size_t max_input = 8192;

// The text buffers of the dumps.
std::vector<uint8_t> &text_a()
{
    static std::vector<uint8_t> t(1 << 20);
    return t;
}
std::vector<uint8_t> &text_b()
{
    static std::vector<uint8_t> t(1 << 20);
    return t;
}

// Dumps into an exactly sized heap buffer of `size` octets (ASan catches a
// write past it): either the whole text `want` or, with ENOSPC, an empty one.
// The dump writes its last line end before it drops it, so a buffer one
// octet longer than the text and its NUL must always do.
void check_short_dump(uint32_t id, void *rec, const char *want, size_t size)
{
    std::vector<uint8_t> small(size);
    int rc = tarvex_dumpPdu(id, small.data(), static_cast<int>(size), rec);
    bool ok = rc == 0 ? std::strcmp(reinterpret_cast<char *>(small.data()), want) == 0
                      : tarvex_errno == TARVEX_ENOSPC && small[0] == '\0' &&
                            size < std::strlen(want) + 2;
    if (!ok)
        die("tarvex_dumpPdu into a short buffer", id, tarvex_strerror);
}

template <class R> void round_trip(uint32_t id, R &first, size_t in_size, uint8_t salt)
{
    char *a = reinterpret_cast<char *>(text_a().data());
    char *b = reinterpret_cast<char *>(text_b().data());
    int rc = tarvex_dumpPdu(id, text_a().data(), static_cast<int>(text_a().size()), &first);
    check_failure_reported(rc, id, "tarvex_dumpPdu");
    if (rc != 0)
        die("tarvex_dumpPdu of a decoded record", id, tarvex_strerror);
    size_t text_len = std::strlen(a);
    check_short_dump(id, &first, a, salt % (text_len + 2) + 1);

    // An encoding is never much longer than its input: an empty error
    // response grows by its body of empty fields at most.
    std::vector<uint8_t> wire(in_size + 1024);
    int wire_len = 0;
    rc = tarvex_pack(id, wire.data(), static_cast<int>(wire.size()), &wire_len, &first);
    check_failure_reported(rc, id, "tarvex_pack");
    if (rc != 0)
        die("tarvex_pack of a decoded record", id, tarvex_strerror);
    wire.resize(static_cast<size_t>(wire_len)); // ASan guards the exact end

    // A failed bind or submit_sm response goes out as its header alone: the
    // second record must be that header with an empty body.
    bool header_alone = (id == BIND_TRANSMITTER_RESP || id == BIND_RECEIVER_RESP ||
                         id == BIND_TRANSCEIVER_RESP || id == SUBMIT_SM_RESP) &&
                        first.command_status != 0;
    if (header_alone) {
        if (wire_len != 16)
            die("a failed bind or submit_sm response is not the header alone", id, nullptr);
        R head;
        std::memset(&head, 0, sizeof head);
        std::memcpy(&head, &first, 16);
        tarvex_dumpPdu(id, text_a().data(), static_cast<int>(text_a().size()), &head);
    }

    R second;
    std::memset(&second, 0, sizeof second);
    rc = tarvex_unpack(id, &second, wire.data(), wire_len);
    check_failure_reported(rc, id, "tarvex_unpack");
    if (rc != 0) {
        tarvex_destroy_lists(id, &second);
        die("tarvex_unpack of a re-encoded record", id, tarvex_strerror);
    }
    if (second.command_length != static_cast<uint32_t>(wire_len))
        die("command_length differs from the encoded size", id, nullptr);
    second.command_length = first.command_length;
    rc = tarvex_dumpPdu(id, text_b().data(), static_cast<int>(text_b().size()), &second);
    if (rc != 0 || std::strcmp(a, b) != 0) {
        std::fprintf(stderr, "first:\n%s\nsecond:\n%s\n", a, b);
        tarvex_destroy_lists(id, &second);
        die("the re-encoded PDU decodes to another record", id, tarvex_strerror);
    }

    std::vector<uint8_t> again(wire.size());
    int again_len = 0;
    rc = tarvex_pack(id, again.data(), static_cast<int>(again.size()), &again_len, &second);
    tarvex_destroy_lists(id, &second);
    if (rc != 0 || again_len != wire_len ||
        std::memcmp(again.data(), wire.data(), wire.size()) != 0)
        die("encoding the decoded record again gives other bytes", id, tarvex_strerror);
}

// Runs `f(record)` with the union viewed as the record of type `id`;
// returns false when `id` is not one of the 27.
template <class F> bool with_record(uint32_t id, tarvex_any_record &rec, F &&f)
{
    switch (id) {
#define TVX_PDU(name, constant, id)                                               \
    case constant:                                                            \
        f(rec.name);                                                          \
        return true;
#include "def_frame/pdus.def"
    default:
        return false;
    }
}

// Decodes into `rec` (tarvex_unpack with `id`, or tarvex_unpack2 when
// `by_header`), checks what decoded, and frees the lists.
void decode(bool by_header, uint32_t id, const uint8_t *data, size_t size)
{
    static tarvex_any_record rec;
    std::memset(&rec, 0, sizeof rec);
    int len = static_cast<int>(size);
    int rc = by_header ? tarvex_unpack2(&rec, data, len)
                       : tarvex_unpack(id, &rec, data, len);
    check_failure_reported(rc, id, by_header ? "tarvex_unpack2" : "tarvex_unpack");
    uint8_t salt = size ? data[size / 2] : 0;
    bool known = with_record(id, rec, [&](auto &r) {
        if (rc == 0) {
            if (r.command_id != id)
                die("decoded record has another command_id", id, nullptr);
            round_trip(id, r, size, salt);
        }
        tarvex_destroy_lists(id, &r);
    });
    if (rc == 0 && !known)
        die("decoded a PDU of an unknown command_id", id, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > max_input)
        return -1;
    static uint8_t hex[2048];
    tarvex_dumpBuf(hex, sizeof hex, const_cast<uint8_t *>(data), static_cast<int>(size));

    // tarvex_unpack2 takes the type from octets 4 to 7; when it fails the
    // record may still hold nodes of that type.
    uint32_t id = 0;
    if (size >= 8)
        id = static_cast<uint32_t>(data[4]) << 24 | static_cast<uint32_t>(data[5]) << 16 |
             static_cast<uint32_t>(data[6]) << 8 | data[7];
    decode(true, id, data, size);
    for (uint32_t want : command_ids)
        decode(false, want, data, size);

    // tarvex_unpack_tlvs checks what tarvex_unpack2 checks: the same result,
    // but where it makes more list nodes than the bound allows (the TLVs
    // after a list-less body, which tarvex_unpack2 skips without nodes).
    static tarvex_any_record rec;
    std::memset(&rec, 0, sizeof rec);
    int rc2 = tarvex_unpack2(&rec, data, static_cast<int>(size));
    tarvex_destroy_lists(id, &rec);
    tlv_t *list = nullptr;
    int rc = tarvex_unpack_tlvs(data, static_cast<int>(size), &list);
    check_failure_reported(rc, id, "tarvex_unpack_tlvs");
    destroy_tlv(list);
    if (rc != rc2 && !(rc == TARVEX_ECOUNT && rc2 == 0))
        die("tarvex_unpack_tlvs and tarvex_unpack2 disagree", id, tarvex_strerror);
    return 0;
}
