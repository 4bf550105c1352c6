// The system's own outputs on Linux and other POSIX desktops: the sound server's own stream.

#include "OutputChoice.h"

std::span<const AudioOutputDriver* const> systemOutputs() {
    static const AudioOutputDriver* const outputs[] = {&pulseOutput};
    return outputs;
}
