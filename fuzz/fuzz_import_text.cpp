// importText: the first byte picks the cut length and whether the blank breaks; the rest
// is the file. The count stays in range, texts fit, cut pieces are never empty and times
// stay zero unless the file was taken for SRT.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ParseInteger.h"
#include "TextImporter.h"

namespace {

SubtitleTable table;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int cut = (data[0] & 0x3F) + 1;  // 1..64: below 8 exercises the fallback to 50
    const std::string argument = ((data[0] & 0x40) != 0 ? "-" : "") + std::to_string(cut);
    const std::string_view argumentView = argument;
    const ImportOptions options = importOptionsFromArgument(&argumentView);
    if (options.cutLength < 8) std::abort();
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);

    const size_t reach = file.size() + 2 < static_cast<size_t>(kTableSlots) ? file.size() + 2 : static_cast<size_t>(kTableSlots);
    for (size_t i = 0; i < reach; ++i) table.entries[i] = SubtitleEntry{};
    TextReader reader;
    openTextReaderMemory(reader, file);
    const int32_t count = importText(reader, table, options);
    if (count < 0 || count > kTableSlots) std::abort();

    // Was the first kept line an integer? Then the SRT reader decided the result.
    TextReader probe;
    openTextReaderMemory(probe, file);
    bool srt = false;
    ShortText line;
    while (!atEnd(probe)) {
        readTextLine(probe, line);
        const std::string_view s = textView(line);
        const bool skipped = s.empty() || s.substr(0, 4) == "*** " ||
                             (s.size() >= 4 && s[s.size() - 4] == '.' && s[s.size() - 3] >= 'A' && s[s.size() - 3] <= 'Z' &&
                              s[s.size() - 2] >= 'A' && s[s.size() - 2] <= 'Z' && s[s.size() - 1] >= 'A' && s[s.size() - 1] <= 'Z');
        int32_t ignored = 0;
        if (parseInteger(s, ignored)) srt = true;
        if (srt || !skipped) break;
    }
    for (int32_t i = 0; i < count; ++i) {
        const SubtitleEntry& e = table.entries[i];
        if (e.text.length > 255) std::abort();
        if (!srt) {
            if (e.text.length == 0) std::abort();
            if (!(e.start == CueTime{}) || !(e.end == CueTime{})) std::abort();
            for (char c : textView(e.text)) if (c == '\r' || c == '\n' || c == 0x1A) std::abort();
        }
    }
    if (!srt && count < kTableSlots && table.entries[count].text.length != 0) std::abort();
    return 0;
}
