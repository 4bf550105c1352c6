// Names through the code page the program runs under (wine: 1250 in a cs_CZ locale, 1252 in
// an en_US one) and through UTF-8, with the flags the code page takes.
#include "CodePageFlags.h"
#include "MediaFileName.h"
#include "WideNames.h"

#include <gtest/gtest.h>

namespace {

// Byte 0xE8 and the letter it is in each code page the tests run under.
wchar_t letterE8(uint32_t codePage) { return codePage == 1250 ? L'\u010D' : L'\u00E8'; }  // č / è

TEST(WideNames, AnsiBytesRoundTripExactly) {
    const uint32_t codePage = ansiCodePage();
    ASSERT_TRUE(codePage == 1250 || codePage == 1252) << codePage;
    const std::string bytes = "titulky \xE8.srt";
    std::wstring wide;
    ASSERT_TRUE(widenName(bytes, codePage, wide));
    EXPECT_EQ(wide, std::wstring(L"titulky ") + letterE8(codePage) + L".srt");
    std::string back;
    ASSERT_TRUE(narrowName(wide, codePage, back));
    EXPECT_EQ(back, bytes);
}

TEST(WideNames, LetterTheCodePageLacksIsRefusedNotReplaced) {
    // ř (Czech, in 1250 only) and Ω (in neither): best fit would give "r" or "?", another name.
    const uint32_t codePage = ansiCodePage();
    std::string bytes = "kept";
    EXPECT_FALSE(narrowName(L"\u03A9.srt", codePage, bytes));
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(narrowName(L"\u0159.srt", codePage, bytes), codePage == 1250);
    if (codePage == 1250) {
        EXPECT_EQ(bytes, "\xF8.srt");
    }
}

TEST(WideNames, Utf8SpellsEveryNameAndRefusesBrokenOnes) {
    std::string bytes;
    ASSERT_TRUE(narrowName(L"\u010D\u03A9.srt", kCodePageUtf8, bytes));
    EXPECT_EQ(bytes, "\xC4\x8D\xCE\xA9.srt");
    std::wstring wide;
    ASSERT_TRUE(widenName(bytes, kCodePageUtf8, wide));
    EXPECT_EQ(wide, L"\u010D\u03A9.srt");
    // A lone surrogate and a truncated sequence have no exact counterpart.
    EXPECT_FALSE(narrowName(std::wstring(1, static_cast<wchar_t>(0xD800)), kCodePageUtf8, bytes));
    EXPECT_FALSE(widenName("\xC4", kCodePageUtf8, wide));
}

TEST(WideNames, EmptyNameIsEmpty) {
    std::string bytes = "x";
    std::wstring wide = L"x";
    EXPECT_TRUE(narrowName(L"", kCodePageUtf8, bytes));
    EXPECT_TRUE(widenName("", ansiCodePage(), wide));
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(wide, L"");
}

TEST(WideNames, MediaNameIsTheAnsiNameInUtf8) {
    const std::string expected = ansiCodePage() == 1250 ? "a\xC4\x8D.wav" : "a\xC3\xA8.wav";
    EXPECT_EQ(mediaFileName("a\xE8.wav"), expected);
    EXPECT_EQ(mediaFileName(""), "");
}

}  // namespace
