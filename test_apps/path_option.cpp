#include "path_option.h"

#include <unistd.h>

#include <cstdio>

void print_usage(const char *prog, const char *help) { printf("usage: %s %s\n", prog, help); }

int read_path_option(int argc, char **argv, const char *optstring, char letter,
                     const char *help, char *path, size_t size)
{
    const char *prog = argc > 0 ? argv[0] : "";
    int opt;
    while ((opt = getopt(argc, argv, optstring)) != -1) {
        if (opt == letter) {
            snprintf(path, size, "%s", optarg);
        } else if (opt == 'h') {
            print_usage(prog, help);
            return -1;
        } else {
            puts("Error: unrecognized option");
            print_usage(prog, help);
            return -1;
        }
    }
    if (path[0] == '\0') {
        puts("Error in parameters");
        print_usage(prog, help);
        return -1;
    }
    return 0;
}
