// The SRT writer: exact bytes, the round trip through the reader and the output name.
#include <gtest/gtest.h>

#include <string>

#include "SrtReader.h"
#include "SrtWriter.h"
#include "TestFiles.h"

namespace {

// Checks the bytes that srtBytes and appendSrt produce from a SubtitleTable, then feeds such bytes
// back through readSrt from memory. Tables are filled by hand, and count says how many slots are
// written. The round trip compares whole entries, while the last test lists texts that are
// expected to come back changed. srtTime and outputName are checked alone against fixed strings.
SubtitleTable twoEntries() {
    SubtitleTable table;
    table.count = 2;
    assignText(table.entries[0].text, "First line\r\nsecond line");
    table.entries[0].start = {0, 0, 1, 0};
    table.entries[0].end = {0, 0, 3, 50};
    assignText(table.entries[1].text, "Druh\xFD");
    table.entries[1].start = {0, 0, 4, 0};
    table.entries[1].end = {0, 0, 6, 25};
    return table;
}

TEST(SrtWriter, WritesTheExactLayout) {
    EXPECT_EQ(srtBytes(twoEntries()),
              "1\r\n00:00:01,000 --> 00:00:03,500\r\nFirst line\r\nsecond line\r\n\r\n"
              "2\r\n00:00:04,000 --> 00:00:06,250\r\nDruh\xFD\r\n");
}

// The separating empty line is not written after the last entry: the two CRLFs at the end close
// the time line and the empty text line.
TEST(SrtWriter, OneEntryAndEmptyText) {
    SubtitleTable table;
    table.count = 1;
    std::string out;
    appendSrt(out, table);
    EXPECT_EQ(out, "1\r\n00:00:00,000 --> 00:00:00,000\r\n\r\n");
}

TEST(SrtWriter, FormatsTimes) {
    struct Case {
        CueTime time;
        const char* text;
    };
    // Hours have at least two digits and widen as needed. Centiseconds become milliseconds by a
    // factor of ten, so 5 gives 050 and 99 gives 990.
    const Case cases[] = {
        {{0, 1, 2, 5}, "00:01:02,050"},
        {{1, 2, 3, 4}, "01:02:03,040"},
        {{99, 59, 59, 99}, "99:59:59,990"},
        {{100, 0, 0, 0}, "100:00:00,000"},
        {{123456, 7, 8, 9}, "123456:07:08,090"},
    };
    for (const Case& c : cases) EXPECT_EQ(srtTime(c.time), c.text);
}

TEST(SrtWriter, OutputNameKeepsTheInputExtensionAndIsCut) {
    EXPECT_EQ(outputName("a.txt"), "a.txt.srt");
    EXPECT_EQ(outputName("film.srt"), "film.srt.srt");
    // The limit is 255 bytes with the extension included: 251 + 4 just fits, 252 + 4 loses the t,
    // and 400 leaves no room for any of it.
    EXPECT_EQ(outputName(std::string(251, 'n')), std::string(251, 'n') + ".srt");
    EXPECT_EQ(outputName(std::string(252, 'n')), std::string(252, 'n') + ".sr");
    EXPECT_EQ(outputName(std::string(400, 'n')), std::string(255, 'n'));
}

// Stops at the first difference, so a broken round trip reports one entry and not thousands.
bool sameEntries(const SubtitleTable& a, const SubtitleTable& b, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const SubtitleEntry& x = a.entries[i];
        const SubtitleEntry& y = b.entries[i];
        if (!(x.text == y.text) || !(x.start == y.start) || !(x.end == y.end)) {
            ADD_FAILURE() << "entry " << i << ": [" << textView(x.text) << "] vs [" << textView(y.text) << "]";
            return false;
        }
    }
    return true;
}

TEST(SrtWriter, RoundTripThroughTheReader) {
    SubtitleTable table;
    table.count = kTableSlots;
    for (int32_t i = 0; i < table.count; ++i) {
        SubtitleEntry& e = table.entries[i];
        // An empty text and a leading empty line must survive here, unlike the empty lines inside
        // a text in the next test.
        switch (i % 5) {
            case 0: assignText(e.text, "Caption " + std::to_string(i)); break;
            case 1: assignText(e.text, "two\r\nlines \xE8\xF8"); break;
            case 2: assignText(e.text, "a\r\nb\r\nc\r\nd"); break;
            case 3: assignText(e.text, ""); break;
            case 4: assignText(e.text, "\r\nstarts with an empty line"); break;
        }
        e.start = {i / 3600 % 100, i / 60 % 60, i % 60, i % 100};
        e.end = {(i + 7) / 3600 % 100, (i + 7) / 60 % 60, (i + 7) % 60, (i * 7) % 100};
    }
    const std::string bytes = srtBytes(table);
    TextReader reader;
    openTextReaderMemory(reader, bytes);
    SubtitleTable back;
    ASSERT_EQ(readSrt(reader, back, nullptr), kTableSlots);
    closeTextReader(reader);
    EXPECT_TRUE(sameEntries(table, back, kTableSlots));
}

TEST(SrtWriter, CaptionsThatWouldBreakTheFileStillReadBack) {
    // Typed control codes and edited separators must not make the saved file unreadable.
    struct Case {
        std::string stored;
        std::string readBack;
    };
    // Only a CRLF pair separates lines within a text. A lone CR, a lone LF or 0x1A comes back as a
    // blank, empty lines in the middle or at the end vanish, and lines after the fourth are joined
    // to it with blanks.
    const Case cases[] = {
        {"stray\rCR", "stray CR"},
        {"stray\nLF", "stray LF"},
        {"ctrl-Z \x1A inside", "ctrl-Z   inside"},
        {"ends with separator\r\n", "ends with separator"},
        {"ends with CR\r", "ends with CR "},
        {"empty\r\n\r\nline inside", "empty\r\nline inside"},
        {"1\r\n2\r\n3\r\n4\r\n5\r\n6", "1\r\n2\r\n3\r\n4 5 6"},
    };
    for (const Case& c : cases) {
        SubtitleTable table;
        table.count = 2;
        assignText(table.entries[0].text, c.stored);
        assignText(table.entries[1].text, "next");
        std::string bytes;
        appendSrt(bytes, table);
        TextReader reader;
        openTextReaderMemory(reader, bytes);
        SubtitleTable back;
        // The second entry shows that the first text did not spill over into its neighbour.
        ASSERT_EQ(readSrt(reader, back, nullptr), 2) << c.stored;
        EXPECT_EQ(textView(back.entries[0].text), c.readBack);
        EXPECT_EQ(textView(back.entries[1].text), "next");
    }
}

}  // namespace
