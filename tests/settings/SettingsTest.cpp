// loadSettings over a table of settings files: clamps, the derived rows, short files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Settings.h"
#include "TempFolder.h"

namespace {

// Writes a settings file for each case, loads it into a fresh ScreenGeometry and compares all six
// fields. The file is read line by line as width, height, peak rate and large rows. The first
// three are clamped to their ranges, and the fourth chooses the row size. Fields whose line is
// absent keep their initial values, so short files give a mix of both. Two further checks cover an
// overlong line and the default file name.
struct Case {
    const char* name;
    const char* bytes;  // null: no file at all
    ScreenGeometry want;
};

TEST(LoadSettings, ClampsAndDerives) {
    const ScreenGeometry initial;
    auto g = [](int32_t w, int32_t h, int32_t row, int32_t rows, int32_t wave, int32_t rate) {
        return ScreenGeometry{.windowWidth = w, .windowHeight = h, .rowHeight = row, .visibleRows = rows,
                              .waveformHeight = wave, .peakRate = rate};
    };
    // The visible rows are worked out only once the fourth line is read: "two lines" has height
    // 720 but keeps the initial 20 rows, where four lines give 40. A number that cannot be
    // converted, such as "720 " with its trailing blank, counts as 0 and is then clamped, here to
    // height 400. Among the prefixes, $400 is hexadecimal 1024 and %1000000 is binary 64.
    const Case cases[] = {
        {"no file", nullptr, initial},
        {"empty file", "", initial},
        {"normal rows", "1280\r\n720\r\n64\r\n0\r\n", g(1280, 720, 16, 40, 44, 64)},
        {"large rows", "1280\r\n720\r\n64\r\n1\r\n", g(1280, 720, 32, 17, 88, 64)},
        {"no preview", "1280\r\n720\r\n0\r\n0\r\n", g(1280, 720, 16, 42, 44, 0)},
        {"no preview, large rows", "1280\r\n720\r\n0\r\n1\r\n", g(1280, 720, 32, 20, 88, 0)},
        {"rate above range", "1280\n720\n20000\n0\n", g(1280, 720, 16, 40, 44, 11025)},
        {"negative rate", "1280\n720\n-5\n0\n", g(1280, 720, 16, 42, 44, 0)},
        {"large rows 7", "1280\n720\n64\n7\n", g(1280, 720, 32, 17, 88, 64)},
        {"large rows -7", "1280\n720\n64\n-7\n", g(1280, 720, 16, 40, 44, 64)},
        {"narrow and tall", "300\n9999\n64\n0\n", g(700, 4000, 16, 245, 44, 64)},
        {"wide and low", "99999\n-1\n64\n0\n", g(5000, 400, 16, 20, 44, 64)},
        {"only line is 0", "0\r\n", g(700, 400, 16, 20, 44, 64)},
        {"two lines", "1280\r\n720\r\n", g(1280, 720, 16, 20, 44, 64)},
        {"three lines", "1280\r\n720\r\n0", g(1280, 720, 16, 20, 44, 0)},
        {"bad lines count as 0", "wide\r\n720 \r\n\r\nyes\r\n", g(700, 400, 16, 22, 44, 0)},
        {"blanks, signs, prefixes", "  +1280\r\n\t$400\r\n%1000000\r\n&1\r\n", g(1280, 1024, 32, 27, 88, 64)},
        {"lines after the fourth ignored", "1280\n720\n64\n0\n1\nrubbish\n", g(1280, 720, 16, 40, 44, 64)},
        {"0x1A ends the file", "1280\n720\x1A" "64\n1\n", g(1280, 720, 16, 20, 44, 64)},
        {"final line without line end", "1280\n720\n64\n1", g(1280, 720, 32, 17, 88, 64)},
        {"CR only", "1280\r720\r64\r0\r", g(1280, 720, 16, 40, 44, 64)},
    };
    const TempFolder scratch("settings");
    // Stops the test here, since with an empty folder the path below would become a file in the
    // root directory.
    ASSERT_FALSE(scratch.path.empty());
    const std::string& folder = scratch.path;
    const std::string path = folder + "/brevandel.ini";
    for (const Case& c : cases) {
        // Removes the previous case's file, so that "no file" really finds none.
        std::filesystem::remove(path);
        // The stream is a temporary, closed at the end of this statement, so the bytes are on file
        // before loadSettings opens it.
        if (c.bytes != nullptr) std::ofstream(path, std::ios::binary) << c.bytes;
        ScreenGeometry geometry;
        loadSettings(geometry, path.c_str());
        EXPECT_EQ(geometry.windowWidth, c.want.windowWidth) << c.name;
        EXPECT_EQ(geometry.windowHeight, c.want.windowHeight) << c.name;
        EXPECT_EQ(geometry.rowHeight, c.want.rowHeight) << c.name;
        EXPECT_EQ(geometry.visibleRows, c.want.visibleRows) << c.name;
        EXPECT_EQ(geometry.waveformHeight, c.want.waveformHeight) << c.name;
        EXPECT_EQ(geometry.peakRate, c.want.peakRate) << c.name;
    }
    // A line longer than 255 bytes: only its first 255 are converted.
    std::ofstream(path, std::ios::binary) << std::string(251, ' ') + "30000" << "\n";
    ScreenGeometry geometry;
    loadSettings(geometry, path.c_str());
    // 251 blanks and five digits make 256 bytes, so the last 0 is dropped and 3000 remains. Read
    // whole, 30000 would have been clamped to 5000.
    EXPECT_EQ(geometry.windowWidth, 3000);
}

TEST(LoadSettings, DefaultNameIsInTheWorkingFolder) {
    const TempFolder scratch("settings");
    ASSERT_FALSE(scratch.path.empty());
    const std::string& folder = scratch.path;
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::ofstream("brevandel.ini", std::ios::binary) << "2000\r\n";
    ScreenGeometry geometry;
    loadSettings(geometry);
    // The working folder belongs to the whole process, so it is put back before the checks and
    // later tests start where they expect to.
    std::filesystem::current_path(old);
    EXPECT_EQ(geometry.windowWidth, 2000);
    EXPECT_EQ(geometry.windowHeight, 400);
}

}  // namespace
