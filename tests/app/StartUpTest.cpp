// The start-up pieces that run without a window: which reader a subtitle name chooses and
// how loading fills the table, what the picture shows while the audio loads. The whole
// sequence with its exit codes is covered end to end.
#include <gtest/gtest.h>

#include <memory>

#include "AppFixture.h"
#include "AudioEngine.h"
#include "KeyCodes.h"
#include "KeyQueue.h"
#include "LoadingView.h"
#include "StartUp.h"
#include "Views.h"
#include "Wav.h"

namespace {

TEST(StartUpTest, SrtExtensionIsTheLastFourBytesUpperCased) {
    const struct { const char* name; bool srt; } rows[] = {
        {"film.srt", true}, {"film.SRT", true}, {"film.SrT", true}, {".srt", true},
        {"film.srt.txt", false}, {"srt", false}, {"film.sr", false}, {"filmsrt", false},
        {"film.srt ", false}, {"", false}, {"a.\xD3RT", false},  // non-ASCII is not upper-cased
    };
    for (const auto& row : rows) EXPECT_EQ(hasSrtExtension(row.name), row.srt) << row.name;
}

class LoadTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& content) {
        std::string path = dir + "/" + name;
        writeFile(path, content);
        return path;
    }
    std::unique_ptr<SubtitleTable> table = std::make_unique<SubtitleTable>();
    ImportOptions options = importOptionsFromArgument(nullptr);
    TempFolder folder{"app"};
    std::string dir = folder.path;
};

TEST_F(LoadTest, ChoosesTheReaderAndResetsTheCursor) {
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nWorld\r\n";
    const struct { const char* name; std::string content; int32_t count; } rows[] = {
        {"a.srt", srt, 2},
        {"a.SRT", srt, 2},
        {"a.txt", "Line one.\r\nLine two.\r\nLine three.\r\n", 3},
        {"b.txt", srt, 2},                                    // a first index line switches to SRT
        {"c.srt", "1\r\n00:00:01,000 -> 00:00:02,000\r\nx\r\n", 0},  // one malformed entry: nothing
        {"d.srt", "", 0},
        {"e.txt", "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        table->count = 7;
        table->top = 3;
        table->row = 2;
        table->entries[9].end.seconds = 5;  // a stale slot is cleared by loading
        ASSERT_TRUE(loadSubtitleFile(*table, write(row.name, row.content), options));
        EXPECT_EQ(table->count, row.count);
        EXPECT_EQ(table->top, 0);
        EXPECT_EQ(table->row, 0);
        EXPECT_EQ(table->entries[9].end.seconds, 0);
    }
}

TEST_F(LoadTest, AMissingFileIsReportedAndLeavesTheTable) {
    table->count = 4;
    EXPECT_FALSE(loadSubtitleFile(*table, dir + "/none.srt", options));
    EXPECT_EQ(table->count, 4);
}

TEST(StartUpTest, TitleNamesTheProductFirst) {
    EXPECT_EQ(windowTitle().rfind("Brevandel (", 0), 0u);
    EXPECT_EQ(windowTitle().back(), ')');
}

}  // namespace

namespace {

class PreviewTest : public AppTest {
protected:
    int64_t litPixels() {
        int64_t lit = 0;
        for (uint8_t pixel : pixels()) lit += pixel != 0 ? 1 : 0;
        return lit;
    }
};

TEST_F(PreviewTest, BuildsTheTrackAndDrawsNothing) {
    for (int32_t rate : {64, 0, -3, 64}) {
        SCOPED_TRACE(rate);
        // The second 64 leads nowhere: no decoding stream, and the preview goes off.
        const bool gone = rate > 0 && p().peakTrack.count > 0;
        p().audio.audioFileName = gone ? dir + "/gone.wav" : wavPath;
        freePeakTrack(p().peakTrack);
        p().geometry.peakRate = rate;
        buildPreview(p());
        const bool built = rate > 0 && !gone;
        EXPECT_EQ(p().geometry.peakRate, built ? 64 : (rate > 0 ? 0 : rate));
        EXPECT_EQ(p().peakTrack.count, built ? 64 * kWavSeconds : 0);
        EXPECT_EQ(litPixels(), 0) << "the loading text was drawn before, not here";
    }
    freePeakTrack(p().peakTrack);
}

class ShutDownTest : public AppTest {};

TEST_F(ShutDownTest, DropsWaitingKeysWithoutActingOnThemAndSavesNothing) {
    addEntry(cue(0, 0, 1, 0), cue(0, 0, 2, 0), "x");
    p().keySettings.autosave = 1;
    pressExtended(kKeyF2);
    pressChar('y');
    pressExtended(kKeyF8);
    EXPECT_EQ(shutDown(p()), 0);
    p().audio.playbackStream = 0;  // released by shutDown
    EXPECT_FALSE(keyWaiting(p().window.keys));
    EXPECT_EQ(textView(p().table.entries[0].text), "x");
    EXPECT_FALSE(fileExists(p().subtitleArgument + ".srt"));
}

}  // namespace

namespace {

// The loading shown while the audio opens, on a picture without a window (the updates then
// present nothing) and a fresh engine per test.
class LoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        writeToneWav(wavPath, kSeconds, kRate);
        Program& program = *this->program;
        initPicture(program.window.picture, program.geometry.windowWidth, program.geometry.windowHeight);
        setTextStyle(program.window.picture, 0, 0, 16);  // as start-up prepares the picture
        program.audioArgument = wavPath;
        program.subtitleArgument = dir + "/talk.txt";
        deriveRowLayout(program.geometry, false);
    }
    void TearDown() override {
        if (program->audio.playbackStream != 0) {
            BASS_StreamFree(program->audio.playbackStream);
            BASS_Stop();
            BASS_Free();
        }
        freePeakTrack(program->peakTrack);
        freePicture(program->window.picture);
    }
    Picture& picture() { return program->window.picture; }
    // The highest and the lowest stamp of rows y1..y2.
    uint64_t newestStamp(int32_t y1, int32_t y2) {
        uint64_t newest = 0;
        for (int32_t y = y1; y <= y2; ++y) newest = std::max(newest, picture().rowStamps[static_cast<size_t>(y)]);
        return newest;
    }
    uint64_t oldestStamp(int32_t y1, int32_t y2) {
        uint64_t oldest = UINT64_MAX;
        for (int32_t y = y1; y <= y2; ++y) oldest = std::min(oldest, picture().rowStamps[static_cast<size_t>(y)]);
        return oldest;
    }
    int64_t count(int32_t y1, int32_t y2, uint8_t colour) {
        int64_t n = 0;
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = 0; x < picture().width; ++x) n += pixelAt(x, y) == colour ? 1 : 0;
        return n;
    }
    uint8_t pixelAt(int32_t x, int32_t y) {
        return picture().pixels[static_cast<size_t>(y) * static_cast<size_t>(picture().width) + static_cast<size_t>(x)];
    }

    static constexpr int32_t kRate = 8000;   // Hz
    static constexpr int32_t kSeconds = 120;
    static constexpr LoadingPace kEveryPoll{.firstBarAfter = 0, .barEvery = 0, .pollEvery = 1};
    std::unique_ptr<Program> program = std::make_unique<Program>();
    TempFolder folder{"app"};
    std::string dir = folder.path;
    std::string wavPath = dir + "/long.wav";
};

TEST_F(LoadingTest, TheTextFirstThenTheBarThenTheStream) {
    for (int32_t peakRate : {64, 0}) {
        SCOPED_TRACE(peakRate);
        program->geometry.peakRate = peakRate;
        deriveRowLayout(program->geometry, false);
        initPicture(picture(), picture().width, picture().height);
        setTextStyle(picture(), 0, 0, 16);
        const uint64_t before = picture().writeSerial;
        ASSERT_EQ(openAudioShowingLoading(*program, kEveryPoll), OpenAudioResult::opened);
        EXPECT_NE(program->audio.playbackStream, 0u);
        EXPECT_EQ(program->audio.audioFileName, wavPath);
        EXPECT_EQ(program->timebase.bytesPerSecond, 2 * kRate);

        const uint8_t white = nearestColour(255, 255, 255), grey = nearestColour(168, 168, 168);
        const int32_t textTop = kLoadingTextY, textBottom = kLoadingTextY + 15;
        const BandRect bar = loadingBarRect(program->geometry);
        if (peakRate > 0) {
            EXPECT_GT(count(textTop, textBottom, white), 100) << "the preview's text";
            EXPECT_EQ(newestStamp(textTop, textBottom), before + 1) << "the text is the first thing drawn";
            EXPECT_LT(newestStamp(textTop, textBottom), oldestStamp(bar.y1, bar.y2)) << "the bar after it";
        } else {
            EXPECT_EQ(count(0, bar.y1 - 1, white), 0) << "no text without a preview";
            EXPECT_GT(oldestStamp(bar.y1, bar.y2), before);
        }
        // The bar drawn at the last look, when the decode had ended: full.
        EXPECT_EQ(pixelAt(bar.x1, bar.y1), grey);
        EXPECT_EQ(pixelAt(bar.x2, bar.y2), grey);
        EXPECT_EQ(count((bar.y1 + bar.y2) / 2, (bar.y1 + bar.y2) / 2, white), bar.x2 - bar.x1 + 1 - 4);
        EXPECT_EQ(count(bar.y2 + 1, picture().height - 1, white) + count(bar.y2 + 1, picture().height - 1, grey), 0);

        BASS_StreamFree(program->audio.playbackStream);
        program->audio.playbackStream = 0;
        BASS_Stop();
        BASS_Free();
    }
}

TEST_F(LoadingTest, AQuickLoadShowsNoBar) {
    program->geometry.peakRate = 64;
    const LoadingPace pace{.firstBarAfter = 60000};
    ASSERT_EQ(openAudioShowingLoading(*program, pace), OpenAudioResult::opened);
    const BandRect bar = loadingBarRect(program->geometry);
    EXPECT_EQ(count(bar.y1, bar.y2, nearestColour(168, 168, 168)), 0);
    EXPECT_EQ(count(bar.y1, bar.y2, nearestColour(255, 255, 255)), 0);
    EXPECT_GT(count(kLoadingTextY, kLoadingTextY + 15, nearestColour(255, 255, 255)), 0);
}

TEST_F(LoadingTest, FailuresEndAsOpenAudioDoes) {
    const struct {
        std::string audio, subtitle;
    } rows[] = {{dir + "/missing.wav", "x.srt"}, {"=", dir + "/none.srt"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.audio);
        program->geometry.peakRate = 64;
        program->audioArgument = row.audio;
        program->subtitleArgument = row.subtitle;
        EXPECT_EQ(openAudioShowingLoading(*program, kEveryPoll), OpenAudioResult::fileFailed);
        EXPECT_EQ(program->audio.playbackStream, 0u);
        EXPECT_TRUE(program->audio.audioFileName.empty());
        EXPECT_EQ(BASS_GetVolume(), -1.0f) << "the engine is stopped and freed";
    }
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    program->audioArgument = wavPath;
    EXPECT_EQ(openAudioShowingLoading(*program, kEveryPoll), OpenAudioResult::engineFailed);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(program->audio.playbackStream, 0u);
}

TEST_F(LoadingTest, TheFirstFrameLeavesNothingOfTheLoading) {
    for (int32_t entries : {1, 30}) {
        SCOPED_TRACE(entries);
        Program& p = *program;
        p.geometry.peakRate = 64;
        clearTable(p.table);
        for (int32_t i = 0; i < entries; ++i) {
            SubtitleEntry& entry = p.table.entries[static_cast<size_t>(i)];
            entry.start = cue(0, 0, i, 0);
            entry.end = cue(0, 0, i + 1, 0);
            assignText(entry.text, "Line");
        }
        p.table.count = entries;
        ASSERT_EQ(openAudioShowingLoading(p, kEveryPoll), OpenAudioResult::opened);
        buildPreview(p);
        // The views as start-up draws them for the main loop's first frame.
        drawSubtitleList(p.screen);
        drawStatusLine(p.screen);
        drawWaveform(p.screen);
        const std::vector<uint8_t> afterLoading = picture().pixels;

        initPicture(picture(), picture().width, picture().height);
        setTextStyle(picture(), 0, 0, 16);
        p.screen.listMemory = ListViewMemory{};
        drawSubtitleList(p.screen);
        drawStatusLine(p.screen);
        drawWaveform(p.screen);
        EXPECT_TRUE(afterLoading == picture().pixels) << "the same as the views drawn on a black window";

        BASS_StreamFree(p.audio.playbackStream);
        p.audio.playbackStream = 0;
        BASS_Stop();
        BASS_Free();
        freePeakTrack(p.peakTrack);
    }
}

}  // namespace
