// Where a WAVE file (RIFF, RF64 or BW64) keeps its format and its samples, found by walking its
// chunks exactly as FFmpeg's WAV demuxer walks them, so that both WAVE readers read the bytes
// the demuxer would. It reads only chunk headers and the ds64 sizes; what the format says is
// the readers' own business. Private to the decoders.
// Part of the engine's decoders (platform/engine/decoders): no output, no engine state.
#pragma once

#include <cstdint>

struct WaveChunks {
    int64_t formatAt = -1;   // bytes into the file: the body of the first 'fmt ' chunk
    int64_t formatSize = 0;  // bytes, as that chunk's header states it
    int64_t dataStart = 0;   // bytes into the file: the first byte of sample data
    int64_t dataEnd = 0;     // bytes into the file, just past the data, the file's end at most
};

/* the 32-bit little-endian number at bytes, as WAVE headers store their sizes and rates */
inline uint32_t littleEndian32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

/* the chunks of the WAVE file open for positioned reads as file, fileSize bytes long: true when
   the demuxer would open it with a format chunk and read its samples from exactly [dataStart,
   dataEnd): of several data chunks the last one it reaches, to the file's end where a RIFF size
   is 0 or 0xFFFFFFFF, RF64 and BW64 sizes from ds64. false when it is no such file, when the
   demuxer refuses it, or when a chunk there (XMA2, bext, SMV0, ID3, a format or cue chunk the
   file's end cuts off, a ds64 size past 2^62, more than 4096 chunks) may change what it reads,
   or when its reader would go on to a further data chunk after dataEnd: the file is then left
   to the demuxer. */
bool readWaveChunks(intptr_t file, int64_t fileSize, WaveChunks& chunks);
