// The process entry: the one program-wide instance of every record, then start-up, the main
// loop and shutdown. Nothing is printed; the exit code is the only report.
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "MainLoop.h"
#include "Program.h"
#include "StartUp.h"

namespace {
Program program;  // static storage: the 16384-slot table and the window live for the whole run
}

int main(int argc, char** argv) {
    const std::vector<std::string> bytes = commandLineArguments(argc, argv);
    std::vector<std::string_view> arguments(bytes.begin(), bytes.end());
    int32_t code = startUp(program, arguments);
    if (code != 0) return code;
    mainLoop(program);
    return shutDown(program);
}
