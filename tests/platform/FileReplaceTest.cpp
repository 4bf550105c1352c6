// replaceFileContents: what replaces, what is left alone, and that a replacement leaves no
// temporaries behind (and clears those of earlier interrupted saves of the same file).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FileReplace.h"

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path path;
    Scratch() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path = fs::temp_directory_path() / ("brevandel-replace-" + std::to_string(stamp));
        fs::create_directories(path);
    }
    ~Scratch() {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(path, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(path, ignored);
    }
    // A file name as the program receives it: bytes, with the folder's own separator.
    std::string file(const std::string& name) const { return path.string() + "/" + name; }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Byte-exact reads and writes through the C runtime, with the names as given.
std::string readBytes(const std::string& name) {
    std::string bytes;
    if (FILE* f = std::fopen(name.c_str(), "rb")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

void writeBytes(const std::string& name, const std::string& bytes) {
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

const std::string kContent = std::string("1\r\n00:00:01,000 --> 00:00:02,000\r\nD\xECkujeme\0!\r\n", 47);

}  // namespace

TEST(FileReplace, NewFileGetsTheExactBytesAndNothingElseIsLeft) {
    Scratch scratch;
    ASSERT_TRUE(replaceFileContents(scratch.file("talk.srt"), kContent));
    EXPECT_EQ(readBytes(scratch.file("talk.srt")), kContent);
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"talk.srt"});
}

TEST(FileReplace, ExistingFileIsReplacedAndStaleTemporariesOfItGo) {
    Scratch scratch;
    writeBytes(scratch.file("talk.srt"), "old content that is longer than the new one");
    writeBytes(scratch.file("talk.srt.tmp-a1B2c3"), "left by a killed save");
    writeBytes(scratch.file("talk.srt.tmp-toolong"), "not one of ours");
    writeBytes(scratch.file("other.srt.tmp-a1B2c3"), "another file's");
    ASSERT_TRUE(replaceFileContents(scratch.file("talk.srt"), "new"));
    EXPECT_EQ(readBytes(scratch.file("talk.srt")), "new");
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"other.srt.tmp-a1B2c3", "talk.srt", "talk.srt.tmp-toolong"}));
    ASSERT_TRUE(replaceFileContents(scratch.file("talk.srt"), ""));
    EXPECT_EQ(readBytes(scratch.file("talk.srt")), "");
}

TEST(FileReplace, WhatIsNotAWritableFileIsLeftAlone) {
    struct Case {
        const char* what;
        void (*prepare)(const Scratch&);
        const char* name;
    };
    const Case cases[] = {
        {"read-only file",
         [](const Scratch& s) {
             writeBytes(s.file("talk.srt"), "keep me");
             fs::permissions(s.file("talk.srt"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
         },
         "talk.srt"},
        {"folder", [](const Scratch& s) { fs::create_directory(s.file("talk.srt")); }, "talk.srt"},
        {"missing folder", [](const Scratch&) {}, "absent/talk.srt"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        c.prepare(scratch);
        const std::vector<std::string> before = scratch.entries();
        EXPECT_FALSE(replaceFileContents(scratch.file(c.name), kContent)) << c.what;
        EXPECT_EQ(scratch.entries(), before) << c.what;
        if (fs::is_regular_file(scratch.file(c.name))) {
            EXPECT_EQ(readBytes(scratch.file(c.name)), "keep me") << c.what;
        }
    }
    EXPECT_FALSE(replaceFileContents("", kContent));
}

// A name in the ANSI code page (Windows-1250 on a Czech system: 0xE8 is c with caron) is
// written under that very name, so reading it back with the same bytes finds it.
TEST(FileReplace, NameBytesAreUsedAsGiven) {
    Scratch scratch;
    const std::string name = "titulky \xE8\xED\x9A.srt";
    ASSERT_TRUE(replaceFileContents(scratch.file(name), kContent));
    EXPECT_EQ(readBytes(scratch.file(name)), kContent);
    EXPECT_EQ(scratch.entries().size(), 1u);
}
