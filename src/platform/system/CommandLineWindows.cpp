// Windows: the C runtime splits GetCommandLineA's ANSI code page bytes into argv by the
// Microsoft quoting rules, as for any console or GUI program of this kind; the bytes are kept
// as they are (no conversion to UTF-8: the program's main is its own, not SDL's). mingw-w64's
// runtime would expand wildcards such as *.srt when _dowildcard is set; it is set to 0 here,
// so an argument reaches the program as typed.
#include "CommandLine.h"

extern "C" {
int _dowildcard = 0;
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}
