#include "config_hex.h"

#include <cstdio>
#include <cstring>

#include "hex_text.h"

void cut_hex_comment(char *hex)
{
    // Each of the three comment characters ends the text where it first
    // stands in what is left.
    const char comment_marks[] = {'#', '*', '\''};
    for (char mark : comment_marks) {
        char *at = std::strchr(hex, mark);
        if (at)
            *at = '\0';
    }
}

namespace {

// Bytes up to 0x2F as a signed char (0x80 and above are negative)
// separate digits; any other byte must be a digit.
bool separator(char c)
{
    return static_cast<signed char>(c) <= 0x2F;
}

} // namespace

long hex_fault(const char *hex)
{
    for (const char *q = hex; *q; ++q)
        if (!separator(*q) && unhex(*q) < 0)
            return q - hex;
    return -1;
}

int hex2bin(char *hex, unsigned char *bin)
{
    cut_hex_comment(hex);
    if (hex_fault(hex) >= 0) {
        puts("Bad hex digit encountered.");
        return -1;
    }
    int count = 0;
    for (const char *q = hex; *q;) {
        if (separator(*q)) {
            ++q;
        } else if (q[1] != '\0' && !separator(q[1])) {
            bin[count++] = static_cast<unsigned char>(unhex(q[0]) * 16 + unhex(q[1]));
            q += 2;
        } else {
            bin[count++] = static_cast<unsigned char>(unhex(q[0]));
            ++q;
        }
    }
    return count;
}
