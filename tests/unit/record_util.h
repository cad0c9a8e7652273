// Helpers of the codec unit tests: storage for a record of any PDU type,
// a field-by-field view of a record for comparisons, the hand-worked vectors
// and a copy of some bytes placed at the very end of a heap block.
// The record walks use the library's own field-list visitors, so that no
// PDU's fields are listed here.
#ifndef TARVEX_UNIT_RECORD_UTIL_H
#define TARVEX_UNIT_RECORD_UTIL_H

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "codec_visit.h"
#include "tarvex_params.h"
#include "tarvex_structs.h"
#include "vectors.h"

namespace unit {

using testutil::Bytes;

// A record cleared to zero over its whole size, whose lists are destroyed
// with it, also after a failed decode. The lists are found through `type`,
// or through the record's command_id when `type` is 0.
struct Rec {
    tarvex_any_record u;
    uint32_t type;

    explicit Rec(uint32_t type_ = 0) : type(type_) { std::memset(&u, 0, sizeof u); }
    ~Rec() { free_lists(); }
    Rec(const Rec &) = delete;
    Rec &operator=(const Rec &) = delete;

    void *ptr() { return &u; }
    uint32_t command_id() const;
    // Destroys every list of the record and empties its heads.
    void free_lists();
};

// Name and command_id of the 27 PDUs, in the order of the PDU list.
struct PduInfo {
    const char *name;
    uint32_t id;
};
const std::vector<PduInfo> &all_pdus();
inline void PrintTo(const PduInfo &p, std::ostream *os) { *os << p.name; }
uint32_t pdu_id(const std::string &name); // 0 for an unknown name

// One "name=value" entry per field and list node field, in wire order,
// e.g. "dest_addr_def[1].dl_name=\"list_name_01\"". Octet strings and TLV
// values as hex of their `length` octets; command_length left out when
// `with_length` is false.
std::vector<std::string> fields(uint32_t id, void *rec, bool with_length = false);

// Sections of tests/vectors/rt_pdus.txt, by PDU name, in file order.
const std::vector<std::pair<std::string, Bytes>> &rt_vectors();
const Bytes &rt_vector(const std::string &name);

// The bytes copied into a heap block of exactly their size, so that an
// over-read of one octet hits the allocator's redzone.
class TailCopy {
public:
    explicit TailCopy(const uint8_t *p, size_t n);
    explicit TailCopy(const Bytes &b) : TailCopy(b.data(), b.size()) {}
    ~TailCopy();
    TailCopy(const TailCopy &) = delete;
    TailCopy &operator=(const TailCopy &) = delete;
    const uint8_t *data() const { return block_; }
    int size() const { return static_cast<int>(n_); }

private:
    uint8_t *block_;
    size_t n_;
};

// Copies the text `s` and its NUL into a text field.
template <size_t N> void set_text(uint8_t (&field)[N], const char *s)
{
    size_t n = std::strlen(s);
    if (n >= N)
        n = N - 1;
    std::memcpy(field, s, n);
    field[n] = '\0';
}

// Nodes of a list; stops at 1000 so that a list that loops fails a test
// instead of hanging it.
template <class Node> int count_nodes(const Node *head)
{
    int n = 0;
    for (; head && n < 1000; head = head->next)
        ++n;
    return n;
}

void put32(Bytes &b, size_t off, uint32_t v);
// Sets command_length to the size of the bytes.
void fix_length(Bytes &b);
// The vector section `base` with `more` after it, command_length fixed.
Bytes vector_with(const std::string &base, const Bytes &more);

} // namespace unit

#endif
