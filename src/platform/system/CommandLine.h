// The program's arguments as the operating system hands them over.
// Part of the system twins (platform/system): the operating system only; nothing of ours.
#pragma once

#include <string>
#include <vector>

/* the program's arguments after its name, as bytes (on Windows in the ANSI code page) */
std::vector<std::string> commandLineArguments(int argc, char** argv);
