// Writing PDUs into the output: each call writes one whole PDU or nothing.
#include <climits>
#include <cstring>

#include "session_impl.h"
#include "tarvex/encode.hpp"

namespace tarvex::session::detail {

bool session_impl::write_header(std::uint32_t id, command_status status,
                                std::uint32_t seq) noexcept
{
    std::uint8_t *p = out.room(mem, 16);
    if (!p)
        return false;
    store32(p, 16);
    store32(p + 4, id);
    store32(p + 8, static_cast<std::uint32_t>(status));
    store32(p + 12, seq);
    out.commit(16);
    return true;
}

result<std::size_t> session_impl::write_cleared(std::uint32_t id, command_status status)
{
    // A cleared record of the response's type: each text empty, no
    // parameter; the encoder leaves out the body of a failed bind or
    // submit_sm. Every record opens with the four header fields.
    tarvex_any_record rec;
    std::memset(&rec, 0, sizeof rec);
    const std::uint32_t header[4] = {0, id, static_cast<std::uint32_t>(status), 0};
    std::memcpy(&rec, header, sizeof header);
    return write_record(id, &rec);
}

bool session_impl::write_empty_response(std::uint32_t id, command_status status,
                                        std::uint32_t seq) noexcept
{
    result<std::size_t> n = write_cleared(id, status);
    if (!n)
        return false;
    store32(out.end() + 12, seq);
    out.commit(*n);
    return true;
}

std::uint8_t *session_impl::make_encode_room() noexcept { return out.room(mem, encode_room); }

static error no_output_memory()
{
    return fail(errc::no_memory, "tarvex::session: no memory for the output").error();
}

result<std::size_t> session_impl::write_record(std::uint32_t id, const void *rec)
{
    // One result, returned from every path, so that it is built in the
    // caller's place (this runs for every record sent).
    std::uint8_t *p = out.room(mem, encode_room);
    result<std::size_t> n =
        p ? tarvex::detail::encode(id, rec, {p, out.free_room()}) : no_output_memory();
    if (!n && n.error().code() == TARVEX_ENOSPC) {
        p = out.room(mem, tarvex::detail::encoded_size(id, rec));
        n = p ? tarvex::detail::encode(id, rec, {p, out.free_room()}) : no_output_memory();
    }
    return n;
}

} // namespace tarvex::session::detail
