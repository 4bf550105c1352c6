// A child on Windows: cmd /c exit 0, waited for and its handle closed (after which its id is free).
#include <windows.h>

#include "ProcessIdTestSystem.h"

int64_t runAndWaitForChild() {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    char command[] = "cmd.exe /c exit 0";
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child))
        return 0;
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return static_cast<int64_t>(child.dwProcessId);
}
