// Mobile-originated messages: a text from a handset, split by the text
// helpers into the deliver_sm parts that carry it, queued for the
// account's receivers as receipts are.
#include <tarvex/text.hpp>

#include "simulator.hpp"

namespace tarvex::smsc {

result<std::size_t> simulator::inject_mo(std::string_view system_id, std::string_view from,
                                         std::string_view to, std::string_view text_utf8)
{
    std::size_t account = board_->find(system_id);
    if (account == accounts_.size())
        return error(TARVEX_EARG, "no account with system_id \"" + std::string(system_id) + "\"");
    text::split_options o;
    o.reference = ++mo_reference_;
    auto parts = text::split(text_utf8, o);
    if (!parts)
        return parts.error();
    std::vector<record<deliver_sm_t>> pdus;
    for (const text::part &p : *parts) {
        record<deliver_sm_t> r;
        r->source_addr_ton = 1;
        r->source_addr_npi = 1;
        r->dest_addr_ton = 1;
        r->dest_addr_npi = 1;
        r->esm_class = p.esm_class;
        r->data_coding = p.data_coding;
        if (auto ok = r.set_text(&deliver_sm_t::source_addr, from); !ok)
            return ok.error();
        if (auto ok = r.set_text(&deliver_sm_t::destination_addr, to); !ok)
            return ok.error();
        if (auto ok = r.set_short_message(p.short_message); !ok)
            return ok.error();
        pdus.push_back(std::move(r));
    }
    // All parts or none: nothing is queued before every part was built.
    for (record<deliver_sm_t> &r : pdus) {
        accounts_[account].receipts.push_back({std::string(), std::move(r), 0});
        ++queued_receipts_;
    }
    return pdus.size();
}

} // namespace tarvex::smsc
