// What a sound server holds of this process's playback stream after SDL has handed it over:
// the stream's buffer in the server plus the latency of the sink it plays on, read from the
// server by a side thread a few times a second. Only a server that answers for the stream
// gives readings; with any other output (a sound card directly, SDL's disk or dummy drivers,
// Windows) there are none and the engine's position keeps its own estimate.
#pragma once

#include <cstdint>

struct ServerLatencyReading {
    uint64_t serial = 0;   // 0: no reading yet; grows by one with each new reading
    double seconds = 0.0;  // audio of the stream the server held, not yet heard
};

/* keeps the sound server's client library, which SDL loads too, from printing anything; call
   before SDL's audio starts */
void silenceServerLibrary();
/* starts reading when driver (SDL's current audio driver) talks to a sound server; a no-op
   for any other driver, on a second call, and where no such server exists */
void startServerLatency(const char* driver);
/* stops reading and forgets every reading; a no-op when not started */
void stopServerLatency();
/* the newest reading (serial 0 when none); any thread */
ServerLatencyReading latestServerLatency();
