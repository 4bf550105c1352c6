// readTextLine against a byte-by-byte reference splitter, over memory and over the same
// bytes as a file read through a tiny buffer, so that line ends fall on block boundaries.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "TextReader.h"

namespace {

std::vector<std::string> reference(std::string_view s) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < s.size() && s[i] != 0x1A) {
        std::string line;
        while (i < s.size() && s[i] != '\r' && s[i] != '\n' && s[i] != 0x1A) {
            if (line.size() < 255) line.push_back(s[i]);
            ++i;
        }
        if (i < s.size() && s[i] == '\r') {
            ++i;
            if (i < s.size() && s[i] == '\n') ++i;
        } else if (i < s.size() && s[i] == '\n') {
            ++i;
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::vector<std::string> readAll(TextReader& reader, size_t size) {
    std::vector<std::string> got;
    ShortText line;
    while (!atEnd(reader)) {
        readTextLine(reader, line);
        if (line.length > 255) std::abort();
        got.emplace_back(textView(line));
        if (got.size() > size + 1) std::abort();  // every line consumes at least one byte
    }
    return got;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t block = (data[0] & 0x0F) + 1;  // 1..16 bytes per refill
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<std::string> want = reference(bytes);

    TextReader memory;
    openTextReaderMemory(memory, bytes);
    if (readAll(memory, bytes.size()) != want) std::abort();

    std::string copy(bytes);  // fmemopen wants a writable buffer of at least one byte
    std::FILE* file = copy.empty() ? std::fopen("/dev/null", "rb") : fmemopen(copy.data(), copy.size(), "rb");
    if (file == nullptr) return 0;
    TextReader small;
    attachTextReader(small, file, block);
    if (readAll(small, bytes.size()) != want) std::abort();
    closeTextReader(small);
    return 0;
}
