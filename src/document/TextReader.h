// A buffered line reader over a file opened by name, or over bytes held in memory.
// CR LF, LF and a lone CR end a line, a line keeps its first 255 bytes, a byte 0x1A ends
// the file. It reads only; it never converts code pages.
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

#include "ShortText.h"

inline constexpr size_t kTextReaderBuffer = size_t{1} << 16;  // bytes read per refill

struct TextReader {
    std::FILE* file = nullptr;  // null when reading from memory or closed
    std::vector<char> buffer;   // kTextReaderBuffer bytes for a file; the whole text for memory
    size_t begin = 0;           // next unread byte in buffer
    size_t end = 0;             // bytes filled in buffer
    bool failed = false;        // a read error ends the file
};

/* opens name for reading; returns false when it cannot be opened */
bool openTextReader(TextReader& reader, const char* name);
/* reads from an open file, which the reader then owns and closes; bufferBytes >= 1 (tests
   use tiny buffers to put every line end on a block boundary) */
void attachTextReader(TextReader& reader, std::FILE* file, size_t bufferBytes = kTextReaderBuffer);
/* reads from a copy of bytes instead of a file (tests, fuzzing) */
void openTextReaderMemory(TextReader& reader, std::string_view bytes);
/* closes the file, if any; the reader is then at its end */
void closeTextReader(TextReader& reader);
/* true when no byte is left, the next byte is 0x1A, or a read failed */
bool atEnd(TextReader& reader);
/* reads the next line (without its line end) into line; an empty line when at the end */
void readTextLine(TextReader& reader, ShortText& line);
