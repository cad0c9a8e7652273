// The command line of the programs that take one file: "-x path [-h]", and
// for pduview a few long options besides.
#ifndef TARVEX_APPS_PATH_OPTION_H
#define TARVEX_APPS_PATH_OPTION_H

// Prints "usage: <prog> <help>" and a line end.
void print_usage(const char *prog, const char *help);

// Prints "Error in parameters" and the usage; returns -1.
int missing_path(const char *prog, const char *help);

// A long option without a value that sets a flag ("--json").
struct flag_option {
    const char *name;
    bool *set;
};

// Reads the options with getopt_long and `optstring` ("f:h", "c:h"): the
// path option `letter` points `*path` at its value as given, neither copied
// nor cut (the last one counts; null when there is none); -h prints the
// usage. With `long_help`, --help prints it on standard output, and each
// of `flags` (ended by a null name) sets its flag. Returns 0 when the
// options were read, 1 after --help, or -1 after printing the usage for -h
// and "Error: unrecognized option" and the usage for any other option or a
// missing value.
int read_path_option(int argc, char **argv, const char *optstring, char letter,
                     const char *help, const char **path, const char *long_help = nullptr,
                     const flag_option *flags = nullptr);

#endif
