#include "codec_status.h"

#include <cstdio>
#include <cstring>

// The C API's error state, one per thread. All three are constant-initialized
// (ptrerror starts null, and every call points it at the text), so that C
// and C++ callers read them directly, with no per-thread initializer to run.
thread_local int tarvex_errno;
thread_local char tarvex_strerror[2048];
thread_local char *ptrerror;

// The same three under names that bind within the library: the exported
// names may be interposed, so each of their reads costs a call of
// __tls_get_addr; these hidden aliases are all reached through one.
#if defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
// (__thread: the storage needs no per-thread initializer, as above.)
#define TARVEX_OWN(name)                                                                      \
    __attribute__((alias(name), visibility("hidden"), tls_model("local-dynamic")))
extern "C" {
extern __thread int own_errno TARVEX_OWN("tarvex_errno");
extern __thread char own_strerror[2048] TARVEX_OWN("tarvex_strerror");
extern __thread char *own_ptrerror TARVEX_OWN("ptrerror");
}
#undef TARVEX_OWN
#else
#define own_errno tarvex_errno
#define own_strerror tarvex_strerror
#define own_ptrerror ptrerror
#endif

namespace tarvex {

Status c_api_status()
{
    return Status(own_errno, own_strerror, sizeof own_strerror, own_ptrerror);
}

void Status::reset_whole()
{
    std::memset(text_, 0, cap_);
    reset();
}

void Status::vappend(const char *fmt, va_list ap)
{
    char *end = text_ + cap_;
    // A position that a caller moved outside the text goes back to its end.
    if (pos_ < text_ || pos_ >= end)
        pos_ = text_ + strnlen(text_, cap_ - 1);
    if (pos_ >= end - 1)
        return;
    int n = std::vsnprintf(pos_, static_cast<size_t>(end - pos_), fmt, ap);
    if (n < 0)
        return;
    pos_ += n < end - pos_ ? n : end - pos_ - 1;
}

void Status::append(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vappend(fmt, ap);
    va_end(ap);
}

namespace {

void where(Status &st, const Place &at, const char *field, long offset)
{
    if (at.list)
        st.append("%s: %s.%s[%d]", at.call, at.pdu, at.list, at.index);
    else
        st.append("%s: %s", at.call, at.pdu);
    if (*field)
        st.append(".%s", field);
    if (offset >= 0)
        st.append(" at octet %ld", offset);
    st.append(": ");
}

// One line of the status text: a line end first when the call already left
// a line there (a warning stays above what follows), then where and what.
void note(Status &st, Place at, const char *field, long offset, const char *fmt, va_list ap)
{
    if (st.has_text())
        st.append("\n");
    where(st, at, field, offset);
    st.vappend(fmt, ap);
}

} // namespace

bool fail(Status &st, Place at, int err, const char *field, long offset, const char *fmt,
          ...)
{
    st.set_code(err);
    va_list ap;
    va_start(ap, fmt);
    note(st, at, field, offset, fmt, ap);
    va_end(ap);
    return false;
}

void warn(Status &st, Place at, const char *field, long offset, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    note(st, at, field, offset, fmt, ap);
    va_end(ap);
}

int fail_call(Status &st, const char *call, int err, const char *fmt, ...)
{
    st.set_code(err);
    st.append("%s: ", call);
    va_list ap;
    va_start(ap, fmt);
    st.vappend(fmt, ap);
    va_end(ap);
    return err;
}

} // namespace tarvex
