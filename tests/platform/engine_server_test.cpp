// The audio engine on its own stream through a private PulseAudio server that the tests
// start (a null sink; its own runtime folder, home and configuration): which output is
// picked, play, pause, seek, the run to the end, the rest while nothing plays, the
// position heard at past times, and the server killed under playback and started again.
// Linux only; skipped where no server program is installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "AudioEngine.h"
#include "MonotonicClock.h"
#include "engine_checks.h"
#include "engine_media.h"

namespace {

constexpr BassDword kPlayFlags = BASS_STREAM_PRESCAN | BASS_SAMPLE_MONO;



// A private sound server with a null sink for the tests below: its own runtime folder, home
// and configuration, reached through PULSE_SERVER; stopped with the test. It can be killed
// and started again on the same socket. PulseAudio is one program; PipeWire is three
// (pipewire, WirePlumber, which makes the null sink, and pipewire-pulse, whose socket the
// engine reaches) on a session bus of their own.
enum class ServerKind { pulseAudio, pipeWire };

struct PrivateServer {
    TempFolder dir{"server"};
    const ServerKind kind;
    std::vector<pid_t> pids;  // the server's programs while it runs
    pid_t bus = -1;           // PipeWire's session bus
    bool missing = false;     // no server program here
    bool up = false;

    explicit PrivateServer(ServerKind serverKind = ServerKind::pulseAudio) : kind(serverKind) {
        for (const std::string& program : programs()) {
            if (access(program.c_str(), X_OK) != 0) missing = true;
        }
        if (kind == ServerKind::pipeWire && access("/usr/bin/dbus-daemon", X_OK) != 0) missing = true;
        if (missing) return;
        const std::string run = dir.file("run");
        mkdir(run.c_str(), 0700);
        mkdir(dir.file("home").c_str(), 0700);
        mkdir(dir.file("config").c_str(), 0700);
        writeFile(dir.file("daemon.conf"), "");
        writeFile(dir.file("client.conf"), "autospawn = no\n");
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        setenv("HOME", dir.file("home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", (run + "/pulse").c_str(), 1);
        setenv("PULSE_STATE_PATH", dir.file("home").c_str(), 1);
        setenv("PULSE_CONFIG", dir.file("daemon.conf").c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", dir.file("client.conf").c_str(), 1);
        const std::string socket = run + "/pulse/native";
        setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        unsetenv("PULSE_SINK");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (kind == ServerKind::pipeWire) {
            const std::string address = "unix:path=" + run + "/bus";
            bus = spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--address=" + address}, "bus.log");
            for (int32_t i = 0; i < 200 && access((run + "/bus").c_str(), F_OK) != 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        }
        start("server");
    }
    const char* name() const { return kind == ServerKind::pulseAudio ? "pulseaudio" : "pipewire"; }
    std::vector<std::string> programs() const {
        if (kind == ServerKind::pulseAudio) return {"/usr/bin/pulseaudio"};
        return {"/usr/bin/pipewire", "/usr/bin/wireplumber", "/usr/bin/pipewire-pulse"};
    }
    // Runs argv with its output in the log file logName; its process id.
    pid_t spawn(const std::vector<std::string>& argv, const std::string& logName) {
        const std::string log = dir.file(logName);
        const pid_t child = fork();
        if (child == 0) {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(out, 2);
            std::vector<char*> args;
            for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        return child;
    }
    // Starts the server (the environment set above) and waits until it answers with a sink.
    // Its programs' logs are named after logName.
    void start(const std::string& logName) {
        const std::string socket = dir.file("run") + "/pulse/native";
        up = false;
        if (kind == ServerKind::pulseAudio) {
            pids.push_back(spawn({programs()[0], "-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
                                  "--log-target=stderr", "-L", "module-null-sink", "-L",
                                  "module-native-protocol-unix"},
                                 logName + ".log"));
        } else {
            for (const std::string& program : programs()) {
                pids.push_back(spawn({program}, logName + "-" + program.substr(program.rfind('/') + 1) + ".log"));
            }
        }
        for (int32_t i = 0; i < 200 && !up; ++i) {
            up = access(socket.c_str(), F_OK) == 0 &&
                 std::system("pactl list short sinks 2>/dev/null | grep -q .") == 0;
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Kills the server outright, every program of it (no goodbye to its clients); returned
    // once it is gone.
    void killNow() {
        for (const pid_t pid : pids) kill(pid, SIGKILL);
        for (const pid_t pid : pids) waitpid(pid, nullptr, 0);
        pids.clear();
        up = false;
    }
    ~PrivateServer() {
        for (const pid_t pid : pids) kill(pid, SIGTERM);
        for (const pid_t pid : pids) waitpid(pid, nullptr, 0);
        if (bus > 0) {
            kill(bus, SIGTERM);
            waitpid(bus, nullptr, 0);
        }
        unsetenv("PULSE_SERVER");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;
};

#define START_SERVER_OF_KIND(server, serverKind)                                            \
    PrivateServer server{serverKind};                                                       \
    if (server.missing) GTEST_SKIP() << "no " << server.name() << " programs to run a server"; \
    ASSERT_TRUE(server.up) << "the private " << server.name() << " server did not come up"

#define START_PRIVATE_SERVER(server) START_SERVER_OF_KIND(server, ServerKind::pulseAudio)

// A null sink that has been idle renders in blocks of up to 2 s and takes a new stream's
// latency only at the end of the block under way: the first sound of a stream opened on it
// is heard up to 2 s late. The tests start once that has passed.
void settleServer() { sleepMs(2500); }

}  // namespace

TEST(AudioEngineOnServer, TheServersOwnStreamIsPickedUnlessAnSdlDriverIsNamed) {
    START_PRIVATE_SERVER(server);
    struct Row {
        const char* driver;  // SDL_AUDIODRIVER, null: unset
        std::string output;
    };
    const Row rows[] = {{nullptr, "pulse"}, {"pulseaudio", "pulse"}, {"pipewire", "pulse"}, {"dummy", "sdl"}};
    for (const Row& row : rows) {
        if (row.driver == nullptr) {
            unsetenv("SDL_AUDIODRIVER");
        } else {
            setenv("SDL_AUDIODRIVER", row.driver, 1);
        }
        ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0) << (row.driver ? row.driver : "unset");
        EXPECT_EQ(audioOutputName(), row.output) << (row.driver ? row.driver : "unset");
        EXPECT_EQ(audioOutputFormat().frequency, 44100);
        EXPECT_NE(BASS_Free(), 0);
    }
    EXPECT_STREQ(audioOutputName(), "");
}

// Whether the server's stream of this process is corked (nothing to play), from pactl.
static std::string corkedState() {
    std::FILE* pipe = popen("pactl list sink-inputs 2>/dev/null", "r");
    if (pipe == nullptr) return "";
    std::string text;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        text += line;
    }
    pclose(pipe);
    const size_t at = text.find("Corked: ");
    return at == std::string::npos ? "" : text.substr(at + 8, text.find('\n', at) - at - 8);
}

TEST(AudioEngineOnServer, PlaysPausesSeeksAndRunsToTheEndAtHeardPositions) {
    START_PRIVATE_SERVER(server);
    unsetenv("SDL_AUDIODRIVER");
    TempFolder dir;
    const std::string wav = dir.file("tone.wav");
    const int64_t count = 44100;
    ASSERT_TRUE(writeWav(wav, 44100, 1, toneSamples(44100, 441, count, 0.3, 0.2)));
    ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    ASSERT_STREQ(audioOutputName(), "pulse");
    const BassHandle stream = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, kPlayFlags);
    ASSERT_NE(stream, 0u);
    settleServer();

    ASSERT_NE(BASS_ChannelPlay(stream, 0), 0);
    const auto start = std::chrono::steady_clock::now();
    // The first sample is heard after what the server holds; from then on in real time.
    BassQword position = 0;
    while ((position = BASS_ChannelGetPosition(stream, BASS_POS_BYTE)) == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
        sleepMs(1);
    }
    ASSERT_GT(position, 0u) << "playback did not start";
    const auto heardFrom = std::chrono::steady_clock::now();
    // Nothing is heard before the play: a loaded machine may see the first position late,
    // with more than a poll's worth already heard, but never more than the time since the play.
    const auto first = static_cast<double>(position / 2);
    EXPECT_LE(first, std::chrono::duration<double>(heardFrom - start).count() * 44100 + 44100 * 0.010);
    EXPECT_EQ(corkedState(), "no");
    sleepMs(200);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - heardFrom).count();
    const auto played = static_cast<double>(BASS_ChannelGetPosition(stream, BASS_POS_BYTE) / 2) - first;
    // From there in real time: never ahead of it, behind only as far as a server starved on a
    // loaded machine may fall.
    EXPECT_LE(played, elapsed * 44100 + 44100 * 0.010);
    EXPECT_GE(played, elapsed * 44100 - 44100 * 0.050);

    ASSERT_NE(BASS_ChannelPause(stream), 0);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
    const BassQword held = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    sleepMs(300);
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), held) << "paused means still";
    EXPECT_EQ(corkedState(), "yes") << "a paused output rests";

    // From the rest, the output starts again from exactly where it was held.
    ASSERT_NE(BASS_ChannelPlay(stream, 0), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), held);
    sleepMs(100);
    EXPECT_GT(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), held);
    ASSERT_NE(BASS_Stop(), 0);
    const BassQword stopped = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    sleepMs(100);
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), stopped);
    ASSERT_NE(BASS_Start(), 0);
    ASSERT_NE(BASS_ChannelSetPosition(stream, static_cast<BassQword>(count * 2 - 4410 * 2), BASS_POS_BYTE), 0);
    EXPECT_GE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), static_cast<BassQword>(count * 2 - 4410 * 2));
    ASSERT_TRUE(waitUntilStopped(stream, 0.2));
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), static_cast<BassQword>(count * 2));
    EXPECT_NE(BASS_Free(), 0);
}

TEST(AudioEngineOnServer, PositionHeardAtAnswersWhatWasHeardThen) {
    START_PRIVATE_SERVER(server);
    unsetenv("SDL_AUDIODRIVER");
    TempFolder dir;
    const std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(writeWav(wav, 44100, 1, toneSamples(44100, 100, 44100 * 3, 0.3, 0.2)));
    ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    ASSERT_STREQ(audioOutputName(), "pulse");
    settleServer();
    checkPositionHeardAt(wav);
    EXPECT_NE(BASS_Free(), 0);
}

namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point from) {
    return std::chrono::duration<double>(SteadyClock::now() - from).count();
}

// Polls check every 10 ms until it holds or seconds have passed; whether it held.
template <typename Check>
bool waitFor(double seconds, Check check) {
    const auto start = SteadyClock::now();
    while (!check()) {
        if (secondsSince(start) > seconds) return false;
        sleepMs(10);
    }
    return true;
}

BassQword positionOf(BassHandle stream) { return BASS_ChannelGetPosition(stream, BASS_POS_BYTE); }

// Plays stream on a settled server until a second has been heard; the position then.
BassQword playASecond(BassHandle stream) {
    settleServer();
    if (BASS_ChannelPlay(stream, 0) == 0 || !waitFor(3.0, [&] { return positionOf(stream) > 0; })) return 0;
    sleepMs(1000);
    return positionOf(stream);
}

// The server killed under playback and started again: the stream is held where it was heard
// at the loss, a mark during the loss takes that position, and once the server is back one
// play plays on from there in real time.
void checkALostServersReturn(PrivateServer& server) {
    unsetenv("SDL_AUDIODRIVER");
    TempFolder dir;
    ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    ASSERT_STREQ(audioOutputName(), "pulse");
    const BassHandle stream = toneStream(dir, 20);
    ASSERT_NE(stream, 0u) << "no stream on a tone";
    ASSERT_GT(playASecond(stream), 0u) << "playback did not start";

    // The loss: what was heard up to it is kept, nothing after it.
    const auto readAt = SteadyClock::now();
    const BassQword before = positionOf(stream);
    server.killNow();
    const double readToKill = secondsSince(readAt);
    EXPECT_TRUE(waitFor(3.0, [&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_PAUSED; }))
        << "still " << BASS_ChannelIsActive(stream) << " 3 s after the server was killed";
    const BassQword lost = positionOf(stream);
    EXPECT_GE(lost, before);
    EXPECT_LE(static_cast<double>(lost - before) / 2, (readToKill + 0.010) * 44100)
        << "held " << static_cast<double>(lost - before) / 2 / 44.1 << " ms past the read, "
        << readToKill * 1000 << " ms before the kill";
    EXPECT_STREQ(audioOutputName(), "none");
    sleepMs(300);
    const int64_t duringLoss = monotonicNanoseconds();
    sleepMs(300);
    // Every call goes on working: the position stays, a mark during the loss takes it, a play
    // finds no output yet.
    EXPECT_EQ(positionOf(stream), lost) << "moved while the server was gone";
    EXPECT_EQ(audioPositionHeardAt(stream, duringLoss, BASS_POS_BYTE), lost);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
    BASS_ChannelPlay(stream, 0);
    EXPECT_EQ(positionOf(stream), lost);

    // The server back: within a reopening or two, one play plays on from where it was lost.
    server.start("server-again");
    ASSERT_TRUE(server.up) << "the private server did not come up again";
    const auto back = SteadyClock::now();
    EXPECT_TRUE(waitFor(2.5, [&] { return BASS_ChannelPlay(stream, 0) != 0; }))
        << "no play took within 2.5 s of the server's return";
    const double playAfter = secondsSince(back);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    EXPECT_EQ(positionOf(stream), lost) << "a play starts where the stream was held";
    const auto played = SteadyClock::now();
    // A null sink that has just started takes the new stream's latency at the end of its first
    // block: the first sound may be up to 2 s late, and the position waits for it.
    EXPECT_TRUE(waitFor(3.0, [&] { return positionOf(stream) > lost; }))
        << "the position never moved on after the server's return";
    const double heardAfter = secondsSince(played);
    sleepMs(200);
    const auto from = SteadyClock::now();
    const BassQword first = positionOf(stream);
    sleepMs(1000);
    const BassQword second = positionOf(stream);
    const double rate = static_cast<double>(second - first) / 2 / 44100 / secondsSince(from);
    EXPECT_NEAR(rate, 1.0, 0.05) << "seconds heard per second after the return";
    EXPECT_GE(first, lost);
    std::printf("%s: held %.1f ms past the last read (read %.1f ms before the kill); play took %.2f s after the "
                "return, heard %.2f s after it; %.3f s per s after\n",
                server.name(), static_cast<double>(lost - before) / 2 / 44.1, readToKill * 1000, playAfter, heardAfter,
                rate);

    const auto freeing = SteadyClock::now();
    EXPECT_NE(BASS_Free(), 0);
    EXPECT_LT(secondsSince(freeing), 2.0);
}

}  // namespace

TEST(AudioEngineOnServer, AServerKilledUnderPlaybackHoldsTheHeardPositionAndPlaysOnOnceBack) {
    START_PRIVATE_SERVER(server);
    checkALostServersReturn(server);
}

// The same on PipeWire through pipewire-pulse, all three of its programs killed at once.
TEST(AudioEngineOnPipeWire, AServerKilledUnderPlaybackHoldsTheHeardPositionAndPlaysOnOnceBack) {
    START_SERVER_OF_KIND(server, ServerKind::pipeWire);
    checkALostServersReturn(server);
}

TEST(AudioEngineOnServer, EveryCallWorksWhileTheServerIsGoneAndTheEngineEndsCleanly) {
    START_PRIVATE_SERVER(server);
    unsetenv("SDL_AUDIODRIVER");
    TempFolder dir;
    ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    ASSERT_STREQ(audioOutputName(), "pulse");
    const BassHandle stream = toneStream(dir, 10);
    ASSERT_NE(stream, 0u) << "no stream on a tone";
    ASSERT_GT(playASecond(stream), 0u) << "playback did not start";

    server.killNow();
    EXPECT_TRUE(waitFor(3.0, [&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_PAUSED; }))
        << "still " << BASS_ChannelIsActive(stream) << " 3 s after the server was killed";
    // Seeks, volumes, rates, a second stream and the output's stop and start, on no output.
    EXPECT_NE(BASS_ChannelSetPosition(stream, 44100 * 2 * 5, BASS_POS_BYTE), 0);
    EXPECT_EQ(positionOf(stream), 44100u * 2 * 5);
    EXPECT_NE(BASS_ChannelSetAttribute(stream, BASS_ATTRIB_FREQ, 88200.0f), 0);
    EXPECT_NE(BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, 0.5f), 0);
    EXPECT_NE(BASS_SetVolume(0.8f), 0);
    const BassHandle other = BASS_StreamCreateFile(0, dir.file("tone.wav").c_str(), 0, 0, kPlayFlags);
    EXPECT_NE(other, 0u);
    EXPECT_EQ(BASS_ChannelIsActive(other), BASS_ACTIVE_STOPPED);
    EXPECT_NE(BASS_Stop(), 0);
    EXPECT_NE(BASS_Start(), 0);
    EXPECT_EQ(BASS_ChannelPause(stream), 0) << "it is paused already";
    sleepMs(1500);  // a reopening or two have failed by now
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
    EXPECT_EQ(positionOf(stream), 44100u * 2 * 5);
    EXPECT_NE(BASS_StreamFree(other), 0);

    // The engine ends while it is still trying to open an output.
    const auto freeing = SteadyClock::now();
    EXPECT_NE(BASS_Free(), 0);
    EXPECT_LT(secondsSince(freeing), 2.0);
    EXPECT_STREQ(audioOutputName(), "");
}
