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

#ifdef _WIN32
// Windows: what the save's ReplaceFileW leaves on disk when the armed fault fails it, besides
// the fault's error, as Windows documents for that error.
enum class ReplaceSideEffect : int32_t {
    None,           // both files keep their names (ERROR_SHARING_VIOLATION, _UNABLE_TO_REMOVE_REPLACED, ...)
    OutputDeleted,  // the old output is gone (ERROR_UNABLE_TO_MOVE_REPLACEMENT, no backup name given)
    OutputAside,    // the old output is under the backup name, or one of the system's when none is
                    // given (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
};
struct WindowsReplace {
    ReplaceSideEffect effect = ReplaceSideEffect::None;
    // then another program (a virus scanner) holds the temporary open, sharing reading and
    // writing but not deleting, for so long; -1 until stopWindowsReplace
    int32_t holdTemporaryMs = 0;
};
/* from now on the save takes Windows' own path under wine too: the check for wine finds
   nothing, and the save's ReplaceFileW does what Windows' does, with real file operations: it
   replaces (the old output going to the backup name when one is given), or, on a Rename call
   that the armed fault fails, leaves replace.effect behind and starts the hold */
void emulateWindowsReplace(const WindowsReplace& replace);
/* lets go of a hold still running and lets wine's check and ReplaceFileW pass through again */
void stopWindowsReplace();
#endif
