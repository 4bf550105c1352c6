// The shuffles need SSSE3, which the x86-64 baseline lacks: they are compiled for it in one
// function and used only when the processor has it. Elsewhere the table does everything.
#include "PaletteConversion.h"


#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define BREVANDEL_PALETTE_SHUFFLES 1
#endif

namespace {

void convertByTable(const PixelColours& colours, const uint8_t* indexes, uint32_t* out, int32_t count) {
    for (int32_t x = 0; x < count; ++x) out[x] = colours.entries[indexes[x]];
}

#if defined(BREVANDEL_PALETTE_SHUFFLES)
// Each output byte of 16 pixels is one shuffle of that byte's plane; interleaving the four
// planes gives the pixels in memory order (x86 is little-endian, byte 0 lowest).
__attribute__((target("ssse3"))) void convertByShuffles(const PixelColours& colours, const uint8_t* indexes,
                                                        uint32_t* out, int32_t count) {
    const auto plane = [&](int32_t b) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours.firstSixteen[static_cast<size_t>(b)].data()));
    };
    const __m128i p0 = plane(0), p1 = plane(1), p2 = plane(2), p3 = plane(3);
    const __m128i high = _mm_set1_epi8(static_cast<char>(0xF0));
    const __m128i zero = _mm_setzero_si128();
    int32_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indexes + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, high), zero)) != 0xFFFF) {
            convertByTable(colours, indexes + x, out + x, 16);
            continue;
        }
        const __m128i b0 = _mm_shuffle_epi8(p0, v), b1 = _mm_shuffle_epi8(p1, v);
        const __m128i b2 = _mm_shuffle_epi8(p2, v), b3 = _mm_shuffle_epi8(p3, v);
        const __m128i low01 = _mm_unpacklo_epi8(b0, b1), high01 = _mm_unpackhi_epi8(b0, b1);
        const __m128i low23 = _mm_unpacklo_epi8(b2, b3), high23 = _mm_unpackhi_epi8(b2, b3);
        auto* o = reinterpret_cast<__m128i*>(out + x);
        _mm_storeu_si128(o, _mm_unpacklo_epi16(low01, low23));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(low01, low23));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(high01, high23));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(high01, high23));
    }
    convertByTable(colours, indexes + x, out + x, count - x);
}

bool haveShuffles() {
    static const bool have = __builtin_cpu_supports("ssse3") != 0;
    return have;
}
#endif

}  // namespace

void preparePixelColours(PixelColours& colours) {
    for (size_t i = 0; i < 16; ++i)
        for (size_t b = 0; b < 4; ++b) colours.firstSixteen[b][i] = static_cast<uint8_t>(colours.entries[i] >> (8 * b));
}

void convertPaletteRow(const PixelColours& colours, const uint8_t* indexes, uint32_t* out, int32_t count) {
#if defined(BREVANDEL_PALETTE_SHUFFLES)
    if (haveShuffles()) {
        convertByShuffles(colours, indexes, out, count);
        return;
    }
#endif
    convertByTable(colours, indexes, out, count);
}
