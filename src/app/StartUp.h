// Start-up from the command line to the first pass of the main loop, and shutdown after it.
// Start-up reports how the process must end instead of ending it, so the window thread is
// always joined first; it prints nothing, ever: the exit code is the only report.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Program.h"

inline constexpr int32_t kExitNormal = 0;
inline constexpr int32_t kExitBadInput = 1;     // command line or subtitle file unusable
inline constexpr int32_t kExitNoWindowOrAudio = 2;  // window, audio engine or audio file

/* the window title: the product name and its credit note */
std::string windowTitle();
/* true when the last four bytes of name, ASCII letters upper-cased, are ".SRT" */
bool hasSrtExtension(std::string_view name);
/* clears the table and reads the file into it (SRT by extension, else the text importer,
   which may itself switch to SRT); sets count, top and row 0. false when the file cannot be
   opened (the table is then untouched). */
bool loadSubtitleFile(SubtitleTable& table, const std::string& name, const ImportOptions& options);

// How often the loading is shown while the audio decodes.
struct LoadingPace {
    int32_t firstBarAfter = 200;  // milliseconds from the decode's start; quicker loads show no bar
    int32_t barEvery = 200;       // milliseconds between two drawings of the bar
    int32_t pollEvery = 1;        // milliseconds between two looks at the decode
};

/* openAudio (same result and state) while showing the loading: with peakRate > 0 the preview's
   text is drawn before the decode starts and presented; from pace.firstBarAfter on, the
   progress bar is drawn and presented every pace.barEvery while the decode runs (also once
   more at its end when due then) */
OpenAudioResult openAudioShowingLoading(Program& program, const LoadingPace& pace);
/* builds the waveform preview from audio.audioFileName when peakRate > 0 (the loading text
   stays on screen meanwhile); peakRate becomes 0 when the file cannot be decoded; draws
   nothing */
void buildPreview(Program& program);
/* runs every start-up step; arguments exclude the program name. Returns 0 when the main loop
   is to begin, else the exit code to end with (the window is closed again by then). */
int32_t startUp(Program& program, std::span<const std::string_view> arguments);
/* discards pending keys, releases the stream, the track and the engine, closes the window,
   waits 100 ms; returns the exit code 0 */
int32_t shutDown(Program& program);
