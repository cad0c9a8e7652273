// Reassembly of long messages from their parts. Open messages sit in a list
// in the order their first part came, which is also the order of their
// deadlines (the clock does not go back), so that both the timeout and the
// eviction of the oldest take from its front; a hash map finds a message
// by its key.
#include <list>
#include <string_view>
#include <unordered_map>

#include "text.hpp"
#include "text_charset.h"
#include "text_error.h"
#include "text_record.h"

namespace tarvex::text {
namespace {

struct key {
    std::string source, destination;
    std::uint16_t reference;
    std::uint8_t total;
    bool operator==(const key &) const = default;
};

struct key_hash {
    std::size_t operator()(const key &k) const
    {
        std::size_t h = std::hash<std::string>()(k.source);
        h = h * 31 + std::hash<std::string>()(k.destination);
        return h * 31 + (static_cast<std::size_t>(k.reference) << 8 | k.total);
    }
};

struct open_message {
    key k;
    std::uint8_t data_coding;
    std::chrono::milliseconds first;
    std::vector<std::vector<std::uint8_t>> parts; // by segment number - 1
    std::vector<bool> have;
    std::size_t count = 0;
    std::size_t octets = 0;
};

message to_message(const open_message &m)
{
    message out;
    out.source_addr = m.k.source;
    out.destination_addr = m.k.destination;
    out.data_coding = m.data_coding;
    out.reference = m.k.reference;
    out.total = m.k.total;
    out.data.reserve(m.octets);
    for (std::size_t i = 0; i < m.parts.size(); ++i) {
        if (m.have[i])
            out.data.insert(out.data.end(), m.parts[i].begin(), m.parts[i].end());
        else
            out.missing.push_back(static_cast<std::uint8_t>(i + 1));
    }
    return out;
}

// A message that completed, remembered for a while so that a duplicate of
// one of its parts is dropped rather than opening a message of its own:
// each part by a hash of its user data, so that a reference reused for
// another message is not taken for it.
struct done_message {
    key k;
    std::chrono::milliseconds at;
    std::vector<std::size_t> parts; // by segment number - 1
};

std::size_t hash_of(const std::vector<std::uint8_t> &data)
{
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char *>(data.data()), data.size()));
}

// A part's user data without its UDH, and where it stands.
struct piece {
    std::vector<std::uint8_t> data;
    std::optional<segment> seg;
};

result<piece> take_apart(const incoming &in, bool packed)
{
    auto ud = detail::user_data_of(in);
    if (!ud)
        return detail::make_error(ud.error().code(), "reassembler::add: %s",
                                  ud.error().text().c_str());
    piece p;
    p.seg = ud->concat ? ud->concat : in.sar;
    unsigned fill = ud->header ? charset::fill_bits_after(ud->header) : 0;
    if (packed && charset::alphabet_of(in.data_coding) == charset::alphabet::gsm7)
        p.data = detail::unpack(ud->rest, fill, SIZE_MAX);
    else
        p.data.assign(ud->rest.begin(), ud->rest.end());
    if (p.seg && (p.seg->total == 0 || p.seg->seqnum == 0 || p.seg->seqnum > p.seg->total))
        p.seg.reset(); // numbers out of range: the part stands alone
    return p;
}

} // namespace

struct reassembler::state {
    limits lim;
    std::list<open_message> order; // oldest first
    std::unordered_map<key, std::list<open_message>::iterator, key_hash> index;
    std::size_t octets = 0;
    std::list<done_message> done; // oldest first
    std::unordered_map<key, std::list<done_message>::iterator, key_hash> done_index;

    void release(std::list<open_message>::iterator it, event_kind kind, std::vector<event> &out,
                 std::chrono::milliseconds now = {})
    {
        out.push_back({kind, to_message(*it)});
        if (kind == event_kind::complete)
            remember(*it, now);
        octets -= it->octets;
        index.erase(it->k);
        order.erase(it);
    }

    void remember(const open_message &m, std::chrono::milliseconds now)
    {
        if (lim.completed_memory == 0)
            return;
        while (done.size() >= lim.completed_memory)
            forget(done.begin());
        done_message d{m.k, now, {}};
        for (const auto &p : m.parts)
            d.parts.push_back(hash_of(p));
        done.push_back(std::move(d));
        done_index[m.k] = std::prev(done.end());
    }

    void forget(std::list<done_message>::iterator it)
    {
        done_index.erase(it->k);
        done.erase(it);
    }

    // Whether part `i` of the message of `k` is one of a message that
    // completed; a part that is not (the reference reused) ends the memory
    // of it.
    bool completed_before(const key &k, std::size_t i, const std::vector<std::uint8_t> &data)
    {
        auto found = done_index.find(k);
        if (found == done_index.end())
            return false;
        if (found->second->parts[i] == hash_of(data))
            return true;
        forget(found->second);
        return false;
    }

    void expire(std::chrono::milliseconds now, std::vector<event> &out)
    {
        while (!order.empty() && now - order.front().first >= lim.timeout)
            release(order.begin(), event_kind::expired, out);
        while (!done.empty() && now - done.front().at >= lim.timeout)
            forget(done.begin());
    }
};

reassembler::reassembler() : reassembler(limits{}) {}

reassembler::reassembler(const limits &l) : s_(std::make_unique<state>())
{
    s_->lim = l;
    // At least one message and some octets, so that a part can be held.
    if (s_->lim.max_messages == 0)
        s_->lim.max_messages = 1;
}

reassembler::reassembler(reassembler &&) noexcept = default;
reassembler &reassembler::operator=(reassembler &&) noexcept = default;
reassembler::~reassembler() = default;

result<std::vector<event>> reassembler::add(const incoming &in, std::chrono::milliseconds now)
{
    auto p = take_apart(in, s_->lim.packed);
    if (!p)
        return p.error();
    std::vector<event> out;
    s_->expire(now, out);

    key k{std::string(in.source_addr), std::string(in.destination_addr), 0, 1};
    if (!p->seg || p->seg->total == 1) {
        message m;
        m.source_addr = std::move(k.source);
        m.destination_addr = std::move(k.destination);
        m.data_coding = in.data_coding;
        if (p->seg)
            m.reference = p->seg->reference;
        m.data = std::move(p->data);
        out.push_back({event_kind::complete, std::move(m)});
        return out;
    }
    k.reference = p->seg->reference;
    k.total = p->seg->total;
    std::size_t n = p->data.size();
    std::size_t i = p->seg->seqnum - 1u;

    auto found = s_->index.find(k);
    bool open = found != s_->index.end();
    if ((open && found->second->have[i]) || (!open && s_->completed_before(k, i, p->data))) {
        message m;
        m.source_addr = std::move(k.source);
        m.destination_addr = std::move(k.destination);
        m.data_coding = open ? found->second->data_coding : in.data_coding;
        m.reference = k.reference;
        m.total = k.total;
        m.data = std::move(p->data);
        out.push_back({event_kind::duplicate, std::move(m)});
        return out;
    }
    // Room first: the oldest messages go, which may be this part's own.
    while (!s_->order.empty() && s_->octets + n > s_->lim.max_octets)
        s_->release(s_->order.begin(), event_kind::evicted, out);
    if (n > s_->lim.max_octets) {
        // The part alone is above the limit: it is released at once.
        open_message alone{k, in.data_coding, now, {}, {}, 0, n};
        alone.parts.resize(k.total);
        alone.have.resize(k.total);
        alone.parts[i] = std::move(p->data);
        alone.have[i] = true;
        out.push_back({event_kind::evicted, to_message(alone)});
        return out;
    }
    found = s_->index.find(k);
    if (found == s_->index.end()) {
        while (s_->order.size() >= s_->lim.max_messages)
            s_->release(s_->order.begin(), event_kind::evicted, out);
        open_message m{k, in.data_coding, now, {}, {}, 0, 0};
        m.parts.resize(k.total);
        m.have.resize(k.total);
        s_->order.push_back(std::move(m));
        found = s_->index.emplace(k, std::prev(s_->order.end())).first;
    }
    auto it = found->second;
    it->parts[i] = std::move(p->data);
    it->have[i] = true;
    it->count += 1;
    it->octets += n;
    s_->octets += n;
    if (it->count == it->k.total)
        s_->release(it, event_kind::complete, out, now);
    return out;
}

std::vector<event> reassembler::expire(std::chrono::milliseconds now)
{
    std::vector<event> out;
    s_->expire(now, out);
    return out;
}

std::size_t reassembler::open_messages() const { return s_->order.size(); }
std::size_t reassembler::open_octets() const { return s_->octets; }

} // namespace tarvex::text
