/* The dump of a record for tarvex::to_string: the C API's dump, run with a
 * status of the call's own into a text that grows until the whole dump
 * fits. */
#include <string>

#include "call_status.h"
#include "codec_core.h"
#include "tarvex/pdu_text.hpp"

namespace tarvex::detail {

std::string record_dump(std::uint32_t id, const void *rec)
{
    std::string text(4096, '\0');
    for (;;) {
        CallStatus cs;
        Status st = cs.status();
        int size = text.size() > (1u << 30) ? 1 << 30 : static_cast<int>(text.size());
        if (dump_record(st, "tarvex::to_string", id, reinterpret_cast<std::uint8_t *>(text.data()),
                        size, const_cast<void *>(rec)) == 0)
            break;
        // A text too small is doubled; any other failure is the text.
        if (cs.code != TARVEX_ENOSPC || size == 1 << 30)
            return cs.error().text();
        text.assign(text.size() * 2, '\0');
    }
    text.resize(std::char_traits<char>::length(text.data()));
    return text;
}

} // namespace tarvex::detail
