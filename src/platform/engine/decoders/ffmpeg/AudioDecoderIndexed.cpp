// Packets read by the container's packet list. For a stream of one codec in an MP4 file the
// demuxer hands out exactly the list's bytes, with pts = dts = the entry's timestamp, the
// duration to the next entry and the key and discard flags; priming samples only concern the
// first packet, which segments never start at, as the first segment continues the demuxer's
// own reading. Encrypted or Audible files, whose packets the demuxer transforms, are left to it.

#include "AudioDecoderIndexed.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "PositionedRead.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace {

constexpr int64_t kReadAhead = 256 * 1024;  // bytes read at once; audio packets lie in a row

bool readableByIndex(const DecoderInput& input) {
    if (std::strcmp(input.format->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2") != 0) return false;
    const AVStream* stream = input.format->streams[input.streamIndex];
    const AVCodecID codec = stream->codecpar->codec_id;
    if (codec != AV_CODEC_ID_AAC && codec != AV_CODEC_ID_ALAC) return false;
    for (int32_t i = 0; i < stream->nb_side_data; ++i) {
        const AVPacketSideDataType type = stream->side_data[i].type;
        if (type == AV_PKT_DATA_ENCRYPTION_INIT_INFO || type == AV_PKT_DATA_ENCRYPTION_INFO) return false;
    }
    const AVDictionaryEntry* brand = av_dict_get(input.format->metadata, "major_brand", nullptr, 0);
    return brand == nullptr || std::strncmp(brand->value, "aax", 3) != 0;
}

}  // namespace

bool takePacketIndex(const DecoderInput& input, int64_t stated, int32_t rate, PacketIndex& index) {
    index = PacketIndex{};
    if (input.format == nullptr || input.format->pb == nullptr || rate <= 0 || stated <= 0 || !readableByIndex(input))
        return false;
    AVStream* stream = input.format->streams[input.streamIndex];
    const int64_t fileSize = avio_size(input.format->pb);
    const int32_t count = avformat_index_get_entries_count(stream);
    if (fileSize <= 0 || count < 2) return false;
    PacketIndex taken;
    taken.packets.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (entry == nullptr || entry->pos < 0 || entry->size <= 0 || entry->pos > fileSize - entry->size) return false;
        if (!taken.packets.empty() && entry->timestamp <= taken.packets.back().timestamp) return false;
        taken.packets.push_back({.pos = entry->pos, .timestamp = entry->timestamp, .size = entry->size,
                                 .flags = entry->flags});
    }
    // A fragmented file lists only what its first fragments hold: the list must reach the end.
    const int64_t reached = av_rescale_q(taken.packets.back().timestamp - taken.packets.front().timestamp,
                                         stream->time_base, AVRational{1, rate});
    if (reached < stated - rate) return false;
    taken.streamIndex = input.streamIndex;
    taken.streamDuration = stream->duration != AV_NOPTS_VALUE ? stream->duration : 0;
    index = std::move(taken);
    return true;
}

bool openIndexedInput(DecoderInput& input, const char* path, const PacketIndex& index,
                      const AVCodecParameters& parameters, AVRational timeBase) {
    input.indexed.file = openForPositionedReads(path);
    if (input.indexed.file < 0) return false;
    input.indexed.index = &index;
    input.indexed.next = 0;
    input.streamIndex = index.streamIndex;
    return openStreamDecoder(input, parameters, timeBase);
}

void seekIndexedInput(DecoderInput& input, int64_t pts) {
    const std::vector<IndexedPacket>& packets = input.indexed.index->packets;
    auto after = std::upper_bound(packets.begin(), packets.end(), pts,
                                  [](int64_t t, const IndexedPacket& p) { return t < p.timestamp; });
    size_t at = static_cast<size_t>(after - packets.begin());
    while (at > 0 && (packets[at - 1].flags & AVINDEX_KEYFRAME) == 0) --at;
    input.indexed.next = at > 0 ? at - 1 : 0;
    input.draining = false;
}

bool readIndexedPacket(DecoderInput& input, AVPacket* packet) {
    IndexedReader& reader = input.indexed;
    const std::vector<IndexedPacket>& packets = reader.index->packets;
    if (reader.next >= packets.size()) return false;
    const IndexedPacket& entry = packets[reader.next];
    const auto blockEnd = reader.blockPos + static_cast<int64_t>(reader.block.size());
    if (entry.pos < reader.blockPos || entry.pos + entry.size > blockEnd) {
        reader.block.resize(static_cast<size_t>(std::max<int64_t>(kReadAhead, entry.size)));
        const int64_t got = readAt(reader.file, reader.block.data(), reader.block.size(), entry.pos);
        reader.block.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
        reader.blockPos = entry.pos;
        if (got < entry.size) return false;
    }
    if (av_new_packet(packet, entry.size) < 0) return false;
    std::memcpy(packet->data, reader.block.data() + (entry.pos - reader.blockPos), static_cast<size_t>(entry.size));
    packet->stream_index = input.streamIndex;
    packet->pos = entry.pos;
    packet->dts = entry.timestamp;
    packet->pts = entry.timestamp;
    const int64_t next = reader.next + 1 < packets.size() ? packets[reader.next + 1].timestamp : reader.index->streamDuration;
    if (next >= entry.timestamp) packet->duration = next - entry.timestamp;
    if ((entry.flags & AVINDEX_KEYFRAME) != 0) packet->flags |= AV_PKT_FLAG_KEY;
    if ((entry.flags & AVINDEX_DISCARD_FRAME) != 0) packet->flags |= AV_PKT_FLAG_DISCARD;
    ++reader.next;
    return true;
}
