// Whole-text integer conversion shared by the settings, the command line and the readers.
#pragma once

#include <cstdint>
#include <string_view>

/* converts text to a 32-bit integer into value; returns false (value 0) when the text is
   not one: blanks/tabs, optional sign, optional base prefix ($ x X 0x 0X hex, % binary,
   & octal), digits, nothing after them except a NUL that ends the text */
bool parseInteger(std::string_view text, int32_t& value);
