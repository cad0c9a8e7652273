// Reading what pduview is given, whole: a capture file, or standard input.
#ifndef TARVEX_APPS_CAPTURE_INPUT_H
#define TARVEX_APPS_CAPTURE_INPUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

// The most octets read from one file or stream: a stream of 500 PDUs of
// the largest size, or their hex dumps, with room to spare.
constexpr size_t max_input_octets = 1 << 20;

// Reads all of the file `path`, or of standard input when `path` is null,
// into `out`; `name` names it in messages. Returns 0, or -1 after printing
// why (with the system's reason and the whole path).
int read_input(const char *path, const char *name, std::vector<uint8_t> &out);

#endif
