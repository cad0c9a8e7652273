/* The codec passes, generated from the field lists: visit(record, v) calls
 * the visitor once per field in wire order (v.u8(name, field, kind) and so
 * on) and stops at the first call that returns false. The encoder, the
 * decoder and the dumper are visitors; each pass compiles to straight-line
 * code with no run-time dispatch per field. */
#ifndef TARVEX_CODEC_VISIT_H
#define TARVEX_CODEC_VISIT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tarvex_structs.h"

namespace tarvex {

// The encoder's and the decoder's field calls are forced inline into each
// generated visit, so that a pass is straight-line code: at -O2 GCC keeps
// them as calls once a unit holds all 27 visits, and a call costs more than
// the field it handles. Their failure paths stay out of line.
#define TARVEX_FIELD_CALL [[gnu::always_inline]] inline
// The visits themselves are inlined into the call that runs a pass, so that
// the pass's visitor is a local object there: its position in the bytes
// then stays in a register, where a visitor reached by reference would be
// stored and reloaded around every octet written (an octet store may alias
// anything).
#define TARVEX_VISIT [[gnu::always_inline]]

// What a field's value means, for the dumper; the other passes ignore it.
// esm_class and data_coding are plain numbers to show, which the dumps also
// keep to read the user data after them.
enum class Kind { plain, cmdid, status, ton, npi, msg_state, dest_flag, tag, esm_class, data_coding };

// The header that opens every record, from the same field list.
struct header_t {
#include "tarvex_record_fields.inc"
#include "def_frame/field_defaults.inc"
#include "def_frame/header.def"
#include "def_frame/field_undef.inc"
};

// Every record starts with the header's four fields, at the same offsets.
#define TVX_PDU(name, constant, id)                                               \
    static_assert(offsetof(name##_t, command_id) == 4 &&                      \
                  offsetof(name##_t, sequence_number) == 12);
#include "def_frame/pdus.def"

inline uint32_t record_command_id(const void *rec)
{
    uint32_t id;
    std::memcpy(&id, static_cast<const char *>(rec) + offsetof(header_t, command_id),
                sizeof id);
    return id;
}
inline uint32_t record_command_status(const void *rec)
{
    uint32_t status;
    std::memcpy(&status, static_cast<const char *>(rec) + offsetof(header_t, command_status),
                sizeof status);
    return status;
}

// The value union of a submit_multi destination; defined below, after the
// visit of the SME address that it calls.
template <class V> constexpr bool visit_dad_value(dad_t &r, V &v);

template <class V> TARVEX_VISIT constexpr bool visit(header_t &r, V &v)
{
    return true
#include "codec_visit_fields.inc"
#include "def_frame/field_defaults.inc"
#include "def_frame/header.def"
#include "def_frame/field_undef.inc"
        ;
}

#include "codec_visit_fields.inc"
#define TVX_NODE(name)                                                            \
    template <class V> TARVEX_VISIT constexpr bool visit(name##_t &r, V &v) { return true
#define TVX_NODE_END(name)                                                        \
    ;                                                                         \
    }
#include "def_frame/nodes.def"

// dest_flag says which member of the value a destination holds.
template <class V> TARVEX_VISIT constexpr bool visit_dad_value(dad_t &r, V &v)
{
    switch (r.dest_flag) {
    case 1:
        return visit(r.value.sme, v);
    case 2:
        return v.cstr("dl_name", r.value.dl_name, sizeof r.value.dl_name);
    default:
        return v.bad_dest_flag("dest_flag", r.dest_flag);
    }
}

#include "codec_visit_fields.inc"
#define TVX_PDU(name, constant, id)                                               \
    template <class V> TARVEX_VISIT constexpr bool visit(name##_t &r, V &v) { return true
#define TVX_PDU_END(name)                                                         \
    ;                                                                         \
    }
#include "def_frame/pdus.def"

// Calls f(record) with the record of type `id` and returns its result, or
// false when `id` is not one of the 27 command identifiers.
template <class F> TARVEX_VISIT inline bool with_record(uint32_t id, void *rec, F &&f)
{
    switch (id) {
#define TVX_PDU(name, constant, id)                                               \
    case id:                                                                  \
        return f(*static_cast<name##_t *>(rec));
#include "def_frame/pdus.def"
    default:
        return false;
    }
}

} // namespace tarvex

#endif
