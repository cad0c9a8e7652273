// A GoogleTest parameter name made from free text: every character that is
// not a letter or a digit becomes '_'.
#ifndef TARVEX_TEST_NAME_H
#define TARVEX_TEST_NAME_H

#include <cctype>
#include <string>

namespace testutil {

inline std::string test_name(std::string s)
{
    for (char &c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return s;
}

} // namespace testutil

#endif
