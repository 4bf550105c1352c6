// POSIX (Linux): the processors in the calling thread's affinity mask, read with a set large
// enough for any processor number the kernel may use.
#include "UsableCores.h"

#include <sched.h>
#include <unistd.h>

#include <thread>

int32_t usableCores() {
    // A machine past 1024 processors needs a larger set than cpu_set_t; EINVAL says so.
    for (int32_t size = 1024; size <= (1 << 20); size *= 4) {
        cpu_set_t* set = CPU_ALLOC(static_cast<size_t>(size));
        if (set == nullptr) break;
        const size_t bytes = CPU_ALLOC_SIZE(static_cast<size_t>(size));
        CPU_ZERO_S(bytes, set);
        const bool read = sched_getaffinity(0, bytes, set) == 0;
        const int32_t count = read ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (read) return count > 0 ? count : 1;
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? static_cast<int32_t>(machine) : 1;
}
