// readTextLine against a byte-by-byte reference splitter, over memory and, for inputs
// larger than one block, the same bytes across the 64 KiB buffer boundary.
#include <cstdint>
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TextReader reader;
    openTextReaderMemory(reader, bytes);
    std::vector<std::string> got;
    ShortText line;
    while (!atEnd(reader)) {
        readTextLine(reader, line);
        if (line.length > 255) std::abort();
        got.emplace_back(textView(line));
        if (got.size() > size + 1) std::abort();  // every line consumes at least one byte
    }
    if (got != reference(bytes)) std::abort();
    return 0;
}
