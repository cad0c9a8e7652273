#include "path_option.h"

#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

void print_usage(const char *prog, const char *help) { printf("usage: %s %s\n", prog, help); }

int missing_path(const char *prog, const char *help)
{
    puts("Error in parameters");
    print_usage(prog, help);
    return -1;
}

namespace {

// getopt_long's value for --help: no short option has it.
constexpr int long_help_value = 0x100;

} // namespace

int read_path_option(int argc, char **argv, const char *optstring, char letter,
                     const char *help, const char **path, const char *long_help,
                     const flag_option *flags)
{
    const char *prog = argc > 0 ? argv[0] : "";
    // The long options: --help and the flags.
    std::vector<struct option> longs;
    if (long_help) {
        longs.push_back({"help", no_argument, nullptr, long_help_value});
        for (const flag_option *f = flags; f && f->name; ++f)
            longs.push_back({f->name, no_argument, nullptr, 0});
    }
    longs.push_back({nullptr, 0, nullptr, 0});

    *path = nullptr;
    int opt;
    int index = 0;
    // Without long options plain getopt reads the line, as it always has.
    auto next = [&] {
        return long_help ? getopt_long(argc, argv, optstring, longs.data(), &index)
                         : getopt(argc, argv, optstring);
    };
    while ((opt = next()) != -1) {
        if (opt == letter) {
            *path = optarg;
        } else if (opt == 'h') {
            print_usage(prog, help);
            return -1;
        } else if (opt == long_help_value) {
            print_usage(prog, long_help);
            return 1;
        } else if (opt == 0) {
            *flags[index - 1].set = true;
        } else {
            puts("Error: unrecognized option");
            print_usage(prog, help);
            return -1;
        }
    }
    return 0;
}
