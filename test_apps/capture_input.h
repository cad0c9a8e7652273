// Reading what pduview is given, whole: a capture file, or standard input.
#ifndef TARVEX_APPS_CAPTURE_INPUT_H
#define TARVEX_APPS_CAPTURE_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The most octets read from one file or stream, and the most that a hex
// text may stand for: a stream of over a hundred PDUs of the largest size
// (64 KiB), or the hex dumps and record texts of a dozen.
constexpr size_t max_input_octets = 8 << 20;

// Reads all of the file `path`, or of standard input when `path` is null,
// into `out`; `name` names it in messages. Returns 0, or -1 with `error`
// saying why (with the system's reason and the whole path).
int read_input(const char *path, const char *name, std::vector<uint8_t> &out, std::string &error);

#endif
