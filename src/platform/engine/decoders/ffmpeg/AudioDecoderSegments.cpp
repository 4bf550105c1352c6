// Decodes an audio file to mono 16-bit samples, sequentially or in parallel segments. Each
// segment seeks its own input a pre-roll before its start, places decoded samples by their
// timestamps straight into the shared buffer and keeps a short window past its end; the joined
// result is accepted only when every window and packet timestamp agrees with the next
// segment's, otherwise the file is decoded again sequentially, which is the reference. The
// windows agree byte for byte, or for AAC, whose noise substitution draws from a generator
// running since the stream's start, below the noise bands (AudioDecoderJoin.h).

#include "AudioDecoderIndexed.h"
#include "AudioDecoderJoin.h"
#include "AudioDecoderParts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace {

constexpr int64_t parallelMinimumSeconds = 30;  // shorter files decode fast enough in one go
constexpr int64_t segmentMinimumSeconds = 10;   // below this the pre-roll outweighs the gain
constexpr int64_t prerollMilliseconds = 1000;   // decoder warm-up before a segment's start
constexpr int64_t checkMilliseconds = 500;      // window compared across each boundary
// Packets within this distance of a boundary are noted to compare their timestamps.
constexpr int64_t markMilliseconds = prerollMilliseconds + checkMilliseconds + 1000;

struct SegmentPlan {
    const char* path = nullptr;
    int32_t streamIndex = -1;
    AVCodecParameters* parameters = nullptr;  // a copy of the stream's, owned by the plan
    const PacketIndex* index = nullptr;       // set: segments read packets by it, no demuxer
    int16_t* buffer = nullptr;   // holds sample index origin at buffer[0]
    int64_t origin = 0;          // samples
    int64_t bufferSize = 0;      // samples
    int32_t rate = 0;            // Hz
    AVRational timeBase{0, 1};   // of the stream
    int64_t originPts = 0;       // timestamp of sample 0 (the first decoded frame)
    int64_t preroll = 0;         // samples
    int64_t check = 0;           // samples
    int64_t markRange = 0;       // samples
    JoinCheck joinCheck = JoinCheck::exact;
    DecodeProgress* progress = nullptr;
    std::atomic<bool> failed{false};
    std::atomic<bool> outOfMemory{false};  // a segment or a thread start ran out of memory
    ~SegmentPlan() { avcodec_parameters_free(&parameters); }
};

struct DecodeSegment {
    int64_t first = 0;             // samples, first index this segment writes into the buffer
    int64_t end = 0;               // samples, one past its last index in the buffer
    bool last = false;             // decodes to the end of the stream
    bool continues = false;        // continues the sequential decode, whose next index is first
    std::vector<int16_t> tail;     // samples from end on: the check window, or for the last
                                   // segment what did not fit in the buffer
    std::vector<DecoderPacketMark> headMarks;  // packets read before first + check
    std::vector<DecoderPacketMark> tailMarks;  // packets read near end
    int64_t reached = 0;           // samples, one past the last index decoded
    bool ok = false;
};

// The sample index of timestamp pts, false unless it falls exactly on a sample.
bool sampleIndex(const SegmentPlan& plan, int64_t pts, int64_t& index) {
    if (pts == AV_NOPTS_VALUE) return false;
    // A damaged file may carry any timestamp: the arithmetic must not overflow on it.
    __int128 scaled = (static_cast<__int128>(pts) - plan.originPts) * plan.timeBase.num * plan.rate;
    if (scaled % plan.timeBase.den != 0) return false;
    __int128 whole = scaled / plan.timeBase.den;
    if (whole > (__int128{1} << 62) || whole < -(__int128{1} << 62)) return false;
    index = static_cast<int64_t>(whole);
    return true;
}

// Writes the downmix of input.frame, which holds samples index on, where it belongs: the part
// in [first, end) into the buffer, the part from end on into the tail.
bool placeFrame(DecoderInput& input, DecodeSegment& segment, SegmentPlan& plan, int64_t index,
                std::vector<int16_t>& scratch) {
    int64_t count = input.frame->nb_samples;
    if (prepareDownmix(input) != count) return false;  // a rate change needs the resampler
    int64_t to = index + count;
    if (index >= segment.first && to <= segment.end)
        return downmixFrame(input, plan.buffer + (index - plan.origin), count) == count;
    scratch.resize(static_cast<size_t>(count));
    if (downmixFrame(input, scratch.data(), count) != count) return false;
    int64_t from = std::max(index, segment.first);
    int64_t inBuffer = std::max<int64_t>(std::min(to, segment.end) - from, 0);
    if (inBuffer > 0)
        std::memcpy(plan.buffer + (from - plan.origin), scratch.data() + (from - index),
                    static_cast<size_t>(inBuffer) * sizeof(int16_t));
    int64_t tailFrom = std::max(from, segment.end);
    int64_t tailLimit = segment.last ? INT64_MAX : plan.check;
    int64_t tailCount = std::min(to - tailFrom, tailLimit - static_cast<int64_t>(segment.tail.size()));
    if (tailCount > 0)
        segment.tail.insert(segment.tail.end(), scratch.data() + (tailFrom - index),
                            scratch.data() + (tailFrom - index) + tailCount);
    return true;
}

// Decodes one segment. A segment that seeked does not trust the first timestamps it sees: it
// counts samples from the seek and takes the offset to the timestamps once a run of frames
// agrees on it, since some demuxers stamp the odd frame a block off (Vorbis at block size
// changes) and the decoder's first output after a seek is warm-up. From then on frames are
// placed by count, and the timestamps may only disagree with the count in isolated frames.
bool decodeSegmentFrames(DecoderInput& input, DecodeSegment& segment, SegmentPlan& plan) {
    constexpr int32_t anchorFrames = 4;
    constexpr int32_t maxStrayFrames = 2;
    std::vector<int16_t> scratch;
    bool anchored = segment.continues;
    int64_t next = segment.continues ? segment.first : 0;  // index once anchored, count before
    int64_t runOffset = 0;
    int32_t run = 0;
    int32_t strays = 0;
    ProgressStep step{plan.progress};
    input.marks = &segment.headMarks;
    while (readDecodedFrame(input)) {
        if (plan.failed.load(std::memory_order_relaxed)) return false;
        AVFrame* frame = input.frame;
        if (frame->sample_rate != plan.rate) return false;
        int64_t count = frame->nb_samples;
        if (count <= 0) continue;
        int64_t stamped = 0;
        bool exact = sampleIndex(plan, frame->pts, stamped);
        if (!anchored) {
            int64_t offset = stamped - next;
            if (exact && run > 0 && offset == runOffset) {
                ++run;
            } else {
                run = exact ? 1 : 0;
                runOffset = offset;
            }
            next += count;
            if (run < anchorFrames) continue;
            anchored = true;
            next += runOffset;
            // The warm-up ran past the start: the samples before here are not known.
            if (next > segment.first) return false;
            continue;
        }
        int64_t index = next;
        if (!exact || stamped != index) {
            if (++strays > maxStrayFrames) return false;
        } else {
            strays = 0;
        }
        next = index + count;
        if (next <= segment.first) continue;  // pre-roll
        if (!placeFrame(input, segment, plan, index, scratch)) return false;
        step.add(next - std::max(index, segment.first));
        segment.reached = next;
        if (input.marks == &segment.headMarks && next >= segment.first + plan.check)
            input.marks = nullptr;
        if (!segment.last && input.marks == nullptr && next >= segment.end - plan.markRange)
            input.marks = &segment.tailMarks;
        if (!segment.last && next >= segment.end + plan.check) return true;
    }
    // Only the last segment may meet the end of the stream.
    return segment.last && segment.reached > segment.first;
}

// Decodes segment on opened (the sequential input) or on an input of its own that seeks a
// pre-roll before the segment's start.
void decodeSegmentOn(DecoderInput* opened, DecodeSegment& segment, SegmentPlan& plan) {
    DecoderInput own;
    InputCloser closer{own};
    DecoderInput* input = opened;
    if (input == nullptr) {
        input = &own;
        int64_t target = std::max<int64_t>(segment.first - plan.preroll, 0);
        int64_t pts = plan.originPts + av_rescale_q(target, AVRational{1, plan.rate}, plan.timeBase);
        if (plan.index != nullptr) {
            if (!openIndexedInput(own, plan.path, *plan.index, *plan.parameters, plan.timeBase)) {
                plan.failed = true;
                return;
            }
            seekIndexedInput(own, pts);
        } else if (!reopenDecoderInput(own, plan.path, plan.streamIndex, *plan.parameters) ||
                   av_seek_frame(own.format, own.streamIndex, pts, AVSEEK_FLAG_BACKWARD) < 0) {
            plan.failed = true;
            return;
        }
        own.outputRate = plan.rate;
    }
    segment.ok = decodeSegmentFrames(*input, segment, plan);
    input->marks = nullptr;
    if (!segment.ok) plan.failed = true;
}

// A decoding thread must not throw: the containers it grows (packet marks, the frame scratch,
// the tail) and the input's own allocations report a refused allocation only by throwing, and
// the decode then fails as a whole, since the sequential one would need the same memory.
void decodeSegment(DecoderInput* opened, DecodeSegment& segment, SegmentPlan& plan) {
    try {
        decodeSegmentOn(opened, segment, plan);
    } catch (const std::bad_alloc&) {
        segment.ok = false;
        plan.outOfMemory = true;
        plan.failed = true;
    }
}

// Every packet both segments read near their boundary must carry the same timestamp in both,
// and there must be such packets, so that a seek that guessed its timestamps is caught even
// where the audio is silent.
bool marksAgree(std::vector<DecoderPacketMark> before, std::vector<DecoderPacketMark> after) {
    auto byPos = [](const DecoderPacketMark& a, const DecoderPacketMark& b) {
        return a.pos != b.pos ? a.pos < b.pos : a.pts < b.pts;
    };
    std::sort(before.begin(), before.end(), byPos);
    std::sort(after.begin(), after.end(), byPos);
    // Packets that share a position (an Ogg page) may have been noted only in part where the
    // earlier segment started noting.
    int64_t partial = before.empty() ? -1 : before.front().pos;
    int64_t common = 0;
    for (const DecoderPacketMark& mark : after) {
        if (mark.pos < 0 || mark.pos == partial) continue;
        auto same = std::lower_bound(before.begin(), before.end(), DecoderPacketMark{mark.pos, INT64_MIN},
                                     byPos);
        if (same == before.end() || same->pos != mark.pos) continue;
        if (!std::binary_search(before.begin(), before.end(), mark, byPos)) return false;
        ++common;
    }
    return common > 0;
}

// Checks the joined segments and completes the buffer; false when they do not make the
// sequential result.
bool joinSegments(std::vector<DecodeSegment>& segments, SegmentPlan& plan, DecodedAudio& audio) {
    for (size_t k = 1; k < segments.size(); ++k) {
        const DecodeSegment& before = segments[k - 1];
        const DecodeSegment& after = segments[k];
        if (static_cast<int64_t>(before.tail.size()) != plan.check) return false;
        if (std::min(after.reached, after.end) < after.first + plan.check) return false;
        if (!windowsJoin(before.tail.data(), plan.buffer + after.first, plan.check, plan.rate,
                         plan.joinCheck))
            return false;
        if (!marksAgree(before.tailMarks, after.headMarks)) return false;
    }
    DecodeSegment& last = segments.back();
    if (last.reached <= plan.bufferSize) {
        audio.samples.resize(static_cast<size_t>(last.reached));
    } else {
        audio.samples.insert(audio.samples.end(), last.tail.begin(), last.tail.end());
    }
    return true;
}

bool startPlan(SegmentPlan& plan, const char* path, const DecoderInput& input, int32_t rate,
               int64_t originPts, const PacketIndex* index) {
    plan.path = path;
    plan.index = index;
    plan.streamIndex = input.streamIndex;
    plan.parameters = avcodec_parameters_alloc();
    plan.rate = rate;
    plan.timeBase = input.format->streams[input.streamIndex]->time_base;
    plan.originPts = originPts;
    plan.preroll = int64_t{rate} * prerollMilliseconds / 1000;
    plan.check = int64_t{rate} * checkMilliseconds / 1000;
    plan.markRange = int64_t{rate} * markMilliseconds / 1000;
    AVCodecID codec = input.codec->codec_id;
    // Only the noise differs after a seek; the packets and the rest of the spectrum are the same.
    plan.joinCheck = codec == AV_CODEC_ID_AAC || codec == AV_CODEC_ID_AAC_LATM ? JoinCheck::belowNoise
                                                                                 : JoinCheck::exact;
    return plan.parameters != nullptr &&
           avcodec_parameters_copy(plan.parameters, input.format->streams[input.streamIndex]->codecpar) >= 0;
}

// Seeks a second input into the part the sequential decode has already made and compares:
// a codec whose state never settles after a seek is found here, before the whole file is
// decoded twice.
bool seekSettles(const char* path, const DecoderInput& input, const DecodedAudio& audio,
                 int64_t originPts, const PacketIndex* index, int64_t at) {
    SegmentPlan plan;
    if (!startPlan(plan, path, input, audio.sampleRate, originPts, index)) return false;
    std::vector<int16_t> window(static_cast<size_t>(plan.check));
    plan.buffer = window.data();
    plan.origin = at;
    plan.bufferSize = plan.check;
    DecodeSegment probe;
    probe.first = at;
    probe.end = at + plan.check;
    decodeSegment(nullptr, probe, plan);
    return probe.ok && static_cast<int64_t>(audio.samples.size()) >= at + plan.check &&
           windowsJoin(audio.samples.data() + at, window.data(), plan.check, plan.rate, plan.joinCheck);
}

// Where each segment starts, in samples. The MP3 demuxer finds an exact position only by
// reading every frame header from the start, which costs about a twenty-fifth of decoding the
// same stretch; later segments are made shorter by that, so that all end together.
std::vector<int64_t> segmentStarts(const DecoderInput& input, int64_t stated, int32_t count) {
    std::vector<int64_t> starts(static_cast<size_t>(count));
    bool linearSeek = std::strcmp(input.format->iformat->name, "mp3") == 0;
    long double cost = linearSeek ? 0.04L : 0.0L;  // seeking per sample, decoding one is 1
    // With start s(k+1) = s(k) (1 - cost) + share, every segment takes share to seek and decode.
    long double share = cost > 0 ? stated * cost / (1.0L - powl(1.0L - cost, count))
                                 : static_cast<long double>(stated) / count;
    long double start = 0;
    for (int32_t k = 0; k < count; ++k) {
        starts[static_cast<size_t>(k)] = std::min(static_cast<int64_t>(start), stated);
        start = start * (1.0L - cost) + share;
    }
    return starts;
}

// Decodes the rest of the stream in segments, the first on input continuing the sequential
// decode already in audio.samples: parallel when the joined result is the sequential one,
// dropped when it cannot be trusted, failed when memory ran out.
SegmentedResult decodeParallel(const char* path, DecoderInput& input, DecodedAudio& audio,
                    int32_t segmentCount, int64_t stated, int64_t originPts, const PacketIndex* index,
                    DecodeProgress* progress) {
    SegmentPlan plan;
    if (!startPlan(plan, path, input, audio.sampleRate, originPts, index)) return SegmentedResult::dropped;
    plan.progress = progress;
    int64_t decoded = static_cast<int64_t>(audio.samples.size());
    audio.samples.resize(static_cast<size_t>(stated));
    plan.buffer = audio.samples.data();
    plan.bufferSize = stated;

    std::vector<DecodeSegment> segments(static_cast<size_t>(segmentCount));
    std::vector<int64_t> starts = segmentStarts(input, stated, segmentCount);
    for (int32_t k = 0; k < segmentCount; ++k) {
        DecodeSegment& segment = segments[static_cast<size_t>(k)];
        segment.first = starts[static_cast<size_t>(k)];
        segment.end = k + 1 == segmentCount ? stated : starts[static_cast<size_t>(k) + 1];
        segment.last = k + 1 == segmentCount;
    }
    segments[0].first = decoded;
    segments[0].continues = true;
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(segmentCount));
    bool refused = false;
    for (size_t k = 1; k < segments.size() && !plan.failed; ++k) {
        // std::thread reports a refused thread only by throwing, and nothing may leave here
        // while threads run: a thread the system refuses has the file decoded sequentially
        // instead, one that finds no memory for its start fails the decode.
        try {
            workers.emplace_back(decodeSegment, nullptr, std::ref(segments[k]), std::ref(plan));
        } catch (const std::system_error&) {
            refused = true;
            plan.failed = true;
        } catch (const std::bad_alloc&) {
            plan.outOfMemory = true;
            plan.failed = true;
        }
    }
    decodeSegment(&input, segments[0], plan);
    for (std::thread& worker : workers) worker.join();
    if (plan.outOfMemory) return SegmentedResult::failed;
    if (refused) {
        audio.fallback = "the system refused a thread";
    } else if (plan.failed) {
        audio.fallback = "a segment could not be placed";
    } else if (!joinSegments(segments, plan, audio)) {
        audio.fallback = "the joined segments differ";
    } else {
        return SegmentedResult::parallel;
    }
    return SegmentedResult::dropped;
}

}  // namespace

int32_t segmentCountFor(const DecoderInput& input, int32_t threads, int64_t stated, int32_t rate,
                        bool byPacketIndex) {
    // The exact MP3 seeks read frame headers from the file's start; segmentStarts shortens the
    // later segments by that cost, so an hour decodes as fast in 15 segments as in 8 or faster.
    const bool chosen = threads <= 0;
    if (chosen) threads = defaultDecodeThreads();
    if (threads < 2 || !isCompressedAudio(input)) return 1;
    // A demuxer that indexes every packet (MP4) builds that index again in each segment's
    // input, about 48 bytes a packet (60 minutes of AAC: 8 MB); the inputs the default choice
    // adds may hold at most a tenth of the samples' memory. Segments that read by the one
    // packet list taken from the first input hold no index of their own.
    const int64_t entries = avformat_index_get_entries_count(input.format->streams[input.streamIndex]);
    if (chosen && entries > 0 && !byPacketIndex) {
        const int64_t extra = stated * static_cast<int64_t>(sizeof(int16_t)) / 10 / (entries * 48);
        threads = static_cast<int32_t>(std::clamp<int64_t>(extra + 1, 1, threads));
    }
    if (stated < parallelMinimumSeconds * rate || stated > reserveLimit) return 1;
    if (!(input.format->pb != nullptr && (input.format->pb->seekable & AVIO_SEEKABLE_NORMAL)))
        return 1;
    if (input.frame->pts == AV_NOPTS_VALUE) return 1;
    // Timestamps must count whole samples (or samples whole ticks) to place a frame exactly.
    AVRational base = input.format->streams[input.streamIndex]->time_base;
    if (base.num <= 0 || base.den <= 0) return 1;
    if (base.den % rate != 0 && (static_cast<int64_t>(base.num) * rate) % base.den != 0) return 1;
    int64_t bySize = stated / (segmentMinimumSeconds * rate);
    return static_cast<int32_t>(std::clamp<int64_t>(bySize, 1, threads));
}

SegmentedResult decodeSegmented(const char* path, DecoderInput& input, DecodedAudio& audio,
                                int32_t segments, int64_t stated, int64_t originPts,
                                const PacketIndex* index, DecodeProgress* progress) {
    // The start is decoded sequentially up to past the point where seeking is tried out.
    int64_t settleAt = int64_t{audio.sampleRate} * (prerollMilliseconds + 1000) / 1000;
    int64_t settleEnd = settleAt + int64_t{audio.sampleRate} * checkMilliseconds / 1000;
    bool more = appendFrame(input, audio.samples);
    while (more && static_cast<int64_t>(audio.samples.size()) < settleEnd)
        more = readDecodedFrame(input) && appendFrame(input, audio.samples);
    if (!more || !seekSettles(path, input, audio, originPts, index, settleAt)) {
        audio.fallback = more ? "a seek does not settle" : "the stream ended before the seek check";
        if (more) decodeSequential(input, audio, false, progress);
        return SegmentedResult::sequential;
    }
    if (progress != nullptr) progress->done.store(static_cast<int64_t>(audio.samples.size()));
    const SegmentedResult result = decodeParallel(path, input, audio, segments, stated, originPts, index, progress);
    audio.packetsByIndex = result == SegmentedResult::parallel && index != nullptr;
    return result;
}
