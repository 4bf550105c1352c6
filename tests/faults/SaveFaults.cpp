// The armed fault and its counts, the same for both systems' wrappers.
#include "SaveFaultsArmed.h"

#include <array>

namespace {

SaveFault armed{};
bool isArmed = false;
std::array<int32_t, 8> calls{};  // of each step since armed
int32_t fired = 0;

}  // namespace

std::mutex& saveFaultsLock() {
    static std::mutex lock;
    return lock;
}

// With shortWrites 1 and nth 2, a first call with 300000 bytes is halved to 150000 and runs, and
// the second returns the error. A size of 1 is left alone, as half of it would be a write of
// nothing.
int32_t armedFailure(SaveStep step, uint64_t* size) {
    if (!isArmed || armed.step != step) return 0;
    const int32_t n = ++calls[static_cast<size_t>(step)];
    if (size != nullptr && n <= armed.shortWrites && *size > 1) {
        *size /= 2;
        ++fired;
        return 0;
    }
    // With nth 1 and repeats 10, calls 1 to 10 fail and the 11th runs.
    if (n < armed.nth || n >= armed.nth + armed.repeats || armed.error == 0) return 0;
    ++fired;
    return armed.error;
}

void armSaveFault(const SaveFault& fault) {
    std::lock_guard<std::mutex> lock(saveFaultsLock());
    armed = fault;
    isArmed = true;
    calls.fill(0);
    fired = 0;
}

void disarmSaveFaults() {
    std::lock_guard<std::mutex> lock(saveFaultsLock());
    // The counts stay, so a test may still read them after disarming.
    isArmed = false;
}

int32_t saveFaultsFired() {
    std::lock_guard<std::mutex> lock(saveFaultsLock());
    return fired;
}
