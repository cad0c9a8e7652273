#include "program_text.h"

#include <cstdio>
#include <cstring>

#include "tarvex_structs.h"

const char trace_separator[] = "-----------------------------------------------------------";

int codec_failed(const char *call, const char *sep)
{
    printf("Error in %s():%d:%s%s\n", call, tarvex_errno, sep, tarvex_strerror);
    return -1;
}

std::string lines_from(const char *text, const char *prefix, size_t skip)
{
    std::string found;
    size_t n = std::strlen(prefix);
    for (const char *line = text; *line;) {
        const char *end = std::strchr(line, '\n');
        size_t len = end ? static_cast<size_t>(end - line) : std::strlen(line);
        if (std::strncmp(line, prefix, n) == 0) {
            if (skip > 0) {
                --skip;
            } else {
                found.append(line, len);
                found += '\n';
            }
        }
        line += len + (end ? 1 : 0);
    }
    return found;
}

void print_lines_from(const char *text, const char *prefix)
{
    fputs(lines_from(text, prefix).c_str(), stdout);
}

namespace {

// The programs' usual text buffer: most dumps fit it at the first try.
constexpr int usual_text = 2048;
// A hex dump line of 16 octets: three spaces, 16 columns of three, two
// gaps of two, 17 characters and the line end.
constexpr long dump_line = 73;

} // namespace

int dump_text::bytes(const uint8_t *src, int n)
{
    long lines = n > 0 ? (static_cast<long>(n) + 15) / 16 : 0;
    text_.assign(static_cast<size_t>(lines * dump_line + 1), 0);
    return tarvex_dumpBuf(text_.data(), static_cast<int>(text_.size()), const_cast<uint8_t *>(src),
                          n);
}

int dump_text::record(uint32_t id, void *rec)
{
    for (int room = usual_text;; room *= 2) {
        text_.assign(static_cast<size_t>(room), 0);
        int rc = id ? tarvex_dumpPdu(id, text_.data(), room, rec)
                    : tarvex_dumpPdu2(text_.data(), room, rec);
        if (rc == 0 || tarvex_errno != TARVEX_ENOSPC || room >= max_record_text)
            return rc;
    }
}

const char *dump_text::c_str() const
{
    return text_.empty() ? "" : reinterpret_cast<const char *>(text_.data());
}
