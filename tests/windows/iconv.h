// iconv for the Windows build of the tests: the one conversion they use, a single-byte code
// page to UTF-32LE, done by the system's MultiByteToWideChar (so the kit's Windows-1250 table
// is checked against the system's own). Other conversions are refused, as iconv_open does.
// The bytes a code page leaves undefined come back from Windows as the C1 control of the same
// value (0x81 as U+0081); iconv rejects them, and so does this.
#pragma once

#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using iconv_t = void*;

inline iconv_t iconv_open(const char* to, const char* from) {
    if (std::strcmp(to, "UTF-32LE") != 0 || std::strncmp(from, "CP", 2) != 0) return reinterpret_cast<iconv_t>(-1);
    return reinterpret_cast<iconv_t>(static_cast<uintptr_t>(std::atoi(from + 2)));
}

inline size_t iconv(iconv_t cd, char** in, size_t* inLeft, char** out, size_t* outLeft) {
    if (in == nullptr || *in == nullptr) return 0;
    size_t converted = 0;
    while (*inLeft > 0) {
        if (*outLeft < 4) {
            errno = E2BIG;
            return static_cast<size_t>(-1);
        }
        wchar_t wide = 0;
        if (MultiByteToWideChar(static_cast<UINT>(reinterpret_cast<uintptr_t>(cd)), MB_ERR_INVALID_CHARS, *in, 1,
                                &wide, 1) != 1) {
            errno = EILSEQ;
            return static_cast<size_t>(-1);
        }
        const uint32_t code = static_cast<uint16_t>(wide);
        if (code >= 0x80 && code <= 0x9F) {
            errno = EILSEQ;
            return static_cast<size_t>(-1);
        }
        std::memcpy(*out, &code, 4);
        *in += 1;
        *inLeft -= 1;
        *out += 4;
        *outLeft -= 4;
        ++converted;
    }
    return converted;
}

inline int iconv_close(iconv_t) { return 0; }
