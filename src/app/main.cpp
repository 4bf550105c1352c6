// The process entry: the one program-wide instance of every record, then start-up, the main
// loop and shutdown. Nothing is printed; the exit code is the only report.
#include <string_view>
#include <vector>

#include "MainLoop.h"
#include "Program.h"
#include "StartUp.h"

namespace {
Program program;  // static storage: the 16384-slot table and the window live for the whole run
}

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    int32_t code = startUp(program, arguments);
    if (code != 0) return code;
    mainLoop(program);
    return shutDown(program);
}
