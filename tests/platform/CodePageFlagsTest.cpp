// The conversion flags chosen per code page: what Windows accepts for each, so a name that can
// be spelled exactly converts and one that cannot is refused (never a look-alike).
#include "CodePageFlags.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    uint32_t codePage;
    uint32_t toWide;
    uint32_t toBytes;
    bool usedDefault;
    bool checkByRoundTrip;
};

TEST(CodePageFlags, EachCodePageGetsFlagsItAccepts) {
    const Case cases[] = {
        {1250, 0, kWcNoBestFitChars, true, false},    // Central European
        {1252, 0, kWcNoBestFitChars, true, false},    // Western European
        {65001, kMbErrInvalidChars, kWcErrInvalidChars, false, false},  // UTF-8: no used-default pointer
        {932, 0, kWcNoBestFitChars, true, false},     // Japanese, a double-byte page
        {65000, 0, 0, false, true},                   // UTF-7: flags 0, no used-default pointer
        {50220, 0, 0, false, true},                   // ISO-2022-JP: flags 0
        {42, 0, 0, false, true},                      // Symbol: flags 0
    };
    for (const Case& c : cases) {
        const CodePageFlags flags = codePageFlags(c.codePage);
        EXPECT_EQ(flags.toWide, c.toWide) << c.codePage;
        EXPECT_EQ(flags.toBytes, c.toBytes) << c.codePage;
        EXPECT_EQ(flags.usedDefault, c.usedDefault) << c.codePage;
        EXPECT_EQ(flags.checkByRoundTrip, c.checkByRoundTrip) << c.codePage;
    }
}

}  // namespace
