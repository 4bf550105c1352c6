// A child on Windows: cmd /c exit 0, waited for and its handle closed (after which its id is
// free); and a cmd reading commands from a pipe only this process writes to, so that it runs
// until this process ends and the pipe with it.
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

int64_t anotherRunningProcessId() {
    static const int64_t id = [] {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE reading = nullptr, writing = nullptr;
        if (!CreatePipe(&reading, &writing, &inherit, 0)) return int64_t{0};
        SetHandleInformation(writing, HANDLE_FLAG_INHERIT, 0);  // kept here, never closed
        HANDLE nowhere = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = reading;
        startup.hStdOutput = nowhere;
        startup.hStdError = nowhere;
        PROCESS_INFORMATION child{};
        char command[] = "cmd.exe";
        const bool started =
            CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
        CloseHandle(reading);
        CloseHandle(nowhere);
        if (!started) return int64_t{0};
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        return static_cast<int64_t>(child.dwProcessId);
    }();
    return id;
}
