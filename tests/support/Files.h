// Whole files written and read back in one go, and their sizes. Test support only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/* replaces the file at path with bytes; false when it could not be written */
bool writeFile(const std::string& path, std::string_view bytes);

/* the whole file's bytes; empty when it does not exist or cannot be read */
std::string readFile(const std::string& path);

bool fileExists(const std::string& path);

/* the file's size in bytes; 0 when it does not exist */
int64_t fileBytes(const std::string& path);

/* the names in folder, sorted, without "." and ".." */
std::vector<std::string> folderEntries(const std::string& folder);

/* about 700 KB of subtitle-like lines, each carrying mark: a save's content for the kill tests */
std::string bigBytes(char mark);

/* the names in folder that a file replacement's temporaries have (".brevandel-" in them) */
std::vector<std::string> temporariesIn(const std::string& folder);
