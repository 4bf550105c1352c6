// readSrt: every entry read is a normal time pair with a text of at most 255 bytes, and
// the table written by the writer and read back is the same table.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "SrtReader.h"
#include "SrtWriter.h"

namespace {

// Hours have no upper bound but 32 bits: three or more digits are read as the writer writes them.
bool normal(const CueTime& t) {
    return t.hours >= 0 && t.minutes >= 0 && t.minutes <= 59 && t.seconds >= 0 && t.seconds <= 59 &&
           t.centiseconds >= 0 && t.centiseconds <= 99;
}

// The tables live for the whole run; only the slots an input can reach are cleared.
SubtitleTable first;
SubtitleTable second;

void clearReachable(SubtitleTable& table, size_t size) {
    const size_t reach = size / 16 + 2 < static_cast<size_t>(kTableSlots) ? size / 16 + 2 : static_cast<size_t>(kTableSlots);
    for (size_t i = 0; i < reach; ++i) table.entries[i] = SubtitleEntry{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    clearReachable(first, size);
    clearReachable(second, size);
    TextReader reader;
    openTextReaderMemory(reader, std::string_view(reinterpret_cast<const char*>(data), size));
    const int32_t count = readSrt(reader, first, nullptr);
    if (count < 0 || count > kTableSlots) std::abort();
    for (int32_t i = 0; i < count; ++i) {
        const SubtitleEntry& e = first.entries[i];
        if (!normal(e.start) || !normal(e.end) || e.text.length > 255) std::abort();
    }
    if (count == 0) return 0;
    first.count = count;
    std::string bytes;
    appendSrt(bytes, first);
    TextReader back;
    openTextReaderMemory(back, bytes);
    if (readSrt(back, second, nullptr) != count) std::abort();
    for (int32_t i = 0; i < count; ++i) {
        const SubtitleEntry& a = first.entries[i];
        const SubtitleEntry& b = second.entries[i];
        if (!(a.text == b.text) || !(a.start == b.start) || !(a.end == b.end)) std::abort();
    }
    return 0;
}
