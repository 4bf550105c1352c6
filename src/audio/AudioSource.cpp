// Opening the audio at start-up: the engine, the playback stream by name or derived from the
// subtitle name, the initial volumes and the timebase. It does not end the process; the
// caller turns a failure into the exit code.
#include "AudioSource.h"

#include <utility>

#include "AudioEngine.h"

namespace {

constexpr size_t kNameLimit = 255;  // bytes of a file name the program keeps
constexpr BassDword kPlaybackFlags = BASS_STREAM_PRESCAN | BASS_SAMPLE_MONO;

// Starts the decode of name; a name the engine refuses up front counts as a failed try, so
// the next name (if any) is started instead.
void beginTry(AudioState& audio, AudioOpening& opening, std::string name) {
    for (;;) {
        audio.audioFileName = std::move(name);
        opening.pending = audioLoadBegin(audio.audioFileName.c_str(), kPlaybackFlags) != 0;
        if (opening.pending || opening.nextName.empty()) return;
        name = std::exchange(opening.nextName, std::string());
    }
}

// Ends the running try (audioLoadFinish waits for it); when it gave no stream, the next name
// is tried.
void settleTry(AudioState& audio, AudioOpening& opening) {
    opening.stream = audioLoadFinish();
    opening.pending = false;
    if (opening.stream == 0 && !opening.nextName.empty()) {
        beginTry(audio, opening, std::exchange(opening.nextName, std::string()));
    }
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
    AudioOpening opening;
    if (!beginOpenAudio(audio, opening, audioArgument, subtitleArgument)) {
        return OpenAudioResult::engineFailed;
    }
    return finishOpenAudio(audio, timebase, opening);
}

void prepareAudioProcess() { audioPrepareProcess(); }

bool beginOpenAudio(AudioState& audio, AudioOpening& opening, std::string_view audioArgument,
                    std::string_view subtitleArgument) {
    opening = AudioOpening{};
    if (BASS_Init(-1, 44100, 0, nullptr, nullptr) == 0) {
        return false;
    }
    BASS_Start();
    const std::string_view argument = audioArgument.substr(0, kNameLimit);
    if (argument != "=") {
        beginTry(audio, opening, std::string(argument));
    } else {
        opening.nextName = derivedAudioName(subtitleArgument, ".mp3");
        beginTry(audio, opening, derivedAudioName(subtitleArgument, ".wav"));
    }
    return true;
}

bool pollOpenAudio(AudioState& audio, AudioOpening& opening, int64_t& done, int64_t& expected) {
    done = 0;
    expected = 0;
    while (opening.pending) {
        if (audioLoadPoll(done, expected)) {
            return true;
        }
        settleTry(audio, opening);
    }
    return false;
}

OpenAudioResult finishOpenAudio(AudioState& audio, Timebase& timebase, AudioOpening& opening) {
    while (opening.pending) {
        settleTry(audio, opening);
    }
    const BassHandle stream = opening.stream;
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
    int32_t bytesPerSample = (flags & BASS_SAMPLE_8BITS) != 0 ? 1 : 2;
    if ((flags & BASS_SAMPLE_FLOAT) != 0) {
        bytesPerSample += 2;
    }
    return timebaseFor(frequency, channels, bytesPerSample);
}

void releaseAudioFileName(AudioState& audio) {
    std::string().swap(audio.audioFileName);
}
