// The system's own outputs on Linux and other POSIX desktops: PipeWire's own stream where a
// PipeWire daemon serves audio, else the PulseAudio server's stream (PulseAudio itself, or
// PipeWire's PulseAudio server).

#include "OutputChoice.h"

std::span<const AudioOutputDriver* const> systemOutputs() {
    static const AudioOutputDriver* const outputs[] = {&pipewireOutput, &pulseOutput};
    return outputs;
}
