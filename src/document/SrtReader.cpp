// The SRT reader: strict, one pass, straight into the fixed table. Any malformed entry
// makes the whole load return 0; nothing is corrected or reordered.
#include "SrtReader.h"

#include "ParseInteger.h"

namespace {

// Converts text[from, from + length) and checks it against 0..maximum.
bool field(std::string_view line, size_t from, size_t length, int32_t maximum, int32_t& value) {
    int32_t v = 0;
    if (!parseInteger(line.substr(from, length), v) || v < 0 || v > maximum) return false;
    value = v;
    return true;
}

// The common case, a slice of plain digits, converted without the general parser; any
// other slice goes through parseInteger, which gives the same value for plain digits.
bool plainField(std::string_view line, size_t from, size_t length, int32_t maximum, int32_t& value) {
    if (from + length > line.size()) return field(line, from, length, maximum, value);
    int32_t v = 0;
    for (size_t i = from; i < from + length; ++i) {
        const unsigned digit = static_cast<unsigned char>(line[i]) - unsigned{'0'};
        if (digit > 9) return field(line, from, length, maximum, value);
        v = v * 10 + static_cast<int32_t>(digit);
    }
    if (v > maximum) return false;
    value = v;
    return true;
}

bool isLineEmpty(const ShortText& line) { return line.length == 0; }

}  // namespace

bool parseTimeLine(const ShortText& line, SubtitleEntry& entry) {
    const std::string_view s = textView(line);
    if (s.size() < 27) return false;
    if (s.substr(12, 5) != " --> ") return false;
    if (s[8] != ',' || s[25] != ',') return false;
    if (s[2] != ':' || s[5] != ':' || s[19] != ':' || s[22] != ':') return false;
    int32_t ms = 0;
    if (!plainField(s, 0, 2, 99, entry.start.hours)) return false;
    if (!plainField(s, 3, 2, 59, entry.start.minutes)) return false;
    if (!plainField(s, 6, 2, 59, entry.start.seconds)) return false;
    if (!plainField(s, 9, 3, 999, ms)) return false;
    entry.start.centiseconds = ms / 10;
    if (!plainField(s, 17, 2, 99, entry.end.hours)) return false;
    if (!plainField(s, 20, 2, 59, entry.end.minutes)) return false;
    if (!plainField(s, 23, 2, 59, entry.end.seconds)) return false;
    // The end milliseconds may be short when the line ends before position 29.
    if (!plainField(s, 26, 3, 999, ms)) return false;
    entry.end.centiseconds = ms / 10;
    return true;
}

int32_t readSrt(TextReader& reader, SubtitleTable& table, const ShortText* firstIndexLine) {
    ShortText line;
    int32_t n = 0;
    bool haveIndexLine = firstIndexLine != nullptr;
    while (haveIndexLine || !atEnd(reader)) {
        int32_t ignored = 0;
        if (haveIndexLine) {
            line = *firstIndexLine;
            haveIndexLine = false;
        } else {
            readTextLine(reader, line);
        }
        if (!parseInteger(textView(line), ignored)) return 0;
        if (atEnd(reader)) return 0;
        SubtitleEntry& entry = table.entries[static_cast<size_t>(n)];
        readTextLine(reader, line);
        if (!parseTimeLine(line, entry)) return 0;
        if (atEnd(reader)) return 0;
        readTextLine(reader, entry.text);  // the first text line, even when empty
        int32_t k = 1;
        while (!atEnd(reader)) {
            readTextLine(reader, line);
            if (isLineEmpty(line)) break;
            // A line joins only when its CR LF and at least one of its bytes fit: a text
            // cut inside or right after the separator could not be written back as it is.
            if (entry.text.length + 3 <= kShortTextCapacity) {
                appendText(entry.text, "\r\n");
                appendText(entry.text, textView(line));
            }
            if (++k == 5) return 0;  // at most four text lines
        }
        if (++n == kTableSlots) return n;
    }
    return n;
}
