// Windows: the process's affinity mask, as a job object or `start /affinity` sets it.
#include "UsableCoresTestSystem.h"

#include <windows.h>

namespace {
bool saved = false;
DWORD_PTR before = 0;
}  // namespace

bool narrowAffinity(int32_t count) {
    DWORD_PTR now = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &now, &system)) return false;
    // Taken once, since overwriting before with a narrowed mask would leave too few bits for a
    // larger count.
    if (!saved) {
        before = now;
        saved = true;
    }
    DWORD_PTR narrow = 0;
    int32_t taken = 0;
    for (int32_t bit = 0; bit < static_cast<int32_t>(sizeof now * 8) && taken < count; ++bit) {
        // The shifted one has the mask's full width, because shifting an int by 32 or more is
        // undefined.
        const DWORD_PTR one = DWORD_PTR{1} << bit;
        if (before & one) {
            narrow |= one;
            ++taken;
        }
    }
    // With before 0b1101, count 2 gives narrow 0b0101.
    return taken == count && SetProcessAffinityMask(GetCurrentProcess(), narrow);
}

void restoreAffinity() {
    if (saved) SetProcessAffinityMask(GetCurrentProcess(), before);
}
