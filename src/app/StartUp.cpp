// The start-up and shutdown sequences, in their fixed order. Each failure releases what the
// steps before it took (above all the window, whose thread must be joined before exit) and
// hands the exit code back to main.
#include "StartUp.h"

#include <chrono>

#include "LoadingView.h"
#include "Playback.h"
#include "SrtReader.h"
#include "Settings.h"
#include "TextReader.h"
#include "Views.h"

namespace {

constexpr int32_t kWindowDepth = 3;       // 8 bits per pixel
constexpr int32_t kWindowSizeMode = 13;   // the size set just before
constexpr int32_t kShutdownDelay = 100;   // milliseconds

std::string_view argumentText(std::string_view argument) {
    return argument.substr(0, kArgumentCapacity);  // every argument is a 255-byte text
}

void prepareDrawing(Program& program) {
    Picture& picture = program.window.picture;
    const ScreenGeometry& geometry = program.geometry;
    setViewport(picture, 0, 0, geometry.windowWidth - 1, geometry.windowHeight - 1, 0);
    setTextStyle(picture, 0, 0, textSizeFor(geometry));
    updateWindow(program.window, 0);
    setFillStyle(picture, 1, 0);
}

int32_t endWithWindowClosed(Program& program, int32_t code) {
    closeWindow(program.window);
    return code;
}

}  // namespace

std::string windowTitle() { return "Brevandel (Brevandel authors, 2026, MIT licence)"; }

bool hasSrtExtension(std::string_view name) {
    if (name.size() < 4) return false;
    std::string_view tail = name.substr(name.size() - 4);
    constexpr std::string_view wanted = ".SRT";
    for (size_t i = 0; i < 4; ++i) {
        char c = tail[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');  // ASCII letters only
        if (c != wanted[i]) return false;
    }
    return true;
}

bool loadSubtitleFile(SubtitleTable& table, const std::string& name, const ImportOptions& options) {
    TextReader reader;
    if (!openTextReader(reader, name.c_str())) return false;
    clearTable(table);
    int32_t loaded = hasSrtExtension(name) ? readSrt(reader, table, nullptr)
                                           : importText(reader, table, options);
    table.count = loaded;
    closeTextReader(reader);
    table.top = 0;
    table.row = 0;
    return true;
}

OpenAudioResult openAudioShowingLoading(Program& program, const LoadingPace& pace) {
    Picture& picture = program.window.picture;
    const ScreenGeometry& geometry = program.geometry;
    AudioState& audio = program.audio;
    // The text is drawn before the decode starts and presented while it runs.
    const bool withText = geometry.peakRate > 0;
    if (withText) drawLoadingText(picture);
    AudioOpening opening;
    if (!beginOpenAudio(audio, opening, program.audioArgument, program.subtitleArgument)) {
        return OpenAudioResult::engineFailed;
    }
    if (withText) updateWindow(program.window, 2);
    const auto start = std::chrono::steady_clock::now();
    int64_t nextBar = pace.firstBarAfter;  // milliseconds from start
    for (;;) {
        int64_t done = 0, expected = 0;
        const bool running = pollOpenAudio(audio, opening, done, expected);
        const int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start).count();
        if (elapsed >= nextBar) {
            drawLoadingProgress(picture, geometry, done, expected);
            updateWindow(program.window, 2);
            nextBar = elapsed + pace.barEvery;
        }
        if (!running) break;
        delayMilliseconds(pace.pollEvery);
    }
    return finishOpenAudio(audio, program.timebase, opening);
}

void buildPreview(Program& program) {
    ScreenGeometry& geometry = program.geometry;
    PeakTrack& track = program.peakTrack;
    if (!openPeakTrack(track, program.audio, program.timebase, geometry.peakRate)) return;
    readPeakTrack(track, program.timebase, geometry.peakRate, geometry.waveformHeight);
}

int32_t startUp(Program& program, std::span<const std::string_view> arguments) {
    ScreenGeometry& geometry = program.geometry;
    // The environment is changed only here, before the window's thread or any other starts.
    prepareAudioProcess();
    loadSettings(geometry);

    setWindowSize(program.window, geometry.windowWidth, geometry.windowHeight);
    openWindow(program.window, kWindowDepth, kWindowSizeMode, windowTitle());
    if (graphResult(program.window) != 0) {
        // The kit may have started its thread before failing; joining is harmless otherwise.
        closeWindow(program.window);
        return kExitNoWindowOrAudio;
    }
    prepareDrawing(program);
    program.importOptions.breakSet = initialBreakSet();

    if (arguments.size() < 2) return endWithWindowClosed(program, kExitBadInput);
    program.audioArgument = std::string(argumentText(arguments[0]));
    program.subtitleArgument = std::string(argumentText(arguments[1]));
    if (arguments.size() >= 3) {
        std::string_view cut = argumentText(arguments[2]);
        program.importOptions = importOptionsFromArgument(&cut);
    } else {
        program.importOptions = importOptionsFromArgument(nullptr);
    }

    SubtitleTable& table = program.table;
    if (!loadSubtitleFile(table, program.subtitleArgument, program.importOptions)) {
        return endWithWindowClosed(program, kExitBadInput);
    }
    if (table.count == 0) return endWithWindowClosed(program, kExitBadInput);

    AudioState& audio = program.audio;
    OpenAudioResult opened = openAudioShowingLoading(program, LoadingPace{});
    if (opened != OpenAudioResult::opened) {
        releaseAudioFileName(audio);  // the engine was already stopped and freed by openAudio
        return endWithWindowClosed(program, kExitNoWindowOrAudio);
    }
    buildPreview(program);
    releaseAudioFileName(audio);
    audio.playPosition = 0;

    drawSubtitleList(program.screen);
    drawStatusLine(program.screen);
    drawWaveform(program.screen);

    program.modes.enterPhase = EnterPhase::start;
    program.modes.shiftMarking = false;
    program.modes.loopMode = false;
    program.modes.followMode = false;
    return kExitNormal;
}

int32_t shutDown(Program& program) {
    // Keys typed after Esc are read and dropped, never acted on.
    while (keyPressed(program.window)) readKey(program.window);
    closeAudio(program.audio);
    if (program.geometry.peakRate > 0) freePeakTrack(program.peakTrack);
    closeWindow(program.window);
    delayMilliseconds(kShutdownDelay);
    return kExitNormal;
}
