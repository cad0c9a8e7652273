/* The status of one call of the C++ interface: a Status of the call's own
 * (no thread's tarvex_errno or tarvex_strerror is touched), whose error
 * becomes a tarvex::error. Its text is not cleared ahead: the codec writes
 * it only when something goes wrong, and a successful call should not pay
 * for clearing 2048 octets. */
#ifndef TARVEX_CPP_CALL_STATUS_H
#define TARVEX_CPP_CALL_STATUS_H

#include <string>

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

    // The error of a full pass run for the text of a quiet pass's refusal.
    // A full pass that recorded none accepted what the quiet one refused:
    // the passes disagree, and that is said, never a success with an empty
    // text.
    tarvex::error refusal(const char *call, const char *pdu) const
    {
        if (code != TARVEX_OK)
            return error();
        std::string t = call;
        t += ": ";
        t += pdu ? pdu : "the PDU";
        t += ": the quiet pass refused what the full pass accepts (a fault of libtarvex)";
        return tarvex::error(errc::internal, std::move(t));
    }
};

} // namespace tarvex

#endif
