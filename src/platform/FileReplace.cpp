// The temporary's name, the same on every platform: a later replacement of the same target
// recognises what an interrupted one left behind by it.
#include "FileReplace.h"

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr size_t kNameMax = 255;  // bytes in one file name of a folder
// Room left for the target's own name inside a temporary name of at most kNameMax bytes.
constexpr size_t kTemporaryStem = kNameMax - kTemporaryMark.size() - kTemporaryRandomChars;

}  // namespace

std::string temporaryNamePrefix(std::string_view fileName) {
    return std::string(fileName.substr(0, kTemporaryStem)) + std::string(kTemporaryMark);
}

bool isTemporaryName(std::string_view entryName, std::string_view prefix) {
    return entryName.size() == prefix.size() + kTemporaryRandomChars && entryName.substr(0, prefix.size()) == prefix;
}
