// kovapc: the emulated PC on the command line.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>

#include "kovapc/machine.h"
#include "kovapc/script.h"

namespace kovapc {
int play_main(int argc, char** argv, const std::string& program_dir);
int bench_main(int argc, char** argv, const std::string& program_dir);
}  // namespace kovapc

namespace {

// Finds the folder of the running executable through /proc/self/exe, so the result does not depend
// on the current folder or on PATH; argv0 serves only when readlink fails or returns nothing.
std::string program_dir(const char* argv0) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminating zero, so the string is built from the length n.
    std::string p = n > 0 ? std::string(buf, size_t(n)) : std::string(argv0);
    size_t slash = p.find_last_of('/');
    // "/opt/k/kovapc" gives "/opt/k"; a bare name without a slash gives ".".
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

void usage(std::ostream& o) {
    o << "usage: kovapc run SCRIPT|-      run a scenario (- reads it from standard input, a line at a time);\n"
         "                                 exit 0 ok, 1 expectation failed, 2 error\n"
         "       kovapc run --help         the commands of a scenario\n"
         "       kovapc play [OPTIONS] [PROGRAM.COM...]\n"
         "                                 boot the PC, run the programs, then show it live in this terminal\n"
         "       kovapc bench [--kova KOVA.COM] [--elf KOVA.elf]\n"
         "                                 measure what KOVA.COM costs the PC, with and without it loaded\n"
         "       kovapc --help | --version | play --help | bench --help\n";
}

}  // namespace

int main(int argc, char** argv) {
    // argc is tested first so that strcmp never gets the null argv[1]. A missing command is an
    // error (stderr, exit 2), while requested help goes to stdout with exit 0.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        usage(argc < 2 ? std::cerr : std::cout);
        return argc < 2 ? 2 : 0;
    }
    std::string cmd = argv[1];
    if (cmd == "--version") {
        // KOVA_VERSION has to be a string literal, as it is joined to its neighbours at compile
        // time.
        std::cout << "kovapc " KOVA_VERSION "\n";
        return 0;
    }
    if (cmd == "run") {
        // Comes before the count check because "run --help" also has argc 3 and would be opened as
        // a script.
        if (argc == 3 && (!std::strcmp(argv[2], "--help") || !std::strcmp(argv[2], "-h"))) {
            std::cout << "usage: kovapc run SCRIPT|-\n"
                         "A scenario is one command a line; # starts a comment line. Commands:\n";
            kovapc::print_script_commands(std::cout);
            return 0;
        }
        if (argc != 3) {
            usage(std::cerr);
            return 2;
        }
        return kovapc::run_script_file(argv[2], program_dir(argv[0]), std::cout, std::cerr);
    }
    // Both commands get only what follows the command word: "kovapc play A.COM" passes argc 1 with
    // argv[0] "A.COM".
    if (cmd == "bench") return kovapc::bench_main(argc - 2, argv + 2, program_dir(argv[0]));
    if (cmd == "play") return kovapc::play_main(argc - 2, argv + 2, program_dir(argv[0]));
    std::cerr << "kovapc: unknown command " << cmd << "\n";
    usage(std::cerr);
    return 2;
}
