// readTextLine: line ends, the 255-byte cut, 0x1A, the end of the file and the 64 KiB
// buffer boundary, through memory and through real files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestFiles.h"
#include "TextReader.h"

namespace {

// Checks how readTextLine splits bytes into lines, whether they come from memory, from a file or
// from a file read in very small blocks. allLines drives the reader as a caller would, asking
// atEnd before each read, and three tests run the same lineCases through it so that the source of
// the bytes cannot change the result. The remaining tests cover the real buffer size, a failed
// open, a failed read and reading past the end.
std::vector<std::string> allLines(TextReader& reader) {
    std::vector<std::string> lines;
    ShortText line;
    while (!atEnd(reader)) {
        readTextLine(reader, line);
        lines.emplace_back(textView(line));
    }
    return lines;
}

struct Case {
    std::string bytes;
    std::vector<std::string> lines;
};

// CR, LF and CRLF each end one line, so "\n\r" holds two line ends and "\r\r\n" also two. A line
// end at the very end of the data starts no further line. 0x1A ends the data wherever it stands,
// even behind a CR or within the dropped part of a long line. The s suffix keeps the zero byte, at
// which a plain literal would be cut.
std::vector<Case> lineCases() {
    using namespace std::string_literals;
    const std::string a255(255, 'a');
    return {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\rtwo\r", {"one", "two"}},
        {"one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
        {"\r\n\r\n", {"", ""}},
        {"\n\r", {"", ""}},
        {"\r\r\n", {"", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"one\r\n\x1Atwo\r\n", {"one"}},
        {"one\x1Atwo", {"one"}},
        {"\x1A" "one", {}},
        {"one\r\x1A", {"one"}},
        {"a\0b\r\n"s, {"a\0b"s}},
        {"tab\tand\x01low\x19" "bytes\x1B\x1C\tare text\r\nnext", {"tab\tand\x01low\x19" "bytes\x1B\x1C\tare text", "next"}},
        {"\xE8\xE1st\xFD\x80\xFF\xE8\xE1st\xFD\x80\xFF\nx", {"\xE8\xE1st\xFD\x80\xFF\xE8\xE1st\xFD\x80\xFF", "x"}},
        {a255 + "\r\nnext", {a255, "next"}},
        {a255 + "bcdef\r\nnext", {a255, "next"}},
        {a255 + std::string(1000, 'z') + "\nnext", {a255, "next"}},
        {a255 + "tail\rnext", {a255, "next"}},
        {a255 + "tail", {a255}},
        {a255 + "tail\x1Anext", {a255}},
    };
}

TEST(TextReader, SplitsLinesFromMemory) {
    for (const Case& c : lineCases()) {
        TextReader reader;
        openTextReaderMemory(reader, c.bytes);
        EXPECT_EQ(allLines(reader), c.lines) << "bytes: [" << c.bytes << "]";
    }
}

TEST(TextReader, SplitsLinesFromFiles) {
    TempFolder folder;
    for (const Case& c : lineCases()) {
        const std::string name = folder.file("lines.txt");
        writeFile(name, c.bytes);
        TextReader reader;
        ASSERT_TRUE(openTextReader(reader, name.c_str()));
        EXPECT_EQ(allLines(reader), c.lines) << "bytes: [" << c.bytes << "]";
        // Closed within the loop because the next case writes the same file again.
        closeTextReader(reader);
    }
}

TEST(TextReader, TinyBuffersPutEveryLineEndOnABoundary) {
    TempFolder folder;
    const std::string name = folder.file("tiny.txt");
    for (const Case& c : lineCases()) {
        writeFile(name, c.bytes);
        // With block 2, "one\r\ntwo" is read as "on", "e\r", "\nt" and so on: the LF arrives one
        // block after its CR and must still not count as a second line end.
        for (size_t block : {1u, 2u, 3u, 7u}) {
            TextReader reader;
            attachTextReader(reader, std::fopen(name.c_str(), "rb"), block);
            EXPECT_EQ(allLines(reader), c.lines) << "block " << block << " bytes: [" << c.bytes << "]";
            closeTextReader(reader);
        }
    }
}

TEST(TextReader, LineEndsAcrossTheBufferBoundary) {
    // Put a CR as the last byte of the first 64 KiB block, its LF first in the next one,
    // and a long line straddling the boundary.
    TempFolder folder;
    // Each shift moves the line end one byte back. Shift 0 splits CR from LF, shift 1 makes the LF
    // the last byte of the block, and shift 2 leaves one y before the boundary and 299 after it.
    for (size_t shift = 0; shift < 3; ++shift) {
        std::string bytes(kTextReaderBuffer - 1 - shift, 'x');
        bytes += "\r\n";
        bytes += std::string(300, 'y') + "\rlast";
        writeFile(folder.file("big.txt"), bytes);
        TextReader reader;
        ASSERT_TRUE(openTextReader(reader, folder.file("big.txt").c_str()));
        const std::vector<std::string> lines = allLines(reader);
        ASSERT_EQ(lines.size(), 3u) << shift;
        EXPECT_EQ(lines[0], std::string(255, 'x'));
        EXPECT_EQ(lines[1], std::string(255, 'y'));
        EXPECT_EQ(lines[2], "last");
        closeTextReader(reader);
    }
}

TEST(TextReader, MissingFileCannotBeOpened) {
    TempFolder folder;
    TextReader reader;
    EXPECT_FALSE(openTextReader(reader, folder.file("absent.txt").c_str()));
    // A reader that failed to open must report the end, or a loop such as the one in allLines
    // would not stop.
    EXPECT_TRUE(atEnd(reader));
}

TEST(TextReader, ReadErrorEndsTheFile) {
    // A folder opens for reading but every read fails (EISDIR).
    TempFolder folder;
    TextReader reader;
    ASSERT_TRUE(openTextReader(reader, folder.path.c_str()));
    EXPECT_TRUE(atEnd(reader));
    // Filled beforehand so that length 0 proves the read cleared the line and did not just leave
    // it alone.
    ShortText line = shortText("stale");
    readTextLine(reader, line);
    EXPECT_EQ(line.length, 0);
    closeTextReader(reader);
}

TEST(TextReader, ReadingAtTheEndGivesAnEmptyLine) {
    TextReader reader;
    openTextReaderMemory(reader, "only\x1A" "after");
    ShortText line;
    readTextLine(reader, line);
    EXPECT_EQ(textView(line), "only");
    EXPECT_TRUE(atEnd(reader));
    // A further read must not step over the 0x1A and return "after"; it gives an empty line and
    // the reader stays at the end.
    readTextLine(reader, line);
    EXPECT_EQ(line.length, 0);
    EXPECT_TRUE(atEnd(reader));
}

}  // namespace
