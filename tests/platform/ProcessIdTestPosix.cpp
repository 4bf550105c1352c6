// A child on POSIX: fork, _exit, waitpid (after which its id is free); the parent runs on.
#include <sys/wait.h>
#include <unistd.h>

#include "ProcessIdTestSystem.h"

int64_t runAndWaitForChild() {
    const pid_t child = fork();
    if (child < 0) return 0;
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

int64_t anotherRunningProcessId() { return static_cast<int64_t>(getppid()); }
