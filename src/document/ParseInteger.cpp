// parseInteger: the one integer syntax of the program (settings lines, argument 3, SRT
// index lines and time fields). Not a general number scanner: the whole text must match.
#include "ParseInteger.h"

namespace {

// Digit value of c in base, or -1.
int digitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v < base ? v : -1;
}

}  // namespace

bool parseInteger(std::string_view text, int32_t& value) {
    value = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < n) {
        const char c = text[i];
        if (c == '$' || c == 'x' || c == 'X') {
            base = 16;
            ++i;
        } else if (c == '%') {
            base = 2;
            ++i;
        } else if (c == '&') {
            base = 8;
            ++i;
        } else if (c == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            i += 2;
        }
    }
    // Accumulate in 64 bits; anything past 2^32 is already out of every range, so the
    // accumulator is pinned there instead of overflowing on long digit runs.
    constexpr uint64_t kLimit = uint64_t{1} << 32;
    uint64_t magnitude = 0;
    size_t digits = 0;
    while (i < n) {
        const int d = digitValue(text[i], base);
        if (d < 0) break;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        if (magnitude > kLimit) magnitude = kLimit;
        ++digits;
        ++i;
    }
    if (digits == 0) return false;
    if (i < n && text[i] != '\0') return false;  // a NUL ends the text; anything else spoils it

    if (base == 10) {
        const int64_t signedValue = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
        value = static_cast<int32_t>(signedValue);
        return true;
    }
    if (magnitude > 0xFFFFFFFFu) return false;  // more than 32 significant bits
    // The pattern is a 32-bit word; a minus sign negates that word modulo 2^32, computed
    // in 64 bits and truncated on purpose so that no signed overflow can happen.
    uint64_t word = negative ? (uint64_t{0} - magnitude) : magnitude;
    value = static_cast<int32_t>(static_cast<uint32_t>(word & 0xFFFFFFFFu));
    return true;
}
