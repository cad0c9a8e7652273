// Error values of the text helpers: one place that words them, used by the
// C++ calls (as tarvex::error) and the C calls (copied into tarvex_errno and
// tarvex_strerror).
#ifndef TARVEX_TEXT_ERROR_H
#define TARVEX_TEXT_ERROR_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "charset.h"
#include "codec_status.h"
#include "result.hpp"

namespace tarvex::text::detail {

tarvex::error make_error(int code, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Which character set a conversion was in, for its error texts.
enum class set : std::uint8_t { gsm7, ucs2, latin1, ia5 };
const char *set_name(set s);
// The set of a data_coding for the conversions of the C and the C++ calls;
// none for binary data and the codings this library does not know. Inline:
// it is on the path of every conversion.
constexpr std::optional<set> set_of(std::uint8_t data_coding)
{
    switch (charset::alphabet_of(data_coding)) {
    case charset::alphabet::gsm7: return set::gsm7;
    case charset::alphabet::ia5: return set::ia5;
    case charset::alphabet::latin1: return set::latin1;
    case charset::alphabet::ucs2: return set::ucs2;
    case charset::alphabet::binary:
    case charset::alphabet::unknown: break;
    }
    return std::nullopt;
}
// The error of `call` asked to read (or, with `writes`, to write) text of a
// data_coding without one.
tarvex::error no_text(const char *call, std::uint8_t data_coding, bool writes);

// The error of a failed conversion of `in` (`n` octets) by call `call`:
// a character named with its number and octet offset, an undefined code
// with its octets, or a full output buffer of `cap` octets.
tarvex::error conversion_error(const char *call, set s, const charset::outcome &o,
                               const std::uint8_t *in, std::size_t n, std::size_t cap);

// Records `e` (whose text names the C call) into the C API's status and
// returns its code.
int report(Status &st, const tarvex::error &e);

} // namespace tarvex::text::detail

#endif
