// The server latency on Windows: SDL plays through the system's own audio interface there,
// with no PulseAudio-style server to ask, so there is never a reading and the engine keeps
// its own estimate.
#include "ServerLatency.h"

void silenceServerLibrary() {}

void startServerLatency(const char*) {}

void stopServerLatency() {}

ServerLatencyReading latestServerLatency() { return ServerLatencyReading{}; }
