// Whole-file helpers for tests.
#include "Files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include <filesystem>
#include <fstream>

// Writes, reads, measures and lists files for the tests, and builds a large caption text for them
// to save. Failures come back as false, an empty result or 0. writeFile closes the stream before
// asking for its state, because buffered bytes may only fail to reach the file at that point.
bool writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

// Reads in one go: byte-wise stream iterators made the kill test crawl under ASan.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    // The file was opened at its end, so tellg gives the size, and the position must go back to 0
    // before reading.
    std::string bytes(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

int64_t fileBytes(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    // readdir returns names in no fixed order, so sorting makes lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string bigBytes(char mark) {
    std::string out;
    // mark is a single character per caption, so texts built with different marks have the same
    // length.
    for (int32_t i = 0; i < 16384; ++i) {
        out += std::to_string(i + 1) + "\r\n00:" + std::to_string(i / 60 % 60) + ":" + std::to_string(i % 60) +
               ",000 --> 00:00:00,500\r\n" + std::string(1, mark) + " caption number " + std::to_string(i) +
               " of the run\r\n\r\n";
    }
    return out;
}

std::vector<std::string> temporariesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : folderEntries(folder)) {
        if (name.find(".brevandel-") != std::string::npos) names.push_back(name);
    }
    return names;
}
