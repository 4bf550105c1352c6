// The timebase: stream formats to bytes per second, minute and hour, positions to CueTime and
// back (the 32-bit results where those did not wrap, the exact ones everywhere else), and the
// repair of an end that lies before its start.
#include <gtest/gtest.h>

#include <limits>

#include "AudioSource.h"
#include "SrtWriter.h"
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
        int64_t second, minute, hour;
    };
    const Row rows[] = {
        {44100, 2, 0, 176400, 10584000, 635040000},
        {48000, 2, 0x100, 384000, 23040000, 1382400000},
        {44100, 1, 0, 88200, 5292000, 317520000},     // what the engine's mono streams give
        {22050, 1, 0x1, 22050, 1323000, 79380000},     // 8-bit
        {8000, 1, 0x101, 24000, 1440000, 86400000},    // 8-bit float: 1 + 2 bytes
        {600000, 1, 0, 1200000, 72000000, 4320000000},  // past 32 bits: exact
        {352800, 1, 0, 705600, 42336000, 2540160000},
        {384000, 1, 0, 768000, 46080000, 2764800000},
        {768000, 1, 0, 1536000, 92160000, 5529600000},
        {768000, 8, 0x100, 24576000, 1474560000, 88473600000},
        {2147483647, 2147483647, 0x100, 0, 0, 0},       // bytes per hour past 64 bits: none
        {-44100, 1, 0, -88200, -5292000, -317520000},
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

// Hi-res rates, where the 32-bit products used to wrap: bytes per hour from 298262 Hz mono on,
// the centisecond product from 21474837 bytes a second on. Every time converts exactly both
// ways, and a position a second later is a time a second later.
TEST(Timebase, HiResRatesConvertExactlyAtEveryHour) {
    struct Row {
        int32_t frequency, channels;
        uint32_t flags;
        CueTime time;
        int64_t position;
        const char* srt;
    };
    const Row rows[] = {
        {352800, 1, 0, cue(0, 40, 0, 0), 1693440000, "00:40:00,000"},
        {352800, 1, 0, cue(1, 0, 0, 0), 2540160000, "01:00:00,000"},
        {352800, 1, 0, cue(10, 0, 0, 0), 25401600000, "10:00:00,000"},
        {384000, 1, 0, cue(0, 40, 0, 8), 1843261440, "00:40:00,080"},
        {384000, 1, 0, cue(1, 0, 0, 0), 2764800000, "01:00:00,000"},
        {384000, 1, 0, cue(10, 0, 0, 0), 27648000000, "10:00:00,000"},
        {768000, 1, 0, cue(0, 40, 0, 0), 3686400000, "00:40:00,000"},
        {768000, 1, 0, cue(1, 0, 0, 0), 5529600000, "01:00:00,000"},
        {768000, 1, 0, cue(10, 0, 0, 0), 55296000000, "10:00:00,000"},
        {768000, 1, 0, cue(9, 59, 59, 99), 55295984640, "09:59:59,990"},
        {768000, 8, 0x100, cue(0, 0, 0, 99), 24330240, "00:00:00,990"},
        {768000, 8, 0x100, cue(10, 0, 0, 0), 884736000000, "10:00:00,000"},
        // Hours the reader accepts, as far as their positions fit in 64 bits.
        {384000, 1, 0, cue(2147483647, 0, 0, 0), 5937362787225600000, "2147483647:00:00,000"},
        {768000, 1, 0, cue(1000000000, 59, 59, 99), 5529600005529584640, "1000000000:59:59,990"},
    };
    for (const Row& row : rows) {
        const Timebase t = makeTimebase(row.frequency, row.channels, row.flags);
        EXPECT_EQ(timeToPosition(t, row.time), row.position) << row.frequency << " " << show(row.time);
        const CueTime back = positionToTime(t, row.position);
        EXPECT_EQ(back, row.time) << row.frequency << " " << row.position << " gave " << show(back);
        EXPECT_EQ(srtTime(back), row.srt) << row.frequency;
        CueTime later = row.time;
        stepTime(later, 100);
        EXPECT_EQ(positionToTime(t, row.position + t.bytesPerSecond), later) << row.frequency << " " << show(row.time);
        EXPECT_EQ(shiftedPosition(t, row.time, -1), row.position - t.bytesPerSecond) << show(row.time);
        EXPECT_EQ(shiftedPosition(t, row.time, 2), row.position + 2 * t.bytesPerSecond) << show(row.time);
    }
}

// Positions past the 64-bit range clamp to it; comparisons of such times stay exact.
TEST(Timebase, TimesPastSixtyFourBitsClampAndCompareExactly) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const Timebase t = makeTimebase(768000, 1, 0);  // 2^31 - 1 hours are 1.19e19 bytes
    const CueTime last = cue(2147483647, 0, 0, 0);
    EXPECT_EQ(timeToPosition(t, last), kMax);
    EXPECT_EQ(shiftedPosition(t, last, -1), kMax);
    EXPECT_EQ(timeToPosition(t, cue(-2147483647 - 1, 0, 0, 0)), kMin);
    EXPECT_EQ(shiftedPosition(t, cue(0, 0, 0, 0), -2), -3072000);
    // The largest position there is, and the smallest (an engine answer cast to 64 bits).
    EXPECT_EQ(positionToTime(t, kMax), cue(1667999861, 59, 20, 66));
    EXPECT_EQ(positionToTime(t, kMin), cue(-1667999861, -59, -20, -66));

    struct Row {
        CueTime start, end, repaired;
    };
    const Row rows[] = {
        {last, cue(2147483646, 59, 59, 99), cue(2147483647, 0, 1, 0)},
        {last, last, last},
        {cue(2147483646, 59, 59, 99), last, last},
        {cue(1667999861, 59, 20, 66), cue(1667999861, 59, 20, 65), cue(1667999861, 59, 21, 66)},
    };
    for (const Row& row : rows) {
        SubtitleEntry entry;
        entry.start = row.start;
        entry.end = row.end;
        repairEntry(t, entry);
        EXPECT_EQ(entry.end, row.repaired) << show(row.start) << " " << show(row.end);
    }
    // Where a follow caption stands: the last position is before an entry beyond it.
    SubtitleEntry beyond;
    beyond.start = cue(2000000000, 0, 0, 0);
    beyond.end = last;
    EXPECT_EQ(placeInEntry(t, beyond, kMax), EntryPlace::before);
    SubtitleEntry around;
    around.start = cue(1667999861, 59, 20, 66);
    around.end = last;
    EXPECT_EQ(placeInEntry(t, around, kMax), EntryPlace::inside);
    around.end = cue(1667999861, 59, 20, 66);
    EXPECT_EQ(placeInEntry(t, around, kMax), EntryPlace::after);
}

// Where playback stands against an entry at 40 minutes of a 384 kHz recording, as the follow
// caption asks: the wrapped hour used to put every such position after the entry.
TEST(Timebase, EntriesAtHiResRatesHoldTheirPositions) {
    struct Row {
        int32_t frequency;
        CueTime start, end, at;
        EntryPlace place;
    };
    const Row rows[] = {
        {384000, cue(0, 40, 0, 0), cue(0, 40, 5, 0), cue(0, 39, 59, 99), EntryPlace::before},
        {384000, cue(0, 40, 0, 0), cue(0, 40, 5, 0), cue(0, 40, 0, 0), EntryPlace::inside},
        {384000, cue(0, 40, 0, 0), cue(0, 40, 5, 0), cue(0, 40, 5, 0), EntryPlace::inside},
        {384000, cue(0, 40, 0, 0), cue(0, 40, 5, 0), cue(0, 40, 5, 1), EntryPlace::after},
        {352800, cue(1, 0, 0, 0), cue(1, 0, 1, 0), cue(1, 0, 0, 50), EntryPlace::inside},
        {768000, cue(10, 0, 0, 0), cue(10, 0, 1, 0), cue(9, 59, 59, 0), EntryPlace::before},
        {768000, cue(10, 0, 0, 0), cue(10, 0, 1, 0), cue(10, 0, 1, 1), EntryPlace::after},
    };
    for (const Row& row : rows) {
        const Timebase t = makeTimebase(row.frequency, 1, 0);
        SubtitleEntry entry;
        entry.start = row.start;
        entry.end = row.end;
        EXPECT_EQ(placeInEntry(t, entry, timeToPosition(t, row.at)), row.place) << row.frequency << " " << show(row.at);
        SubtitleEntry reversed = entry;
        reversed.start = row.end;
        reversed.end = row.start;
        repairEntry(t, reversed);
        CueTime oneSecond = row.end;
        stepTime(oneSecond, 100);
        EXPECT_EQ(reversed.end, oneSecond) << row.frequency;
    }
}
