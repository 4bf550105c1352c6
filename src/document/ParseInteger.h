// Whole-text integer conversion shared by the settings, the command line and the readers.
// It converts one text as a whole; it does not scan numbers out of longer texts.
#pragma once

#include <cstdint>
#include <string_view>

/* converts text to a 32-bit integer into value; returns false (value 0) when the text is
   not one: blanks/tabs, optional sign, optional base prefix ($ x X 0x 0X hex, % binary,
   & octal), digits, nothing after them except a NUL that ends the text.
   Decimal must lie in -2147483648..2147483647. Hex, binary and octal are 32-bit patterns
   ($FFFFFFFF is -1); a pattern with a set bit above bit 31 is not an integer (leading
   zeros are fine). A minus sign before a pattern negates it in wrapping 32-bit arithmetic. */
bool parseInteger(std::string_view text, int32_t& value);
