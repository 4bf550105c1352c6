// The start-up pieces that run without a window: which reader a subtitle name chooses and
// how loading fills the table. The whole sequence with its exit codes is covered end to end.
#include <gtest/gtest.h>

#include <memory>

#include "AppFixture.h"
#include "KeyCodes.h"
#include "KeyQueue.h"
#include "StartUp.h"

namespace {

// Checks the choice of reader by name, the loading of a table, the peak preview and the shutdown.
// The loading tests own a bare table and a temporary folder, while the preview and shutdown tests
// work on the program state that the fixture hands out through p(). Loading and preview report
// through what they change in place, such as the cursor, the count and the peak rate, so the tests
// set these first and compare them afterwards.
TEST(StartUpTest, SrtExtensionIsTheLastFourBytesUpperCased) {
    // The dot belongs to the four bytes compared, so "filmsrt" fails and ".srt" alone passes.
    // "srt" and the empty name are shorter than four bytes and have to give false.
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
    // Members are initialised in the order of their declaration, so the folder has to stand before
    // dir, which copies its path.
    TempFolder folder{"app"};
    std::string dir = folder.path;
};

TEST_F(LoadTest, ChoosesTheReaderAndResetsTheCursor) {
    // The second entry ends without a blank line and still has to count.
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
        // Each row starts from leftovers of an earlier load, so a reset that is skipped shows up.
        // Slot 9 lies beyond the three entries that the longest row loads.
        table->count = 7;
        table->top = 3;
        table->row = 2;
        table->entries[9].end.seconds = 5;  // a stale slot is cleared by loading
        // The result tells whether the file could be read, not whether it held entries: the
        // malformed and the empty files also give true, with a count of 0.
        ASSERT_TRUE(loadSubtitleFile(*table, write(row.name, row.content), options));
        EXPECT_EQ(table->count, row.count);
        EXPECT_EQ(table->top, 0);
        EXPECT_EQ(table->row, 0);
        EXPECT_EQ(table->entries[9].end.seconds, 0);
    }
}

TEST_F(LoadTest, AMissingFileIsReportedAndLeavesTheTable) {
    // The count has to survive, so the table may be cleared only after the file has been opened.
    table->count = 4;
    EXPECT_FALSE(loadSubtitleFile(*table, dir + "/none.srt", options));
    EXPECT_EQ(table->count, 4);
}

TEST(StartUpTest, TitleNamesTheProductFirst) {
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the title begins with this text.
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

TEST_F(PreviewTest, TheProgressTextShowsWhileTheFileIsRead) {
    p().audio.audioFileName = wavPath;
    p().geometry.peakRate = 64;
    buildPreview(p());
    EXPECT_EQ(p().geometry.peakRate, 64);
    // The track holds 64 values for each second of the fixture's sound file.
    EXPECT_EQ(p().peakTrack.count, 64 * kWavSeconds);
    EXPECT_GT(litPixels(), 0) << "the progress text was drawn";
    freePeakTrack(p().peakTrack);
}

TEST_F(PreviewTest, NoTextWithoutAPreview) {
    // The rates 0 and -3 mean no preview and stay as given although the file is readable. The rate
    // 64 is set to 0 because its file is missing.
    for (int32_t rate : {0, -3, 64}) {
        SCOPED_TRACE(rate);
        // With a rate the name leads nowhere: no decoding stream, and the preview goes off.
        p().audio.audioFileName = rate > 0 ? dir + "/gone.wav" : wavPath;
        p().geometry.peakRate = rate;
        buildPreview(p());
        EXPECT_EQ(p().geometry.peakRate, rate > 0 ? 0 : rate);
        EXPECT_EQ(p().peakTrack.count, 0);
        EXPECT_EQ(litPixels(), 0) << "no message without a preview";
    }
}

class ShutDownTest : public AppTest {};

TEST_F(ShutDownTest, DropsWaitingKeysWithoutActingOnThemAndSavesNothing) {
    addEntry(cue(0, 0, 1, 0), cue(0, 0, 2, 0), "x");
    // With autosave on, a save made on the way out would leave the .srt file that is looked for
    // below.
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
