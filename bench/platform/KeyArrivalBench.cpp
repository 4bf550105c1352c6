// How soon the window thread learns of a key: another X client sends the window key presses
// at uneven moments, each stamped on the monotonic clock just before it leaves, and the stamp
// the kit gives the key on arrival is compared with it. Prints the spread in microseconds.
// Needs an X server: bash tests/support/with-xvfb.sh build/release/bench/bench_platform_key_arrival
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "GraphWindow.h"
#include "MonotonicClock.h"

namespace {

constexpr int32_t kPresses = 300;
const char* const kTitle = "Brevandel key arrival";

// Polls because the window may not be there yet: 500 attempts with 10 ms between them give it
// about five seconds, then 0 is returned. Only direct children of the root are compared with the
// title, so a window nested deeper is not found.
Window findWindow(Display* display) {
    for (int32_t attempt = 0; attempt < 500; ++attempt) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && found == 0; ++i) {
                char* name = nullptr;
                // XFetchName hands over a string that Xlib allocated, so it is freed whether or
                // not it matched. The loop condition on found ends the search after the first
                // match.
                if (XFetchName(display, children[i], &name) && name != nullptr) {
                    if (std::strcmp(name, kTitle) == 0) found = children[i];
                    XFree(name);
                }
            }
            if (children != nullptr) XFree(children);
        }
        if (found != 0) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// The flush matters for the measurement: without it the event could wait in Xlib's output buffer
// after the stamp was taken, and that wait would count as arrival time.
void sendKey(Display* display, Window window, unsigned int keycode, int type) {
    XEvent e{};
    e.xkey.type = type;
    e.xkey.display = display;
    e.xkey.window = window;
    e.xkey.root = DefaultRootWindow(display);
    e.xkey.time = CurrentTime;
    e.xkey.keycode = keycode;
    e.xkey.same_screen = True;
    XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    XFlush(display);
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    GraphWindow window;
    setWindowSize(window, 320, 200);
    openWindow(window, 3, 13, kTitle);
    if (graphResult(window) != 0) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    const Window id = findWindow(display);
    if (id == 0) {
        std::fprintf(stderr, "window not found\n");
        return 1;
    }
    const unsigned int enter = XKeysymToKeycode(display, XK_Return);
    // A fixed seed gives every run the same sequence of pauses, so runs can be compared.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> pause(3000, 25000);  // microseconds between presses
    std::vector<double> late;  // microseconds
    int32_t lost = 0;
    for (int32_t i = 0; i < kPresses; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        const int64_t sent = monotonicNanoseconds();
        sendKey(display, id, enter, KeyPress);
        // One second in nanoseconds. A press that has not shown up by then is counted as lost
        // instead of hanging the run.
        const int64_t deadline = sent + 1'000'000'000;
        while (!keyPressed(window) && monotonicNanoseconds() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(200));
        // The wait above ends either on a key or on the deadline, so the key is asked for once
        // more to tell the two apart.
        if (!keyPressed(window)) {
            ++lost;
        } else {
            // Takes the key out so that the next round waits for a new one. The figure comes from
            // the key's own stamp, so the 200 microsecond polling sleep does not add to it.
            readKey(window);
            late.push_back(static_cast<double>(keyStamp(window) - sent) / 1000.0);
        }
        sendKey(display, id, enter, KeyRelease);
    }
    closeWindow(window);
    XCloseDisplay(display);
    if (late.empty()) {
        std::printf("key arrival: no key arrived of %d\n", kPresses);
        return 1;
    }
    std::sort(late.begin(), late.end());
    // The index is cut down to a whole number: with 300 samples, 0.5 gives 149 and 0.99 gives 296.
    // It needs a sorted, non-empty vector, because size() - 1 would wrap round on an empty one.
    const auto at = [&](double q) { return late[static_cast<size_t>(q * static_cast<double>(late.size() - 1))]; };
    std::printf("key arrival, %zu presses (%d lost): median %.0f us, 90 %% %.0f us, 99 %% %.0f us, worst %.0f us\n",
                late.size(), lost, at(0.5), at(0.9), at(0.99), late.back());
    return 0;
}
