// Playback stream queries and moves shared by the main loop and the key commands.
// Positions are 32-bit signed byte offsets throughout the program; the engine speaks 64 bits.
#include "Playback.h"

#include "AudioEngine.h"

bool isPlaying(const AudioState& audio) {
    return BASS_ChannelIsActive(audio.playbackStream) == BASS_ACTIVE_PLAYING;
}

int32_t lowPositionBits(int64_t position) {
    // Through uint32_t so that the narrowing is the defined modulo conversion.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(position)));
}

void pollPosition(AudioState& audio) {
    BassQword position = BASS_ChannelGetPosition(audio.playbackStream, BASS_POS_BYTE);
    audio.playPosition = lowPositionBits(static_cast<int64_t>(position));
}

void convertPosition(AudioState& audio, const Timebase& timebase) {
    audio.playTime = positionToTime(timebase, audio.playPosition);
}

void moveStreamToPlayPosition(const AudioState& audio) {
    int64_t extended = audio.playPosition;  // sign extension: a negative position stays negative
    BASS_ChannelSetPosition(audio.playbackStream, static_cast<BassQword>(extended), BASS_POS_BYTE);
}
