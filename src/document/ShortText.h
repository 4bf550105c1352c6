// A length-prefixed text of 0 to 255 bytes, Windows-1250, never converted.
// Every caption, every line read from a file and every text drawn is one;
// whatever does not fit is cut off without notice.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

inline constexpr int32_t kShortTextCapacity = 255;

struct ShortText {
    uint8_t length = 0;                          // bytes in use, 0..255
    std::array<char, kShortTextCapacity> bytes{};
};

/* the bytes in use, as a view into the text */
inline std::string_view textView(const ShortText& text) { return {text.bytes.data(), text.length}; }

/* replaces the text with the first 255 bytes of source */
inline void assignText(ShortText& text, std::string_view source) {
    size_t n = source.size() < kShortTextCapacity ? source.size() : kShortTextCapacity;
    if (n > 0) std::memmove(text.bytes.data(), source.data(), n);  // source may be a view of text
    text.length = static_cast<uint8_t>(n);
}

/* appends as much of source as still fits */
inline void appendText(ShortText& text, std::string_view source) {
    size_t room = kShortTextCapacity - text.length;
    size_t n = source.size() < room ? source.size() : room;
    if (n > 0) std::memcpy(text.bytes.data() + text.length, source.data(), n);
    text.length = static_cast<uint8_t>(text.length + n);
}

inline bool operator==(const ShortText& a, const ShortText& b) { return textView(a) == textView(b); }
