// Windows: the processors in the process's affinity mask (those of its processor group).
#include "UsableCores.h"

#include <windows.h>

#include <bit>
#include <cstdint>

int32_t usableCores() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<int32_t>(std::popcount(static_cast<uint64_t>(process)));
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int32_t>(info.dwNumberOfProcessors) : 1;
}
