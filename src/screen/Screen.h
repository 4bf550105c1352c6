// What the four views of the window read, gathered once by the program: each field refers to
// the one program-wide record. The views draw into the picture only; they call no audio
// engine, so whatever they need from playback comes through these records or the caller.
#pragma once

#include <cstdint>

#include "AudioSource.h"
#include "BandMemory.h"
#include "ListViewMemory.h"
#include "PeakTrack.h"
#include "Picture.h"
#include "ScreenGeometry.h"
#include "SubtitleTable.h"
#include "Timebase.h"

enum class EnterPhase : int32_t { start = 0, end = 1 };

// The playback modes and marking state; the interaction layer owns and changes them.
struct PlaybackModes {
    bool followMode = false;   // the list follows playback, the caption line shows
    bool loopMode = false;     // the current entry replays with 2 s margins
    EnterPhase enterPhase = EnterPhase::start;
    bool shiftMarking = false; // a hold-Shift start was marked, waiting for release
};

// The two settings only keys change; shown by the status line.
struct KeySettings {
    bool autosave = false;
    int32_t speedPercent = 100; // 10..1000, multiples of 10
};

struct Screen {
    Picture& picture;
    ScreenGeometry& geometry;
    SubtitleTable& table;
    const Timebase& timebase;
    const AudioState& audio;
    const PeakTrack& peakTrack;
    const PlaybackModes& modes;
    const KeySettings& keySettings;
    bool redrawGuard = false;  // while one view draws the others (RedrawRule.h)
    ListViewMemory listMemory{};  // the list view's last drawing, to leave out identical redraws
    BandMemory statusMemory{};    // the status line's last drawing, likewise
    BandMemory waveformMemory{};  // the waveform's last drawing, likewise
};
