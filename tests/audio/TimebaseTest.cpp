// The timebase: stream formats to bytes per second, minute and hour, positions to CueTime and
// back (the 32-bit results below 2^31 bytes, the true ones above), and the repair of an end
// that lies before its start.
#include <gtest/gtest.h>

#include "AudioSource.h"
#include "Timebase.h"

namespace {

CueTime cue(int32_t h, int32_t m, int32_t s, int32_t cs) {
    return CueTime{.hours = h, .minutes = m, .seconds = s, .centiseconds = cs};
}

std::string show(const CueTime& t) {
    return std::to_string(t.hours) + ":" + std::to_string(t.minutes) + ":" + std::to_string(t.seconds) + "." +
           std::to_string(t.centiseconds);
}

}  // namespace

TEST(Timebase, FormatsGiveBytesPerSecondMinuteAndHour) {
    struct Row {
        int32_t frequency, channels;
        uint32_t flags;
        int32_t second, minute, hour;
    };
    const Row rows[] = {
        {44100, 2, 0, 176400, 10584000, 635040000},
        {48000, 2, 0x100, 384000, 23040000, 1382400000},
        {44100, 1, 0, 88200, 5292000, 317520000},     // what the engine's mono streams give
        {22050, 1, 0x1, 22050, 1323000, 79380000},     // 8-bit
        {8000, 1, 0x101, 24000, 1440000, 86400000},    // 8-bit float: 1 + 2 bytes
        {600000, 1, 0, 1200000, 72000000, 25032704},   // the hour wraps in 32 bits
        {0, 1, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        const Timebase t = makeTimebase(row.frequency, row.channels, row.flags);
        EXPECT_EQ(t.bytesPerSecond, row.second) << row.frequency;
        EXPECT_EQ(t.bytesPerMinute, row.minute) << row.frequency;
        EXPECT_EQ(t.bytesPerHour, row.hour) << row.frequency;
    }
}

TEST(Timebase, PositionsAndTimesConvertWithTruncatingDivisions) {
    struct Row {
        int32_t bytesPerSecond;
        int64_t position;
        CueTime time;
    };
    const Row toTime[] = {
        {176400, 656766600, cue(1, 2, 3, 16)},
        {176400, 656765424, cue(1, 2, 3, 16)},
        {176400, 174636, cue(0, 0, 0, 99)},
        {176400, 176399, cue(0, 0, 0, 99)},
        {176400, 0, cue(0, 0, 0, 0)},
        {176400, 2147483647, cue(3, 22, 53, 94)},  // the last position there is
        {11025, 110, cue(0, 0, 0, 0)},              // one centisecond is 110.25 bytes
        {176400, -176400, cue(0, 0, -1, 0)},        // truncation toward zero
        {176400, -2147483647 - 1, cue(-3, -22, -53, -94)},
        // Past 2^31 bytes: 96 kHz mono passes it at 3:06:24.81, 48 kHz mono at 6:12:49.
        {192000, 2147483648, cue(3, 6, 24, 81)},
        {192000, 2169600000, cue(3, 8, 20, 0)},
        {192000, 2304000000, cue(3, 20, 0, 0)},
        {96000, 8294399999, cue(23, 59, 59, 99)},
        {96000, 8294400000, cue(24, 0, 0, 0)},
        {96000, 34559999040, cue(99, 59, 59, 99)},
        {96000, 34560000000, cue(100, 0, 0, 0)},
    };
    for (const Row& row : toTime) {
        const Timebase t = makeTimebase(row.bytesPerSecond / 2, 1, 0);
        const CueTime got = positionToTime(t, row.position);
        EXPECT_EQ(got, row.time) << row.position << " gave " << show(got);
    }
    const Row toPosition[] = {
        {176400, 656765424, cue(1, 2, 3, 16)},
        {176400, 174636, cue(0, 0, 0, 99)},
        {11025, 110, cue(0, 0, 0, 1)},
        {176400, 2540160000, cue(4, 0, 0, 0)},  // past 2^31: no longer wrapped to -1754807296
        {176400, 0, cue(0, 0, 0, 0)},
        {176400, 2147483016, cue(3, 22, 53, 94)},
        {192000, 2147328000, cue(3, 6, 24, 0)},
        {192000, 2147483520, cue(3, 6, 24, 81)},
        {192000, 2147485440, cue(3, 6, 24, 82)},
        {192000, 2169600000, cue(3, 8, 20, 0)},
        {96000, 8294399040, cue(23, 59, 59, 99)},
        {96000, 8294400000, cue(24, 0, 0, 0)},
        {96000, 34560000000, cue(100, 0, 0, 0)},
    };
    for (const Row& row : toPosition) {
        const Timebase t = makeTimebase(row.bytesPerSecond / 2, 1, 0);
        EXPECT_EQ(timeToPosition(t, row.time), row.position) << show(row.time);
    }
}

TEST(Timebase, NoTimebaseGivesZeroInsteadOfDividingByZero) {
    const Timebase none;
    EXPECT_EQ(positionToTime(none, 123456), cue(0, 0, 0, 0));
    EXPECT_EQ(timeToPosition(none, cue(1, 2, 3, 4)), 0);
}

TEST(Timebase, RepairGivesAnEndBeforeItsStartOneSecond) {
    struct Row {
        CueTime start, end, repaired;
    };
    const Row rows[] = {
        {cue(0, 0, 5, 50), cue(0, 0, 1, 0), cue(0, 0, 6, 50)},
        {cue(0, 0, 5, 50), cue(0, 0, 5, 50), cue(0, 0, 5, 50)},  // equal: left alone
        {cue(0, 0, 5, 50), cue(0, 0, 7, 0), cue(0, 0, 7, 0)},
        {cue(0, 59, 59, 50), cue(0, 0, 0, 0), cue(1, 0, 0, 50)},  // the step carries
    };
    const Timebase t = makeTimebase(44100, 2, 0);
    for (const Row& row : rows) {
        SubtitleEntry entry;
        entry.start = row.start;
        entry.end = row.end;
        repairEntry(t, entry);
        EXPECT_EQ(entry.end, row.repaired) << show(row.start) << " " << show(row.end);
        EXPECT_EQ(entry.start, row.start);
    }
    // At 88200 bytes a second the 2^31st byte is at 6:45:48.18. An entry across it is not
    // reversed, although its end's 32-bit position has wrapped negative.
    const Timebase mono = makeTimebase(44100, 1, 0);
    const Row across[] = {
        {cue(6, 45, 47, 0), cue(6, 45, 49, 50), cue(6, 45, 49, 50)},
        {cue(6, 45, 49, 50), cue(6, 45, 47, 0), cue(6, 45, 50, 50)},
        {cue(9, 0, 0, 0), cue(8, 59, 59, 99), cue(9, 0, 1, 0)},
    };
    ASSERT_LT(wrapToInt32(timeToPosition(mono, across[0].end)), 0);
    for (const Row& row : across) {
        SubtitleEntry entry;
        entry.start = row.start;
        entry.end = row.end;
        repairEntry(mono, entry);
        EXPECT_EQ(entry.end, row.repaired) << show(row.start) << " " << show(row.end);
    }
    // One centisecond before is before, even where a centisecond is only 110 bytes.
    const Timebase coarse = makeTimebase(11025, 1, 0x1);
    SubtitleEntry close;
    close.start = cue(0, 0, 0, 1);
    close.end = cue(0, 0, 0, 0);
    repairEntry(coarse, close);
    EXPECT_EQ(close.end, cue(0, 0, 1, 1));
}
