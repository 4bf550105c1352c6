// The flags a conversion between wide (UTF-16) names and code page bytes is made with.
// Part of the system twins (platform/system): the operating system only; nothing of ours.
#pragma once

#include <cstdint>

// Windows' own numbers, spelled out so the choice below is a pure function on every system.
inline constexpr uint32_t kCodePageUtf8 = 65001;
inline constexpr uint32_t kMbErrInvalidChars = 0x08;    // MB_ERR_INVALID_CHARS
inline constexpr uint32_t kWcErrInvalidChars = 0x80;    // WC_ERR_INVALID_CHARS
inline constexpr uint32_t kWcNoBestFitChars = 0x400;    // WC_NO_BEST_FIT_CHARS

struct CodePageFlags {
    uint32_t toWide = 0;         // MultiByteToWideChar's dwFlags
    uint32_t toBytes = 0;        // WideCharToMultiByte's dwFlags
    bool usedDefault = false;    // WideCharToMultiByte gets a used-default pointer (else null)
    bool checkByRoundTrip = false;  // exactness is known only by widening the bytes back
};

/* the flags that make a conversion in code page codePage (a Windows code page number) exact
   or fail, within what Windows accepts for that code page: UTF-8 fails on invalid input and
   takes no used-default pointer; UTF-7, Symbol, ISO-2022, ISCII and the two GB pages take no
   flags at all (checked by a round trip); every other page refuses best-fit look-alikes and
   reports a used default character */
CodePageFlags codePageFlags(uint32_t codePage);
