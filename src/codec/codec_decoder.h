/* The one decoder of SMPP v3.4 PDUs from untrusted bytes. Every check and
 * every error text lives here: the framing (check_frame), each field kind,
 * the TLV rules, the list counts and the bound on list nodes. Where the
 * decoded fields go is the destination's business (the Dest parameter), so
 * that a destination other than the C records (views that note where each
 * field stands instead of copying it) decodes with the very same checks.
 *
 * A destination provides:
 *   keeps_tlv_octets               whether it keeps every TLV value as its
 *                                  octets (views), integers included: then
 *                                  an integer's size only decides a warning
 *   max_tlv_value                  largest TLV value it takes (a policy: the
 *                                  records hold 1024 octets, the wire 65535)
 *   integer(slot, v)               stores a fetched integer
 *   cstr(reader, slot, width)      takes a C-Octet String through the reader,
 *                                  returns its octets with the NUL, or 0
 *   octets(reader, slot, n)        takes n octets through the reader
 *   tlv_tag(node), tlv_length(node)
 *   tlv_int(reader, node, size, v) an integer parameter of 1, 2 or 4 octets,
 *                                  just taken through the reader
 *   tlv_octets(reader, node, n)    any other parameter value, as octets
 *   open_list(reader, head)        a list to append to, from its head; its
 *                                  first entry stands at the reader
 *   append(list)                   a new empty node linked at its end, or null
 *                                  when no memory is left
 *   node_type(list)                a null pointer of the node type, which
 *                                  picks the node's smallest wire size
 * and a scratch tlv node type (tlv_node) for the parameters it skips. The
 * pass is run through visit(record, decoder) with check_frame first, as
 * unpack_record in codec_decode.cpp does; the node bound and the octet-kept
 * warning hold for every destination.
 * Reader fetches fail without moving; this decoder turns each failure into
 * its error text. */
#ifndef TARVEX_CODEC_DECODER_H
#define TARVEX_CODEC_DECODER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "codec_faults.h"
#include "codec_names.h"
#include "codec_reader.h"
#include "codec_runs.h"
#include "codec_status.h"
#include "codec_visit.h"

namespace tarvex {

constexpr size_t header_size = 16;

// The most list nodes that one decode creates. No real PDU comes near it:
// a counted list holds at most 255 entries (its count is one octet), and
// SMPP v3.4 defines 44 optional parameters, which a PDU carries once each;
// 512 leaves room for both and for vendor parameters besides. It bounds what
// hostile bytes can cost: without it, a megabyte of 4-octet empty TLVs would
// ask for 250,000 nodes of 1040 octets.
constexpr int max_list_nodes = 512;

// ---- Framing ----

struct Frame {
    uint32_t id = 0;
    const char *name = nullptr; // of the PDU named by command_id
    // A response with a non-zero command_status and the header alone: SMSCs
    // refuse a bind or a submission that way, and it is a complete PDU.
    bool header_only = false;
};

// The checks of check_frame after the command_id's: the one asked for
// (unless `want` is null), and command_length equal to the octets given.
// fr.id and fr.name are set: a decoder that dispatched on the command_id
// knows both and starts here. Quietly (see Decoder), a failure gives its
// number and records nothing.
template <bool Quiet = false, class St>
inline int check_frame_named(St &st, const char *call, const uint32_t *want,
                             const uint8_t *buf, size_t len, Frame &fr)
{
    if (want && *want != fr.id) [[unlikely]] {
        if constexpr (Quiet)
            return TARVEX_EMISMATCH;
        else
            return fail_call(st, call, TARVEX_EMISMATCH,
                         "the PDU is a %s (0x%08X), not the %s (0x%08X) asked for", fr.name,
                         fr.id, pdu_name(*want) ? pdu_name(*want) : "unknown PDU", *want);
    }
    uint32_t command_length = load32(buf);
    if (command_length < header_size || command_length != len) [[unlikely]] {
        if constexpr (Quiet)
            return TARVEX_ELENGTH;
        else
            return fail_call(st, call, TARVEX_ELENGTH, "%s: command_length %u at octet 0 %s",
                         fr.name, command_length,
                         command_length < header_size ? "is below the 16-octet header"
                                                      : "differs from the octets given");
    }
    fr.header_only = len == header_size && load32(buf + 8) != 0 && (fr.id & 0x80000000u);
    return 0;
}

[[gnu::cold, gnu::noinline]] inline int fault_short_header(Status &st, const char *call,
                                                           size_t len)
{
    return fail_call(st, call, TARVEX_ELENGTH,
                     "%zu octets are shorter than the 16-octet PDU header", len);
}

// Checks what precedes any body: at least a header, a known command_id,
// the one asked for (unless `want` is null), and command_length equal to
// the octets given. Returns 0, or the error recorded in `st`.
inline int check_frame(Status &st, const char *call, const uint32_t *want, const uint8_t *buf,
                       size_t len, Frame &fr)
{
    if (len < header_size)
        return fault_short_header(st, call, len);
    fr.id = load32(buf + 4);
    fr.name = pdu_name(fr.id);
    if (!fr.name)
        return fail_call(st, call, TARVEX_ECMDID,
                         "command_id 0x%08X at octet 4 is not an SMPP v3.4 PDU", fr.id);
    return check_frame_named(st, call, want, buf, len, fr);
}

// ---- Smallest wire sizes of the counted list entries ----

// A destination is the smaller of an SME address and a distribution list.
constexpr size_t min_dad_wire_size = [] {
    dad_t sme{}, list{};
    sme.dest_flag = 1;
    list.dest_flag = 2;
    size_t a = min_wire_size(sme), b = min_wire_size(list);
    return a < b ? a : b;
}();
constexpr size_t min_udad_wire_size = min_wire_size(udad_t{});
inline size_t min_entry_size(const dad_t *) { return min_dad_wire_size; }
inline size_t min_entry_size(const udad_t *) { return min_udad_wire_size; }

// ---- The field checks ----

[[gnu::cold, gnu::noinline]] inline bool fault_truncated(Status &st, Place at, const char *field,
                                                         long offset, size_t n, size_t left)
{
    return fail(st, at, TARVEX_ETRUNC, field, offset, "needs %zu octets, %zu left in the PDU", n,
                left);
}

// A text without NUL where it was looked for: the end of the PDU, or its width.
[[gnu::cold, gnu::noinline]] inline bool fault_cstr(Status &st, Place at, const char *f,
                                                    long offset, size_t left, size_t width)
{
    if (left < width)
        return fail(st, at, TARVEX_ETRUNC, f, offset,
                    "no NUL before the end of the PDU (%zu octets left, field of %zu)", left,
                    width);
    return fault_no_nul(st, at, f, offset, width);
}

[[gnu::cold, gnu::noinline]] inline void warn_kept_as_octets(Status &st, Place at, long offset,
                                                             uint16_t tag, unsigned len)
{
    warn(st, at, "", offset, "tag 0x%04X %s: length %u, kept as octets", tag, tlv_tag_name(tag),
         len);
}

// The decoding pass. Its failure paths are free functions given copies of
// what they report, so that the Decoder's address is never taken.
//
// A quiet pass (Quiet) makes the same checks and only learns whether the
// PDU passes them: a failure records nothing and no warning is made, so
// that a caller who drops warnings pays for no text on the way. It fails
// exactly where the full pass fails; a caller that needs the error's text
// runs the full pass then.
template <class Dest, bool Quiet = false> struct Decoder {
    Reader in;
    Place at;
    std::conditional_t<Quiet, NoStatus, Status &> st;
    Dest dest;
    int nodes = 0; // list nodes created so far
    FieldRuns<Quiet> runs{}; // a quiet pass's checks of fixed fields

    // Inlined, so that no failure path takes the decoder's address (which
    // would keep its position in memory on the paths that succeed).
    TARVEX_FIELD_CALL bool truncated(const char *field, size_t n)
    {
        if constexpr (Quiet)
            return false;
        else
            return fault_truncated(st, at, field, in.offset(), n, in.left());
    }

    template <class T, class Slot> TARVEX_FIELD_CALL bool integer(const char *f, Slot &s)
    {
        T v;
        if constexpr (Quiet) {
            if (!runs.reserve(sizeof v, in.left())) [[unlikely]]
                return false;
            in.take_be(v);
        } else {
            if (!in.get_be(v)) [[unlikely]]
                return truncated(f, sizeof v);
        }
        dest.integer(s, v);
        return true;
    }
    template <class Slot> TARVEX_FIELD_CALL bool u8(const char *f, Slot &s, Kind)
    {
        return integer<uint8_t>(f, s);
    }
    template <class Slot> TARVEX_FIELD_CALL bool u16(const char *f, Slot &s, Kind)
    {
        return integer<uint16_t>(f, s);
    }
    template <class Slot> TARVEX_FIELD_CALL bool u32(const char *f, Slot &s, Kind)
    {
        return integer<uint32_t>(f, s);
    }
    template <class Slot> TARVEX_FIELD_CALL bool cstr(const char *f, Slot &s, size_t width)
    {
        if (dest.cstr(in, s, width) == 0) [[unlikely]] {
            if constexpr (Quiet)
                return false;
            else
                return fault_cstr(st, at, f, in.offset(), in.left(), width);
        }
        runs.took_variable(1);
        return true;
    }
    // An octet string of `len` octets, `len` from the field `len_field` that
    // stands right before it.
    template <class Slot>
    TARVEX_FIELD_CALL bool ostr(const char *f, Slot &s, size_t width, const char *len_field,
                                unsigned len)
    {
        if (len > width) [[unlikely]] {
            if constexpr (Quiet)
                return false;
            else
                return fault_octets_length(st, at, len_field, in.offset() - 1, len, width);
        }
        if (!dest.octets(in, s, len)) [[unlikely]]
            return truncated(f, len);
        runs.took_variable(0);
        return true;
    }
    // The value of a TLV whose tag and length were just fetched. A standard
    // integer parameter of 1, 2 or 4 octets is an integer; every other value
    // is kept as its octets, also an integer parameter of another length (seen
    // in real receipts), which the status text names as a warning.
    template <class Node> TARVEX_FIELD_CALL bool tlv_value(const char *f, Node &t)
    {
        runs.took_variable(0);
        unsigned len = dest.tlv_length(t);
        uint16_t tag = dest.tlv_tag(t);
        if (len > Dest::max_tlv_value) [[unlikely]] {
            if constexpr (Quiet)
                return false;
            else
                return fault_tlv_length(st, at, in.offset() - 2, len, Dest::max_tlv_value);
        }
        if constexpr (Quiet && Dest::keeps_tlv_octets) // no warning to make
            return dest.tlv_octets(in, t, len);
        int size = tlv_int_size(tag);
        if (size != 0) {
            switch (len) {
            case 1: return tlv_integer<uint8_t>(f, t);
            case 2: return tlv_integer<uint16_t>(f, t);
            case 4: return tlv_integer<uint32_t>(f, t);
            default: break;
            }
        }
        if (!dest.tlv_octets(in, t, len)) [[unlikely]]
            return truncated(f, len);
        if constexpr (!Quiet)
            if (size != 0) [[unlikely]]
                warn_kept_as_octets(st, at, in.offset() - static_cast<long>(len) - 4, tag, len);
        return true;
    }
    template <class T, class Node> TARVEX_FIELD_CALL bool tlv_integer(const char *f, Node &t)
    {
        T v;
        if (!in.get_be(v)) [[unlikely]]
            return truncated(f, sizeof v);
        dest.tlv_int(in, t, sizeof v, v);
        return true;
    }
    bool bad_dest_flag(const char *f, uint8_t flag)
    {
        if constexpr (Quiet)
            return false;
        else
            return fault_dest_flag(st, at, f, in.offset() - 1, flag);
    }

    // ---- Lists ----

    // Creates the next node of a list: refused past the bound, or when the
    // destination has no memory left.
    template <class List> TARVEX_FIELD_CALL auto *new_node(List &list)
    {
        decltype(dest.append(list)) n = nullptr;
        if (nodes == max_list_nodes) [[unlikely]] {
            if constexpr (!Quiet)
                fail(st, at, TARVEX_ECOUNT, "", in.offset(),
                 "more than %d list nodes in one PDU", max_list_nodes);
            return n;
        }
        n = dest.append(list);
        if (!n) [[unlikely]] {
            if constexpr (!Quiet)
                fail(st, at, TARVEX_ENOMEM, "", in.offset(), "out of memory for a list node");
            return n;
        }
        ++nodes;
        return n;
    }
    // Decodes nodes into `list` while more(i) says that node i follows.
    template <class List, class More>
    TARVEX_FIELD_CALL bool fill(const char *f, List &list, More more)
    {
        for (int i = 0; more(i); ++i) {
            at.list = f;
            at.index = i;
            auto *n = new_node(list);
            if (!n || !runs.visit_node(*n, *this))
                return false;
        }
        at.list = nullptr;
        return true;
    }
    // Optional parameters: to the end of the PDU.
    template <class Head> TARVEX_FIELD_CALL bool tlvs(const char *f, Head &head)
    {
        auto list = dest.open_list(in, head);
        runs.took_variable(0);
        return fill(f, list, [&](int) { return in.left() > 0; });
    }
    // `count` entries, the count from the field `count_field` right before.
    template <class Head>
    bool counted(const char *f, Head &head, const char *count_field, unsigned count)
    {
        auto list = dest.open_list(in, head);
        runs.took_variable(0);
        size_t min_size = min_entry_size(dest.node_type(list));
        if (count > in.left() / min_size) {
            if constexpr (Quiet)
                return false;
            else
                return fail(st, at, TARVEX_ECOUNT, count_field, in.offset() - 1,
                        "count %u asks for more entries than the %zu octets left hold",
                        count, in.left());
        }
        return fill(f, list, [&](int i) { return static_cast<unsigned>(i) < count; });
    }
    template <class Head>
    bool dads(const char *f, Head &head, const char *count_field, unsigned count)
    {
        return counted(f, head, count_field, count);
    }
    template <class Head>
    bool udads(const char *f, Head &head, const char *count_field, unsigned count)
    {
        return counted(f, head, count_field, count);
    }

    // Optional parameters after the body of a PDU whose record has no list
    // for them: checked like any others, then dropped; a warning names them
    // and the call that decodes them.
    TARVEX_FIELD_CALL bool skip_tlvs() { return in.left() == 0 || skip_tlvs_present(); }
    bool skip_tlvs_present()
    {
        typename Dest::tlv_node scratch;
        int skipped = 0, shown = 0;
        char tags[256];
        size_t used = 0;
        tags[0] = '\0';
        for (; in.left() > 0; ++skipped) {
            at.list = "tlv";
            at.index = skipped;
            if (!visit(scratch, *this))
                return false;
            if constexpr (!Quiet)
                if (used + 8 < sizeof tags) {
                    used += static_cast<size_t>(std::snprintf(
                        tags + used, sizeof tags - used, "%s0x%04X", shown ? " " : "",
                        dest.tlv_tag(scratch)));
                    ++shown;
                }
        }
        at.list = nullptr;
        if constexpr (!Quiet)
            if (skipped)
                note_skipped(skipped, shown, tags);
        return true;
    }
    // The warning of skip_tlvs, from the first `shown` of the `skipped` tags.
    void note_skipped(int skipped, int shown, const char *tags)
    {
        if (st.has_text())
            st.append("\n");
        st.append("%s: %s has no optional parameter list: skipped %d TLV%s: %s%s "
                  "(tarvex_unpack_tlvs decodes them)",
                  at.call, at.pdu, skipped, skipped == 1 ? "" : "s", tags,
                  shown < skipped ? " ..." : "");
    }
};

} // namespace tarvex

#endif
