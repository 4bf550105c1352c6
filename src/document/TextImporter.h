// Turns a plain script into subtitle entries, cutting long lines at punctuation.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "SubtitleTable.h"
#include "TextReader.h"

/* a set of byte values: member[b] is true when byte b belongs to it */
struct ByteSet {
    std::array<bool, 256> member{};
};

struct ImportOptions {
    int32_t cutLength = 50;  // bytes; lines longer than this are cut
    ByteSet breakSet;        // a cut may follow one of these
};

/* the ten break characters ! ) , - . / : ; > ? */
ByteSet initialBreakSet();
/* cutLength and breakSet from the optional third argument (null when absent) */
ImportOptions importOptionsFromArgument(const std::string_view* argument3);

/* reads the file to its end into table entries 0.. (texts only); returns the entries stored;
   a first line that is an integer switches to readSrt and returns its result */
int32_t importText(TextReader& reader, SubtitleTable& table, const ImportOptions& options);
