// Palette rows to pixels: every length and offset around the 16-pixel blocks, blocks of the
// first sixteen entries, of the others and of both mixed, against the plain table.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "PaletteConversion.h"

namespace {

PixelColours distinctColours() {
    PixelColours c;
    // Every byte of every entry differs, so a byte taken from the wrong plane or pixel shows.
    for (uint32_t i = 0; i < 256; ++i) c.entries[i] = 0x01000000u * (i ^ 0x5A) + 0x00010000u * i + 0x00000100u * (255 - i) + (i * 7 + 3) % 256;
    preparePixelColours(c);
    return c;
}

struct RowCase {
    const char* name;
    uint8_t (*index)(int32_t x);  // the index at column x
};

const RowCase kRows[] = {
    {"first sixteen", [](int32_t x) { return static_cast<uint8_t>((x * 7 + x / 5) % 16); }},
    {"all entries", [](int32_t x) { return static_cast<uint8_t>(x * 37 + 11); }},
    {"one high index a block", [](int32_t x) { return static_cast<uint8_t>(x % 23 == 9 ? 16 + x % 240 : x % 16); }},
    {"high bit alone", [](int32_t x) { return static_cast<uint8_t>(x % 16 == 5 ? 0x80 | (x % 16) : x % 16); }},
};

}  // namespace

TEST(PaletteConversion, EqualsTheTableForEveryLengthAndOffset) {
    const PixelColours colours = distinctColours();
    for (const RowCase& row : kRows) {
        std::vector<uint8_t> indexes(1100);
        for (int32_t x = 0; x < static_cast<int32_t>(indexes.size()); ++x) indexes[static_cast<size_t>(x)] = row.index(x);
        for (int32_t offset : {0, 1, 3, 15}) {
            for (int32_t count : {0, 1, 15, 16, 17, 31, 32, 33, 1000, 1003}) {
                // One pixel of room on each side, which the conversion must leave alone.
                std::vector<uint32_t> out(static_cast<size_t>(count) + 2, 0xDEADBEEFu);
                convertPaletteRow(colours, indexes.data() + offset, out.data() + 1, count);
                ASSERT_EQ(out.front(), 0xDEADBEEFu) << row.name;
                ASSERT_EQ(out.back(), 0xDEADBEEFu) << row.name << ", " << count << " pixels";
                for (int32_t x = 0; x < count; ++x) {
                    ASSERT_EQ(out[static_cast<size_t>(x) + 1], colours.entries[indexes[static_cast<size_t>(offset + x)]])
                        << row.name << ", offset " << offset << ", " << count << " pixels, column " << x;
                }
            }
        }
    }
}
