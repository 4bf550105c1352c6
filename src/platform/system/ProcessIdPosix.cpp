// POSIX: getpid, and kill with signal 0, which only checks; EPERM means the process exists
// but belongs to someone else.
#include "ProcessId.h"

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

int64_t currentProcessId() { return static_cast<int64_t>(::getpid()); }

bool processIsRunning(int64_t id) {
    if (id < 1 || id != static_cast<int64_t>(static_cast<pid_t>(id))) return false;
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}
