// A native capture of the default sink's monitor on PipeWire, the reference that heard
// positions are held to: each buffer is placed at the start of its own graph cycle (the
// process runs in the data thread, within the cycle that brought it; pw_stream_get_time_n's
// `now` is on CLOCK_MONOTONIC), never by a running frame count, so a missed cycle moves
// nothing after it. A block a stream hands the null sink in one cycle comes in on the monitor
// in the next: it is placed where a device with no buffer of its own would start sounding it.
// The capture asks for no latency of its own, so the graph runs the quantum of the streams
// measured. Needs a sink whose monitor carries only the sound under test (a private server).
// Tests and benchmarks only; one capture at a time.
#pragma once

#include <cstdint>
#include <vector>

struct CapturedBuffer {
    int64_t firstFrame = 0;  // capture frame of the buffer's first frame
    int64_t playedNs = 0;    // monotonic ns the sink played that frame (its cycle's start)
    int64_t delay = 0;       // the stream's reported delay then, graph ticks
};

struct MonitorCapture {
    int32_t rate = 48000;          // Hz, mono
    std::vector<float> samples;    // every frame received
    std::vector<CapturedBuffer> buffers;
};

/* starts capturing the default sink's monitor with room for `seconds` of it (the data thread
   does not allocate; what comes after is dropped); false (nothing left running) when it cannot */
bool startMonitorCapture(int32_t seconds = 60);
/* true once a buffer has come in */
bool monitorCaptureReceiving();
/* stops the capture and hands over what it received */
MonitorCapture stopMonitorCapture();
/* monotonic ns at which capture frame `frame` was played; -1 outside the buffers received */
int64_t playedAt(const MonitorCapture& capture, int64_t frame);
