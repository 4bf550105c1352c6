// importText: the cutting rules, the skip rules, the switch to SRT and the table limit;
// importOptionsFromArgument: argument 3.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestFiles.h"
#include "TextImporter.h"

namespace {

// Runs importText on bytes held in memory and compares the caption texts that result; for most
// tests importBytes does the opening, the import and the copying of the first count texts. Options
// come from importOptionsFromArgument, where a null pointer means that argument 3 is absent.
// countOut passes on the returned count for tests that check it directly. Tests that look at times
// or at a slot past the count call importText on a table of their own.
std::vector<std::string> importBytes(std::string_view bytes, const ImportOptions& options, int32_t* countOut = nullptr) {
    SubtitleTable table;
    TextReader reader;
    openTextReaderMemory(reader, bytes);
    const int32_t count = importText(reader, table, options);
    if (countOut != nullptr) *countOut = count;
    std::vector<std::string> texts;
    for (int32_t i = 0; i < count; ++i) texts.emplace_back(textView(table.entries[i].text));
    return texts;
}

ImportOptions withArgument(std::string_view argument) { return importOptionsFromArgument(&argument); }

TEST(ImportText, CutsLongLinesAfterPunctuation) {
    struct Case {
        std::string argument;
        std::string line;
        std::vector<std::string> pieces;
    };
    // In the first case the dots of "Hello..." come before the tenth character and do not cut; the
    // comma, the fifteenth, does, and the blank after it is dropped. A negative argument lets
    // blanks cut too, and they then stay at the end of the piece. A bracket or quote right after
    // the break goes with it, as in "Certainly,(", although neither is a break itself. Without a
    // break character a line stays whole at any length, as the 60 x show.
    const Case cases[] = {
        {"10", "Hello... World, this is a test of cutting lines.", {"Hello... World,", "this is a test of cutting lines."}},
        {"10", "aaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbb, cc", {"aaaaaaaaaaaaaaaaaaaa,", "bbbbbbbbbbbb, cc"}},
        {"10", "aaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbbbbbb, cc",
         {"aaaaaaaaaaaa,", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbb,", "cc"}},
        {"-8", "Hello world foo bar baz qux", {"Hello world ", "foo bar ", "baz qux"}},
        {"8", "Certainly, maybe not", {"Certainly,", "maybe not"}},
        {"8", "Certainly,(maybe) not", {"Certainly,(", "maybe) not"}},
        {"50", std::string(60, 'x'), {std::string(60, 'x')}},
        {"8", "abcdefghij...", {"abcdefghij..."}},           // continuation to the end: no cut
        {"8", "abcdefgh, ,.,", {"abcdefgh,"}},                // a blank is no continuation; the rest strips away
        {"8", "abcdefghij!?\") tail", {"abcdefghij!?\")", "tail"}},
        {"8", "abcdefghij, , ,", {"abcdefghij,"}},            // the piece is empty after stripping
        {"300", std::string(100, 'a') + "," + std::string(100, 'b'), {std::string(100, 'a') + "," + std::string(100, 'b')}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(importBytes(c.line + "\r\n", withArgument(c.argument)), c.pieces) << c.argument << " [" << c.line << "]";
    }
}

TEST(ImportText, SkipsLinesWithoutCaptions) {
    // The file names skipped here end in a dot and three capital letters. Lower or mixed case,
    // only two letters, or a digit keeps the line, and so do three stars without a blank. The last
    // line counts although no line end follows it.
    const std::string bytes =
        "\r\n*** Scene one\r\n***no blank\r\nFILM.AVI\r\nnotes.TXT\r\nnotes.txt\r\nclip.Avi\r\n.AV\r\nA.B1C\r\n\r\nlast";
    EXPECT_EQ(importBytes(bytes, importOptionsFromArgument(nullptr)),
              (std::vector<std::string>{"***no blank", "notes.txt", "clip.Avi", ".AV", "A.B1C", "last"}));
}

TEST(ImportText, SwitchesToSrtOnlyOnAFirstIntegerLine) {
    int32_t count = 0;
    // Skipped lines do not count as the first: the empty line and the title pass, then the 1
    // decides. That line has been read by then, yet the SRT entry must still come out whole.
    const auto srt = importBytes("\r\n*** Title\r\n1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n", importOptionsFromArgument(nullptr), &count);
    EXPECT_EQ(srt, std::vector<std::string>{"Hi"});

    // A broken SRT after the switch fails the load as SRT does.
    importBytes("1\r\nnot a time line\r\nHi\r\n", importOptionsFromArgument(nullptr), &count);
    EXPECT_EQ(count, 0);

    EXPECT_EQ(importBytes("Hello\r\n1\r\n2\r\n", importOptionsFromArgument(nullptr)),
              (std::vector<std::string>{"Hello", "1", "2"}));
}

TEST(ImportText, EmptyAndSkippedOnlyFilesGiveNothing) {
    for (const char* bytes : {"", "\r\n\r\n", "*** a\r\nX.AVI\r\n", "\x1A" "text"}) {
        // Starts at -1 so that the zero has to come from importText.
        int32_t count = -1;
        importBytes(bytes, importOptionsFromArgument(nullptr), &count);
        EXPECT_EQ(count, 0) << bytes;
    }
}

TEST(ImportText, LeavesNoLeftoverInTheFirstFreeSlot) {
    SubtitleTable table;
    TextReader reader;
    // The file name is read and then skipped; its text must not stay in slot 1, just behind the
    // one kept caption.
    openTextReaderMemory(reader, "kept\r\nFILM.AVI");
    ASSERT_EQ(importText(reader, table, importOptionsFromArgument(nullptr)), 1);
    EXPECT_EQ(table.entries[1].text.length, 0);
}

TEST(ImportText, StopsAtTheTableLimit) {
    std::string bytes;
    for (int i = 0; i < kTableSlots + 10; ++i) bytes += "line " + std::to_string(i) + "\r\n";
    int32_t count = 0;
    const auto texts = importBytes(bytes, importOptionsFromArgument(nullptr), &count);
    EXPECT_EQ(count, kTableSlots);
    EXPECT_EQ(texts.back(), "line 16383");

    // With one slot left a long line is stored whole; with two it is cut once.
    const std::string longLine = "aaaaaaaaaa, bbbbbbbbbbbbbbbbb, ccccccccccccccccccccccccccc";
    // A cut needs a slot for the remainder. With two free, the pieces take slots 16382 and 16383
    // and the remainder keeps its comma uncut; in both runs "after" finds no room.
    for (int32_t freeSlots : {1, 2}) {
        std::string fill;
        for (int i = 0; i < kTableSlots - freeSlots; ++i) fill += "x\r\n";
        const auto all = importBytes(fill + longLine + "\r\nafter\r\n", withArgument("10"), &count);
        EXPECT_EQ(count, kTableSlots);
        if (freeSlots == 1) {
            EXPECT_EQ(all.back(), longLine);
        } else {
            EXPECT_EQ(all[kTableSlots - 2], "aaaaaaaaaa,");
            EXPECT_EQ(all.back(), "bbbbbbbbbbbbbbbbb, ccccccccccccccccccccccccccc");
        }
    }
}

TEST(ImportText, ReadsAFixtureScript) {
    TextReader reader;
    ASSERT_TRUE(openTextReader(reader, BREVANDEL_TEST_DATA "/script.txt"));
    SubtitleTable table;
    const int32_t count = importText(reader, table, importOptionsFromArgument(nullptr));
    closeTextReader(reader);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(textView(table.entries[0].text), "Dobr\xFD den, pane doktore.");
    EXPECT_EQ(textView(table.entries[1].text), "Tohle je velmi dlouh\xE1 v\xECta, kter\xE1 se mus\xED rozd\xECl" "it,");
    // The literals are split because a hex escape takes in all hex digits that follow: without the
    // gap, \x9E and the letter e would form one escape that is too large for a char.
    EXPECT_EQ(textView(table.entries[2].text), "proto\x9E" "e se nevejde na jeden \xF8\xE1" "dek.");
    EXPECT_EQ(textView(table.entries[3].text), "Konec.");
    EXPECT_EQ(table.entries[0].start, CueTime{});
}

TEST(ImportOptions, FromArgumentThree) {
    struct Case {
        const char* argument;  // null: no argument 3
        int32_t cutLength;
        bool blankBreaks;
    };
    // The sign only decides whether blanks break, so -5 still sets that flag although its length
    // is refused. Lengths below 8 and text that is not a whole number, such as "10 ", fall back to
    // 50. A $ marks hexadecimal, so $10 is 16. The magnitude of -2147483648 does not fit in
    // int32_t and becomes INT32_MAX.
    const Case cases[] = {
        {nullptr, 50, false}, {"10", 10, false}, {"-10", 10, true}, {"5", 50, false}, {"-5", 50, true},
        {"abc", 50, false},   {"300", 300, false}, {"8", 8, false}, {"7", 50, false}, {"-8", 8, true},
        {"$10", 16, false},   {"0", 50, false},    {"10 ", 50, false},
        {"-2147483648", INT32_MAX, true}, {"2147483647", INT32_MAX, false},
    };
    for (const Case& c : cases) {
        // A string_view must not be built from a null pointer, so an empty one stands in and the
        // null is passed on separately below.
        std::string_view argument = c.argument != nullptr ? c.argument : "";
        const ImportOptions options = importOptionsFromArgument(c.argument != nullptr ? &argument : nullptr);
        EXPECT_EQ(options.cutLength, c.cutLength) << (c.argument ? c.argument : "(none)");
        EXPECT_EQ(options.breakSet.member[' '], c.blankBreaks) << (c.argument ? c.argument : "(none)");
        for (char b : std::string_view("!),-./:;>?")) EXPECT_TRUE(options.breakSet.member[static_cast<unsigned char>(b)]);
        EXPECT_FALSE(options.breakSet.member['(']);
        EXPECT_FALSE(options.breakSet.member['"']);
    }
}

}  // namespace
