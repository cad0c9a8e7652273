/* The outcome of one library call: an error number, a text and the position
 * where the text goes on. The codec records into a Status that its caller
 * owns and reads no global: the C API binds one to the calling thread's
 * tarvex_errno / tarvex_strerror / ptrerror (c_api_status), other callers
 * keep their own (StatusBuffer) and get the very same texts.
 *
 * An error is recorded once, where it is found, and passed up as a plain
 * false / non-zero result. Warnings go into the text of a call that
 * succeeds. */
#ifndef TARVEX_CODEC_STATUS_H
#define TARVEX_CODEC_STATUS_H

#include <cstdarg>
#include <cstddef>

#include "tarvex_structs.h"

namespace tarvex {

class Status {
  public:
    // Records into `code`, the `cap`-octet text at `text` and its append
    // position `pos`, all of which outlive the Status.
    Status(int &code, char *text, size_t cap, char *&pos)
        : code_(code), text_(text), cap_(cap), pos_(pos)
    {
    }

    // No error, an empty text, the position at its start. Each part is
    // written only when it changes, so that a run of successful calls
    // leaves the memory alone.
    void reset()
    {
        if (code_ != TARVEX_OK)
            code_ = TARVEX_OK;
        if (text_[0] != '\0')
            text_[0] = '\0';
        if (pos_ != text_)
            pos_ = text_;
    }
    // reset(), with every octet of the text set to NUL.
    void reset_whole();

    // The error of this call, kept here as well, so that a call's result
    // never depends on memory that anything else could write meanwhile.
    int code() const { return last_; }
    const char *text() const { return text_; }
    bool has_text() const { return text_[0] != '\0'; }

    // Appends to the text at the position, never past its end.
    void append(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    void vappend(const char *fmt, va_list ap);
    void set_code(int err)
    {
        last_ = err;
        code_ = err;
    }

  private:
    int &code_;
    char *text_;
    size_t cap_;
    char *&pos_;
    int last_ = TARVEX_OK;
};

// Storage for a Status of its own: for callers other than the C API.
struct StatusBuffer {
    int code = TARVEX_OK;
    char text[2048] = {};
    char *pos = text;

    StatusBuffer() = default;
    StatusBuffer(const StatusBuffer &) = delete;
    StatusBuffer &operator=(const StatusBuffer &) = delete;
    Status status() { return Status(code, text, sizeof text, pos); }
};

// The Status of the C API: the calling thread's tarvex_errno,
// tarvex_strerror and ptrerror.
Status c_api_status();

// Where a codec pass is: the call, the PDU, and the list node being visited,
// so that an error names them all.
struct Place {
    const char *call;
    const char *pdu;
    const char *list = nullptr; // inside a node of this list...
    int index = 0;              // ...at this position
};

// Records error `err` at `field` ("" for the node or PDU itself) and octet
// `offset` of the PDU (-1 where an offset means nothing), with the text
// "call: pdu[.list[i]][.field][ at octet N]: <fmt>"; returns false.
// The Place is taken by value, so that no pass's visitor has its address
// taken (see TARVEX_VISIT in codec_visit.h).
bool fail(Status &st, Place at, int err, const char *field, long offset, const char *fmt,
          ...) __attribute__((format(printf, 6, 7)));

// Appends a warning in the same form, without an error number; after an
// earlier warning it starts a line of its own.
void warn(Status &st, Place at, const char *field, long offset, const char *fmt, ...)
    __attribute__((format(printf, 5, 6)));

// Records error `err` for a call as a whole, "call: <fmt>"; returns `err`.
int fail_call(Status &st, const char *call, int err, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));

} // namespace tarvex

#endif
