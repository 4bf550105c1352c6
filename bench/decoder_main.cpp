// Decoding benchmark: decodes one file with a given thread count and prints the wall time,
// the peak resident memory of this process and the result's size. One run per process, so
// that the peak belongs to this decode alone; scripts/bench-decode drives it.

#include "AudioDecoder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE THREADS [RAW_OUT]\n", argv[0]);
        return 2;
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);  // the program and its libraries, before any decode
    DecodedAudio audio;
    auto start = std::chrono::steady_clock::now();
    bool ok = decodeAudioFile(argv[1], audio, std::atoi(argv[2]));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    double peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    double samplesMb = static_cast<double>(audio.samples.size()) * 2.0 / (1024.0 * 1024.0);
    double baseMb = static_cast<double>(before.ru_maxrss) / 1024.0;
    const char* paths[] = {"none", "pcm-reader", "segments", "sequential"};
    std::printf("ok %d seconds %.3f peak_mib %.1f base_mib %.1f samples_mib %.1f samples %zu rate %d "
                "segments %d path %s\n",
                ok ? 1 : 0, seconds, peakMb, baseMb, samplesMb, audio.samples.size(), audio.sampleRate,
                audio.segments, paths[static_cast<int32_t>(audio.path)]);
    if (audio.fallback != nullptr) std::printf("fallen back: %s\n", audio.fallback);
    if (audio.packetsByIndex) std::printf("segments read their packets by the container's list\n");
    if (argc > 3) {
        FILE* out = std::fopen(argv[3], "wb");
        if (out == nullptr) return 1;
        if (!audio.samples.empty())
            std::fwrite(audio.samples.data(), sizeof(int16_t), audio.samples.size(), out);
        std::fclose(out);
    }
    return ok ? 0 : 1;
}
