// Error texts of one library call compared with another's: each text opens
// with the name of the call that made it.
#ifndef TARVEX_TEST_CALL_TEXTS_H
#define TARVEX_TEST_CALL_TEXTS_H

#include <string>

namespace testutil {

// `text` with each mention of the call `from` that opens a text (an error,
// or a warning before it) made one of `to`.
inline std::string renamed(const std::string &text, const std::string &from,
                           const std::string &to)
{
    std::string out;
    const std::string opener = from + ": ";
    for (size_t at = 0;;) {
        size_t next = text.find(opener, at);
        out += text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (next == std::string::npos)
            return out;
        out += to + ": ";
        at = next + opener.size();
    }
}

} // namespace testutil

#endif
