// The command line of the programs that take one file: "-x path [-h]".
#ifndef TARVEX_APPS_PATH_OPTION_H
#define TARVEX_APPS_PATH_OPTION_H

#include <cstddef>

// Prints "usage: <prog> <help>" and a line end.
void print_usage(const char *prog, const char *help);

// Reads the options with getopt and `optstring` ("f:h", "c:h"): the path
// option `letter` copies its value, cut to size - 1 octets, into `path` (the
// last one counts); -h prints the usage. Returns 0 with a path, or -1 after
// printing the usage for -h, "Error: unrecognized option" and the usage for
// any other option or a missing value, "Error in parameters" and the usage
// when no path was given.
int read_path_option(int argc, char **argv, const char *optstring, char letter,
                     const char *help, char *path, size_t size);

#endif
