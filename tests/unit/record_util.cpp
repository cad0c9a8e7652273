#include "record_util.h"

#include <cstdio>
#include <cstdlib>

namespace unit {
namespace {

std::string hex(const uint8_t *p, size_t n)
{
    return testutil::to_hex(Bytes(p, p + n));
}

struct FieldLister {
    std::vector<std::string> out;
    std::string prefix;

    void add(const char *f, const std::string &v) { out.push_back(prefix + f + "=" + v); }
    bool u8(const char *f, uint8_t v, tarvex::Kind)
    {
        add(f, std::to_string(v));
        return true;
    }
    bool u16(const char *f, uint16_t v, tarvex::Kind)
    {
        add(f, std::to_string(v));
        return true;
    }
    bool u32(const char *f, uint32_t v, tarvex::Kind)
    {
        char s[16];
        std::snprintf(s, sizeof s, "0x%08X", v);
        add(f, s);
        return true;
    }
    bool cstr(const char *f, const uint8_t *s, size_t width)
    {
        size_t n = strnlen(reinterpret_cast<const char *>(s), width);
        add(f, "\"" + std::string(s, s + n) + "\"" + (n == width ? " (no NUL)" : ""));
        return true;
    }
    bool ostr(const char *f, const uint8_t *s, size_t width, const char *, unsigned len)
    {
        add(f, hex(s, len < width ? len : width));
        return true;
    }
    // The value as its first `length` octets of storage: equal values give
    // equal octets whichever member holds them.
    bool tlv_value(const char *f, const tlv_t &t)
    {
        size_t n = t.length < sizeof t.value.octet ? t.length : sizeof t.value.octet;
        add(f, hex(t.value.octet, n));
        return true;
    }
    bool bad_dest_flag(const char *f, uint8_t)
    {
        add(f, "(no value)");
        return true;
    }
    template <class Node> bool nodes(const char *list, Node *head)
    {
        if (!head)
            add(list, "(none)");
        std::string outer = prefix;
        int i = 0;
        for (Node *n = head; n; n = n->next, ++i) {
            prefix = outer + list + "[" + std::to_string(i) + "].";
            tarvex::visit(*n, *this);
        }
        prefix = outer;
        return true;
    }
    bool tlvs(const char *f, tlv_t *head) { return nodes(f, head); }
    bool dads(const char *f, dad_t *head, const char *, unsigned) { return nodes(f, head); }
    bool udads(const char *f, udad_t *head, const char *, unsigned) { return nodes(f, head); }
};

} // namespace

uint32_t Rec::command_id() const { return tarvex::record_command_id(&u); }

void Rec::free_lists() { tarvex_destroy_lists(type ? type : command_id(), &u); }

const std::vector<PduInfo> &all_pdus()
{
    static const std::vector<PduInfo> pdus = {
#define TVX_PDU(name, constant, id) {#name, constant},
#include "def_frame/pdus.def"
    };
    return pdus;
}

uint32_t pdu_id(const std::string &name)
{
    for (auto &p : all_pdus())
        if (name == p.name)
            return p.id;
    return 0;
}

std::vector<std::string> fields(uint32_t id, void *rec, bool with_length)
{
    FieldLister l;
    tarvex::with_record(id, rec, [&](auto &r) { return tarvex::visit(r, l); });
    if (!with_length && !l.out.empty() && l.out.front().rfind("command_length=", 0) == 0)
        l.out.erase(l.out.begin());
    return l.out;
}

const std::vector<std::pair<std::string, Bytes>> &rt_vectors()
{
    static const auto v = testutil::read_vectors(TARVEX_VECTORS_DIR "/rt_pdus.txt");
    return v;
}

const Bytes &rt_vector(const std::string &name)
{
    static const Bytes none;
    for (auto &[n, b] : rt_vectors())
        if (n == name)
            return b;
    return none;
}

TailCopy::TailCopy(const uint8_t *p, size_t n)
    : block_(static_cast<uint8_t *>(std::malloc(n ? n : 1))), n_(n)
{
    if (n)
        std::memcpy(block_, p, n);
    // An empty input points just past a one-octet block.
    if (!n)
        block_ += 1;
}

TailCopy::~TailCopy() { std::free(n_ ? block_ : block_ - 1); }

void put32(Bytes &b, size_t off, uint32_t v)
{
    b.at(off) = static_cast<uint8_t>(v >> 24);
    b.at(off + 1) = static_cast<uint8_t>(v >> 16);
    b.at(off + 2) = static_cast<uint8_t>(v >> 8);
    b.at(off + 3) = static_cast<uint8_t>(v);
}

void fix_length(Bytes &b)
{
    if (b.size() >= 4)
        put32(b, 0, static_cast<uint32_t>(b.size()));
}

Bytes vector_with(const std::string &base, const Bytes &more)
{
    Bytes b = rt_vector(base);
    b.insert(b.end(), more.begin(), more.end());
    fix_length(b);
    return b;
}

} // namespace unit
