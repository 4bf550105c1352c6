// The Windows-1250 code page, one byte per character, against Unicode. The kit draws texts
// through it and maps typed characters back through it; nothing else in the program converts.
// Part of the kit's picture (platform/kit/picture): headless; may use the system twins, never
// the window or the audio engine.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/* Unicode code point of a Windows-1250 byte; 0 for the undefined bytes 0x81 0x83 0x88 0x90 0x98
   (byte 0 also gives 0) */
uint16_t windows1250ToUnicode(uint8_t byte);
/* the Windows-1250 byte of a code point; false when the code page has none (or for 0) */
bool unicodeToWindows1250(uint32_t codePoint, uint8_t& byte);
/* UTF-8 of Windows-1250 bytes; undefined bytes and NUL are left out */
std::string windows1250ToUtf8(std::string_view bytes);
/* Windows-1250 bytes of UTF-8 text; characters outside the code page and malformed
   sequences are left out */
std::string utf8ToWindows1250(std::string_view utf8);
