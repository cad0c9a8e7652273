// Paths of an exact length for the programs' path options: a path longer
// than a name may be (255 octets on Linux) goes through folders.
#ifndef TARVEX_TEST_LONG_PATH_H
#define TARVEX_TEST_LONG_PATH_H

#include <sys/stat.h>

#include <algorithm>
#include <string>

namespace testutil {

// A path of exactly `length` characters under the folder `dir` (which is
// shorter), ending in a file name of at least 8 characters. The folders on
// the way are made when the whole path fits PATH_MAX (4096 with its NUL),
// so that a file can be written there.
inline std::string long_path(const std::string &dir, size_t length)
{
    const size_t name_max = 255;
    std::string path = dir;
    bool make = length < 4096;
    // Folders of up to 200 characters while more than a file name is left.
    while (length - path.size() > name_max + 1) {
        size_t n = std::min<size_t>(200, length - path.size() - 1 - 8 - 1);
        path += "/" + std::string(n, 'd');
        if (make)
            mkdir(path.c_str(), 0700);
    }
    path += "/";
    path += std::string(length - path.size(), 'f');
    return path;
}

} // namespace testutil

#endif
