/* Recording of failures and warnings in tarvex_errno / tarvex_strerror.
 * An error is recorded once, where it is found, and then passed up as a
 * plain false/non-zero result. */
#ifndef TARVEX_CODEC_ERROR_H
#define TARVEX_CODEC_ERROR_H

#include <cstdarg>
#include <cstddef>

namespace tarvex {

// Empties the status text and sets tarvex_errno to 0; called on entry to
// every library call.
void clear_status();

// Appends to the status text at ptrerror, never past its end.
void append_status(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Where a codec pass is: the call, the PDU, and the list node being visited,
// so that an error names them all.
struct Place {
    const char *call;
    const char *pdu;
    const char *list = nullptr; // inside a node of this list...
    int index = 0;              // ...at this position
};

// Records error `err` at `field` ("" for the node or PDU itself; octet `offset` of the PDU, or -1 where an
// offset means nothing) and returns false.
bool fail(const Place &at, int err, const char *field, long offset,
          const char *fmt, ...) __attribute__((format(printf, 5, 6)));

// Records error `err` for a call as a whole and returns its non-zero result.
int fail_call(const char *call, int err, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

} // namespace tarvex

#endif
