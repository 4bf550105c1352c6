// A buffered line reader over a file opened by name. CR LF, LF and a lone CR end a line,
// a line keeps its first 255 bytes, a byte 0x1A ends the file.
#pragma once

#include <cstdio>
#include <vector>

#include "ShortText.h"

struct TextReader {
    std::FILE* file = nullptr;
    std::vector<char> buffer = std::vector<char>(1 << 16);
    size_t begin = 0;  // next unread byte in buffer
    size_t end = 0;    // bytes filled in buffer
    bool failed = false;  // a read error ends the file
};

/* opens name for reading; returns false when it cannot be opened */
bool openTextReader(TextReader& reader, const char* name);
void closeTextReader(TextReader& reader);
/* true when no byte is left, the next byte is 0x1A, or a read failed */
bool atEnd(TextReader& reader);
/* reads the next line (without its line end) into line */
void readTextLine(TextReader& reader, ShortText& line);
