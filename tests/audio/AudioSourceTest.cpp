// Opening the audio: the name derived from the subtitle name, the .wav then .mp3 tries, the
// 255-character cuts, the failures and what each leaves behind, on SDL's dummy driver.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AudioEngine.h"
#include "AudioSource.h"
#include "engine_media.h"

namespace {

// Frees what a successful openAudio left running.
void closeAudio(AudioState& audio) {
    // The stream is freed while its engine is still up. Freeing the engine last lets the next
    // openAudio start from nothing.
    BASS_StreamFree(audio.playbackStream);
    BASS_Stop();
    BASS_Free();
}

bool makeMp3(const std::string& wav, const std::string& mp3) {
    // ffmpeg has to be on the path. It picks the MP3 format from the output name, -y overwrites
    // without asking and -nostdin keeps it from reading the test's input.
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + wav + "' '" + mp3 + "'";
    return std::system(command.c_str()) == 0;
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The size is compared first, because for a text shorter than the tail the unsigned
    // subtraction would wrap and compare would throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// The name is cut to 255 characters, then everything from its last dot on is dropped unless that
// dot is the final character, in which case an earlier dot is used. The extension is appended and
// the result is cut to 255 again. So "a.b." is cut at its first dot and gives "a.wav".
TEST(DerivedAudioName, CutsAtTheLastDotThatIsNotFinal) {
    struct Row {
        std::string subtitle, extension, expected;
    };
    const std::string a250(250, 'a');
    const std::string c253(253, 'c');
    // The long rows trace both cuts. 253 letters plus ".wav" make 257 characters, and the last two
    // are lost, which leaves ".w". 254 letters plus ".x" are first cut to 255, so the dot becomes
    // final and is no cut point; of the appended extension nothing fits.
    const Row rows[] = {
        {"talk.srt", ".wav", "talk.wav"},
        {"talk.srt", ".mp3", "talk.mp3"},
        {"talk", ".wav", "talk.wav"},
        {"talk.", ".wav", "talk..wav"},      // a final dot is no cut point
        {"a.b.", ".wav", "a.wav"},
        {".srt", ".wav", ".wav"},
        {"my.dir\\talk", ".wav", "my.wav"},  // the last dot anywhere in the name
        {"x.y.z", ".mp3", "x.y.mp3"},
        {"", ".wav", ".wav"},
        {".", ".wav", "..wav"},
        {a250 + ".srt", ".wav", a250 + ".wav"},
        {c253 + ".s", ".wav", c253 + ".w"},                    // the result is cut to 255
        {std::string(255, 'd') + ".srt", ".wav", std::string(255, 'd')},  // the name first
        {std::string(254, 'e') + ".x", ".wav", std::string(254, 'e') + "."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(derivedAudioName(row.subtitle, row.extension), row.expected) << row.subtitle;
    }
}

TEST(OpenAudio, NamedFileOpensWithVolumesFormatAndTimebase) {
    TempFolder dir;
    const std::string wav = dir.file("speech.wav");
    // 4410 samples of 16-bit mono are 8820 bytes, a tenth of a second. The timebase follows from
    // the same format: 44100 * 2 = 88200 bytes per second, then times 60 and 3600.
    ASSERT_TRUE(writeWav(wav, 44100, 1, toneSamples(44100, 200, 4410, 0.0, 0.5)));
    useAudioDriver("");
    AudioState audio;
    // A time other than zero, so that the reset done by opening can be seen.
    audio.playTime = CueTime{.hours = 1, .minutes = 2, .seconds = 3, .centiseconds = 4};
    Timebase timebase;
    ASSERT_EQ(openAudio(audio, timebase, wav, "ignored.srt"), OpenAudioResult::opened);
    EXPECT_NE(audio.playbackStream, 0u);
    EXPECT_EQ(audio.audioFileName, wav);
    EXPECT_EQ(audio.streamFrequency, 44100);
    EXPECT_EQ(audio.globalVolume, 1.0f);
    EXPECT_EQ(audio.channelVolume, 1.0f);
    EXPECT_EQ(audio.playTime, CueTime{});
    EXPECT_EQ(timebase.bytesPerSecond, 88200);
    EXPECT_EQ(timebase.bytesPerMinute, 5292000);
    EXPECT_EQ(timebase.bytesPerHour, 317520000);
    EXPECT_EQ(BASS_ChannelIsActive(audio.playbackStream), BASS_ACTIVE_STOPPED) << "not started yet";
    // Only the name is given up here; the stream handle stays valid and is still freed by
    // closeAudio.
    releaseAudioFileName(audio);
    EXPECT_TRUE(audio.audioFileName.empty());
    EXPECT_EQ(BASS_ChannelGetLength(audio.playbackStream, BASS_POS_BYTE), 8820u) << "the stream outlives the name";
    closeAudio(audio);
}

TEST(OpenAudio, EqualsSignTriesWavThenMp3BesideTheSubtitles) {
    struct Row {
        bool wav, mp3;
        const char* subtitle;  // in the temp dir
        const char* chosen;    // file name opened, nullptr for none
    };
    const Row rows[] = {
        {true, true, "talk.srt", "talk.wav"},
        {false, true, "talk.srt", "talk.mp3"},
        {true, false, "talk", "talk.wav"},
        {false, true, "talk.txt", "talk.mp3"},
        {false, false, "talk.srt", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.wav << row.mp3 << " " << row.subtitle);
        // A new folder for each row keeps files made for an earlier row from being found.
        TempFolder dir;
        const std::string source = dir.file("source.wav");
        // The two candidates differ in sample rate, so the timebase tells which one was opened:
        // 48000 * 2 = 96000 for the MP3 made from this source, 22050 * 2 = 44100 for the WAV. The
        // source has another stem, so the derived names cannot hit it.
        ASSERT_TRUE(writeWav(source, 48000, 1, toneSamples(48000, 300, 9600, 0.0, 0.5)));
        if (row.mp3) {
            ASSERT_TRUE(makeMp3(source, dir.file("talk.mp3")));
        }
        if (row.wav) {
            ASSERT_TRUE(writeWav(dir.file("talk.wav"), 22050, 1, toneSamples(22050, 300, 2205, 0.0, 0.5)));
        }
        useAudioDriver("");
        AudioState audio;
        Timebase timebase;
        const OpenAudioResult result = openAudio(audio, timebase, "=", dir.file(row.subtitle));
        if (row.chosen == nullptr) {
            EXPECT_EQ(result, OpenAudioResult::fileFailed);
            EXPECT_TRUE(audio.audioFileName.empty()) << "the name is released";
            // BASS_GetVolume answers -1 when no engine is initialised. That is also why this row
            // goes on without closeAudio.
            EXPECT_EQ(BASS_GetVolume(), -1.0f) << "the engine is stopped and freed";
            continue;
        }
        ASSERT_EQ(result, OpenAudioResult::opened);
        EXPECT_EQ(audio.audioFileName, dir.file(row.chosen));
        EXPECT_EQ(timebase.bytesPerSecond, endsWith(row.chosen, ".wav") ? 44100 : 96000);
        closeAudio(audio);
    }
}

TEST(OpenAudio, OnlyAnExactEqualsSignDerivesAndLongArgumentsAreCut) {
    TempFolder dir;
    // A name of exactly 255 characters with the temp dir in front.
    const std::string stem = dir.file("");
    // Leaves room for the padding below; with a longer stem the unsigned subtraction could wrap. A
    // stem of 20 characters gets 231 letters and the four of ".wav", 255 in all.
    ASSERT_LT(stem.size(), 200u);
    const std::string longName = stem + std::string(255 - stem.size() - 4, 'n') + ".wav";
    ASSERT_EQ(longName.size(), 255u);
    ASSERT_TRUE(writeWav(longName, 8000, 1, toneSamples(8000, 300, 800, 0.0, 0.5)));
    // This file is what "=" would find, so the failure of "==" below cannot come from a missing
    // candidate.
    ASSERT_TRUE(writeWav(dir.file("talk.wav"), 8000, 1, toneSamples(8000, 300, 800, 0.0, 0.5)));
    useAudioDriver("");
    AudioState audio;
    Timebase timebase;
    // The argument has 264 characters, and only its first 255 name a file that exists.
    ASSERT_EQ(openAudio(audio, timebase, longName + "-and-more", "x.srt"), OpenAudioResult::opened);
    EXPECT_EQ(audio.audioFileName, longName);
    EXPECT_EQ(timebase.bytesPerSecond, 16000);
    closeAudio(audio);

    AudioState twice;
    EXPECT_EQ(openAudio(twice, timebase, "==", dir.file("talk.srt")), OpenAudioResult::fileFailed)
        << "\"==\" is a file name, not the derivation";
    EXPECT_TRUE(twice.audioFileName.empty());
}

TEST(OpenAudio, FilesThatCannotBeOpenedAndAMissingEngineFail) {
    TempFolder dir;
    // The name ends in .wav but the content is text, so the extension alone must not be enough to
    // open it.
    const std::string text = dir.file("notes.wav");
    std::FILE* file = std::fopen(text.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("plain text, not audio\n", file);
    std::fclose(file);
    // Three failures: no such file, a file that is not audio, and an empty name. The empty one is
    // spelled std::string() because the elements of the braced list must share one type.
    for (const std::string& name : {dir.file("missing.wav"), text, std::string()}) {
        useAudioDriver("");
        AudioState audio;
        Timebase timebase;
        EXPECT_EQ(openAudio(audio, timebase, name, "x.srt"), OpenAudioResult::fileFailed) << name;
        EXPECT_TRUE(audio.audioFileName.empty());
        EXPECT_EQ(audio.playbackStream, 0u);
        EXPECT_EQ(BASS_GetVolume(), -1.0f) << "the engine is down again";
    }
    const std::string wav = dir.file("fine.wav");
    ASSERT_TRUE(writeWav(wav, 8000, 1, toneSamples(8000, 300, 800, 0.0, 0.5)));
    // The file is a good one, so only the engine can fail here, and the result has to say so
    // instead of blaming the file.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    AudioState audio;
    Timebase timebase;
    EXPECT_EQ(openAudio(audio, timebase, wav, "x.srt"), OpenAudioResult::engineFailed);
    EXPECT_TRUE(audio.audioFileName.empty());
    EXPECT_EQ(audio.playbackStream, 0u);
}
