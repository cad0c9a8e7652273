/* The list heads of a record of any type, found from its field list: for
 * freeing every list of a record and for refusing to decode into a record
 * whose lists already hold nodes. */
#ifndef TARVEX_CODEC_LISTS_H
#define TARVEX_CODEC_LISTS_H

#include "codec_nodes.h"
#include "codec_visit.h"

namespace tarvex {

// Calls f(name, head) for each list head of the record, in wire order,
// until f returns false.
template <class F> struct EachList {
    F &f;
    template <class T> bool u8(const char *, T &, Kind) { return true; }
    template <class T> bool u16(const char *, T &, Kind) { return true; }
    template <class T> bool u32(const char *, T &, Kind) { return true; }
    bool cstr(const char *, uint8_t *, size_t) { return true; }
    bool ostr(const char *, uint8_t *, size_t, const char *, unsigned) { return true; }
    bool tlvs(const char *name, tlv_t *&head) { return f(name, head); }
    bool dads(const char *name, dad_t *&head, const char *, unsigned) { return f(name, head); }
    bool udads(const char *name, udad_t *&head, const char *, unsigned)
    {
        return f(name, head);
    }
};

// Runs `f` over the list heads of the record `rec` of type `id`; false when
// `f` stopped or `id` is not one of the 27 command identifiers.
template <class F> bool each_list(uint32_t id, void *rec, F &&f)
{
    EachList<F> v{f};
    return with_record(id, rec, [&](auto &r) { return visit(r, v); });
}

// The name of the first list of the record that holds nodes, or null.
inline const char *list_in_use(uint32_t id, void *rec)
{
    const char *used = nullptr;
    each_list(id, rec, [&](const char *name, auto *head) {
        if (head)
            used = name;
        return !head;
    });
    return used;
}

// Frees every list of the record and empties its heads; false when `id` is
// not one of the 27 command identifiers.
inline bool free_lists(uint32_t id, void *rec)
{
    return each_list(id, rec, [](const char *, auto *&head) {
        destroy_list(head);
        head = nullptr;
        return true;
    });
}

} // namespace tarvex

#endif
