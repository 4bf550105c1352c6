// The decoders on FFmpeg loaded as a module at the first file that needs them, so that a
// plain WAV starts without mapping FFmpeg's libraries (about 140 of them, 35 to 50 ms and
// 15 MiB of every start). The module lies beside the program in the build tree and in
// BREVANDEL_DECODER_FOLDER (relative to the program's folder) once installed.

#include "FfmpegDecoders.h"

#include "DecoderModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

namespace {

// The program's own folder, from the kernel: not the working folder, not argv[0].
std::string programFolder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size()) return {};
    path.resize(static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

DecoderModuleEntry loadEntry() {
    const std::string folder = programFolder();
    if (folder.empty()) return nullptr;
    for (const std::string& candidate : {folder + "/" + kDecoderModuleFile,
                                         folder + "/" BREVANDEL_DECODER_FOLDER "/" + kDecoderModuleFile}) {
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) continue;
        if (void* entry = dlsym(module, kDecoderModuleEntry); entry != nullptr)
            return reinterpret_cast<DecoderModuleEntry>(entry);
        dlclose(module);
    }
    return nullptr;
}

}  // namespace

bool decodeWithFfmpeg(const char* path, DecodedAudio& audio, int32_t threads, DecodeProgress* progress) {
    // Loaded once, by whichever decode comes first; never unloaded.
    static const DecoderModuleEntry entry = loadEntry();
    return entry != nullptr && entry(path, &audio, threads, progress);
}
