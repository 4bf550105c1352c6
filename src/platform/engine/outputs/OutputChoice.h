// Which output the engine tries, in which order: the system's own outputs of this build (a
// sound server's stream, WASAPI) where SDL_AUDIODRIVER is unset, empty or asks for one of them,
// then SDL's, which plays whatever driver SDL_AUDIODRIVER names. The one place that reads the
// environment for it; the list of the system's own is one small file per system.
// Part of the engine's outputs (platform/engine/outputs): no decoder.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "AudioOutput.h"

inline constexpr int32_t kMostOutputs = 4;  // outputs one choice may hold

/* the system's own outputs of this build, the first tried first (OutputListPosix.cpp,
   OutputListWindows.cpp) */
std::span<const AudioOutputDriver* const> systemOutputs();
/* prepares every output of this build; call before any thread starts */
void prepareOutputs();
/* writes the outputs to try, in order, into choice, SDL's last; the count written */
int32_t outputChoice(std::array<const AudioOutputDriver*, kMostOutputs>& choice);
