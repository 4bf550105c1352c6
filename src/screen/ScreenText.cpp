// Number formats of the list and the status line.
#include "ScreenText.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

void appendInteger(ShortText& text, int64_t value, int32_t width, char pad) {
    std::array<char, 24> digits{};
    size_t n = 0;
    // Work on the magnitude as unsigned so that the most negative value needs no special case.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[digits.size() - 1 - n] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++n;
    } while (magnitude != 0);
    size_t used = n + (value < 0 ? 1 : 0);
    size_t padding = width > 0 && static_cast<size_t>(width) > used ? static_cast<size_t>(width) - used : 0;
    // Zeros go between the sign and the digits, blanks before the sign.
    if (value < 0 && pad == '0') appendText(text, "-");
    for (size_t i = 0; i < padding; ++i) appendText(text, std::string_view(&pad, 1));
    if (value < 0 && pad != '0') appendText(text, "-");
    appendText(text, std::string_view(digits.data() + digits.size() - n, n));
}

void appendCueTime(ShortText& text, const CueTime& time) {
    appendInteger(text, time.hours, 2, '0');
    appendText(text, ":");
    appendInteger(text, time.minutes, 2, '0');
    appendText(text, ":");
    appendInteger(text, time.seconds, 2, '0');
    appendText(text, ".");
    appendInteger(text, time.centiseconds, 2, '0');
}

int64_t volumePercent(float volume) {
    // Both factors are floats, so the long double product is exact; only the rounding to an
    // integer loses anything, and that goes to nearest with halves to even.
    long double product = static_cast<long double>(100.0f) * static_cast<long double>(volume);
    if (std::isnan(product)) return 0;
    if (product >= 2147483647.0L) return 2147483647;
    if (product <= -2147483648.0L) return -2147483648LL;
    return static_cast<int64_t>(nearbyintl(product));
}
