// The saving side of the Windows kill test: replaces TARGET with the bytes of FILE_B, then
// FILE_A, then FILE_B and so on until it is terminated; after its first whole save it signals
// the (inherited) event whose handle value is STARTED.
//   save_loop_windows TARGET FILE_A FILE_B STARTED
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FileReplace.h"
#include "Files.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string a = readFile(argv[2]);
    const std::string b = readFile(argv[3]);
    if (a.empty() || b.empty()) return 2;
    HANDLE started = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(argv[4], nullptr, 10)));
    for (uint64_t i = 0;; ++i) {
        const bool saved = replaceFileContents(argv[1], i % 2 == 0 ? b : a);
        if (i == 0) {
            if (!saved) return 3;
            SetEvent(started);
        }
    }
}
