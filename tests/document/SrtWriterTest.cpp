// The SRT writer: exact bytes, the round trip through the reader, the output name, and
// the atomic replacement that never loses the previous output.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SrtReader.h"
#include "SrtWriter.h"
#include "TestFiles.h"

namespace {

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

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string& name) {
    struct stat st {};
    stat(name.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(SrtWriter, WritesTheExactLayout) {
    TempFolder folder;
    const std::string target = folder.file("out.srt");
    ASSERT_TRUE(saveTable(twoEntries(), target));
    EXPECT_EQ(readFile(target),
              "1\r\n00:00:01,000 --> 00:00:03,500\r\nFirst line\r\nsecond line\r\n\r\n"
              "2\r\n00:00:04,000 --> 00:00:06,250\r\nDruh\xFD\r\n");
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"out.srt"});
}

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
    EXPECT_EQ(outputName(std::string(251, 'n')), std::string(251, 'n') + ".srt");
    EXPECT_EQ(outputName(std::string(252, 'n')), std::string(252, 'n') + ".sr");
    EXPECT_EQ(outputName(std::string(400, 'n')), std::string(255, 'n'));
}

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
    TempFolder folder;
    const std::string target = folder.file("round.srt");
    ASSERT_TRUE(saveTable(table, target));
    TextReader reader;
    ASSERT_TRUE(openTextReader(reader, target.c_str()));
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
        ASSERT_EQ(readSrt(reader, back, nullptr), 2) << c.stored;
        EXPECT_EQ(textView(back.entries[0].text), c.readBack);
        EXPECT_EQ(textView(back.entries[1].text), "next");
    }
}

TEST(AtomicSave, ReplacesAnExistingOutputAndKeepsItsMode) {
    TempFolder folder;
    const std::string target = folder.file("keep.srt");
    writeFile(target, "old content");
    chmod(target.c_str(), 0640);
    ASSERT_TRUE(saveTable(twoEntries(), target));
    EXPECT_EQ(readFile(target).substr(0, 3), "1\r\n");
    EXPECT_EQ(modeOf(target), 0640u);
}

TEST(AtomicSave, NewFileGetsModeLessUmask) {
    TempFolder folder;
    const mode_t old = umask(022);
    ASSERT_TRUE(saveTable(twoEntries(), folder.file("a.srt")));
    umask(027);
    ASSERT_TRUE(saveTable(twoEntries(), folder.file("b.srt")));
    umask(old);
    EXPECT_EQ(modeOf(folder.file("a.srt")), 0644u);
    EXPECT_EQ(modeOf(folder.file("b.srt")), 0640u);
}

TEST(AtomicSave, ReadOnlyOutputIsNotReplaced) {
    TempFolder folder;
    const std::string target = folder.file("locked.srt");
    writeFile(target, "precious");
    chmod(target.c_str(), 0444);
    SrtSave save;
    EXPECT_FALSE(beginSave(save, target));
    EXPECT_FALSE(saveTable(twoEntries(), target));
    EXPECT_EQ(readFile(target), "precious");
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"locked.srt"});
}

TEST(AtomicSave, TargetThatIsAFolderIsNotReplaced) {
    TempFolder folder;
    mkdir(folder.file("dir.srt").c_str(), 0755);
    EXPECT_FALSE(saveTable(twoEntries(), folder.file("dir.srt")));
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"dir.srt"});
}

TEST(AtomicSave, MissingFolderFailsCleanly) {
    TempFolder folder;
    SrtSave save;
    EXPECT_FALSE(beginSave(save, folder.file("no/such/folder/x.srt")));
    EXPECT_EQ(save.fd, -1);
    EXPECT_FALSE(commitSave(save));
}

TEST(AtomicSave, AbandonedSaveLeavesTheOutputAndNoTemporary) {
    TempFolder folder;
    const std::string target = folder.file("out.srt");
    writeFile(target, "previous");
    SrtSave save;
    ASSERT_TRUE(beginSave(save, target));
    EXPECT_EQ(save.temporary.rfind(target + ".tmp-", 0), 0u);
    ASSERT_TRUE(writeEntries(save, twoEntries()));
    abandonSave(save);
    EXPECT_EQ(readFile(target), "previous");
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"out.srt"});
}

TEST(AtomicSave, FailedWriteKeepsThePreviousOutput) {
    TempFolder folder;
    const std::string target = folder.file("out.srt");
    writeFile(target, "previous");
    SrtSave save;
    ASSERT_TRUE(beginSave(save, target));
    // Make every further write fail, as a vanished disk would.
    close(save.fd);
    save.fd = open("/dev/null", O_RDONLY);
    EXPECT_FALSE(writeEntries(save, twoEntries()));
    EXPECT_FALSE(commitSave(save));
    EXPECT_EQ(readFile(target), "previous");
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"out.srt"});
}

TEST(AtomicSave, NextSaveRemovesStaleTemporariesOfTheSameTarget) {
    TempFolder folder;
    const std::string target = folder.file("film.txt.srt");
    writeFile(target + ".tmp-a1B2c3", "left by a killed save");
    writeFile(target + ".tmp-zzzzzz", "another one");
    writeFile(folder.file("other.srt.tmp-a1B2c3"), "belongs to another output");
    writeFile(target + ".tmp-toolong", "not our pattern");
    writeFile(target + ".tmp-", "not our pattern");
    ASSERT_TRUE(saveTable(twoEntries(), target));
    EXPECT_EQ(folderEntries(folder.path),
              (std::vector<std::string>{"film.txt.srt", "film.txt.srt.tmp-", "film.txt.srt.tmp-toolong", "other.srt.tmp-a1B2c3"}));
}

TEST(AtomicSave, LongOutputNameStillGetsATemporaryBesideIt) {
    TempFolder folder;
    const std::string name(255, 'L');
    const std::string target = folder.file(name);
    const std::string stale = folder.file(name.substr(0, 244) + ".tmp-qwerty");
    writeFile(stale, "stale");
    ASSERT_TRUE(saveTable(twoEntries(), target));
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{name});
}

TEST(AtomicSave, SymbolicLinkKeepsPointingAtTheSavedFile) {
    TempFolder folder;
    const std::string real = folder.file("real.srt");
    writeFile(real, "old");
    ASSERT_EQ(symlink(real.c_str(), folder.file("link.srt").c_str()), 0);
    ASSERT_TRUE(saveTable(twoEntries(), folder.file("link.srt")));
    struct stat st {};
    ASSERT_EQ(lstat(folder.file("link.srt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(real).substr(0, 3), "1\r\n");
}

TEST(AtomicSave, RelativeNameIsRelativeToTheWorkingFolder) {
    TempFolder folder;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    const bool saved = saveTable(twoEntries(), outputName("a.txt"));
    const std::string bytes = readFile("a.txt.srt");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_TRUE(saved);
    EXPECT_EQ(bytes.substr(0, 3), "1\r\n");
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"a.txt.srt"});
}

}  // namespace
