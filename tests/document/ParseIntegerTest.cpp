// parseInteger over a table of texts: syntax, bases, bounds and the 32-bit patterns.
#include <gtest/gtest.h>

#include <string>

#include "ParseInteger.h"

namespace {

// Feeds parseInteger one text per row and checks two results: the returned verdict and the number
// left in the output argument. Rejected rows expect 0 there, so a caller that ignores the verdict
// still finds a defined value.
struct Case {
    // A std::string keeps embedded NUL bytes: the rows with the s suffix reach the parser at full
    // length, so "12\0junk"s arrives as 7 bytes and still gives 12.
    std::string text;
    bool isInteger;
    int32_t value;
};

TEST(ParseInteger, AcceptsAndRejectsAsTheSyntaxSays) {
    using namespace std::string_literals;
    // Decimal is bounded as a signed number, while the other bases fill a 32-bit pattern:
    // 2147483648 is rejected, but $80000000 gives INT32_MIN. A minus then negates the pattern, so
    // -$FFFFFFFF turns -1 into 1.
    const Case cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"007", true, 7},
        {"  42", true, 42},
        {"\t\t 42", true, 42},
        {"+42", true, 42},
        {"-42", true, -42},
        {" \t-17", true, -17},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"+2147483648", false, 0},
        {"99999999999999999999999", false, 0},
        {"$1F", true, 31},
        {"$ff", true, 255},
        {"x10", true, 16},
        {"X10", true, 16},
        {"0x10", true, 16},
        {"0XaB", true, 171},
        {"%101", true, 5},
        {"&17", true, 15},
        {"$FFFFFFFF", true, -1},
        {"$80000000", true, INT32_MIN},
        {"$7FFFFFFF", true, INT32_MAX},
        {"$00000000FFFFFFFF", true, -1},
        {"$100000000", false, 0},
        {"%11111111111111111111111111111111", true, -1},
        {"%111111111111111111111111111111111", false, 0},
        {"&37777777777", true, -1},
        {"&40000000000", false, 0},
        {"-$1", true, -1},
        {"-$FFFFFFFF", true, 1},
        {"-$80000000", true, INT32_MIN},
        {"+$10", true, 16},
        {"42 ", false, 0},
        {"42\t", false, 0},
        {"4 2", false, 0},
        {"42x", false, 0},
        {"12\0"s, true, 12},
        {"12\0junk"s, true, 12},
        {"\0"s, false, 0},
        {"-\0"s, false, 0},
        {"$\0"s, false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"\t", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"%", false, 0},
        {"&", false, 0},
        {"%102", false, 0},
        {"&8", false, 0},
        {"$G", false, 0},
        {"12a", false, 0},
        {"- 5", false, 0},
        {"+-5", false, 0},
        {"$-5", false, 0},
        {"1.5", false, 0},
        {"1,000", false, 0},
        {"\xEF\xBB\xBF" "1", false, 0},
    };
    for (const Case& c : cases) {
        // No row expects 12345, so the value check also fails if parseInteger leaves its output
        // untouched on a rejected text.
        int32_t value = 12345;
        EXPECT_EQ(parseInteger(c.text, value), c.isInteger) << "text: [" << c.text << "]";
        EXPECT_EQ(value, c.value) << "text: [" << c.text << "]";
    }
}

}  // namespace
