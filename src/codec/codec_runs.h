/* Checks of a run of fixed-size fields at once, for a quiet pass: one that
 * only learns whether a record passes (the decoder over untrusted bytes,
 * the encoder into the caller's buffer) and runs again in full for the
 * error's text when it does not. A field of a record needs at least its
 * smallest wire size, so a record whose fields still to come need more
 * octets than are left fails in full as well; checked so once at the first
 * of a run of integers, the run's other fields need no check. Once a pass
 * is inlined, what these count is known at compile time at every field. */
#ifndef TARVEX_CODEC_RUNS_H
#define TARVEX_CODEC_RUNS_H

#include <cstddef>

#include "codec_visit.h"

namespace tarvex {

// Smallest wire size of a record or list entry, from its field list:
// integers at their width, every text empty (its NUL alone), an octet
// string, a value, a list or a destination's member not there. Of a record
// or a view, at compile time.
struct MinSize {
    size_t n = 0;
    template <class S> constexpr bool u8(const char *, const S &, Kind) { return (n += 1); }
    template <class S> constexpr bool u16(const char *, const S &, Kind) { return (n += 2); }
    template <class S> constexpr bool u32(const char *, const S &, Kind) { return (n += 4); }
    template <class S> constexpr bool cstr(const char *, const S &, size_t) { return (n += 1); }
    template <class S>
    constexpr bool ostr(const char *, const S &, size_t, const char *, unsigned)
    {
        return true;
    }
    template <class N> constexpr bool tlv_value(const char *, const N &) { return true; }
    template <class L> constexpr bool tlvs(const char *, const L &) { return true; }
    template <class L> constexpr bool dads(const char *, const L &, const char *, unsigned)
    {
        return true;
    }
    template <class L> constexpr bool udads(const char *, const L &, const char *, unsigned)
    {
        return true;
    }
    template <class L> constexpr bool unlisted_tlvs(const L &) { return true; }
    constexpr bool bad_dest_flag(const char *, uint8_t) { return true; }
};

template <class Node> constexpr size_t min_wire_size(Node node)
{
    MinSize m;
    visit(node, m);
    return m.n;
}

// What a quiet pass records into: nothing.
struct NoStatus {};

// What a quiet pass knows of the octets ahead within one record; a pass
// that is not quiet (Quiet false) keeps nothing, and only its reserve is
// never called.
template <bool Quiet> struct FieldRuns {
    size_t rest = 0; // smallest wire size of the record's fields to come
    size_t sure = 0; // octets ahead that a check has shown to be there

    // Starts the fields of a record of the type of `r`.
    template <class R> TARVEX_FIELD_CALL void enter(const R &)
    {
        if constexpr (Quiet) {
            constexpr size_t need = min_wire_size(R{});
            rest = need;
            sure = 0;
        }
    }
    // A fixed-size field of `n` octets, with `left` octets left: false when
    // the record cannot fit them.
    TARVEX_FIELD_CALL bool reserve(size_t n, size_t left)
    {
        if (sure < n) { // the first of a run: the rest of the record checked
            size_t need = rest > n ? rest : n;
            if (need > left)
                return false;
            sure = need;
        }
        sure -= n;
        rest = rest > n ? rest - n : 0;
        return true;
    }
    // A field whose length only its octets tell, of at least `least`.
    TARVEX_FIELD_CALL void took_variable(size_t least)
    {
        if constexpr (Quiet) {
            sure = 0;
            rest = rest > least ? rest - least : 0;
        }
    }
    // Visits the list node `n` with the pass `v`: its fields are a record of
    // their own, after which the enclosing record's counts go on, nothing
    // being sure past the node.
    template <class Node, class V> TARVEX_FIELD_CALL bool visit_node(Node &n, V &v)
    {
        if constexpr (!Quiet)
            return visit(n, v);
        FieldRuns outer = *this;
        enter(n);
        if (!visit(n, v))
            return false;
        *this = outer;
        took_variable(0);
        return true;
    }
};

} // namespace tarvex

#endif
