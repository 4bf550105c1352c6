// Playback stream queries, moves and settings shared by the main loop, the key commands and
// shutdown. Positions are 64-bit signed byte offsets throughout the program, as the engine's.
#include "Playback.h"

#include "AudioEngine.h"

namespace {

constexpr long double kVolumeStep = 0.1L;
constexpr BassBool kNoRestart = 0;  // play on from the current position

// A stream of some length standing at its end: there once it has run out.
bool atItsEnd(const AudioState& audio) {
    const BassQword length = BASS_ChannelGetLength(audio.playbackStream, BASS_POS_BYTE);
    return length != 0 && length != ~BassQword{0} &&
           BASS_ChannelGetPosition(audio.playbackStream, BASS_POS_BYTE) == length;
}

// Playing, or stopped at its end: what was heard at a past moment may lie behind where the
// stream stands. Paused, or stopped short of its end (never played, or moved back from it),
// it stands where it stood.
bool mayHaveMovedOn(const AudioState& audio) {
    const BassDword state = BASS_ChannelIsActive(audio.playbackStream);
    return state == BASS_ACTIVE_PLAYING || (state == BASS_ACTIVE_STOPPED && atItsEnd(audio));
}

}  // namespace

bool isPlaying(const AudioState& audio) {
    return BASS_ChannelIsActive(audio.playbackStream) == BASS_ACTIVE_PLAYING;
}

bool isPausedOrStopped(const AudioState& audio) {
    const BassDword state = BASS_ChannelIsActive(audio.playbackStream);
    return state == BASS_ACTIVE_STOPPED || state == BASS_ACTIVE_PAUSED;
}

void pollPosition(AudioState& audio) {
    BassQword position = BASS_ChannelGetPosition(audio.playbackStream, BASS_POS_BYTE);
    audio.playPosition = static_cast<int64_t>(position);  // the engine's -1 for no stream stays -1
}

void pollPositionHeardAt(AudioState& audio, int64_t stampNs) {
    // Paused, or stopped short of its end, the position stands still: what was heard then is
    // where it stands now. A stream that ran to its end after the stamp stands at its length,
    // while what was heard at the stamp lay before it.
    if (stampNs == 0 || !mayHaveMovedOn(audio)) {
        pollPosition(audio);
        return;
    }
    BassQword position = audioPositionHeardAt(audio.playbackStream, stampNs, BASS_POS_BYTE);
    audio.playPosition = static_cast<int64_t>(position);
}

void convertPosition(AudioState& audio, const Timebase& timebase) {
    audio.playTime = positionToTime(timebase, audio.playPosition);
}

void moveStreamToPlayPosition(const AudioState& audio) {
    // A negative position becomes a huge unsigned one, which the engine refuses.
    BASS_ChannelSetPosition(audio.playbackStream, static_cast<BassQword>(audio.playPosition), BASS_POS_BYTE);
}

void playStream(const AudioState& audio) { BASS_ChannelPlay(audio.playbackStream, kNoRestart); }

void pauseStream(const AudioState& audio) { BASS_ChannelPause(audio.playbackStream); }

int32_t playbackFrequency(int32_t speedPercent, int32_t streamFrequency) {
    // The product is a 32-bit product: formed in 64 bits and truncated on purpose.
    int64_t product = int64_t{speedPercent} * streamFrequency;
    return wrapToInt32(product) / 100;
}

void applyPlaybackSpeed(const AudioState& audio, int32_t speedPercent) {
    int32_t frequency = playbackFrequency(speedPercent, audio.streamFrequency);
    BASS_ChannelSetAttribute(audio.playbackStream, BASS_ATTRIB_FREQ, static_cast<float>(frequency));
}

void stepChannelVolume(AudioState& audio, bool up) {
    BASS_ChannelGetAttribute(audio.playbackStream, BASS_ATTRIB_VOL, &audio.channelVolume);
    if (up) {
        if (audio.channelVolume < 1.0f) {
            audio.channelVolume = static_cast<float>(audio.channelVolume + kVolumeStep);
        }
    } else {
        if (audio.channelVolume > 0.0f) {
            audio.channelVolume = static_cast<float>(audio.channelVolume - kVolumeStep);
        }
    }
    BASS_ChannelSetAttribute(audio.playbackStream, BASS_ATTRIB_VOL, audio.channelVolume);
}

void stepGlobalVolume(AudioState& audio, bool up) {
    audio.globalVolume = BASS_GetVolume();
    if (up) {
        if (audio.globalVolume < 1.0f) {
            audio.globalVolume = static_cast<float>(audio.globalVolume + kVolumeStep);
            if (audio.globalVolume > 1.0f) audio.globalVolume = 1.0f;
        }
    } else {
        if (audio.globalVolume > 0.0f) {
            audio.globalVolume = static_cast<float>(audio.globalVolume - kVolumeStep);
            if (audio.globalVolume < 0.0f) audio.globalVolume = 0.0f;
        }
    }
    BASS_SetVolume(audio.globalVolume);
}

void closeAudio(const AudioState& audio) {
    BASS_StreamFree(audio.playbackStream);
    BASS_Stop();
    BASS_Free();
}
