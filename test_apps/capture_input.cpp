#include "capture_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int read_input(const char *path, const char *name, std::vector<uint8_t> &out, std::string &error)
{
    FILE *f = path ? fopen(path, "rb") : stdin;
    if (f == nullptr) {
        error = std::string("Can't open file ") + name + ": " + strerror(errno);
        return -1;
    }
    out.clear();
    uint8_t chunk[4096];
    size_t n;
    bool too_large = false;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (out.size() + n > max_input_octets) {
            too_large = true;
            break;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    int read_error = ferror(f) ? errno : 0;
    if (path)
        fclose(f);
    if (too_large) {
        error = std::string("Input ") + name + " is larger than " +
                std::to_string(max_input_octets) + " bytes.";
        return -1;
    }
    if (read_error) {
        error = std::string("Can't read file ") + name + ": " + strerror(read_error);
        return -1;
    }
    return 0;
}
