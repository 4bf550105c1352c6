// Opening the audio at start-up: the engine, the playback stream by name or derived from the
// subtitle name, the initial volumes and the timebase. It does not end the process; the
// caller turns a failure into the exit code.
#include "AudioSource.h"

#include "AudioEngine.h"

namespace {

constexpr size_t kNameLimit = 255;  // bytes of a file name the program keeps
constexpr BassDword kPlaybackFlags = BASS_STREAM_PRESCAN | BASS_SAMPLE_MONO;

BassHandle createPlaybackStream(AudioState& audio, std::string name) {
    audio.audioFileName = std::move(name);
    return BASS_StreamCreateFile(0, audio.audioFileName.c_str(), 0, 0, kPlaybackFlags);
}

}  // namespace

std::string derivedAudioName(std::string_view subtitleName, std::string_view extension) {
    std::string_view name = subtitleName.substr(0, kNameLimit);
    // The last dot anywhere in the name (a folder's too) ends the stem, unless it is the
    // final character: "talk." keeps its dot and becomes "talk..wav".
    if (name.size() >= 2) {
        const size_t dot = name.rfind('.', name.size() - 2);
        if (dot != std::string_view::npos) {
            name = name.substr(0, dot);
        }
    }
    std::string result(name);
    result += extension;
    if (result.size() > kNameLimit) {
        result.resize(kNameLimit);
    }
    return result;
}

OpenAudioResult openAudio(AudioState& audio, Timebase& timebase, std::string_view audioArgument,
                          std::string_view subtitleArgument) {
    if (BASS_Init(-1, 44100, 0, nullptr, nullptr) == 0) {
        return OpenAudioResult::engineFailed;
    }
    BASS_Start();
    const std::string_view argument = audioArgument.substr(0, kNameLimit);
    BassHandle stream = 0;
    if (argument != "=") {
        stream = createPlaybackStream(audio, std::string(argument));
    } else {
        stream = createPlaybackStream(audio, derivedAudioName(subtitleArgument, ".wav"));
        if (stream == 0) {
            stream = createPlaybackStream(audio, derivedAudioName(subtitleArgument, ".mp3"));
        }
    }
    if (stream == 0) {
        releaseAudioFileName(audio);
        BASS_Stop();
        BASS_Free();
        return OpenAudioResult::fileFailed;
    }
    audio.playbackStream = stream;
    audio.globalVolume = BASS_GetVolume();
    BASS_ChannelGetAttribute(stream, BASS_ATTRIB_VOL, &audio.channelVolume);
    BassChannelInfo info;
    BASS_ChannelGetInfo(stream, &info);
    audio.streamFrequency = static_cast<int32_t>(info.freq);
    timebase = makeTimebase(static_cast<int32_t>(info.freq), static_cast<int32_t>(info.chans), info.flags);
    audio.playTime = CueTime{};
    return OpenAudioResult::opened;
}

Timebase makeTimebase(int32_t frequency, int32_t channels, uint32_t flags) {
    int64_t bytesPerSample = (flags & BASS_SAMPLE_8BITS) != 0 ? 1 : 2;
    if ((flags & BASS_SAMPLE_FLOAT) != 0) {
        bytesPerSample += 2;
    }
    Timebase timebase;
    timebase.bytesPerSecond = lowPositionBits(lowPositionBits(channels * bytesPerSample) * int64_t{frequency});
    timebase.bytesPerMinute = lowPositionBits(int64_t{timebase.bytesPerSecond} * 60);
    timebase.bytesPerHour = lowPositionBits(int64_t{timebase.bytesPerMinute} * 60);
    return timebase;
}

void releaseAudioFileName(AudioState& audio) {
    std::string().swap(audio.audioFileName);
}
