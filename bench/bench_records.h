// The records the benchmarks of the C++ interface and of the session engine
// share: the submit_sm of submit_sm_rt, with its two TLVs.
#ifndef TARVEX_BENCH_RECORDS_H
#define TARVEX_BENCH_RECORDS_H

#include <cstdlib>
#include <string>

#include <tarvex/tarvex.hpp>

namespace bench {

inline const std::string message = "Zarnof Quilbe Tevrin";

inline tarvex::record<submit_sm_t> rt_submit_sm()
{
    tarvex::record<submit_sm_t> r;
    r->sequence_number = 1;
    r->source_addr_ton = 2;
    r->source_addr_npi = 1;
    r->dest_addr_ton = 2;
    bool ok = r.set_text(&submit_sm_t::service_type, "SMS") &&
              r.set_text(&submit_sm_t::source_addr, "09000011111") &&
              r.set_text(&submit_sm_t::destination_addr, "1121312309000") &&
              r.set_short_message(message) && r.add_tlv(tarvex::tlv::user_message_reference, 36) &&
              r.add_tlv(tarvex::tlv::message_payload, message);
    if (!ok)
        std::abort();
    return r;
}

} // namespace bench

#endif
