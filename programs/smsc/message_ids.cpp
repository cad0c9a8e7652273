#include "message_ids.hpp"

#include <cinttypes>
#include <cstdio>

#include "seeded_random.hpp"

namespace tarvex::smsc {

std::string make_message_id(id_format f, std::uint64_t n, std::uint64_t seed)
{
    char out[40];
    switch (f) {
    case id_format::decimal:
        std::snprintf(out, sizeof out, "%" PRIu64, n);
        break;
    case id_format::hex:
        std::snprintf(out, sizeof out, "%08" PRIx64, n);
        break;
    case id_format::uuid: {
        // mix64 is a bijection and every bit of `hi` is shown (bits 12 to 15
        // beside the variant), so distinct n give distinct ids.
        std::uint64_t hi = mix64(n ^ seed), lo = mix64(~n + seed);
        std::snprintf(out, sizeof out, "%08" PRIx64 "-%04" PRIx64 "-4%03" PRIx64 "-%04" PRIx64
                                       "-%012" PRIx64,
                      hi >> 32, (hi >> 16) & 0xFFFF, hi & 0xFFF, 0x8000 | (hi >> 12 & 0xF) << 10 | (lo >> 54 & 0x3FF),
                      lo & 0xFFFFFFFFFFFFu);
        break;
    }
    }
    return out;
}

} // namespace tarvex::smsc
