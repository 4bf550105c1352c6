// The one set of program-wide records, gathered so that main owns a single instance and the
// start-up, the main loop and the key commands reach them through one reference. It holds
// data only; the functions that work on it live in StartUp, MainLoop and KeyCommands.
#pragma once

#include <string>

#include "AudioSource.h"
#include "GraphWindow.h"
#include "PeakTrack.h"
#include "Screen.h"
#include "ScreenGeometry.h"
#include "SubtitleTable.h"
#include "TextImporter.h"
#include "Timebase.h"

inline constexpr int32_t kArgumentCapacity = 255;  // bytes kept of each command-line argument

struct Program {
    ScreenGeometry geometry;
    SubtitleTable table;
    AudioState audio;
    Timebase timebase;
    PeakTrack peakTrack;
    PlaybackModes modes;
    KeySettings keySettings;
    ImportOptions importOptions;
    GraphWindow window;
    std::string audioArgument;     // argument 1: the audio file name, or "="
    std::string subtitleArgument;  // argument 2: the subtitle file, also the base of the saved name
    // The views read the records above through this; it must stay declared after them.
    Screen screen{.picture = window.picture,
                  .geometry = geometry,
                  .table = table,
                  .timebase = timebase,
                  .audio = audio,
                  .peakTrack = peakTrack,
                  .modes = modes,
                  .keySettings = keySettings};
};
