// parseInteger against a slow reference that works on the digit string itself
// (no machine arithmetic until the range is known to fit).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ParseInteger.h"

namespace {

// Leaves value at 0 on every failure. The caller compares values even when both sides refuse, so
// parseInteger is held to the same rule.
bool reference(std::string_view s, int32_t& value) {
    value = 0;
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string_view::npos) return false;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
    int base = 10;
    std::string_view rest = s.substr(i);
    if (rest.substr(0, 2) == "0x" || rest.substr(0, 2) == "0X") base = 16, rest.remove_prefix(2);
    else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) base = 16, rest.remove_prefix(1);
    else if (!rest.empty() && rest[0] == '%') base = 2, rest.remove_prefix(1);
    else if (!rest.empty() && rest[0] == '&') base = 8, rest.remove_prefix(1);
    const std::string digitsOf = base == 16 ? "0123456789abcdefABCDEF" : base == 10 ? "0123456789" : base == 8 ? "01234567" : "01";
    size_t end = rest.find_first_not_of(digitsOf);
    std::string_view digits = rest.substr(0, end);
    if (digits.empty()) return false;
    // Digits may be followed by the end of the text or by a NUL, after which anything goes: "12"
    // with a NUL and more bytes gives 12, while "12 " with a trailing blank is refused.
    if (end != std::string_view::npos && rest[end] != '\0') return false;
    // Leading zeros carry nothing; then compare digit strings against the limits.
    while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
    const std::string d(digits);
    if (base == 10) {
        // Strings of equal length without leading zeros order as their numbers do. So 2147483648
        // is refused without a sign but accepted after a minus.
        const std::string limit = negative ? "2147483648" : "2147483647";
        if (d.size() > limit.size() || (d.size() == limit.size() && d > limit)) return false;
        const long long v = std::strtoll(d.c_str(), nullptr, 10);
        value = static_cast<int32_t>(negative ? -v : v);
        return true;
    }
    // Eleven octal digits can hold 33 bits, so the length alone does not settle it: &37777777777
    // fits exactly, &77777777777 passes here and is refused by the range test below.
    const size_t maxDigits = base == 16 ? 8 : base == 2 ? 32 : 11;
    if (d.size() > maxDigits) return false;
    const unsigned long long v = std::strtoull(d.c_str(), nullptr, base);
    if (v > 0xFFFFFFFFull) return false;
    // The other bases fill a 32-bit word that is then read as signed: $FFFFFFFF becomes -1, and
    // -$FFFFFFFF wraps round to 1.
    const uint32_t word = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
    value = static_cast<int32_t>(word);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Different starting values, so an output left untouched by parseInteger shows up as a
    // mismatch with the reference.
    int32_t got = 7, want = 9;
    const bool gotOk = parseInteger(text, got);
    const bool wantOk = reference(text, want);
    if (gotOk != wantOk || got != want) std::abort();
    return 0;
}
