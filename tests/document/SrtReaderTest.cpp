// readSrt and parseTimeLine: what loads, what fails the whole load, and the fixtures.
#include <gtest/gtest.h>

#include <string>

#include "SrtReader.h"
#include "TestFiles.h"

namespace {

// Feeds subtitle text to the reader from memory and from fixture files, then checks the entry
// count and the stored texts and times. Time lines are tested alone first, then whole loads,
// mostly through a helper that passes no index line read beforehand. A malformed entry within the
// table's limit turns the whole count into 0, so tests that look into the table's slots assert the
// count first.
int32_t readBytes(SubtitleTable& table, std::string_view bytes) {
    TextReader reader;
    openTextReaderMemory(reader, bytes);
    return readSrt(reader, table, nullptr);
}

// No empty line follows the text line, so callers put one "\r\n" between entries themselves. The
// index is repeated in the text, which lets a test tell which entry landed in a slot.
std::string entryText(int index) {
    return std::to_string(index) + "\r\n00:00:01,000 --> 00:00:02,000\r\nline " + std::to_string(index) + "\r\n";
}

TEST(ParseTimeLine, ChecksLayoutAndRanges) {
    struct Case {
        std::string line;
        bool valid;
        CueTime start, end;
    };
    // A fraction counts as a number of up to three digits divided by 10, the rest dropped: 456
    // gives 45, 50 gives 5 and 5 gives 0, so a short one is not padded. A two-character hours
    // field may hold a blank or a $ prefix (" 5" is 5, "$A" is 10), while a longer one takes
    // digits only. An end before its start is still valid.
    const Case cases[] = {
        {"01:02:03,456 --> 01:02:04,789", true, {1, 2, 3, 45}, {1, 2, 4, 78}},
        {"00:00:01,500 --> 00:00:03,999", true, {0, 0, 1, 50}, {0, 0, 3, 99}},
        {"99:59:59,999 --> 00:00:00,000", true, {99, 59, 59, 99}, {0, 0, 0, 0}},
        {"00:00:01,000 --> 00:00:02,000 X1:10 X2:20", true, {0, 0, 1, 0}, {0, 0, 2, 0}},
        {"00:00:01,000 --> 00:00:02,5", true, {0, 0, 1, 0}, {0, 0, 2, 0}},
        {"00:00:01,000 --> 00:00:02,50", true, {0, 0, 1, 0}, {0, 0, 2, 5}},
        {" 5:00:01,000 --> 00:00:02,000", true, {5, 0, 1, 0}, {0, 0, 2, 0}},
        {"$A:00:01,000 --> 00:00:02,000", true, {10, 0, 1, 0}, {0, 0, 2, 0}},
        {"00:75:00,000 --> 00:00:02,000", false, {}, {}},
        {"00:00:01.000 --> 00:00:02,000", false, {}, {}},
        {"00:00:01,000 -> 00:00:02,000", false, {}, {}},
        {"00:00:01,000 --> 00:00:02,", false, {}, {}},
        {"00:00:01,000 --> 00:00:02", false, {}, {}},
        {"00:00:60,000 --> 00:00:02,000", false, {}, {}},
        {"-1:00:01,000 --> 00:00:02,000", false, {}, {}},
        {"5 :00:01,000 --> 00:00:02,000", false, {}, {}},
        {"00:00:01,000 --> 00:00:02,0009", true, {0, 0, 1, 0}, {0, 0, 2, 0}},  // position 30 on is ignored
        {"00;00:01,000 --> 00:00:02,000", false, {}, {}},
        {"100:00:00,000 --> 101:02:03,456", true, {100, 0, 0, 0}, {101, 2, 3, 45}},
        {"00:00:01,000 --> 1234:00:02,000", true, {0, 0, 1, 0}, {1234, 0, 2, 0}},
        {"2147483647:59:59,999 --> 2147483647:59:59,9", true, {2147483647, 59, 59, 99}, {2147483647, 59, 59, 0}},
        {"005:00:01,000 --> 00:00:02,000", true, {5, 0, 1, 0}, {0, 0, 2, 0}},
        {"100:00:01,000 --> 00:00:02,0009", true, {100, 0, 1, 0}, {0, 0, 2, 0}},  // past the third digit is ignored
        {"2147483648:00:00,000 --> 00:00:02,000", false, {}, {}},  // overflows 32 bits
        {"00:00:01,000 --> 99999999999:00:02,000", false, {}, {}},
        {"000000000000000000000:00:00,0", false, {}, {}},  // long hours: the line ends before the arrow
        {"100:75:00,000 --> 00:00:02,000", false, {}, {}},
        {"100:00:01.000 --> 00:00:02,000", false, {}, {}},
        {"100:00:01,000 -> 00:00:02,000", false, {}, {}},
        {"100:00:01,000 --> 100:00:02,", false, {}, {}},
        {"100:00:01,000 --> 100:00:02", false, {}, {}},
        {" 100:00:01,000 --> 00:00:02,000", false, {}, {}},
        {"$100:00:01,000 --> 00:00:02,000", false, {}, {}},
        {"+100:00:01,000 --> 00:00:02,000", false, {}, {}},
        {"1 00:00:01,000 --> 00:00:02,000", false, {}, {}},
        {"1:00:01,000 --> 00:00:02,000", false, {}, {}},
        {"00:00:01,000 --> 1:00:02,000", false, {}, {}},
        {"00:00:01,000 -->  100:00:02,000", false, {}, {}},
        {"", false, {}, {}},
    };
    for (const Case& c : cases) {
        SubtitleEntry entry;
        const bool valid = parseTimeLine(shortText(c.line), entry);
        EXPECT_EQ(valid, c.valid) << c.line;
        // Times are compared only when the line was expected to parse and did; nothing is required
        // of the entry after a rejected line.
        if (valid && c.valid) {
            EXPECT_EQ(entry.start, c.start) << c.line;
            EXPECT_EQ(entry.end, c.end) << c.line;
        }
    }
}

TEST(ReadSrt, LoadsWellFormedFiles) {
    struct Case {
        std::string name;
        std::string bytes;
        int32_t count;
    };
    const std::string two = entryText(1) + "\r\n" + entryText(2);
    // One empty line after the last entry is accepted. In the 0x1A row that byte ends the input,
    // so the garbage and the empty lines behind it cannot fail the load.
    const Case cases[] = {
        {"no final line end", entryText(1) + "\r\n" + "2\r\n00:00:01,000 --> 00:00:02,000\r\nline 2", 2},
        {"final line end", two, 2},
        {"one trailing empty line", two + "\r\n", 2},
        {"signed and blank index", " -7\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n\r\n+0\r\n00:00:01,000 --> 00:00:02,000\r\ny", 2},
        {"hex index", "$1F\r\n00:00:01,000 --> 00:00:02,000\r\nx", 1},
        {"four text lines", "1\r\n00:00:01,000 --> 00:00:02,000\r\na\r\nb\r\nc\r\nd\r\n", 1},
        {"ends at 0x1A", two + "\x1A" "garbage\r\n\r\n\r\n", 2},
        {"hours of 100 and more", "1\r\n99:59:59,990 --> 100:00:00,000\r\nx\r\n\r\n2\r\n123456:00:00,000 --> 123456:00:01,000\r\ny\r\n", 2},
    };
    for (const Case& c : cases) {
        SubtitleTable table;
        EXPECT_EQ(readBytes(table, c.bytes), c.count) << c.name;
    }
}

// A fault in a later entry discards the earlier ones too: the result is 0, not the number of good
// entries before it.
TEST(ReadSrt, FailsTheWholeLoad) {
    struct Case {
        std::string name;
        std::string bytes;
    };
    const std::string two = entryText(1) + "\r\n" + entryText(2);
    const Case cases[] = {
        {"empty file", ""},
        {"0x1A first", "\x1A" + two},
        {"two trailing empty lines", two + "\r\n\r\n"},
        {"two empty lines between entries", entryText(1) + "\r\n\r\n" + entryText(2)},
        {"index with trailing blank", "1 \r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n"},
        {"index with full stop", "1.\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n"},
        {"text instead of index", "one\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n"},
        {"byte-order mark", "\xEF\xBB\xBF" + two},
        {"end after index", entryText(1) + "\r\n2"},
        {"end after index line end", entryText(1) + "\r\n2\r\n"},
        {"end after time line", entryText(1) + "\r\n2\r\n00:00:01,000 --> 00:00:02,000\r\n"},
        {"bad minutes", "1\r\n00:75:00,000 --> 00:00:02,000\r\nx\r\n"},
        {"full stop for comma", "1\r\n00:00:01.000 --> 00:00:02,000\r\nx\r\n"},
        {"five text lines", "1\r\n00:00:01,000 --> 00:00:02,000\r\na\r\nb\r\nc\r\nd\r\ne\r\n"},
        {"blank separator", entryText(1) + " \r\n" + entryText(2) + "\r\n" + entryText(3)},
    };
    for (const Case& c : cases) {
        SubtitleTable table;
        EXPECT_EQ(readBytes(table, c.bytes), 0) << c.name;
    }
}

TEST(ReadSrt, StoresTextsAndTimes) {
    SubtitleTable table;
    // Four index lines give three entries: the second runs on over index 3, its time line and
    // "swallowed". With its empty first line that makes four text lines, just within the limit.
    const std::string bytes =
        "1\r\n01:02:03,456 --> 01:02:04,789\r\nfirst\r\nsecond\r\n\r\n"
        "2\r\n00:00:05,000 --> 00:00:01,000\r\n\r\n3\r\n00:00:06,000 --> 00:00:07,000\r\nswallowed\r\n\r\n"
        "4\r\n00:00:08,000 --> 00:00:09,000\r\n\xE8\xE1st\r\n";
    ASSERT_EQ(readBytes(table, bytes), 3);
    EXPECT_EQ(textView(table.entries[0].text), "first\r\nsecond");
    EXPECT_EQ(table.entries[0].start, (CueTime{1, 2, 3, 45}));
    EXPECT_EQ(table.entries[0].end, (CueTime{1, 2, 4, 78}));
    // An empty first text line takes the following lines up to the next empty line.
    EXPECT_EQ(textView(table.entries[1].text), "\r\n3\r\n00:00:06,000 --> 00:00:07,000\r\nswallowed");
    EXPECT_EQ(table.entries[1].start, (CueTime{0, 0, 5, 0}));  // start after end: loaded as it is
    EXPECT_EQ(table.entries[1].end, (CueTime{0, 0, 1, 0}));
    // Bytes above 0x7F are stored as they come; this pair is not valid UTF-8 and still loads.
    EXPECT_EQ(textView(table.entries[2].text), "\xE8\xE1st");
}

TEST(ReadSrt, CutsLongTextsAtTheLimit) {
    SubtitleTable table;
    const std::string longLine(300, 'a');
    const std::string bytes = "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + longLine + "\r\n\r\n" +
                              "2\r\n00:00:01,000 --> 00:00:02,000\r\n" + std::string(200, 'b') + "\r\n" + std::string(100, 'c');
    ASSERT_EQ(readBytes(table, bytes), 2);
    EXPECT_EQ(textView(table.entries[0].text), std::string(255, 'a'));
    // The separator counts towards the 255 bytes: 200 + 2 + 53 = 255. Cutting shortens the text
    // but does not fail the load.
    EXPECT_EQ(textView(table.entries[1].text), std::string(200, 'b') + "\r\n" + std::string(53, 'c'));
}

TEST(ReadSrt, NeverEndsATextInsideItsLineSeparator) {
    // A second line that would leave only CR, or CR LF, in the last bytes is left out:
    // such a text could not be written and read back as it is.
    for (size_t first : {252u, 253u, 254u, 255u}) {
        SubtitleTable table;
        const std::string bytes = "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + std::string(first, 'a') + "\r\nbb\r\n";
        ASSERT_EQ(readBytes(table, bytes), 1);
        const std::string_view text = textView(table.entries[0].text);
        // With 252 bytes, the separator and one b fit exactly: 252 + 2 + 1 = 255. From 253 on
        // there is no room for a b behind CR LF, so the first line stands alone.
        const std::string want = first == 252 ? std::string(252, 'a') + "\r\nb" : std::string(first, 'a');
        EXPECT_EQ(text, want) << first;
    }
}

TEST(ReadSrt, StopsAtTheTableLimit) {
    std::string bytes;
    for (int i = 1; i <= kTableSlots + 5; ++i) {
        if (i > 1) bytes += "\r\n";
        bytes += entryText(i);
    }
    bytes += "\r\n\r\n\r\n";  // past the limit, even a malformed tail is not read
    SubtitleTable table;
    ASSERT_EQ(readBytes(table, bytes), kTableSlots);
    // Entries are numbered from 1, so the last slot holds number kTableSlots; the literal also
    // ties that limit to 16384.
    EXPECT_EQ(textView(table.entries[kTableSlots - 1].text), "line 16384");
}

TEST(ReadSrt, TakesAFirstIndexLineAlreadyRead) {
    SubtitleTable table;
    TextReader reader;
    // The text starts at the time line because its index line is handed over separately; the
    // second entry brings its own index as usual.
    openTextReaderMemory(reader, "00:00:01,000 --> 00:00:02,000\r\nx\r\n\r\n" + entryText(2));
    const ShortText index = shortText("1");
    EXPECT_EQ(readSrt(reader, table, &index), 2);

    TextReader empty;
    openTextReaderMemory(empty, "");
    // An index alone is not an entry: with no time line behind it the load fails, even into a
    // table that an earlier load has filled.
    EXPECT_EQ(readSrt(empty, table, &index), 0);
}

TEST(ReadSrt, FixturesWithEachKindOfLineEnd) {
    // All three files must meet the same expectations, so the kind of line end may not show in the
    // result: a two-line text comes back joined with CR LF whatever the file used.
    for (const char* name : {"crlf.srt", "lf.srt", "cr.srt"}) {
        TextReader reader;
        ASSERT_TRUE(openTextReader(reader, (std::string(BREVANDEL_TEST_DATA) + "/" + name).c_str())) << name;
        SubtitleTable table;
        ASSERT_EQ(readSrt(reader, table, nullptr), 3) << name;
        closeTextReader(reader);
        EXPECT_EQ(textView(table.entries[0].text), "Dobr\xFD den.") << name;
        EXPECT_EQ(textView(table.entries[1].text), "Two lines\r\nof text") << name;
        EXPECT_EQ(table.entries[1].start, (CueTime{0, 0, 4, 0})) << name;
        EXPECT_EQ(table.entries[2].end, (CueTime{1, 0, 0, 25})) << name;
    }
}

}  // namespace
