/* Records through the codec for the C++ interface: encode and to_record run
 * the C API's own encoder and decoder with a status of the call's own, and
 * encoded_size walks the record with the encoder's sizes. */
#include <climits>

#include "call_status.h"
#include "codec_core.h"
#include "codec_names.h"
#include "codec_visit.h"
#include "record_codec.h"
#include "tarvex/encode.hpp"
#include "tarvex/record.hpp"

namespace tarvex {
namespace {

// The octets each field takes on the wire, as the encoder writes it.
struct Sizer {
    size_t n = 0;
    bool u8(const char *, uint8_t, Kind) { return (n += 1); }
    bool u16(const char *, uint16_t, Kind) { return (n += 2); }
    bool u32(const char *, uint32_t, Kind) { return (n += 4); }
    bool cstr(const char *, const uint8_t *s, size_t width)
    {
        const void *nul = std::memchr(s, 0, width);
        n += nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - s) + 1 : width;
        return true;
    }
    bool ostr(const char *, const uint8_t *, size_t width, const char *, unsigned len)
    {
        n += len < width ? len : width;
        return true;
    }
    bool tlv_value(const char *, const tlv_t &t)
    {
        n += t.length < sizeof t.value.octet ? t.length : sizeof t.value.octet;
        return true;
    }
    bool bad_dest_flag(const char *, uint8_t) { return true; }
    template <class Node> bool nodes(Node *head)
    {
        for (Node *p = head; p; p = p->next)
            visit(*p, *this);
        return true;
    }
    bool tlvs(const char *, tlv_t *head) { return nodes(head); }
    bool dads(const char *, dad_t *head, const char *, unsigned) { return nodes(head); }
    bool udads(const char *, udad_t *head, const char *, unsigned) { return nodes(head); }
};

} // namespace

namespace detail {

// A record that the quiet pass refused, encoded again for the error's text.
[[gnu::cold, gnu::noinline]] error encode_refused(std::uint32_t id, void *rec, std::uint8_t *buf,
                                                  int size)
{
    CallStatus cs;
    Status st = cs.status();
    int len = 0;
    pack_record(st, "tarvex::encode", id, buf, size, &len, rec);
    return cs.refusal("tarvex::encode", pdu_name(id));
}

result<std::size_t> encode(std::uint32_t id, const void *rec, std::span<std::uint8_t> out)
{
    int size = out.size() > INT_MAX ? INT_MAX : static_cast<int>(out.size());
    int len = 0;
    std::uint8_t no_room[1];
    std::uint8_t *buf = out.empty() ? no_room : out.data();
    void *r = const_cast<void *>(rec);
    if (pack_record_quiet(id, buf, size, &len, r) != 0) [[unlikely]]
        return encode_refused(id, r, buf, size);
    return static_cast<std::size_t>(len);
}

std::size_t encoded_size(std::uint32_t id, const void *rec)
{
    Sizer s;
    if (body_left_out_on_error(id) && record_command_status(rec) != 0) {
        header_t h;
        std::memcpy(&h, rec, sizeof h);
        visit(h, s);
    } else {
        with_record(id, const_cast<void *>(rec), [&](auto &r) { return visit(r, s); });
    }
    return s.n;
}

result<void> to_record(std::uint32_t id, void *rec, std::span<const std::uint8_t> pdu)
{
    CallStatus cs;
    Status st = cs.status();
    if (pdu.size() > INT_MAX)
        return make_error(TARVEX_ELENGTH, "tarvex::to_record: %zu octets are more than a record "
                                          "is decoded from",
                          pdu.size());
    if (unpack_record(st, "tarvex::to_record", &id, rec, pdu.data(),
                      static_cast<int>(pdu.size())) != 0)
        return cs.error();
    return {};
}

} // namespace detail
} // namespace tarvex
