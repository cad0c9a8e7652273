// The receipt matcher: submissions and held receipts in lists ordered by
// time (the oldest first, for time-outs and for the limits), each found
// through an index of the forms of its id.
#include "tarvex/receipt_matcher.hpp"

#include <list>
#include <unordered_map>

#include "message_id.h"
#include "tarvex/find_tlv.hpp"
#include "tarvex/tlv.hpp"

namespace tarvex::session {
namespace {

using std::chrono::milliseconds;

constexpr std::uint8_t esm_message_type = 0x3C; // bits 5-2 of esm_class
constexpr std::uint8_t esm_smsc_receipt = 0x04;
constexpr std::uint8_t esm_udh_indicator = 0x40;
constexpr std::uint8_t state_enroute = 1;
constexpr std::uint8_t coding_ia5 = 0x01;

// The forms under which an id is indexed: its text in lower case without
// leading zeros; an id of digits alone also by its decimal value, and an id
// of hex digits with a letter by its hex value (each within 64 bits). An id
// in decimal matches one in hex of the same value, as same_message_id has
// it; two ids in decimal, or two in hex, match only by their text.
struct id_forms {
    std::string text;
    std::optional<std::uint64_t> decimal;
    std::optional<std::uint64_t> hex;
};

id_forms forms_of(std::string_view id)
{
    id_forms f;
    f.text = std::string(text::detail::without_leading_zeros(id));
    for (char &c : f.text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    f.decimal = text::detail::number(id, 10);
    if (!f.decimal)
        f.hex = text::detail::number(id, 16);
    return f;
}

// Entries by the forms of their ids; each key's entries in the order they
// came, the oldest first.
template <class Entry> class id_index {
  public:
    void insert(const id_forms &f, Entry e)
    {
        text_[f.text].push_back(e);
        if (f.decimal)
            decimal_[*f.decimal].push_back(e);
        if (f.hex)
            hex_[*f.hex].push_back(e);
    }
    void erase(const id_forms &f, Entry e)
    {
        take_out(text_, f.text, e);
        if (f.decimal)
            take_out(decimal_, *f.decimal, e);
        if (f.hex)
            take_out(hex_, *f.hex, e);
    }
    // The oldest entry whose id is a form of `f` and that `same` accepts:
    // one of the same text first, else one of the same value in the other
    // base.
    template <class Same> std::optional<Entry> find(const id_forms &f, Same same) const
    {
        if (auto e = first(text_, f.text, same))
            return e;
        if (f.decimal)
            if (auto e = first(hex_, *f.decimal, same))
                return e;
        if (f.hex)
            if (auto e = first(decimal_, *f.hex, same))
                return e;
        return std::nullopt;
    }

  private:
    template <class Map, class Key> static void take_out(Map &m, const Key &k, Entry e)
    {
        auto it = m.find(k);
        if (it == m.end())
            return;
        auto &v = it->second;
        for (auto i = v.begin(); i != v.end(); ++i)
            if (*i == e) {
                v.erase(i);
                break;
            }
        if (v.empty())
            m.erase(it);
    }
    template <class Map, class Key, class Same>
    static std::optional<Entry> first(const Map &m, const Key &k, Same &same)
    {
        auto it = m.find(k);
        if (it != m.end())
            for (const Entry &e : it->second)
                if (same(e))
                    return e;
        return std::nullopt;
    }

    std::unordered_map<std::string, std::vector<Entry>> text_;
    std::unordered_map<std::uint64_t, std::vector<Entry>> decimal_, hex_;
};

struct submission {
    std::string id;
    id_forms forms;
    std::uint64_t key;
    milliseconds registered;
    milliseconds submitted;
};

struct held_receipt {
    std::string id;
    id_forms forms;
    text::receipt receipt;
    milliseconds arrived;
};

bool is_final(const text::receipt &r) { return r.state.value_or(0) != state_enroute; }

// The receipt a deliver_sm or data_sm carries: its text from short_message,
// or from message_payload when short_message is empty, after a UDH; its
// parameters from the view. SMSCs write receipts in ASCII, also under
// data_coding 0, and under a coding without text the octets are read as
// Latin-1, in which ASCII stands as itself.
template <class View>
result<text::receipt> read_receipt(const View &v, std::span<const std::uint8_t> short_message)
{
    std::span<const std::uint8_t> ud = short_message;
    if (ud.empty())
        if (auto p = find_tlv(v, tlv::message_payload))
            ud = *p;
    if (v.esm_class() & esm_udh_indicator) {
        auto h = text::parse_udh(ud);
        if (!h)
            return h.error();
        ud = h->rest;
    }
    std::uint8_t coding = v.data_coding() == 0 ? coding_ia5 : v.data_coding();
    std::string body;
    if (auto t = text::decode(ud, coding, true))
        body = std::move(*t);
    else
        body = text::from_latin1(ud);
    std::optional<std::string_view> id = find_tlv(v, tlv::receipted_message_id);
    if (id && id->empty())
        id.reset(); // an empty parameter names nothing: the text's id counts
    return text::parse_receipt(body, id, find_tlv(v, tlv::message_state));
}

} // namespace

struct receipt_matcher::state {
    limits lim;
    std::list<submission> submits; // by the time they were registered
    std::list<held_receipt> held;  // by the time they came
    id_index<std::list<submission>::iterator> submit_index;
    id_index<std::list<held_receipt>::iterator> held_index;
    std::vector<receipt_event> events;
    receipt_counts counts;

    // Time-outs up to `now`: held receipts past their grace period, then
    // submissions past their time for a receipt.
    void release(milliseconds now)
    {
        while (!held.empty() && now - held.front().arrived >= lim.grace)
            unmatched_held(held.begin());
        while (!submits.empty() && now - submits.front().registered >= lim.receipt_timeout)
            end_submission(submits.begin(), receipt_outcome::expired);
    }

    void unmatched_held(std::list<held_receipt>::iterator h)
    {
        receipt_event e;
        e.kind = receipt_outcome::unmatched;
        e.receipt_id = h->id;
        e.state = h->receipt.state;
        e.receipt = std::move(h->receipt);
        events.push_back(std::move(e));
        ++counts.unmatched;
        held_index.erase(h->forms, h);
        held.erase(h);
    }

    void end_submission(std::list<submission>::iterator s, receipt_outcome why)
    {
        receipt_event e;
        e.kind = why;
        e.key = s->key;
        e.submit_id = s->id;
        events.push_back(std::move(e));
        ++(why == receipt_outcome::expired ? counts.expired : counts.dropped);
        submit_index.erase(s->forms, s);
        submits.erase(s);
    }

    // A receipt tied to a submission, which ends with a final receipt.
    void match(std::list<submission>::iterator s, std::string receipt_id, text::receipt r,
               milliseconds arrived, bool was_held)
    {
        receipt_event e;
        e.kind = receipt_outcome::matched;
        e.key = s->key;
        e.submit_id = s->id;
        e.receipt_id = std::move(receipt_id);
        e.state = r.state;
        e.final = is_final(r);
        e.held = was_held;
        e.latency = arrived > s->submitted ? arrived - s->submitted : milliseconds(0);
        e.receipt = std::move(r);
        events.push_back(std::move(e));
        ++counts.matched;
        counts.held += was_held;
        if (events.back().final) {
            submit_index.erase(s->forms, s);
            submits.erase(s);
        }
    }

    void unmatched_now(std::string id, text::receipt r)
    {
        receipt_event e;
        e.kind = receipt_outcome::unmatched;
        e.receipt_id = std::move(id);
        e.state = r.state;
        e.receipt = std::move(r);
        events.push_back(std::move(e));
        ++counts.unmatched;
    }

    void offer(text::receipt r, milliseconds now)
    {
        release(now);
        std::string id = r.message_id.value_or("");
        if (id.empty())
            return unmatched_now(std::move(id), std::move(r));
        id_forms f = forms_of(id);
        auto s = submit_index.find(
            f, [&](const auto &it) { return text::same_message_id(it->id, id); });
        if (s)
            return match(*s, std::move(id), std::move(r), now, false);
        if (lim.grace <= milliseconds(0) || lim.max_held == 0)
            return unmatched_now(std::move(id), std::move(r));
        if (held.size() >= lim.max_held)
            unmatched_held(held.begin());
        held.push_back({std::move(id), std::move(f), std::move(r), now});
        held_index.insert(held.back().forms, std::prev(held.end()));
    }

    void expect(std::string_view message_id, std::uint64_t key, milliseconds now,
                milliseconds submitted)
    {
        release(now);
        if (lim.max_outstanding == 0)
            return;
        if (submits.size() >= lim.max_outstanding)
            end_submission(submits.begin(), receipt_outcome::dropped);
        submits.push_back({std::string(message_id), forms_of(message_id), key, now, submitted});
        auto s = std::prev(submits.end());
        submit_index.insert(s->forms, s);
        // Receipts that came first, in the order they came, until a final one.
        while (auto h = held_index.find(
                   s->forms, [&](const auto &it) { return text::same_message_id(it->id, s->id); })) {
            auto it = *h;
            bool final = is_final(it->receipt);
            held_index.erase(it->forms, it);
            match(s, std::move(it->id), std::move(it->receipt), it->arrived, true);
            held.erase(it);
            if (final)
                break;
        }
    }

    template <class View>
    result<bool> offer_pdu(const View &v, std::span<const std::uint8_t> short_message,
                           milliseconds now)
    {
        if ((v.esm_class() & esm_message_type) != esm_smsc_receipt)
            return false;
        result<text::receipt> r = read_receipt(v, short_message);
        if (!r) {
            release(now);
            unmatched_now("", text::receipt{});
            return r.error();
        }
        offer(std::move(*r), now);
        return true;
    }
};

receipt_matcher::receipt_matcher() : receipt_matcher(limits{}) {}
receipt_matcher::receipt_matcher(const limits &l) : s_(std::make_unique<state>())
{
    s_->lim = l;
}
receipt_matcher::receipt_matcher(receipt_matcher &&) noexcept = default;
receipt_matcher &receipt_matcher::operator=(receipt_matcher &&) noexcept = default;
receipt_matcher::~receipt_matcher() = default;

void receipt_matcher::expect(std::string_view message_id, std::uint64_t key, milliseconds now,
                             std::optional<milliseconds> submitted)
{
    s_->expect(message_id, key, now, submitted.value_or(now));
}

result<bool> receipt_matcher::offer(const deliver_sm_view &pdu, milliseconds now)
{
    return s_->offer_pdu(pdu, pdu.short_message(), now);
}

result<bool> receipt_matcher::offer(const data_sm_view &pdu, milliseconds now)
{
    return s_->offer_pdu(pdu, {}, now);
}

void receipt_matcher::offer(const text::receipt &r, milliseconds now) { s_->offer(r, now); }

std::vector<receipt_event> receipt_matcher::take(milliseconds now)
{
    s_->release(now);
    std::vector<receipt_event> out;
    out.swap(s_->events);
    return out;
}

std::size_t receipt_matcher::outstanding() const { return s_->submits.size(); }
std::size_t receipt_matcher::held() const { return s_->held.size(); }
const receipt_counts &receipt_matcher::counts() const { return s_->counts; }

} // namespace tarvex::session
