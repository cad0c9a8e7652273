/* The status of one call of the C++ interface: a Status of the call's own
 * (no thread's tarvex_errno or tarvex_strerror is touched), whose error
 * becomes a tarvex::error. Its text is not cleared ahead: the codec writes
 * it only when something goes wrong, and a successful call should not pay
 * for clearing 2048 octets. */
#ifndef TARVEX_CPP_CALL_STATUS_H
#define TARVEX_CPP_CALL_STATUS_H

#include "codec_status.h"
#include "tarvex/result.hpp"

namespace tarvex {

struct CallStatus {
    int code = TARVEX_OK;
    char text[2048];
    char *pos = text;

    CallStatus() { text[0] = '\0'; }
    CallStatus(const CallStatus &) = delete;
    CallStatus &operator=(const CallStatus &) = delete;

    Status status() { return Status(code, text, sizeof text, pos); }
    tarvex::error error() const { return tarvex::error(code, text); }
};

} // namespace tarvex

#endif
