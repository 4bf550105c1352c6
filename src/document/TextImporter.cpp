// The plain-text importer: one entry per kept line, long lines cut after punctuation.
// Times are left as they are (zero in a fresh table); only texts are written.
#include "TextImporter.h"

#include <cstdlib>

#include "ParseInteger.h"
#include "SrtReader.h"

namespace {

ByteSet makeSet(std::string_view members) {
    ByteSet set;
    for (char c : members) set.member[static_cast<unsigned char>(c)] = true;
    return set;
}

const ByteSet kContinuationSet = makeSet("!\"(),-./:;<>?");

bool contains(const ByteSet& set, char c) { return set.member[static_cast<unsigned char>(c)]; }

// Lines that carry no caption: empty ones, "*** " headings and file names such as FILM.AVI.
bool isSkipped(std::string_view s) {
    if (s.empty()) return true;
    if (s.substr(0, 4) == "*** ") return true;
    if (s.size() >= 4) {
        const std::string_view tail = s.substr(s.size() - 4);
        auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
        if (tail[0] == '.' && capital(tail[1]) && capital(tail[2]) && capital(tail[3])) return true;
    }
    return false;
}

// Cuts the text of entry c once after the first break at or after position cutLength
// (1-based); returns the length kept in entry c, or 0 when no cut was made.
int32_t cutOnce(SubtitleTable& table, int32_t c, const ImportOptions& options) {
    ShortText& text = table.entries[static_cast<size_t>(c)].text;
    const int32_t length = text.length;
    for (int32_t i = options.cutLength; i <= length - 1; ++i) {
        if (!contains(options.breakSet, text.bytes[static_cast<size_t>(i - 1)])) continue;
        while (i < length && contains(kContinuationSet, text.bytes[static_cast<size_t>(i)])) ++i;
        if (i >= length) return 0;  // the continuation runs to the end: nothing to cut off
        ShortText& piece = table.entries[static_cast<size_t>(c) + 1].text;
        assignText(piece, textView(text).substr(static_cast<size_t>(i)));
        text.length = static_cast<uint8_t>(i);
        return i;
    }
    return 0;
}

void dropLeadingBreaks(ShortText& text, const ByteSet& breakSet) {
    size_t skip = 0;
    while (skip < text.length && (contains(breakSet, text.bytes[skip]) || text.bytes[skip] == ' ')) ++skip;
    if (skip > 0) assignText(text, textView(text).substr(skip));
}

}  // namespace

ByteSet initialBreakSet() { return makeSet("!),-./:;>?"); }

ImportOptions importOptionsFromArgument(const std::string_view* argument3) {
    ImportOptions options;
    options.breakSet = initialBreakSet();
    options.cutLength = 50;
    if (argument3 == nullptr) return options;
    ShortText text;
    assignText(text, *argument3);
    int32_t value = 0;
    parseInteger(textView(text), value);  // 0 when it is not an integer
    int64_t length = value;
    if (length < 0) {
        options.breakSet.member[' '] = true;
        length = -length;  // in 64 bits: the absolute value of -2147483648 does not fit 32
    }
    if (length > INT32_MAX) length = INT32_MAX;  // longer than any line: nothing is cut
    if (length < 8) length = 50;
    options.cutLength = static_cast<int32_t>(length);
    return options;
}

int32_t importText(TextReader& reader, SubtitleTable& table, const ImportOptions& options) {
    int32_t n = 0;
    while (!atEnd(reader)) {
        ShortText& text = table.entries[static_cast<size_t>(n)].text;
        readTextLine(reader, text);
        int32_t ignored = 0;
        if (n == 0 && parseInteger(textView(text), ignored)) {
            const ShortText indexLine = text;
            return readSrt(reader, table, &indexLine);
        }
        if (isSkipped(textView(text))) continue;
        if (text.length > options.cutLength) {
            int32_t c = n;
            for (;;) {
                const ShortText& current = table.entries[static_cast<size_t>(c)].text;
                if (current.length <= options.cutLength || c == kTableSlots - 1) break;
                const int32_t kept = cutOnce(table, c, options);
                if (kept == 0) break;
                n = c + 1;
                ShortText& piece = table.entries[static_cast<size_t>(n)].text;
                dropLeadingBreaks(piece, options.breakSet);
                if (piece.length == 0 || piece.length <= kept) break;
                c = n;
            }
            if (table.entries[static_cast<size_t>(n)].text.length == 0) continue;
        }
        if (++n == kTableSlots) return n;
    }
    // A skipped last line or an empty last piece may sit in the first unused slot; clear
    // it so that every slot past the entries in use stays empty.
    if (n < kTableSlots) table.entries[static_cast<size_t>(n)].text.length = 0;
    return n;
}
