// Palette indexes to 32-bit pixels: the last step of every present, a few tens of thousands of
// pixels a pass while audio plays. The screen draws in the palette's 16 first entries, so on
// x86 a block of 16 such indexes is converted with byte shuffles instead of one table load a
// pixel; any other index takes the table.
// Part of the window kit (platform/kit): uses nothing but the C++ library.
#pragma once

#include <array>
#include <cstdint>

struct PixelColours {
    std::array<uint32_t, 256> entries{};  // palette entry i in the target's pixel format
    // Byte b (lowest first) of entries 0 .. 15, for the shuffles; made by preparePixelColours.
    std::array<std::array<uint8_t, 16>, 4> firstSixteen{};
};

/* colours.firstSixteen made from colours.entries; call after entries change */
void preparePixelColours(PixelColours& colours);
/* out[x] = colours.entries[indexes[x]] for x in 0 .. count - 1; out and indexes need no alignment */
void convertPaletteRow(const PixelColours& colours, const uint8_t* indexes, uint32_t* out, int32_t count);
