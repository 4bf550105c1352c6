// Faults injected into a save's own system calls, for tests: the test executable is linked
// with the system's calls wrapped (-Wl,--wrap, see CMakeLists.txt), so the very calls that the
// file replacement makes go through here first. Unarmed, every call passes straight through.
// One twin per system (SaveFaultsPosix.cpp, SaveFaultsWindows.cpp), one built.
#pragma once

#include <cstdint>
#include <vector>

// The calls of a save, named by what they do there.
enum class SaveStep : int32_t {
    CreateTemporary,  // making the new temporary beside the output
    SetPermissions,   // giving the temporary the output's permissions
    Write,            // each write of the bytes
    Flush,            // flushing the temporary to the disk
    Close,            // closing the temporary
    Rename,           // putting the temporary in the output's place
    FolderFlush,      // making the rename durable
    Overwrite,        // Windows: each write of the bytes into an output held without delete sharing
};

struct SaveFault {
    const char* what;            // for a test's trace, e.g. "write: ENOSPC"
    SaveStep step;
    int32_t nth = 1;             // the nth call of step in the save fails, 1 the first
    int32_t error = 0;           // what it fails with: errno, or a Windows error code; 0 none
    int32_t shortWrites = 0;     // the writes before the failing one take half of what they are given
    bool saveSucceeds = false;   // the save still succeeds: short writes alone, a folder flush
    int32_t repeats = 1;         // how many calls fail in a row from the nth
};

/* the faults this system's save can meet, each step with the errors it really returns */
std::vector<SaveFault> systemSaveFaults();
/* from now on the calls of the save's files fail as fault says; replaces any armed fault */
void armSaveFault(const SaveFault& fault);
/* every call passes through again */
void disarmSaveFaults();
/* how many calls the armed fault changed since it was armed (a failure or a short write) */
int32_t saveFaultsFired();
/* how many times this process set its umask since it started (0 on Windows) */
int32_t umaskSettings();
/* how many files and handles this process holds open now */
int32_t openHandles();
