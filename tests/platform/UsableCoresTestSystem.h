// How the usable-cores test narrows the processors it may run on, on each system
// (UsableCoresTestPosix.cpp, UsableCoresTestWindows.cpp, one built).
#pragma once

#include <cstdint>

/* limits the calling thread (POSIX) or process (Windows) to the first count processors it
   might run on before the first call; false when those are fewer or the system refuses */
bool narrowAffinity(int32_t count);
/* undoes narrowAffinity: the processors allowed before the first call */
void restoreAffinity();
