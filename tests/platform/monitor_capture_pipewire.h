// A native capture of the default sink's monitor on PipeWire, the reference that heard
// positions are checked against: each buffer is placed at its own graph cycle's time, so a
// missed cycle moves nothing after it. Test support only; needs a sink whose monitor carries
// only the sound under test (the tests' private server).
#pragma once

#include <cstdint>
#include <vector>

struct CapturedBuffer {
    int64_t firstFrame = 0;  // capture frame of the buffer's first frame
    int64_t playedNs = 0;    // monotonic ns the sink played that frame (its cycle's time)
};

struct MonitorCapture {
    int32_t rate = 48000;          // Hz, mono
    std::vector<float> samples;    // every frame received
    std::vector<CapturedBuffer> buffers;
};

/* starts capturing the default sink's monitor; false (nothing left running) when it cannot */
bool startMonitorCapture();
/* stops the capture and hands over what it received */
MonitorCapture stopMonitorCapture();
/* monotonic ns at which capture frame `frame` was played; -1 outside the buffers received */
int64_t playedAt(const MonitorCapture& capture, int64_t frame);
