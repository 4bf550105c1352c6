// POSIX: the calling thread's affinity, as taskset sets a process's.
#include "UsableCoresTestSystem.h"

#include <sched.h>

namespace {
bool saved = false;
cpu_set_t before;
}  // namespace

bool narrowAffinity(int32_t count) {
    cpu_set_t now;
    CPU_ZERO(&now);
    if (sched_getaffinity(0, sizeof now, &now) != 0) return false;
    // Later calls see an already narrowed set in now; keeping the first one lets the count grow
    // from 1 to 2.
    if (!saved) {
        before = now;
        saved = true;
    }
    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    int32_t taken = 0;
    for (int32_t cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &narrow);
            ++taken;
        }
    }
    // With processors 2, 5 and 7 in before, count 2 sets 2 and 5; count 4 leaves the affinity
    // untouched.
    return taken == count && sched_setaffinity(0, sizeof narrow, &narrow) == 0;
}

void restoreAffinity() {
    if (saved) sched_setaffinity(0, sizeof before, &before);
}
