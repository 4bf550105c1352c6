// The temporary's name, the same on every platform: it carries a marker and the writing
// process's id, so that a later replacement of the same target recognises what an interrupted
// one of this program left behind, and whether its writer may still be running.
#include "FileReplace.h"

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
