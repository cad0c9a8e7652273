/* tarvex_dumpBuf: 16 octets a line, each line three spaces, the octets in
 * two groups of eight in upper-case hex, then the printable characters in
 * two groups of eight. A text that would not fit `destL` is shortened to the
 * whole lines that fit and one line saying how many octets were not shown,
 * so that a viewer still goes on to decode a long PDU. */
#include <cstdio>
#include <cstring>

#include "codec_status.h"
#include "tarvex_structs.h"

namespace {

constexpr int per_line = 16;
constexpr int full_line = 73; // characters of a line of 16 octets, "\n" included

char shown(uint8_t c) { return c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '.'; }

// Writes the line of the `n` (1 to 16) octets at `src` into `out`, which
// holds at least full_line characters; returns its length.
int render_line(char *out, const uint8_t *src, int n)
{
    static const char hex[] = "0123456789ABCDEF";
    char *p = out;
    *p++ = ' ';
    *p++ = ' ';
    *p++ = ' ';
    for (int c = 0; c < per_line; ++c) {
        if (c < n) {
            *p++ = hex[src[c] >> 4];
            *p++ = hex[src[c] & 15];
        } else {
            *p++ = ' ';
            *p++ = ' ';
        }
        *p++ = ' ';
        if (c == 7 || c == 15) {
            *p++ = ' ';
            *p++ = ' ';
        }
    }
    for (int c = 0; c < n; ++c) {
        *p++ = shown(src[c]);
        if (c == 7)
            *p++ = ' ';
    }
    *p++ = '\n';
    return static_cast<int>(p - out);
}

// Size of the whole text for `n` octets, its NUL included.
long text_size(int n)
{
    int k = n % per_line;
    return static_cast<long>(n / per_line) * full_line + (k ? 56 + k + (k >= 8) : 0) + 1;
}

} // namespace

extern "C" int tarvex_dumpBuf(uint8_t *dest, int destL, uint8_t *src, int srcL)
{
    tarvex::Status st = tarvex::c_api_status();
    st.reset_whole();
    if (!dest || destL <= 0 || srcL < 0 || (!src && srcL > 0))
        return tarvex::fail_call(st, "tarvex_dumpBuf", TARVEX_EARG,
                                 "null buffer or size not above 0");

    char *out = reinterpret_cast<char *>(dest);
    // Whole lines and a last partial one, without the overflow of
    // srcL + per_line - 1 for a size near INT_MAX.
    int lines = srcL / per_line + (srcL % per_line != 0);
    char notice[64] = "";
    int notice_len = 0;
    if (text_size(srcL) > destL) {
        // Keep the most whole lines that leave room for the notice and NUL.
        lines = (destL - 1) / full_line;
        for (; lines >= 0; --lines) {
            notice_len = std::snprintf(notice, sizeof notice, "   ... %d bytes not shown\n",
                                       srcL - lines * per_line);
            if (static_cast<long>(lines) * full_line + notice_len + 1 <= destL)
                break;
        }
        if (lines < 0) {
            dest[0] = '\0';
            return tarvex::fail_call(st, "tarvex_dumpBuf", TARVEX_ENOSPC,
                                     "a text of %d octets cannot show %d bytes", destL, srcL);
        }
    }
    char *p = out;
    for (int l = 0; l < lines; ++l) {
        int n = srcL - l * per_line < per_line ? srcL - l * per_line : per_line;
        p += render_line(p, src + l * per_line, n);
    }
    std::memcpy(p, notice, static_cast<size_t>(notice_len));
    p[notice_len] = '\0';
    return 0;
}
