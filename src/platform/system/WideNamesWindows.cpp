// Windows: MultiByteToWideChar and WideCharToMultiByte, each with the flags codePageFlags
// picks for the code page, since a flag or used-default pointer a code page does not take
// makes the call fail outright (code page 65001 refuses WC_NO_BEST_FIT_CHARS and a
// used-default pointer, so every name would be refused there).
#include "WideNames.h"

#include "CodePageFlags.h"

#include <windows.h>

static_assert(kCodePageUtf8 == CP_UTF8);
static_assert(kMbErrInvalidChars == MB_ERR_INVALID_CHARS);
static_assert(kWcErrInvalidChars == WC_ERR_INVALID_CHARS);
static_assert(kWcNoBestFitChars == WC_NO_BEST_FIT_CHARS);

uint32_t ansiCodePage() { return GetACP(); }

namespace {

bool widenWith(const std::string& bytes, uint32_t codePage, DWORD flags, std::wstring& wide) {
    wide.clear();
    if (bytes.empty()) return true;
    const int length = static_cast<int>(bytes.size());
    const int size = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
    if (size <= 0) return false;
    wide.assign(static_cast<size_t>(size), L'\0');
    if (MultiByteToWideChar(codePage, flags, bytes.data(), length, wide.data(), size) != size) {
        wide.clear();
        return false;
    }
    return true;
}

bool narrowWith(const std::wstring& wide, uint32_t codePage, const CodePageFlags& flags, std::string& bytes) {
    bytes.clear();
    if (wide.empty()) return true;
    const int length = static_cast<int>(wide.size());
    BOOL lossy = FALSE;
    BOOL* used = flags.usedDefault ? &lossy : nullptr;
    const int size = WideCharToMultiByte(codePage, flags.toBytes, wide.data(), length, nullptr, 0, nullptr, used);
    if (size <= 0 || lossy) return false;
    bytes.assign(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(codePage, flags.toBytes, wide.data(), length, bytes.data(), size, nullptr, used) != size ||
        lossy) {
        bytes.clear();
        return false;
    }
    return true;
}

}  // namespace

bool widenName(const std::string& bytes, uint32_t codePage, std::wstring& wide) {
    return widenWith(bytes, codePage, codePageFlags(codePage).toWide, wide);
}

bool narrowName(const std::wstring& wide, uint32_t codePage, std::string& bytes) {
    const CodePageFlags flags = codePageFlags(codePage);
    if (!narrowWith(wide, codePage, flags, bytes)) return false;
    if (flags.checkByRoundTrip) {
        std::wstring back;
        if (!widenWith(bytes, codePage, flags.toWide, back) || back != wide) {
            bytes.clear();
            return false;
        }
    }
    return true;
}
