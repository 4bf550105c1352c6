// The window kit in a real X server (run through with-xvfb.sh): the window's geometry, keys
// typed with xdotool, the Shift state, the close request sent as WM_DELETE_WINDOW, and
// screenshots that must equal the picture in palette colours after full and partial updates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "GraphWindow.h"
#include "MonotonicClock.h"

namespace {

using Clock = std::chrono::steady_clock;
// This bounds the polling loops below. They stop as soon as their condition holds, so a passing
// run does not spend the twenty seconds.
constexpr auto kPatience = std::chrono::seconds(20);  // generous: the machine may be loaded

// Xlib's default handler ends the process on a protocol error. A window can vanish between being
// listed and being asked for its name, so errors are swallowed here and callers judge by return
// values.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// Polls the direct children of the root window until one carries exactly this title, because the
// window may not be mapped or named yet when the search starts. A window that a window manager has
// wrapped in a frame would not be among those children. Returns 0 once the deadline passes, which
// open() turns into a failure.
Window findWindow(Display* display, const std::string& title) {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) {
                char* name = nullptr;
                if (XFetchName(display, children[i], &name) && name != nullptr) {
                    const bool match = title == name;
                    XFree(name);
                    if (match) {
                        const Window found = children[i];
                        // The early return skips the shared clean-up below, so the list is freed
                        // here, after the id has been copied out of it.
                        XFree(children);
                        return found;
                    }
                }
            }
            if (children != nullptr) XFree(children);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// The command goes through the shell, so quotes in it work. A hung command is killed after 20
// seconds and then gives a non-zero status. The ASSERT leaves this function alone: the calling
// test records the failure but carries on.
void run(const std::string& command) {
    ASSERT_EQ(std::system(("timeout 20 " + command).c_str()), 0) << command;
}

// Collects at least count bytes, or as many as came before the deadline, so a lost key shows up as
// a short vector in the comparison. readKey is called only after keyPressed has said yes, which
// keeps the wait bounded by the deadline.
std::vector<uint8_t> readBytes(GraphWindow& w, size_t count) {
    std::vector<uint8_t> bytes;
    const auto deadline = Clock::now() + kPatience;
    while (bytes.size() < count && Clock::now() < deadline) {
        if (keyPressed(w)) bytes.push_back(readKey(w));
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Anything beyond the expected bytes would be a doubled key.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (keyPressed(w)) bytes.push_back(readKey(w));
    return bytes;
}

// The condition is tested before the clock, so it runs at least once. It may be called many times
// and should therefore have no side effects.
template <typename Condition>
bool waitFor(Condition condition) {
    const auto deadline = Clock::now() + kPatience;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The fixture has its own X connection, apart from the one the window kit uses, so geometry and
// pixels are read back from the server as another program would see them. The title contains the
// test's name, so findWindow cannot pick up another test's window.
class RealWindow : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body but still run TearDown, which is why
    // TearDown checks display for null.
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X server (run through with-xvfb.sh)";
        XSetErrorHandler(ignoreXErrors);
        title = std::string("Brevandel test ") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override {
        // Runs after tests that have closed the window themselves as well; closing when nothing is
        // open does nothing.
        closeWindow(window);
        if (display != nullptr) XCloseDisplay(display);
    }
    // May be called again within one test once the window is closed; id then refers to the new
    // window. An ASSERT that fails here ends open() but not the test that called it.
    void open(int32_t width, int32_t height) {
        setWindowSize(window, width, height);
        openWindow(window, 3, 13, title);
        ASSERT_EQ(graphResult(window), 0);
        id = findWindow(display, title);
        ASSERT_NE(id, 0u) << "window not found by its title";
    }
    // xdotool sends its keys to whichever window has the focus, so tests that type call this
    // first. With --sync the command returns only after the focus has really moved.
    void focus() {
        run("xdotool windowfocus --sync " + std::to_string(id));
    }
    // Count of pixels where the window differs from the picture shown in palette colours; the
    // first difference is reported as a failure when report is set.
    int64_t countMismatches(bool report) {
        const Picture& p = window.picture;
        XImage* image = XGetImage(display, id, 0, 0, static_cast<unsigned>(p.width), static_cast<unsigned>(p.height),
                                  AllPlanes, ZPixmap);
        // -1 differs from 0, so a failed screenshot fails the final checks and merely keeps a
        // quiet wait going.
        if (image == nullptr) return -1;
        int64_t mismatches = 0;
        const auto& palette = vgaPalette();
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                // The picture is stored row by row as palette indices: in an 800 pixel wide
                // picture, x = 5, y = 2 is entry 2 * 800 + 5 = 1605.
                const auto& rgb = palette[p.pixels[static_cast<size_t>(y * p.width + x)]];
                // Packs the colour as 0xRRGGBB, the layout of a 24-bit X visual: 255, 255, 0
                // becomes 0xFFFF00. The mask below drops the unused top byte, whose content is not
                // defined.
                const unsigned long expected = (unsigned long)rgb[0] << 16 | (unsigned long)rgb[1] << 8 | rgb[2];
                if ((pixel & 0xFFFFFF) != expected) {
                    if (report && mismatches == 0) ADD_FAILURE() << "first difference at " << x << "," << y;
                    ++mismatches;
                }
            }
        XDestroyImage(image);
        return mismatches;
    }
    int64_t screenMismatches() { return countMismatches(true); }
    // For waiting until the window is right.
    int64_t countMismatchesQuietly() { return countMismatches(false); }

    Display* display = nullptr;
    GraphWindow window;
    std::string title;
    // Valid from a successful open() until the window is closed.
    Window id = 0;
};

}  // namespace

TEST_F(RealWindow, OpensCentredWithTheExactSizeAllBlack) {
    open(640, 360);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(display, id, &a));
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 360);
    const Screen* screen = DefaultScreenOfDisplay(display);
    // The position is relative to the parent, which is the root because findWindow looks nowhere
    // else. The tolerance of 1 allows for either rounding when the difference is odd.
    EXPECT_NEAR(a.x, (WidthOfScreen(screen) - 640) / 2, 1);
    EXPECT_NEAR(a.y, (HeightOfScreen(screen) - 360) / 2, 1);
    // Nothing has been drawn or updated yet, so this compares the first thing the window shows
    // with the fresh picture.
    EXPECT_EQ(screenMismatches(), 0);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, id, &hints, &supplied));
    // The size fields mean something only when their flags are set, so the flags are checked
    // before the values.
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));  // not resizable
    EXPECT_EQ(hints.min_width, 640);
    EXPECT_EQ(hints.max_width, 640);
}

TEST_F(RealWindow, ScreenshotEqualsThePictureAfterFullAndPartialUpdates) {
    const int32_t w = 800, h = 450, row = 16;
    open(w, h);
    Picture& p = window.picture;
    // Something of every kind the screen draws: list rows, waveform frame and strokes, status.
    setTextStyle(p, 0, 0, 16);
    for (int32_t i = 0; i < 20; ++i) {
        if (i == 3) setColour(p, 255, 255, 0);
        else setColour(p, 255, 255, 255);
        textOut(p, 2, row * i + 2, "00:01:05.07");
        // Bytes above 0x7F bring characters outside ASCII into the comparison. A hex escape
        // swallows the hex digits that follow it, so a letter from a to f must not come directly
        // after one.
        textOut(p, 250, row * i + 2, "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2");
    }
    setViewport(p, 0, 330, w - 1, 380, 1);
    setColour(p, 168, 168, 168);
    moveTo(p, 0, 0);
    lineTo(p, w - 1, 0);
    moveTo(p, 0, 44);
    lineTo(p, w - 1, 44);
    setColour(p, 84, 252, 84);
    for (int32_t x = 1; x < w - 2; ++x) {
        moveTo(p, x, 22);
        // The end runs from 22 + 0 - 44 = -22 to 22 + 88 - 44 = 66, so strokes overshoot the 51
        // rows of the viewport at both top and bottom. For x = 1 it is 22 + 37 - 44 = 15.
        lineTo(p, x, 22 + (x * 37) % 89 - 44);
    }
    setColour(p, 255, 0, 0);
    setViewport(p, 0, h - 2 * row - 1, w - 1, h - row - 1, 1);
    textOut(p, 2, 2, "Follow caption");
    setViewport(p, 0, 0, w - 1, h - 1, 0);
    updateWindow(window, 2);
    // The window thread does the drawing, so without this wait the screenshot could still catch
    // the old content.
    waitUntilShown(window);
    EXPECT_EQ(screenMismatches(), 0);

    // A status-band-sized change reaches the window too, and nothing else moves.
    setViewport(p, 0, h - row, w - 1, h - 1, 1);
    clearViewport(p);
    setColour(p, 168, 168, 168);
    textOut(p, 2, 2, "Hlasitost WAV: 100%");
    textOut(p, 400, 2, "Pozice: 00:01:05.08");
    setViewport(p, 0, 0, w - 1, h - 1, 0);
    updateWindow(window, 0);  // mode 0 shows nothing new
    updateWindow(window, 2);
    waitUntilShown(window);
    EXPECT_EQ(screenMismatches(), 0);

    // Two separate small changes at once.
    setColour(p, 255, 255, 255);
    moveTo(p, 5, 5);
    lineTo(p, 100, 7);
    moveTo(p, 700, 420);
    lineTo(p, 790, 445);
    updateWindow(window, 2);
    waitUntilShown(window);
    EXPECT_EQ(screenMismatches(), 0);
}

TEST_F(RealWindow, OnePixelChangedAnywhereInARowReachesTheWindow) {
    // A width that is no multiple of the blocks compared, so that the last block is short.
    const int32_t w = 803, h = 120;
    open(w, h);
    Picture& p = window.picture;
    const auto dot = [&](int32_t x, int32_t y) {
        moveTo(p, x, y);
        lineTo(p, x, y);
        // Proves that the picture really holds the new colour; otherwise a dot that was never
        // drawn would leave picture and window equal and the test would pass for nothing.
        ASSERT_EQ(p.pixels[static_cast<size_t>(y * w + x)], p.colour);
    };
    setColour(p, 168, 168, 168);
    for (int32_t y = 0; y < h; y += 3) {
        moveTo(p, 0, y);
        lineTo(p, w - 1, y);
    }
    updateWindow(window, 2);
    waitUntilShown(window);
    ASSERT_EQ(screenMismatches(), 0);
    // Column by column, then several in one row and in neighbouring rows of one band.
    const int32_t columns[] = {0, 1, 31, 32, 33, 63, 64, 400, 799, 800, 801, 802};
    int32_t row = 10;
    for (int32_t x : columns) {
        setColour(p, 255, 255, 0);
        dot(x, row);
        updateWindow(window, 2);
        waitUntilShown(window);
        ASSERT_EQ(screenMismatches(), 0) << "column " << x;
        // Each dot gets a row of its own, from 10 to 10 + 11 * 7 = 87, so no update is helped by
        // an earlier change in the same row.
        row += 7;
    }
    setColour(p, 255, 0, 0);
    dot(2, 100);
    dot(700, 100);
    dot(40, 101);
    dot(802, 103);
    updateWindow(window, 2);
    waitUntilShown(window);
    EXPECT_EQ(screenMismatches(), 0);
    // Back to what the window showed before, in one of those places.
    setColour(p, 168, 168, 168);
    dot(700, 100);
    updateWindow(window, 2);
    waitUntilShown(window);
    EXPECT_EQ(screenMismatches(), 0);
}

TEST_F(RealWindow, KeysArriveAsTheirBytes) {
    open(400, 300);
    focus();
    struct Row {
        const char* command;
        std::vector<uint8_t> bytes;
    };
    // An extended key is a 0 followed by its code, so F2 reads as 0, 60. Ctrl+1 gives no byte at
    // all, hence three keys but two bytes in that row.
    const Row rows[] = {
        {"key Return F2 shift+Down ctrl+Right", {13, 0, 60, 0, 80, 0, 116}},
        {"key Escape BackSpace Tab KP_Enter F1 F12", {27, 8, 9, 13, 0, 59, 0, 134}},
        {"key shift+F1 ctrl+F5 alt+F10 ctrl+Left ctrl+Prior ctrl+Next", {0, 84, 0, 98, 0, 113, 0, 115, 0, 132, 0, 118}},
        {"key Up Prior Left Right End Down Next Insert Delete", {0, 72, 0, 73, 0, 75, 0, 77, 0, 79, 0, 80, 0, 81, 0, 82, 0, 83}},
        {"key ctrl+a ctrl+z ctrl+1", {1, 26}},
        {"type 'Hello, World 1!'", {'H', 'e', 'l', 'l', 'o', ',', ' ', 'W', 'o', 'r', 'l', 'd', ' ', '1', '!'}},
        {"key asterisk slash plus minus", {'*', '/', '+', '-'}},
        {"key KP_Multiply KP_Divide KP_Add KP_Subtract", {'*', '/', '+', '-'}},
        {"key KP_Home KP_Up KP_Next KP_Delete", {0, 71, 0, 72, 0, 81, 0, 83}},  // NumLock is off
    };
    // Each row is read out before the next is typed. The longest has nine extended keys, 18 bytes,
    // which fits the queue's 31, so nothing is dropped.
    for (const Row& r : rows) {
        run(std::string("xdotool ") + r.command);
        EXPECT_EQ(readBytes(window, r.bytes.size()), r.bytes) << r.command;
    }
    EXPECT_FALSE(closeRequested(window));
}

TEST_F(RealWindow, AHeldKeyRepeats) {
    open(320, 200);
    focus();
    run("xdotool keydown Right");
    std::vector<uint8_t> bytes;
    const auto deadline = Clock::now() + kPatience;
    // Stops at six bytes, three repeats, and leaves later ones unread. readBytes would not do
    // here, because it also gathers whatever arrives afterwards.
    while (bytes.size() < 6 && Clock::now() < deadline) {
        if (keyPressed(window)) bytes.push_back(readKey(window));
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The server holds the key down until told otherwise, so it is released before the result is
    // judged.
    run("xdotool keyup Right");
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 77, 0, 77, 0, 77}));
}

TEST_F(RealWindow, ShiftStateFollowsBothShiftKeys) {
    open(320, 200);
    focus();
    EXPECT_EQ(shiftState(window), 0);
    run("xdotool keydown shift");
    EXPECT_TRUE(waitFor([&] { return shiftState(window) == 1; }));
    run("xdotool keydown Shift_R");
    run("xdotool keyup shift");
    // The state should stay at 1, so there is no change to wait for. The pause gives the left
    // key's release time to arrive and do harm if it were going to.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(shiftState(window), 1);  // the right one is still down
    run("xdotool keyup Shift_R");
    EXPECT_TRUE(waitFor([&] { return shiftState(window) == 0; }));
    EXPECT_FALSE(keyPressed(window));  // Shift gives no byte
}

// A window uncovered by another one gets its picture back from the window thread alone: the
// expose wakes it, no update from the program is needed.
TEST_F(RealWindow, AnUncoveredWindowShowsItsPictureAgain) {
    open(400, 300);
    Picture& p = window.picture;
    setColour(p, 255, 255, 0);
    for (int32_t y = 0; y < 300; y += 7) {
        moveTo(p, 0, y);
        lineTo(p, 399, 299 - y);
    }
    updateWindow(window, 2);
    waitUntilShown(window);
    ASSERT_EQ(screenMismatches(), 0);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(display, id, &a));
    XSetWindowAttributes cover{};
    // Keeps a window manager from moving or framing the cover, so it lies exactly over the area
    // from 50, 40 with 200 by 150 pixels, well inside the 400 by 300 window.
    cover.override_redirect = True;
    cover.background_pixel = WhitePixel(display, DefaultScreen(display));
    const Window over = XCreateWindow(display, DefaultRootWindow(display), a.x + 50, a.y + 40, 200, 150, 0,
                                      CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &cover);
    XMapRaised(display, over);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XUnmapWindow(display, over);
    XDestroyWindow(display, over);
    XSync(display, False);
    // The quiet count is used because mismatches are expected until the repaint has happened.
    EXPECT_TRUE(waitFor([&] { return countMismatchesQuietly() == 0; }));
}

// Each key and each change of Shift carries the moment the window thread received it: after
// the key was sent and before the reader saw it.
TEST_F(RealWindow, KeysAndShiftChangesAreStampedOnArrival) {
    open(320, 200);
    focus();
    EXPECT_EQ(shiftStamp(window), 0);
    const struct {
        const char* command;
        size_t bytes;
    } keys[] = {{"key Return", 1}, {"key F2", 2}, {"type q", 1}};
    for (const auto& k : keys) {
        const int64_t sent = monotonicNanoseconds();
        run(std::string("xdotool ") + k.command);
        // Waits for the whole key, both bytes in the case of F2, before taking the later time;
        // otherwise a byte could arrive after seen.
        ASSERT_TRUE(waitFor([&] { return keyBytesWaiting(window.keys) >= static_cast<int32_t>(k.bytes); })) << k.command;
        const int64_t seen = monotonicNanoseconds();
        for (size_t i = 0; i < k.bytes; ++i) {
            readKey(window);
            EXPECT_GT(keyStamp(window), sent) << k.command;
            EXPECT_LT(keyStamp(window), seen) << k.command;
        }
    }
    for (const char* command : {"keydown shift", "keyup shift"}) {
        // Comparing with the earlier state lets one loop body serve both commands: 0 to 1 for the
        // press, 1 to 0 for the release.
        const int32_t before = shiftState(window);
        const int64_t sent = monotonicNanoseconds();
        run(std::string("xdotool ") + command);
        ASSERT_TRUE(waitFor([&] { return shiftState(window) != before; })) << command;
        const int64_t seen = monotonicNanoseconds();
        EXPECT_GT(shiftStamp(window), sent) << command;
        EXPECT_LT(shiftStamp(window), seen) << command;
    }
    closeWindow(window);
    open(200, 100);
    EXPECT_EQ(shiftStamp(window), 0);  // a new window starts with no change seen
}

TEST_F(RealWindow, CloseRequestQueuesItsKeyAndTheWindowStays) {
    open(320, 200);
    // Builds the message a window manager sends when the user clicks the close button. Format 32
    // means the data is read as longs, with the protocol's atom first and a time second.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = id;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    ASSERT_TRUE(XSendEvent(display, id, False, NoEventMask, &e));
    XFlush(display);
    EXPECT_TRUE(waitFor([&] { return closeRequested(window); }));
    EXPECT_EQ(readBytes(window, 2), (std::vector<uint8_t>{0, 107}));
    // Still open and still drawing until the program closes it.
    XWindowAttributes a{};
    EXPECT_TRUE(XGetWindowAttributes(display, id, &a));
    moveTo(window.picture, 0, 0);
    lineTo(window.picture, 319, 199);
    updateWindow(window, 2);
    waitUntilShown(window);
    EXPECT_EQ(screenMismatches(), 0);
    closeWindow(window);
    EXPECT_FALSE(window.open.load());
    // With the window closed the read must return 0 at once instead of waiting for a key.
    EXPECT_EQ(readKey(window), 0);
    // The window can be opened again after a close.
    open(200, 100);
    EXPECT_FALSE(closeRequested(window));
    EXPECT_EQ(screenMismatches(), 0);
}

// A window another client destroyed: the server refuses the next put of its picture
// (BadDrawable) and sends no completion for it, yet every present after that returns. A
// present that waited for that completion would hold presentLock for good, so a hang here
// ends the whole test program with a failure rather than leaving it to the ctest timeout.
TEST_F(RealWindow, PresentsReturnAfterAnotherClientDestroysTheWindow) {
    open(320, 200);
    Picture& p = window.picture;
    setColour(p, 255, 255, 0);
    moveTo(p, 0, 0);
    lineTo(p, 319, 199);
    updateWindow(window, 2);
    waitUntilShown(window);
    ASSERT_EQ(screenMismatches(), 0);
    XDestroyWindow(display, id);
    XSync(display, False);
    // Each update changes rows, so each one presents: the first put is refused, the second
    // update waits for the first one's end, the last wait for the second one's.
    auto presents = std::async(std::launch::async, [&] {
        for (int32_t i = 0; i < 2; ++i) {
            moveTo(p, 0, 20 + 40 * i);
            lineTo(p, 319, 20 + 40 * i);
            updateWindow(window, 2);
        }
        waitUntilShown(window);
    });
    // A present takes a round trip to a local server; seconds leave room for a loaded machine.
    if (presents.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: %s: the presents after the window was destroyed did not return within 5 s\n",
                     title.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    closeWindow(window);
    EXPECT_FALSE(window.open.load());
}
