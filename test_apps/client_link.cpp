/*
 * Cuts the incoming octets into the parts that the session's pdu_watch hands back, until the
 * session wants to close.
 */
#include "client_link.h"

void client_link::on_bytes(std::span<const std::uint8_t> bytes, tarvex::io::time_point now)
{
    while (!bytes.empty() && !session_.want_close()) {
        std::span<const std::uint8_t> part = session_.watch().take(bytes);
        session_.on_bytes(part, now);
        bytes = bytes.subspan(part.size());
    }
}
