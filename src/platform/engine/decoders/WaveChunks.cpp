// The RIFF chunk walk of FFmpeg's WAV demuxer, step for step: the header and ds64 first (ds64
// at least 24 bytes, its end not padded), then chunk after chunk, each next one at the padded
// end of the last, until a header does not fit, a chunk reaches the file's end, or a RIFF or
// BW64 data chunk of size 0 ends the walk. A data chunk found later replaces an earlier one, as
// it does in the demuxer. Past the chosen data the demuxer's reader looks for one more data
// chunk on its own terms; a file where it would find one is left to it.

#include "WaveChunks.h"

#include "PositionedRead.h"

#include <cstring>
#include <limits>

namespace {

uint64_t littleEndian64(const uint8_t* bytes) {
    return uint64_t{littleEndian32(bytes)} | uint64_t{littleEndian32(bytes + 4)} << 32;
}

bool tagIs(const uint8_t* tag, const char* name) { return std::memcmp(tag, name, 4) == 0; }

constexpr int64_t kEnd = std::numeric_limits<int64_t>::max();  // "to the end of the file"
constexpr int32_t kMostChunks = 4096;
// A ds64 data size past this is left to the demuxer: its end would not fit in 64 bits.
constexpr uint64_t kMostWideSize = uint64_t{1} << 62;

/* whether the demuxer's reader, done with the data that ends at dataEnd, would find another
   data chunk with bytes in it: it reads the next header right at dataEnd, unpadded, and pads
   each skip by the parity of the size alone. true too when the count of chunks runs out */
bool findsMoreData(intptr_t file, int64_t fileSize, int64_t dataEnd, int32_t count) {
    for (int64_t at = dataEnd; at + 8 < fileSize; ++count) {
        if (count >= kMostChunks) return true;
        uint8_t tag[8];
        if (readAt(file, tag, sizeof tag, at) != static_cast<int64_t>(sizeof tag)) return true;
        if (tagIs(tag, "data")) return true;
        const uint32_t size = littleEndian32(tag + 4);
        at += 8 + int64_t{size} + (size & 1);
    }
    return false;
}

}  // namespace

bool readWaveChunks(intptr_t file, int64_t fileSize, WaveChunks& chunks) {
    chunks = WaveChunks{};
    uint8_t head[12];
    if (readAt(file, head, sizeof head, 0) != static_cast<int64_t>(sizeof head) || !tagIs(head + 8, "WAVE"))
        return false;
    const bool rf64 = tagIs(head, "RF64");
    const bool bw64 = tagIs(head, "BW64");
    if (!rf64 && !bw64 && !tagIs(head, "RIFF")) return false;  // RIFX is big-endian: the demuxer's
    int64_t at = 12;
    int64_t wideSize = 0;  // bytes, the data size from ds64
    if (rf64 || bw64) {
        // ds64: its size, then the RIFF size, the data size and the sample count, 64 bits each.
        uint8_t ds64[32];
        if (readAt(file, ds64, sizeof ds64, at) != static_cast<int64_t>(sizeof ds64) || !tagIs(ds64, "ds64"))
            return false;
        const uint32_t size = littleEndian32(ds64 + 4);
        const uint64_t dataSize = littleEndian64(ds64 + 16);
        const uint64_t sampleCount = littleEndian64(ds64 + 24);
        // The demuxer refuses a short ds64 and negative sizes (as signed 64-bit numbers).
        if (size < 24 || sampleCount >> 63 != 0 || dataSize > kMostWideSize) return false;
        wideSize = static_cast<int64_t>(dataSize);
        at += 8 + int64_t{size};  // the demuxer skips the rest of ds64 without padding
    }
    bool haveData = false;
    int32_t count = 0;
    for (;; ++count) {
        if (count == kMostChunks) return false;
        uint8_t tag[8];
        // A header that does not fit ends the walk, as the demuxer's end of file does.
        if (at + 8 > fileSize || readAt(file, tag, sizeof tag, at) != static_cast<int64_t>(sizeof tag)) break;
        const uint32_t size = littleEndian32(tag + 4);
        const int64_t body = at + 8;
        int64_t next = body + int64_t{size};
        if (tagIs(tag, "fmt ")) {
            // Only the first format chunk counts. The demuxer refuses one whose extension is
            // cut off by the file's end; any format cut off is left to it.
            if (chunks.formatAt < 0) {
                if (next > fileSize) return false;
                chunks.formatAt = body;
                chunks.formatSize = size;
            }
        } else if (tagIs(tag, "data")) {
            if (rf64 || bw64) {
                next = body + wideSize;
            } else if (size == 0 || size == 0xFFFFFFFFu) {
                next = kEnd;
            }
            chunks.dataStart = body;
            chunks.dataEnd = next;
            haveData = true;
            // The demuxer looks no further where it cannot know the data's end; for RF64 it
            // always goes on.
            if (!rf64 && size == 0) break;
        } else if (tagIs(tag, "LIST") || tagIs(tag, "list")) {
            if (size < 4) return false;  // refused by the demuxer
        } else if (tagIs(tag, "cue ")) {
            // The demuxer refuses a file whose cue points the file's end cuts off.
            if (next > fileSize) return false;
        } else if (tagIs(tag, "XMA2") || tagIs(tag, "bext") || tagIs(tag, "SMV0") || tagIs(tag, "ID3 ") ||
                   tagIs(tag, "id3 ")) {
            return false;  // read by the demuxer in ways that may change or refuse the file
        }
        if (next >= fileSize) break;
        at = next + (next & 1);  // chunks are word-aligned
    }
    if (chunks.formatAt < 0 || !haveData) return false;
    if (chunks.dataEnd >= fileSize) {
        chunks.dataEnd = fileSize;
    } else if (findsMoreData(file, fileSize, chunks.dataEnd, count)) {
        return false;
    }
    return true;
}
