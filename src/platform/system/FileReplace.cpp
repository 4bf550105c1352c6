// The file replacement's flow, the same on every system: the temporary's name rules, the
// steps of begin, commit and abandon, and the sweep of temporaries interrupted replacements
// left. The system calls under it are one twin per system (FileReplaceSystem.h).
// The temporary's name carries a marker and the writing process's id, so that a later
// replacement of the same target recognises what an interrupted one of this program left
// behind, and whether its writer may still be running.
#include "FileReplace.h"

#include "FileReplaceSystem.h"
#include "ProcessId.h"

namespace {

constexpr std::string_view kTemporaryMark = ".brevandel-";
constexpr size_t kNameMax = 255;     // bytes in one file name of a folder
constexpr size_t kPidDigitsMax = 10;  // 2147483647
// Room left for the target's own name: the same for every pid, so the cut never depends on it.
constexpr size_t kTemporaryStem =
    kNameMax - kTemporaryMark.size() - kPidDigitsMax - 1 - kTemporaryRandomChars - kTemporarySuffix.size();

std::string temporaryStem(std::string_view fileName) {
    return std::string(fileName.substr(0, kTemporaryStem)) + std::string(kTemporaryMark);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isRandomChar(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where the file name starts: after the last separator, 0 when there is none.
size_t nameStart(const std::string& path) {
    const size_t separator = path.find_last_of(kPathSeparators);
    return separator == std::string::npos ? 0 : separator + 1;
}

// The folder as a prefix of names in it: "" (the working folder) or ending in its separator.
std::string folderPart(const std::string& path) { return path.substr(0, nameStart(path)); }

std::string namePart(const std::string& path) { return path.substr(nameStart(path)); }

// Removes the temporaries that interrupted replacements of target left behind: files named
// as this program names them whose writer has ended and that no running save holds. A
// writer that still runs may be saving the same file right now, so its temporary stays.
void removeStaleTemporaries(const std::string& target) {
    const std::string folder = folderPart(target);
    const std::string name = namePart(target);
    for (const std::string& entry : namesInFolder(folder)) {
        if (isStaleTemporary(name, entry)) removeUnlessHeld(folder + entry);
    }
}

}  // namespace

std::string temporaryNameTemplate(std::string_view fileName, int64_t pid) {
    return temporaryStem(fileName) + std::to_string(pid) + "-" + std::string(kTemporaryRandomChars, 'X') +
           std::string(kTemporarySuffix);
}

int64_t temporaryWriter(std::string_view fileName, std::string_view candidate) {
    const std::string stem = temporaryStem(fileName);
    const size_t tail = 1 + kTemporaryRandomChars + kTemporarySuffix.size();  // "-XXXXXX.tmp"
    if (candidate.size() < stem.size() + 1 + tail || candidate.substr(0, stem.size()) != stem) return -1;
    const std::string_view end = candidate.substr(candidate.size() - tail);
    if (end[0] != '-' || end.substr(1 + kTemporaryRandomChars) != kTemporarySuffix) return -1;
    for (size_t i = 1; i <= kTemporaryRandomChars; ++i) {
        if (!isRandomChar(end[i])) return -1;
    }
    const std::string_view digits = candidate.substr(stem.size(), candidate.size() - tail - stem.size());
    if (digits.size() > kPidDigitsMax || digits[0] == '0') return -1;
    int64_t pid = 0;
    for (char c : digits) {
        if (!isDigit(c)) return -1;
        pid = pid * 10 + (c - '0');
    }
    return pid <= 2147483647 ? pid : -1;
}

bool isStaleTemporary(std::string_view fileName, std::string_view candidate) {
    const int64_t pid = temporaryWriter(fileName, candidate);
    return pid > 0 && pid != currentProcessId() && !processIsRunning(pid);
}

// Fills replacement only once the temporary exists; until then abandon has left it empty.
bool beginFileReplacement(FileReplacement& replacement, const std::string& path) {
    abandonFileReplacement(replacement);
    if (path.empty()) return false;
    // Replace the file a link names, not the link itself.
    std::string target;
    ExistingFile existing;
    if (!followLinks(path, target) || !inspectTarget(target, existing)) return false;
    std::string temporary = folderPart(target) + temporaryNameTemplate(namePart(target), currentProcessId());
    const intptr_t handle = createTemporary(temporary, existing);
    if (handle == -1) return false;
    replacement.target = target;
    replacement.temporary = temporary;
    replacement.handle = handle;
    return true;
}

// The target is never opened for writing, so a failed or interrupted replacement leaves it
// byte for byte as it was: until the rename it is untouched, and the rename is one step.
bool commitFileReplacement(FileReplacement& replacement, std::string_view bytes) {
    if (replacement.handle == -1) return false;
    const intptr_t handle = replacement.handle;
    if (!writeTemporary(handle, bytes) || !flushTemporary(handle)) {
        abandonFileReplacement(replacement);
        return false;
    }
    replacement.handle = -1;
    bool keepTemporary = false;
    if (!closeTemporary(handle) || !moveTemporary(replacement.temporary, replacement.target, keepTemporary)) {
        if (keepTemporary) replacement.temporary.clear();  // the one whole copy of the new content
        abandonFileReplacement(replacement);
        return false;
    }
    flushFolder(folderPart(replacement.target));
    removeStaleTemporaries(replacement.target);
    replacement = FileReplacement{};
    return true;
}

void abandonFileReplacement(FileReplacement& replacement) {
    if (replacement.handle != -1) closeTemporary(replacement.handle);
    if (!replacement.temporary.empty()) removeTemporary(replacement.temporary);
    replacement = FileReplacement{};
}

bool replaceFileContents(const std::string& path, std::string_view bytes) {
    FileReplacement replacement;
    if (!beginFileReplacement(replacement, path)) return false;
    return commitFileReplacement(replacement, bytes);
}
