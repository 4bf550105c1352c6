// readTextLine and its buffer. Lines are scanned in place in a 64 KiB buffer; only the
// first 255 bytes of a line are copied, the rest is skipped without being kept.
#include "TextReader.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kEndOfFile = 0x1A;

// Refills the buffer when it is used up; false when no byte is left (end or error).
bool fill(TextReader& reader) {
    if (reader.begin < reader.end) return true;
    if (reader.file == nullptr || reader.failed) return false;
    reader.begin = 0;
    reader.end = std::fread(reader.buffer.data(), 1, reader.buffer.size(), reader.file);
    if (reader.end == 0) {
        if (std::ferror(reader.file)) reader.failed = true;
        return false;
    }
    return true;
}

// Position of the first CR, LF or 0x1A in [p, limit), or limit. Eight bytes are tested
// at once for any byte below 0x1B (all three are), which caption text rarely holds.
const char* findLineEnd(const char* p, const char* limit) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    while (limit - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (((word - kOnes * 0x1B) & ~word & kHighs) != 0) {
            // A low byte such as a tab is no line end: look closer, then go on by words.
            for (int i = 0; i < 8; ++i) {
                const char c = p[i];
                if (c == '\n' || c == '\r' || c == kEndOfFile) return p + i;
            }
        }
        p += 8;
    }
    for (; p < limit; ++p) {
        const char c = *p;
        if (c == '\n' || c == '\r' || c == kEndOfFile) return p;
    }
    return limit;
}

}  // namespace

bool openTextReader(TextReader& reader, const char* name) {
    closeTextReader(reader);
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return false;
    attachTextReader(reader, file);
    return true;
}

void attachTextReader(TextReader& reader, std::FILE* file, size_t bufferBytes) {
    closeTextReader(reader);
    reader.file = file;
    reader.buffer.resize(bufferBytes > 0 ? bufferBytes : 1);
    reader.begin = reader.end = 0;
    reader.failed = false;
}

void openTextReaderMemory(TextReader& reader, std::string_view bytes) {
    closeTextReader(reader);
    reader.buffer.assign(bytes.begin(), bytes.end());
    reader.begin = 0;
    reader.end = bytes.size();
    reader.failed = false;
}

void closeTextReader(TextReader& reader) {
    if (reader.file != nullptr) std::fclose(reader.file);
    reader.file = nullptr;
    reader.begin = reader.end = 0;
}

bool atEnd(TextReader& reader) {
    if (!fill(reader)) return true;
    return reader.buffer[reader.begin] == kEndOfFile;
}

void readTextLine(TextReader& reader, ShortText& line) {
    line.length = 0;
    if (atEnd(reader)) return;
    for (;;) {
        if (!fill(reader)) return;  // the end of the file ends the line
        const char* base = reader.buffer.data();
        const char* from = base + reader.begin;
        const char* stop = findLineEnd(from, base + reader.end);
        appendText(line, std::string_view(from, static_cast<size_t>(stop - from)));
        reader.begin = static_cast<size_t>(stop - base);
        if (reader.begin == reader.end) continue;  // the line goes on in the next block
        const char c = *stop;
        if (c == kEndOfFile) return;  // left unread: the file stays at its end
        ++reader.begin;
        // A CR is followed by an optional LF, which may sit in the next block.
        if (c == '\r' && fill(reader) && reader.buffer[reader.begin] == '\n') ++reader.begin;
        return;
    }
}
