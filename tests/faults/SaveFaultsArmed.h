// What the two wrapper twins (SaveFaultsPosix.cpp, SaveFaultsWindows.cpp) share: the armed
// fault and its counts (SaveFaults.cpp), behind one lock that also guards each twin's record
// of which files are the save's.
#pragma once

#include <cstdint>
#include <mutex>

#include "SaveFaults.h"

/* the lock held around every use of the armed fault and of a twin's own records */
std::mutex& saveFaultsLock();
/* with the lock held: counts a call of step and tells how the armed fault changes it: the
   error it must fail with (0 when it runs), and size halved for a short write when size is
   given */
int32_t armedFailure(SaveStep step, uint64_t* size = nullptr);
