// Process ids, for files that name the process that wrote them: whose id this process has,
// and whether the process with a given id still runs. One twin per platform
// (ProcessIdPosix.cpp, ProcessIdWindows.cpp).
// Part of the system twins (platform/system): the operating system only; nothing of ours.
#pragma once

#include <cstdint>

/* the id of this process */
int64_t currentProcessId();
/* true while a process with this id runs, another user's too; false for ids below 1 */
bool processIsRunning(int64_t id);
