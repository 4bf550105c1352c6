// The save's calls on Windows, wrapped through their import slots (-Wl,--wrap=__imp_...):
// CreateFileW, WriteFile, FlushFileBuffers, CloseHandle, MoveFileExW and ReplaceFileW (both
// the Rename step). A call counts as the
// save's when it makes a temporary (CREATE_NEW, sharing nothing), is on a handle so made, or
// moves a name with the temporary's marker; everything else passes through. There is no
// separate permissions step (the attributes come with the creation) and no folder flush
// (MOVEFILE_WRITE_THROUGH asks for it), and no umask.
#include "SaveFaultsArmed.h"

#include <windows.h>

#include <cwchar>
#include <set>

extern "C" {
extern decltype(&CreateFileW) __real___imp_CreateFileW;
extern decltype(&WriteFile) __real___imp_WriteFile;
extern decltype(&FlushFileBuffers) __real___imp_FlushFileBuffers;
extern decltype(&CloseHandle) __real___imp_CloseHandle;
extern decltype(&MoveFileExW) __real___imp_MoveFileExW;
extern decltype(&ReplaceFileW) __real___imp_ReplaceFileW;
}

namespace {

std::set<HANDLE> temporaries;  // the save's temporaries
std::set<HANDLE> outputs;      // outputs opened for writing, sharing everything, as the overwrite opens them

// Whether the call of step now made fails, with the last error set; the lock is held.
bool fails(SaveStep step, DWORD* size = nullptr) {
    uint64_t wide = size != nullptr ? *size : 0;
    const int32_t error = armedFailure(step, size != nullptr ? &wide : nullptr);
    if (size != nullptr) *size = static_cast<DWORD>(wide);
    if (error == 0) return false;
    SetLastError(static_cast<DWORD>(error));
    return true;
}

HANDLE WINAPI createFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                         DWORD flags, HANDLE model) {
    const bool temporary = disposition == CREATE_NEW && share == 0;
    const bool output = disposition == OPEN_EXISTING && (access & GENERIC_WRITE) != 0 &&
                        share == (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    {
        std::lock_guard<std::mutex> lock(saveFaultsLock());
        if (temporary && fails(SaveStep::CreateTemporary)) return INVALID_HANDLE_VALUE;
    }
    HANDLE file = __real___imp_CreateFileW(name, access, share, security, disposition, flags, model);
    std::lock_guard<std::mutex> lock(saveFaultsLock());
    if (temporary && file != INVALID_HANDLE_VALUE) temporaries.insert(file);
    if (output && file != INVALID_HANDLE_VALUE) outputs.insert(file);
    return file;
}

BOOL WINAPI writeFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    {
        std::lock_guard<std::mutex> lock(saveFaultsLock());
        if ((temporaries.count(file) != 0 && fails(SaveStep::Write, &size)) ||
            (outputs.count(file) != 0 && fails(SaveStep::Overwrite, &size))) {
            if (written != nullptr) *written = 0;
            return FALSE;
        }
    }
    return __real___imp_WriteFile(file, data, size, written, overlapped);
}

BOOL WINAPI flushFileBuffers(HANDLE file) {
    {
        std::lock_guard<std::mutex> lock(saveFaultsLock());
        if (temporaries.count(file) != 0 && fails(SaveStep::Flush)) return FALSE;
    }
    return __real___imp_FlushFileBuffers(file);
}

// The handle is closed even when the close reports an error, as a failed close of a file does.
BOOL WINAPI closeHandle(HANDLE object) {
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(saveFaultsLock());
        failed = temporaries.count(object) != 0 && fails(SaveStep::Close);
        temporaries.erase(object);
        outputs.erase(object);
    }
    const DWORD error = GetLastError();
    const BOOL closed = __real___imp_CloseHandle(object);
    if (!failed) return closed;
    SetLastError(error);
    return FALSE;
}

BOOL WINAPI moveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) {
    {
        std::lock_guard<std::mutex> lock(saveFaultsLock());
        if (from != nullptr && std::wcsstr(from, L".brevandel-") != nullptr && fails(SaveStep::Rename)) return FALSE;
    }
    return __real___imp_MoveFileExW(from, to, flags);
}

BOOL WINAPI replaceFile(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                        LPVOID reserved) {
    {
        std::lock_guard<std::mutex> lock(saveFaultsLock());
        if (replacement != nullptr && std::wcsstr(replacement, L".brevandel-") != nullptr && fails(SaveStep::Rename))
            return FALSE;
    }
    return __real___imp_ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
}

}  // namespace

extern "C" {
decltype(&CreateFileW) __wrap___imp_CreateFileW = createFile;
decltype(&WriteFile) __wrap___imp_WriteFile = writeFile;
decltype(&FlushFileBuffers) __wrap___imp_FlushFileBuffers = flushFileBuffers;
decltype(&CloseHandle) __wrap___imp_CloseHandle = closeHandle;
decltype(&MoveFileExW) __wrap___imp_MoveFileExW = moveFileEx;
decltype(&ReplaceFileW) __wrap___imp_ReplaceFileW = replaceFile;
}

std::vector<SaveFault> systemSaveFaults() {
    using S = SaveStep;
    return {
        {"create: ERROR_DISK_FULL", S::CreateTemporary, 1, ERROR_DISK_FULL},
        {"create: ERROR_WRITE_PROTECT", S::CreateTemporary, 1, ERROR_WRITE_PROTECT},
        {"create: ERROR_ACCESS_DENIED", S::CreateTemporary, 1, ERROR_ACCESS_DENIED},
        {"first write: ERROR_DISK_FULL", S::Write, 1, ERROR_DISK_FULL},
        {"first write: ERROR_NOT_ENOUGH_QUOTA", S::Write, 1, ERROR_NOT_ENOUGH_QUOTA},
        {"first write: ERROR_IO_DEVICE", S::Write, 1, ERROR_IO_DEVICE},
        {"a short write, then ERROR_HANDLE_DISK_FULL", S::Write, 2, ERROR_HANDLE_DISK_FULL, 1},
        {"two short writes, then ERROR_CRC", S::Write, 3, ERROR_CRC, 2},
        {"short writes only", S::Write, 99, 0, 3, true},
        {"flush: ERROR_DISK_FULL", S::Flush, 1, ERROR_DISK_FULL},
        {"flush: ERROR_IO_DEVICE", S::Flush, 1, ERROR_IO_DEVICE},
        {"close: ERROR_IO_DEVICE", S::Close, 1, ERROR_IO_DEVICE},
        {"move: ERROR_NOT_SAME_DEVICE", S::Rename, 1, ERROR_NOT_SAME_DEVICE},
        {"move: ERROR_ACCESS_DENIED", S::Rename, 1, ERROR_ACCESS_DENIED},
        {"move: a sharing violation (a scanner), then moved", S::Rename, 1, ERROR_SHARING_VIOLATION, 0, true},
        {"move: ten sharing violations, then moved", S::Rename, 1, ERROR_SHARING_VIOLATION, 0, true, 10},
        {"move: ERROR_WRITE_PROTECT", S::Rename, 1, ERROR_WRITE_PROTECT},
        {"move: ERROR_DISK_FULL", S::Rename, 1, ERROR_DISK_FULL},
    };
}

int32_t umaskSettings() { return 0; }

int32_t openHandles() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return static_cast<int32_t>(count);
}
