/* tarvex_unpack, tarvex_unpack2: an SMPP v3.4 PDU from untrusted bytes into
 * a zeroed record. The framing is checked first (len and command_length at
 * least 16 and equal, a known command_id), then the body is decoded inside
 * it: every fetch checks the octets left, every count from the wire is
 * checked against both the octets left and the field it fills, and nothing
 * is read past `len` or written past a field. Each list node is linked into
 * the record as soon as it is allocated, so that after a failure the caller's
 * destroy call frees everything. */
#include <cstdio>

#include "codec_cstr.h"
#include "codec_error.h"
#include "codec_names.h"
#include "codec_reader.h"
#include "codec_visit.h"
#include "tarvex_heap.h"
#include "tarvex_structs.h"

namespace tarvex {
namespace {

constexpr size_t header_size = 16;

// Smallest wire size of a list entry, from its field list: integers at their
// width, every text empty (its NUL alone).
struct MinSize {
    size_t n = 0;
    bool u8(const char *, uint8_t, Kind) { return (n += 1); }
    bool u16(const char *, uint16_t, Kind) { return (n += 2); }
    bool u32(const char *, uint32_t, Kind) { return (n += 4); }
    bool cstr(const char *, const uint8_t *, size_t) { return (n += 1); }
    bool tlv_value(const char *, const tlv_t &) { return true; }
    bool bad_dest_flag(const char *, uint8_t) { return true; }
};

template <class Node> size_t min_wire_size(Node node)
{
    MinSize m;
    visit(node, m);
    return m.n;
}

// A destination is the smaller of an SME address and a distribution list.
size_t min_dad_wire_size()
{
    dad_t sme{}, list{};
    sme.dest_flag = 1;
    list.dest_flag = 2;
    size_t a = min_wire_size(sme), b = min_wire_size(list);
    return a < b ? a : b;
}

const size_t min_dad_size = min_dad_wire_size();
const size_t min_udad_size = min_wire_size(udad_t{});

// A new node starts empty, so that one a failed decode leaves behind holds
// no stale heap bytes; a tlv_t's 1024-octet value is only ever read up to
// its length.
void clear_node(tlv_t &t)
{
    t.tag = 0;
    t.length = 0;
}
template <class Node> void clear_node(Node &n) { std::memset(&n, 0, sizeof n); }

struct Decoder {
    Reader in;
    Place at;

    TARVEX_FIELD_CALL bool have(const char *field, size_t n)
    {
        if (n <= in.left()) [[likely]]
            return true;
        return truncated(field, n);
    }
    [[gnu::cold, gnu::noinline]] bool truncated(const char *field, size_t n)
    {
        return fail(at, TARVEX_ETRUNC, field, in.offset(),
                    "needs %zu octets, %zu left in the PDU", n, in.left());
    }

    TARVEX_FIELD_CALL bool u8(const char *f, uint8_t &v, Kind)
    {
        if (!have(f, 1))
            return false;
        v = in.get8();
        return true;
    }
    TARVEX_FIELD_CALL bool u16(const char *f, uint16_t &v, Kind)
    {
        if (!have(f, 2))
            return false;
        v = in.get16();
        return true;
    }
    TARVEX_FIELD_CALL bool u32(const char *f, uint32_t &v, Kind)
    {
        if (!have(f, 4))
            return false;
        v = in.get32();
        return true;
    }
    TARVEX_FIELD_CALL bool cstr(const char *f, uint8_t *dst, size_t width)
    {
        size_t left = in.left();
        size_t n = copy_cstr(dst, in.p, width < left ? width : left);
        if (n == 0) [[unlikely]]
            return bad_cstr(f, width);
        in.p += n;
        return true;
    }
    [[gnu::cold, gnu::noinline]] bool bad_cstr(const char *f, size_t width)
    {
        if (in.left() < width)
            return fail(at, TARVEX_ETRUNC, f, in.offset(),
                        "no NUL before the end of the PDU (%zu octets left, field of %zu)",
                        in.left(), width);
        return fail(at, TARVEX_ECSTR, f, in.offset(), "no NUL within %zu octets", width);
    }
    TARVEX_FIELD_CALL bool ostr(const char *f, uint8_t *dst, size_t width, uint8_t len)
    {
        if (len > width)
            return fail(at, TARVEX_ESMLEN, f, in.offset() - 1, "length %u above %zu",
                        len, width);
        if (!have(f, len))
            return false;
        in.get(dst, len);
        return true;
    }
    TARVEX_FIELD_CALL bool tlv_value(const char *f, tlv_t &t)
    {
        if (t.length > sizeof t.value.octet)
            return fail(at, TARVEX_ETLVLEN, f, in.offset() - 2, "length %u above %zu",
                        t.length, sizeof t.value.octet);
        if (!have(f, t.length))
            return false;
        if (tlv_int_size(t.tag) == 0) {
            in.get(t.value.octet, t.length);
            return true;
        }
        switch (t.length) {
        case 1: t.value.val08 = in.get8(); return true;
        case 2: t.value.val16 = in.get16(); return true;
        case 4: t.value.val32 = in.get32(); return true;
        default:
            return fail(at, TARVEX_ETLVLEN, f, in.offset() - 2,
                        "length %u of integer parameter 0x%04X is not 1, 2 or 4",
                        t.length, t.tag);
        }
    }
    bool bad_dest_flag(const char *f, uint8_t flag)
    {
        return fail(at, TARVEX_EDESTFLAG, f, in.offset() - 1,
                    "dest_flag %u is neither 1 (SME address) nor 2 (distribution list)",
                    flag);
    }

    // Allocates one node, links it at *tail and advances tail.
    template <class Node> Node *append(Node **&tail)
    {
        Node *n = static_cast<Node *>(tarvex_malloc(sizeof(Node)));
        if (!n) {
            fail(at, TARVEX_ENOMEM, "", in.offset(), "out of memory for a list node");
            return nullptr;
        }
        clear_node(*n);
        n->next = nullptr;
        *tail = n;
        tail = &n->next;
        return n;
    }
    template <class Node> static Node **tail_of(Node *&head)
    {
        Node **tail = &head;
        while (*tail)
            tail = &(*tail)->next;
        return tail;
    }
    bool tlvs(const char *f, tlv_t *&head)
    {
        tlv_t **tail = tail_of(head);
        for (int i = 0; in.left() > 0; ++i) {
            at.list = f;
            at.index = i;
            tlv_t *n = append(tail);
            if (!n || !visit(*n, *this))
                return false;
        }
        at.list = nullptr;
        return true;
    }
    template <class Node>
    bool counted(const char *f, Node *&head, uint8_t count, size_t min_size)
    {
        if (count > in.left() / min_size)
            return fail(at, TARVEX_ECOUNT, f, in.offset() - 1,
                        "count %u asks for more entries than the %zu octets left hold",
                        count, in.left());
        Node **tail = tail_of(head);
        for (int i = 0; i < count; ++i) {
            at.list = f;
            at.index = i;
            Node *n = append(tail);
            if (!n || !visit(*n, *this))
                return false;
        }
        at.list = nullptr;
        return true;
    }
    bool dads(const char *f, dad_t *&head, uint8_t count)
    {
        return counted(f, head, count, min_dad_size);
    }
    bool udads(const char *f, udad_t *&head, uint8_t count)
    {
        return counted(f, head, count, min_udad_size);
    }

    // Optional parameters after the body of a record that has no list for
    // them: checked like any others, then dropped; the status text names them.
    bool skip_tlvs()
    {
        tlv_t scratch;
        int skipped = 0;
        char tags[256];
        size_t used = 0;
        tags[0] = '\0';
        for (; in.left() > 0; ++skipped) {
            at.list = "tlv";
            at.index = skipped;
            if (!visit(scratch, *this))
                return false;
            if (used + 8 < sizeof tags)
                used += static_cast<size_t>(std::snprintf(
                    tags + used, sizeof tags - used, "%s0x%04X", skipped ? " " : "",
                    scratch.tag));
        }
        at.list = nullptr;
        if (skipped)
            append_status("%s: %s has no optional parameter list: skipped %d TLV%s: %s%s",
                          at.call, at.pdu, skipped, skipped == 1 ? "" : "s", tags,
                          used + 8 >= sizeof tags ? " ..." : "");
        return true;
    }
};

int unpack(const char *call, const uint32_t *want, void *rec, const uint8_t *buf, int len)
{
    clear_status();
    if (!rec || !buf || len < 0)
        return fail_call(call, TARVEX_EARG, "null record or buffer, or negative length");
    if (static_cast<size_t>(len) < header_size)
        return fail_call(call, TARVEX_ELENGTH,
                         "%d octets are shorter than the 16-octet PDU header", len);
    uint32_t command_length = load32(buf);
    uint32_t id = load32(buf + 4);
    const char *name = pdu_name(id);
    if (!name)
        return fail_call(call, TARVEX_ECMDID,
                         "command_id 0x%08X at octet 4 is not an SMPP v3.4 PDU", id);
    if (want && *want != id)
        return fail_call(call, TARVEX_EMISMATCH,
                         "the PDU is a %s (0x%08X), not the %s (0x%08X) asked for",
                         name, id, pdu_name(*want) ? pdu_name(*want) : "unknown PDU", *want);
    if (command_length < header_size || command_length != static_cast<uint32_t>(len))
        return fail_call(call, TARVEX_ELENGTH,
                         "%s: command_length %u at octet 0 %s", name, command_length,
                         command_length < header_size ? "is below the 16-octet header"
                                                      : "differs from the octets given");
    Decoder d{{buf, buf, buf + len}, {call, name}};

    // SMSCs refuse a bind or a submission with a header alone: a response
    // with a non-zero command_status and no body is a complete PDU.
    uint32_t status = load32(buf + 8);
    if (len == header_size && status != 0 && (id & 0x80000000u)) {
        header_t h;
        visit(h, d);
        std::memcpy(rec, &h, sizeof h);
        return 0;
    }
    bool ok = with_record(id, rec, [&](auto &r) {
        return visit(r, d) && d.skip_tlvs();
    });
    return ok ? 0 : tarvex_errno;
}

} // namespace
} // namespace tarvex

extern "C" {

int tarvex_unpack(uint32_t id, void *rec, const uint8_t *buf, int len)
{
    return tarvex::unpack("tarvex_unpack", &id, rec, buf, len);
}

int tarvex_unpack2(void *rec, const uint8_t *buf, int len)
{
    return tarvex::unpack("tarvex_unpack2", nullptr, rec, buf, len);
}

} // extern "C"
