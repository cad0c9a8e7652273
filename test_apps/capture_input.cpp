#include "capture_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int read_input(const char *path, const char *name, std::vector<uint8_t> &out)
{
    FILE *f = path ? fopen(path, "rb") : stdin;
    if (f == nullptr) {
        printf("Can't open file %s: %s\n", name, strerror(errno));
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
        printf("Input %s is larger than %zu bytes.\n", name, max_input_octets);
        return -1;
    }
    if (read_error) {
        printf("Can't read file %s: %s\n", name, strerror(read_error));
        return -1;
    }
    return 0;
}
