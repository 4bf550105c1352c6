// Scratch folders, whole-file reads and writes (from the test-support library) and short
// texts for the document tests. Each test gets its own folder, removed when it ends.
#pragma once

#include <string_view>

#include "Files.h"
#include "ShortText.h"
#include "TempFolder.h"

inline ShortText shortText(std::string_view s) {
    ShortText t;
    assignText(t, s);
    return t;
}
