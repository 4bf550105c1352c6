// Crash-safe replacement of a whole file.
#pragma once

#include <string>
#include <string_view>

/* replaces the file at path with bytes, crash-safely: the bytes go to a new temporary in the
   same folder, are flushed to disk and take the path's place in one step, so a crash, kill
   or full disk leaves the previous file whole; an existing file that is not a writable
   regular file is not replaced; true when replaced */
bool replaceFileContents(const std::string& path, std::string_view bytes);
