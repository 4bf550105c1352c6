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

// The length of the hours field of the time at text[from]: 2 when a colon follows two
// characters (which the field check then converts as before), else the length of a run of
// three or more plain digits that a colon follows and whose value fits in 32 bits; 0 when
// there is neither.
size_t hoursLength(std::string_view s, size_t from) {
    if (from + 2 < s.size() && s[from + 2] == ':') return 2;
    size_t at = from;
    int64_t value = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        value = value * 10 + (s[at] - '0');
        if (value > INT32_MAX) return 0;
        ++at;
    }
    if (at - from < 3 || at >= s.size() || s[at] != ':') return 0;
    return at - from;
}

// Reads "H:MM:SS," at text[from] with the hours length found by hoursLength; the offset of
// the comma, 0 when invalid.
size_t clockFields(std::string_view s, size_t from, CueTime& time) {
    const size_t hours = hoursLength(s, from);
    if (hours == 0) return 0;
    const size_t at = from + hours;  // the first colon
    if (at + 6 >= s.size() || s[at + 3] != ':' || s[at + 6] != ',') return 0;
    if (!plainField(s, from, hours, hours == 2 ? 99 : INT32_MAX, time.hours)) return 0;
    if (!plainField(s, at + 1, 2, 59, time.minutes)) return 0;
    if (!plainField(s, at + 4, 2, 59, time.seconds)) return 0;
    return at + 6;
}

}  // namespace

// Two-digit hours keep the fixed layout: "HH:MM:SS,mmm --> HH:MM:SS,mmm" with everything
// from position 29 on ignored. Longer hours (as written for 100 hours and more) shift the
// fields after them by their extra digits.
bool parseTimeLine(const ShortText& line, SubtitleEntry& entry) {
    const std::string_view s = textView(line);
    if (s.size() < 27) return false;
    int32_t ms = 0;
    const size_t startComma = clockFields(s, 0, entry.start);
    if (startComma == 0) return false;
    const size_t arrow = startComma + 4;
    if (arrow + 5 > s.size() || s.substr(arrow, 5) != " --> ") return false;
    if (!plainField(s, startComma + 1, 3, 999, ms)) return false;
    entry.start.centiseconds = ms / 10;
    const size_t endComma = clockFields(s, arrow + 5, entry.end);
    // The end milliseconds may be short when the line ends before the third digit.
    if (endComma == 0 || endComma + 1 >= s.size()) return false;
    if (!plainField(s, endComma + 1, 3, 999, ms)) return false;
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
