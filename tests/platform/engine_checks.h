// Checks of the engine shared by its test files (gtest assertions). Test support only.
#pragma once

#include <string>

/* the position heard at past times against the answers given at those times, across a rate
   change, a seek and a pause, on the output the engine is up on; wav is 3 s at 44.1 kHz */
void checkPositionHeardAt(const std::string& wav);
