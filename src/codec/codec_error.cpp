#include "codec_error.h"

#include <cstdio>
#include <cstring>

#include "tarvex_structs.h"

int tarvex_errno;
char tarvex_strerror[2048];
char *ptrerror = tarvex_strerror;

namespace tarvex {

void clear_status()
{
    tarvex_errno = TARVEX_OK;
    tarvex_strerror[0] = '\0';
    ptrerror = tarvex_strerror;
}

static void vappend(const char *fmt, va_list ap)
{
    char *end = tarvex_strerror + sizeof tarvex_strerror;
    if (ptrerror < tarvex_strerror || ptrerror >= end)
        ptrerror = tarvex_strerror + std::strlen(tarvex_strerror);
    if (ptrerror >= end - 1)
        return;
    int n = std::vsnprintf(ptrerror, static_cast<size_t>(end - ptrerror), fmt, ap);
    if (n < 0)
        return;
    ptrerror += n < end - ptrerror ? n : end - ptrerror - 1;
}

void append_status(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vappend(fmt, ap);
    va_end(ap);
}

bool fail(const Place &at, int err, const char *field, long offset,
          const char *fmt, ...)
{
    tarvex_errno = err;
    if (at.list)
        append_status("%s: %s.%s[%d]", at.call, at.pdu, at.list, at.index);
    else
        append_status("%s: %s", at.call, at.pdu);
    if (*field)
        append_status(".%s", field);
    if (offset >= 0)
        append_status(" at octet %ld", offset);
    append_status(": ");
    va_list ap;
    va_start(ap, fmt);
    vappend(fmt, ap);
    va_end(ap);
    return false;
}

int fail_call(const char *call, int err, const char *fmt, ...)
{
    tarvex_errno = err;
    append_status("%s: ", call);
    va_list ap;
    va_start(ap, fmt);
    vappend(fmt, ap);
    va_end(ap);
    return err;
}

} // namespace tarvex
