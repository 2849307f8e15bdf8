// quorvel: the game's entry point.
#include <cstdio>

#include "app/app.h"

// Turns the command line into options, answers bad input, --help and --version itself, in that
// order, and otherwise exits with whatever run_app returns.
int main(int argc, char** argv) {
    qv::Options opt;
    std::string error;
    if (!qv::parse_options(argc, argv, opt, error)) {
        std::fprintf(stderr, "quorvel: %s\n%s", error.c_str(), qv::usage_text());
        return 2;
    }
    if (opt.help) {
        std::fputs(qv::usage_text(), stdout);
        return 0;
    }
    if (opt.version) {
        std::puts("quorvel 0.1.0");
        return 0;
    }
    return qv::run_app(opt);
}
