// The SRT layout: numbered entries, "hh:mm:ss,mmm --> hh:mm:ss,mmm" time lines, the caption's
// lines, CR LF line ends and an empty line between entries. Bytes only; putting them on disk
// is the caller's.
#include "SrtWriter.h"

#include <cstring>
#include <limits>

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kArrow = " --> ";
// The most digits putNumber writes for a value below 2^31, and for ten times one.
constexpr size_t kNumberMax = std::numeric_limits<int32_t>::digits10 + 1;
constexpr size_t kMillisecondsMax = kNumberMax + 1;

// The formatting writes straight into a buffer sized for the worst case; a std::string
// append per field cost more than the rest of the save together.
char* putNumber(char* p, int64_t value, int minDigits) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int pad = minDigits - n; pad > 0; --pad) *p++ = '0';
    while (n > 0) *p++ = digits[--n];
    return p;
}

char* putTwo(char* p, int32_t value) {
    if (value < 0 || value > 99) return putNumber(p, value < 0 ? 0 : value, 2);
    *p++ = static_cast<char>('0' + value / 10);
    *p++ = static_cast<char>('0' + value % 10);
    return p;
}

// Writes hours:minutes:seconds,milliseconds; kTimeMax below follows its fields.
char* putTime(char* p, const CueTime& t) {
    p = putNumber(p, t.hours < 0 ? 0 : t.hours, 2);
    *p++ = ':';
    p = putTwo(p, t.minutes);
    *p++ = ':';
    p = putTwo(p, t.seconds);
    *p++ = ',';
    return putNumber(p, static_cast<int64_t>(t.centiseconds < 0 ? 0 : t.centiseconds) * 10, 3);
}
// The widest putTime can write: three 32-bit fields, the milliseconds and three separators.
constexpr size_t kTimeMax = 3 * kNumberMax + kMillisecondsMax + 3;

char* putBytes(char* p, std::string_view s) {
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// Writes the caption so that reading the file gives the same text back wherever the text
// allows it, and so that no caption can make the file unreadable: CR LF pairs separate its
// lines; a stray CR, LF or 0x1A (which would end a line or the file) is written as a blank;
// an empty line after the first (which would end the entry early) is left out, and a fifth
// and later line (which the reader rejects) is joined to the fourth with a blank.
char* putCaption(char* p, std::string_view text) {
    bool plain = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) <= 0x1A && (c == '\r' || c == '\n' || c == 0x1A)) {
            plain = false;
            break;
        }
    }
    if (plain) return putBytes(putBytes(p, text), kLineEnd);
    int lines = 0;
    size_t pos = 0;
    for (;;) {
        const size_t next = text.find("\r\n", pos);
        const std::string_view line = text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        if (lines == 0 || !line.empty()) {
            if (lines >= 4) *p++ = ' ';
            else if (lines > 0) p = putBytes(p, kLineEnd);
            for (char c : line) *p++ = (c == '\r' || c == '\n' || c == 0x1A) ? ' ' : c;
            ++lines;
        }
        if (next == std::string_view::npos) break;
        pos = next + 2;
    }
    return putBytes(p, kLineEnd);
}

// Bytes one entry can take at most besides its caption (which never grows when written):
// what appendSrt writes around it, each piece at its widest.
constexpr size_t kEntryOverhead =
    kLineEnd.size() + kNumberMax + kLineEnd.size() + kTimeMax + kArrow.size() + kTimeMax + kLineEnd.size() +
    kLineEnd.size();

}  // namespace

std::string outputName(std::string_view subtitleArgument) {
    std::string name(subtitleArgument);
    name += ".srt";
    if (name.size() > 255) name.resize(255);
    return name;
}

std::string srtTime(const CueTime& t) {
    char buffer[kTimeMax];
    return std::string(buffer, putTime(buffer, t));
}

void appendSrt(std::string& out, const SubtitleTable& table) {
    const size_t start = out.size();
    size_t bound = 0;
    for (int32_t i = 0; i < table.count; ++i) bound += kEntryOverhead + table.entries[static_cast<size_t>(i)].text.length;
    out.resize(start + bound);
    char* const base = out.data();
    char* p = base + start;
    for (int32_t i = 0; i < table.count; ++i) {
        const SubtitleEntry& entry = table.entries[static_cast<size_t>(i)];
        if (i > 0) p = putBytes(p, kLineEnd);  // the empty line between entries, none after the last
        p = putNumber(p, int64_t{i} + 1, 1);
        p = putBytes(p, kLineEnd);
        p = putTime(p, entry.start);
        p = putBytes(p, kArrow);
        p = putTime(p, entry.end);
        p = putBytes(p, kLineEnd);
        p = putCaption(p, textView(entry.text));
    }
    out.resize(static_cast<size_t>(p - base));
}

std::string srtBytes(const SubtitleTable& table) {
    std::string out;
    appendSrt(out, table);
    return out;
}
