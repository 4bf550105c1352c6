// Windows refuses a conversion outright (ERROR_INVALID_FLAGS / ERROR_INVALID_PARAMETER) when
// the flags or the used-default pointer do not suit the code page, so a name that would have
// converted exactly is lost; the limits are Microsoft's documented ones for the two calls.
#include "CodePageFlags.h"

namespace {

// Code pages whose conversions take dwFlags 0 only: the ISO-2022 family, ISCII, UTF-7, Symbol.
bool takesNoFlags(uint32_t codePage) {
    return codePage == 42 || (codePage >= 50220 && codePage <= 50229) || codePage == 52936 ||
           codePage == 54936 || (codePage >= 57002 && codePage <= 57011) || codePage == 65000;
}

}  // namespace

CodePageFlags codePageFlags(uint32_t codePage) {
    CodePageFlags flags;
    if (codePage == kCodePageUtf8) {
        flags.toWide = kMbErrInvalidChars;
        flags.toBytes = kWcErrInvalidChars;
        return flags;
    }
    if (takesNoFlags(codePage)) {
        // UTF-7 also takes no used-default pointer; for the others a round trip is as exact.
        flags.checkByRoundTrip = true;
        return flags;
    }
    flags.toBytes = kWcNoBestFitChars;
    flags.usedDefault = true;
    return flags;
}
