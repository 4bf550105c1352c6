// The system's own outputs on Windows: WASAPI.

#include "OutputChoice.h"

std::span<const AudioOutputDriver* const> systemOutputs() {
    static const AudioOutputDriver* const outputs[] = {&wasapiOutput};
    return outputs;
}
