// Windows: GetCurrentProcessId, and a process handle whose exit code is still STILL_ACTIVE;
// a process that exists but may not be opened (another user's) counts as running.
#include "ProcessId.h"

#include <windows.h>

int64_t currentProcessId() { return static_cast<int64_t>(GetCurrentProcessId()); }

bool processIsRunning(int64_t id) {
    if (id < 1 || id > static_cast<int64_t>(MAXDWORD)) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}
