// The save's calls on Windows, wrapped through their import slots (-Wl,--wrap=__imp_...):
// CreateFileW, WriteFile, FlushFileBuffers, CloseHandle, MoveFileExW and ReplaceFileW (both
// the Rename step). A call counts as the
// save's when it makes a temporary (CREATE_NEW, sharing nothing), is on a handle so made, or
// moves a name with the temporary's marker; everything else passes through. There is no
// separate permissions step (the attributes come with the creation) and no folder flush
// (MOVEFILE_WRITE_THROUGH asks for it), and no umask.
// GetProcAddress is wrapped too, for emulateWindowsReplace: under wine the save moves with
// MoveFileExW (wine's ReplaceFileW is not one step), so Windows' own path, ReplaceFileW and
// what its failures leave on disk, is only reached when the check for wine finds nothing and
// ReplaceFileW is played as Windows documents it.
#include "SaveFaultsArmed.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <set>
#include <string>

extern "C" {
extern decltype(&CreateFileW) __real___imp_CreateFileW;
extern decltype(&WriteFile) __real___imp_WriteFile;
extern decltype(&FlushFileBuffers) __real___imp_FlushFileBuffers;
extern decltype(&CloseHandle) __real___imp_CloseHandle;
extern decltype(&MoveFileExW) __real___imp_MoveFileExW;
extern decltype(&ReplaceFileW) __real___imp_ReplaceFileW;
extern decltype(&GetProcAddress) __real___imp_GetProcAddress;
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

// The emulation of Windows' ReplaceFileW, while on; the hold of the temporary it starts.
std::atomic<bool> emulating{false};
WindowsReplace emulated;
// The holder: a thread of Windows' own rather than a std::thread, whose start and join close
// handles through the wrapped CloseHandle, which would wait for the lock held here.
struct Hold {
    HANDLE file = INVALID_HANDLE_VALUE;  // the holder's handle on the temporary
    HANDLE letGo = nullptr;              // set to end the hold early
    DWORD ms = 0;
    HANDLE thread = nullptr;
} hold;

DWORD WINAPI holdUntilLetGo(LPVOID) {
    WaitForSingleObject(hold.letGo, hold.ms);
    __real___imp_CloseHandle(hold.file);
    return 0;
}

// Another program's handle on the temporary, as a virus scanner opens a new file: reading,
// sharing reading and writing but not deleting, so that it can be neither renamed nor replaced
// while open. One hold at a time; called with the lock held.
void holdTemporary(LPCWSTR name, int32_t ms) {
    if (hold.thread != nullptr) return;
    hold.file = __real___imp_CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hold.file == INVALID_HANDLE_VALUE) return;
    hold.letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    hold.ms = ms < 0 ? INFINITE : static_cast<DWORD>(ms);
    hold.thread = CreateThread(nullptr, 0, holdUntilLetGo, nullptr, 0, nullptr);
    if (hold.thread == nullptr) {
        __real___imp_CloseHandle(hold.file);
        __real___imp_CloseHandle(hold.letGo);
        hold = Hold{};
    }
}

// The name Windows gives the old output on ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 when no backup
// name is given: one of its own, beside the output, that the caller cannot know.
std::wstring systemsName(LPCWSTR replaced) {
    const std::wstring name = replaced;
    const size_t folder = name.find_last_of(L"\\/");
    return name.substr(0, folder == std::wstring::npos ? 0 : folder + 1) + L"~RF1177.TMP";
}

// A failed call as Windows documents it: effect left on disk, then the hold, then the error.
BOOL failReplace(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD error) {
    if (emulated.effect == ReplaceSideEffect::OutputDeleted) DeleteFileW(replaced);
    if (emulated.effect == ReplaceSideEffect::OutputAside) {
        const std::wstring aside = backup != nullptr ? std::wstring(backup) : systemsName(replaced);
        __real___imp_MoveFileExW(replaced, aside.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    if (emulated.holdTemporaryMs != 0) holdTemporary(replacement, emulated.holdTemporaryMs);
    SetLastError(error);
    return FALSE;
}

// A call that works as Windows' does: it opens the replaced file for deleting, sharing
// everything, and the replacement sharing nothing (any other handle on it fails the call), then
// the replacement takes the replaced file's name, the replaced one going to the backup name when
// one is given; a failed step leaves what the documented error says.
BOOL replaceAsWindows(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup) {
    constexpr DWORD kAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (const auto& [name, share] : {std::pair{replaced, kAll}, std::pair{replacement, DWORD{0}}}) {
        HANDLE file = __real___imp_CreateFileW(name, GENERIC_READ | DELETE | SYNCHRONIZE, share, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return FALSE;  // both keep their names
        __real___imp_CloseHandle(file);
    }
    if (backup == nullptr) {
        if (__real___imp_MoveFileExW(replacement, replaced, MOVEFILE_REPLACE_EXISTING)) return TRUE;
        SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
        return FALSE;
    }
    if (!__real___imp_MoveFileExW(replaced, backup, MOVEFILE_REPLACE_EXISTING)) {
        SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
        return FALSE;
    }
    if (__real___imp_MoveFileExW(replacement, replaced, 0)) return TRUE;
    SetLastError(__real___imp_MoveFileExW(backup, replaced, 0) ? ERROR_UNABLE_TO_MOVE_REPLACEMENT
                                                               : ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
    return FALSE;
}

BOOL WINAPI replaceFile(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                        LPVOID reserved) {
    {
        std::lock_guard<std::mutex> lock(saveFaultsLock());
        const bool saves = replacement != nullptr && std::wcsstr(replacement, L".brevandel-") != nullptr;
        if (saves && emulating) {
            const int32_t error = armedFailure(SaveStep::Rename);
            return error != 0 ? failReplace(replaced, replacement, backup, static_cast<DWORD>(error))
                              : replaceAsWindows(replaced, replacement, backup);
        }
        if (saves && fails(SaveStep::Rename)) return FALSE;
    }
    return __real___imp_ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
}

// While emulating, ntdll has no wine_get_version: the save's check for wine reports Windows.
FARPROC WINAPI getProcAddress(HMODULE module, LPCSTR name) {
    const bool byName = reinterpret_cast<uintptr_t>(name) > 0xFFFF;  // not an ordinal
    if (emulating && byName && std::strcmp(name, "wine_get_version") == 0) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return __real___imp_GetProcAddress(module, name);
}

}  // namespace

extern "C" {
decltype(&CreateFileW) __wrap___imp_CreateFileW = createFile;
decltype(&WriteFile) __wrap___imp_WriteFile = writeFile;
decltype(&FlushFileBuffers) __wrap___imp_FlushFileBuffers = flushFileBuffers;
decltype(&CloseHandle) __wrap___imp_CloseHandle = closeHandle;
decltype(&MoveFileExW) __wrap___imp_MoveFileExW = moveFileEx;
decltype(&ReplaceFileW) __wrap___imp_ReplaceFileW = replaceFile;
decltype(&GetProcAddress) __wrap___imp_GetProcAddress = getProcAddress;
}

void emulateWindowsReplace(const WindowsReplace& replace) {
    stopWindowsReplace();
    std::lock_guard<std::mutex> lock(saveFaultsLock());
    emulated = replace;
    emulating = true;
}

void stopWindowsReplace() {
    std::lock_guard<std::mutex> lock(saveFaultsLock());
    emulating = false;
    if (hold.thread != nullptr) {
        SetEvent(hold.letGo);
        WaitForSingleObject(hold.thread, INFINITE);
        __real___imp_CloseHandle(hold.thread);  // the wrapper would take the lock again
        __real___imp_CloseHandle(hold.letGo);
    }
    hold = Hold{};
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
