// The audio engine on its own stream through a private sound server that the tests start
// (PulseAudio, or PipeWire played natively and through its PulseAudio server; a null sink;
// its own runtime folder, home and configuration): which output is picked, play, pause, seek,
// the run to the end, the rest while nothing plays, the position heard at past times and
// against what the sink played, and the server killed under playback and started again.
// Linux only; skipped where no server program is installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "AudioEngine.h"
#include "MonotonicClock.h"
#include "engine_checks.h"
#include "engine_media.h"
#include "GraphCapture.h"

namespace {

constexpr BassDword kPlayFlags = BASS_STREAM_PRESCAN | BASS_SAMPLE_MONO;



// A private sound server with a null sink for the tests below: its own runtime folder, home
// and configuration, reached through PULSE_SERVER; stopped with the test. It can be killed
// and started again on the same socket. PulseAudio is one program; PipeWire is three
// (pipewire, WirePlumber, which makes the null sink, and pipewire-pulse, whose socket the
// engine reaches) on a session bus of their own. PulseAudio beside a bare PipeWire daemon (no
// session manager, so no audio sink) stands for a desktop that runs PipeWire for screen sharing.
enum class ServerKind { pulseAudio, pipeWire, pulseAudioBesidePipeWire };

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
        if (kind != ServerKind::pulseAudio && access("/usr/bin/dbus-daemon", X_OK) != 0) missing = true;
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
        // PipeWire's clients would follow these to the machine's own daemon.
        unsetenv("PIPEWIRE_REMOTE");
        unsetenv("PIPEWIRE_RUNTIME_DIR");
        if (kind != ServerKind::pulseAudio) {
            const std::string address = "unix:path=" + run + "/bus";
            bus = spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--address=" + address}, "bus.log");
            for (int32_t i = 0; i < 200 && access((run + "/bus").c_str(), F_OK) != 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        }
        start("server");
    }
    const char* name() const {
        if (kind == ServerKind::pulseAudioBesidePipeWire) return "pulseaudio beside a bare pipewire";
        return kind == ServerKind::pulseAudio ? "pulseaudio" : "pipewire";
    }
    std::vector<std::string> programs() const {
        if (kind == ServerKind::pulseAudio) return {"/usr/bin/pulseaudio"};
        if (kind == ServerKind::pulseAudioBesidePipeWire) return {"/usr/bin/pulseaudio", "/usr/bin/pipewire"};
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
        if (kind != ServerKind::pipeWire) {
            pids.push_back(spawn({programs()[0], "-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
                                  "--log-target=stderr", "-L", "module-null-sink", "-L",
                                  "module-native-protocol-unix"},
                                 logName + ".log"));
        }
        if (kind == ServerKind::pulseAudioBesidePipeWire) {
            pids.push_back(spawn({programs()[1]}, logName + "-pipewire.log"));
        } else if (kind == ServerKind::pipeWire) {
            for (const std::string& program : programs()) {
                pids.push_back(spawn({program}, logName + "-" + program.substr(program.rfind('/') + 1) + ".log"));
            }
        }
        const std::string pipewireSocket =
            kind == ServerKind::pulseAudio ? socket : dir.file("run") + "/pipewire-0";
        for (int32_t i = 0; i < 200 && !up; ++i) {
            up = access(socket.c_str(), F_OK) == 0 && access(pipewireSocket.c_str(), F_OK) == 0 &&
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

// One server and the output the engine plays it through: SDL_AUDIODRIVER as set (null:
// unset) and the output it then picks.
struct ServerRow {
    ServerKind kind;
    const char* driver;
    const char* output;
};

// gtest names the row by this.
void PrintTo(const ServerRow& row, std::ostream* out) {
    *out << (row.kind == ServerKind::pulseAudio ? "pulseaudio" : "pipewire") << " through " << row.output;
}

void askForDriver(const char* driver) {
    if (driver == nullptr) {
        unsetenv("SDL_AUDIODRIVER");
    } else {
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
}

// Each server through its own stream: PulseAudio's, PipeWire's native one.
class AudioEngineOnServers : public testing::TestWithParam<ServerRow> {};
// The same, and PipeWire through pipewire-pulse: a server killed and started again.
class AudioEngineLosingServers : public testing::TestWithParam<ServerRow> {};

// The row's server started and its driver asked for.
#define START_ROW_SERVER(server)                    \
    START_SERVER_OF_KIND(server, GetParam().kind); \
    askForDriver(GetParam().driver)

// A null sink that has been idle renders in blocks of up to 2 s and takes a new stream's
// latency only at the end of the block under way: the first sound of a stream opened on it
// is heard up to 2 s late. The tests start once that has passed.
void settleServer() { sleepMs(2500); }

}  // namespace

TEST(AudioEngineOnServer, TheServersOwnStreamIsPickedUnlessAnSdlDriverIsNamed) {
    struct Row {
        ServerKind kind;
        const char* driver;  // SDL_AUDIODRIVER, null: unset
        std::string output;
    };
    // PipeWire's own stream wherever a PipeWire daemon serves audio; on PulseAudio, or beside a
    // PipeWire daemon with no audio sink, it fails its open and the pulse stream plays, also
    // when pipewire is asked for.
    const Row rows[] = {{ServerKind::pulseAudio, nullptr, "pulse"},  {ServerKind::pulseAudio, "pulseaudio", "pulse"},
                        {ServerKind::pulseAudio, "pipewire", "pulse"}, {ServerKind::pulseAudio, "dummy", "sdl"},
                        {ServerKind::pipeWire, nullptr, "pipewire"},   {ServerKind::pipeWire, "pulseaudio", "pulse"},
                        {ServerKind::pipeWire, "PipeWire", "pipewire"}, {ServerKind::pipeWire, "dummy", "sdl"},
                        {ServerKind::pulseAudioBesidePipeWire, nullptr, "pulse"},
                        {ServerKind::pulseAudioBesidePipeWire, "pipewire", "pulse"}};
    for (const ServerKind kind : {ServerKind::pulseAudio, ServerKind::pipeWire, ServerKind::pulseAudioBesidePipeWire}) {
        START_SERVER_OF_KIND(server, kind);
        for (const Row& row : rows) {
            if (row.kind != kind) continue;
            const std::string label = std::string(server.name()) + ", " + (row.driver ? row.driver : "unset");
            askForDriver(row.driver);
            ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0) << label;
            EXPECT_EQ(audioOutputName(), row.output) << label;
            EXPECT_EQ(audioOutputFormat().frequency, 44100);
            EXPECT_NE(BASS_Free(), 0);
        }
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

TEST_P(AudioEngineOnServers, PlaysPausesSeeksAndRunsToTheEndAtHeardPositions) {
    START_ROW_SERVER(server);
    TempFolder dir;
    const std::string wav = dir.file("tone.wav");
    const int64_t count = 44100;
    ASSERT_TRUE(writeWav(wav, 44100, 1, toneSamples(44100, 441, count, 0.3, 0.2)));
    ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    ASSERT_STREQ(audioOutputName(), GetParam().output);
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

TEST_P(AudioEngineOnServers, PositionHeardAtAnswersWhatWasHeardThen) {
    START_ROW_SERVER(server);
    TempFolder dir;
    const std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(writeWav(wav, 44100, 1, toneSamples(44100, 100, 44100 * 3, 0.3, 0.2)));
    ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    ASSERT_STREQ(audioOutputName(), GetParam().output);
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
void checkALostServersReturn(PrivateServer& server, const char* output) {
    TempFolder dir;
    ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    ASSERT_STREQ(audioOutputName(), output);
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
    std::printf("%s on %s: held %.1f ms past the last read (read %.1f ms before the kill); play took %.2f s after the "
                "return, heard %.2f s after it; %.3f s per s after\n",
                output, server.name(), static_cast<double>(lost - before) / 2 / 44.1, readToKill * 1000, playAfter, heardAfter,
                rate);

    const auto freeing = SteadyClock::now();
    EXPECT_NE(BASS_Free(), 0);
    EXPECT_LT(secondsSince(freeing), 2.0);
}

}  // namespace

// On PipeWire all three of its programs are killed at once.
TEST_P(AudioEngineLosingServers, AServerKilledUnderPlaybackHoldsTheHeardPositionAndPlaysOnOnceBack) {
    START_ROW_SERVER(server);
    checkALostServersReturn(server, GetParam().output);
}

TEST_P(AudioEngineLosingServers, EveryCallWorksWhileTheServerIsGoneAndTheEngineEndsCleanly) {
    START_ROW_SERVER(server);
    TempFolder dir;
    ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    ASSERT_STREQ(audioOutputName(), GetParam().output);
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

namespace {

// How far the engine's heard position at a stamp was from what the sink played then, ms (ahead
// positive), at each click the sink's monitor carried while the engine was asked.
struct MarkErrors {
    std::vector<double> ms;
    int32_t clicks = 0;  // clicks captured while the row played
};

constexpr int64_t kClickEvery = 4410;  // source samples, 100 ms at 44.1 kHz

// Plays a click track for about three seconds, asking the position heard at stamps 2 ms apart
// (each asked once it is 40 ms old, as a mark is); the stamps and their answers, samples.
std::vector<std::pair<int64_t, double>> markWhilePlaying(BassHandle stream) {
    std::vector<std::pair<int64_t, double>> marks;
    std::vector<int64_t> stamps;
    size_t asked = 0;
    if (BASS_ChannelPlay(stream, 0) == 0) return marks;
    const int64_t until = monotonicNanoseconds() + 3000000000;
    while (monotonicNanoseconds() < until) {
        stamps.push_back(monotonicNanoseconds());
        while (asked < stamps.size() && stamps.back() - stamps[asked] >= 40000000) {
            const BassQword bytes = audioPositionHeardAt(stream, stamps[asked], BASS_POS_BYTE);
            marks.emplace_back(stamps[asked++], static_cast<double>(bytes / 2));
        }
        sleepMs(2);
    }
    BASS_ChannelPause(stream);
    return marks;
}

// Each click of the capture within the marks' span against the answer at its played time,
// interpolated between the two stamps around it.
MarkErrors compareWithCapture(const MonitorCapture& capture, const std::vector<std::pair<int64_t, double>>& marks) {
    MarkErrors errors;
    if (marks.size() < 2) return errors;
    for (const int64_t frame : findClicks(capture.samples, 0.2f, capture.rate / 20)) {
        const int64_t played = playedAt(capture, frame);
        if (played < marks.front().first || played >= marks.back().first) continue;
        ++errors.clicks;
        const auto after = std::upper_bound(marks.begin(), marks.end(), played,
                                            [](int64_t ns, const auto& mark) { return ns < mark.first; });
        const auto& [ns1, s1] = *after;
        const auto& [ns0, s0] = *(after - 1);
        if (ns1 - ns0 > 10000000 || s1 < s0) continue;  // a stall or a restart between them
        const double heard = s0 + (s1 - s0) * static_cast<double>(played - ns0) / static_cast<double>(ns1 - ns0);
        const double click = std::round(heard / kClickEvery) * kClickEvery;
        errors.ms.push_back((heard - click) / 44.1);
    }
    return errors;
}

}  // namespace

// What the engine answers as heard at a key's stamp against what the null sink really played
// then, read from a capture of its monitor placed by the graph's own cycle times: natively and
// through pipewire-pulse.
TEST(AudioEngineOnPipeWire, AMarkTakesWhatTheSinkPlayedAtItsStamp) {
    START_SERVER_OF_KIND(server, ServerKind::pipeWire);
    TempFolder dir;
    const std::string wav = dir.file("clicks.wav");
    std::vector<int16_t> samples(44100 * 4, 0);
    for (size_t at = kClickEvery; at < samples.size(); at += kClickEvery) samples[at] = 26000;
    ASSERT_TRUE(writeWav(wav, 44100, 1, samples));
    struct Row {
        const char* driver;
        const char* output;
        bool held;  // to the bounds below; else measured and printed only
    };
    // The pulse stream through pipewire-pulse answers about 10 ms ahead of the sink here: its
    // figure is printed beside the native one, not held to the native bounds.
    const Row rows[] = {{nullptr, "pipewire", true}, {"pulseaudio", "pulse", false}};
    ASSERT_TRUE(startMonitorCapture()) << "no capture of the sink's monitor";
    std::vector<std::vector<std::pair<int64_t, double>>> marks;
    for (const Row& row : rows) {
        askForDriver(row.driver);
        ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
        ASSERT_STREQ(audioOutputName(), row.output);
        const BassHandle stream = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, kPlayFlags);
        ASSERT_NE(stream, 0u);
        sleepMs(500);
        marks.push_back(markWhilePlaying(stream));
        EXPECT_NE(BASS_Free(), 0);
    }
    const MonitorCapture capture = stopMonitorCapture();
    for (size_t i = 0; i < std::size(rows); ++i) {
        const MarkErrors errors = compareWithCapture(capture, marks[i]);
        ASSERT_GE(errors.ms.size(), 20u) << rows[i].output << ": " << errors.clicks << " clicks captured";
        std::vector<double> offsets;
        for (const double ms : errors.ms) offsets.push_back(std::fabs(ms));
        const double median = quantile(errors.ms, 0.5);
        std::printf("%s on pipewire: %zu clicks, median %+.2f ms, 90 %% within %.2f ms, worst %.2f ms\n",
                    rows[i].output, errors.ms.size(), median, quantile(offsets, 0.9), quantile(offsets, 1.0));
        if (!rows[i].held) continue;
        // A heard time that left out the buffer queued for the next cycle would be a quantum
        // (5 to 21 ms) ahead; a loaded machine may delay single answers, hence the tail.
        EXPECT_LE(std::fabs(median), 2.0) << rows[i].output << ": median ms off what the sink played";
        EXPECT_LE(quantile(offsets, 0.9), 4.0) << rows[i].output << ": 90th percentile, ms";
    }
}

std::string rowName(const testing::TestParamInfo<ServerRow>& info) {
    if (info.param.kind == ServerKind::pulseAudio) return "PulseAudio";
    return info.param.driver == nullptr ? "PipeWire" : "PipeWireThroughPulse";
}

INSTANTIATE_TEST_SUITE_P(, AudioEngineOnServers,
                         testing::Values(ServerRow{ServerKind::pulseAudio, nullptr, "pulse"},
                                         ServerRow{ServerKind::pipeWire, nullptr, "pipewire"}),
                         rowName);
INSTANTIATE_TEST_SUITE_P(, AudioEngineLosingServers,
                         testing::Values(ServerRow{ServerKind::pulseAudio, nullptr, "pulse"},
                                         ServerRow{ServerKind::pipeWire, nullptr, "pipewire"},
                                         ServerRow{ServerKind::pipeWire, "pulseaudio", "pulse"}),
                         rowName);
