// How the process id tests start a child, and name another process that runs, on each system
// (ProcessIdTestPosix.cpp, ProcessIdTestWindows.cpp, one built).
#pragma once

#include <cstdint>

/* starts a child process that ends at once, waits for it to end and returns its id; 0 when
   none could be started */
int64_t runAndWaitForChild();
/* the id of a process other than this one that runs while the test does */
int64_t anotherRunningProcessId();
