// The choice of output from the environment, the same on every system: only the list of the
// system's own outputs differs.

#include "OutputChoice.h"

#include <cstdlib>

namespace {

// ASCII only, as SDL compares its driver names.
bool sameName(const char* a, const char* b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (lower(*a) != lower(*b)) return false;
    }
    return *a == *b;
}

bool asksFor(const char* driver, const AudioOutputDriver& output) {
    if (driver == nullptr || driver[0] == '\0') return true;
    for (const char* name : output.asked) {
        if (name != nullptr && sameName(driver, name)) return true;
    }
    return false;
}

}  // namespace

void prepareOutputs() {
    for (const AudioOutputDriver* output : systemOutputs()) {
        if (output->prepare != nullptr) output->prepare();
    }
    if (sdlOutput.prepare != nullptr) sdlOutput.prepare();
}

int32_t outputChoice(std::array<const AudioOutputDriver*, kMostOutputs>& choice) {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    int32_t count = 0;
    for (const AudioOutputDriver* output : systemOutputs()) {
        if (count + 1 < kMostOutputs && asksFor(driver, *output)) choice[static_cast<size_t>(count++)] = output;
    }
    choice[static_cast<size_t>(count++)] = &sdlOutput;
    return count;
}
