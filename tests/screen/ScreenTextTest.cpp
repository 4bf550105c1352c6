// Number formats of the drawn texts and the volume rounding, at their edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ScreenText.h"

// Runs small tables of inputs through appendInteger, appendCueTime and volumePercent and compares
// the results exactly. The two text tests take a fresh ShortText for each row, so nothing from an
// earlier row can be in the string that textView returns. volumePercent gives a plain number and
// is compared directly.
TEST(ScreenText, Integers) {
    struct Row {
        int64_t value;
        int32_t width;
        char pad;
        const char* expected;
    };
    // The width is a minimum and cuts nothing off: 123 at width 2 stays "123". The sign counts
    // towards it, after blanks but before zeros: -5 gives "  -5" at width 4 and "-05" at width 3.
    const std::vector<Row> rows = {
        {0, 0, '0', "0"},       {7, 2, '0', "07"},        {123, 2, '0', "123"},
        {3, 4, ' ', "   3"},    {12345, 4, ' ', "12345"}, {-5, 4, ' ', "  -5"},
        {-5, 3, '0', "-05"},    {std::numeric_limits<int64_t>::min(), 0, '0', "-9223372036854775808"},
    };
    for (const Row& r : rows) {
        ShortText t;
        appendInteger(t, r.value, r.width, r.pad);
        EXPECT_EQ(std::string(textView(t)), r.expected) << r.value;
    }
}

TEST(ScreenText, Times) {
    struct Row {
        CueTime time;
        const char* expected;
    };
    const std::vector<Row> rows = {
        {{0, 1, 5, 7}, "00:01:05.07"},
        {{123, 0, 0, 0}, "123:00:00.00"},
        {{0, 59, 59, 99}, "00:59:59.99"},
    };
    for (const Row& r : rows) {
        ShortText t;
        appendCueTime(t, r.time);
        EXPECT_EQ(std::string(textView(t)), r.expected);
    }
}

// Exact halves go to the even neighbour: 12.5 gives 12 and 37.5 gives 38. NaN gives 0, and values
// too large for 32 bits stop at the int32_t limits.
TEST(ScreenText, VolumePercent) {
    struct Row {
        float volume;
        int64_t expected;
    };
    const std::vector<Row> rows = {
        {1.0f, 100},  {0.5f, 50},   {0.125f, 12},  {0.375f, 38},  {1.05f, 105},
        {0.0f, 0},    {-0.125f, -12},
        // The float product would land on a half and round the other way: 0.025f is a little
        // above 0.025, 0.015f a little below 0.015.
        {0.025f, 3},  {0.015f, 1},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 2147483647},
        {-std::numeric_limits<float>::infinity(), -2147483648LL},
        {1e30f, 2147483647},
    };
    for (const Row& r : rows) EXPECT_EQ(volumePercent(r.volume), r.expected) << r.volume;
}
