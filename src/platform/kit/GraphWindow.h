// The kit's one window: a window thread owns SDL video (window, events), the logic thread
// draws into the picture and asks for update 2, which presents it (on X11 through the kit's
// own connection, WindowPresenter.h; elsewhere by handing it to the window thread). Keys
// reach the logic thread through the key queue; Shift and the close request through two
// flags. Every key and every change of Shift is stamped with the monotonic clock when the
// window thread receives it, which it does within a millisecond: it sleeps on the window
// system's events, not a poll. Drawing calls are Picture's (pass window.picture); this file
// only opens, presents, reads keys and closes.
// Part of the window kit (platform/kit): may use the picture and the system twins, never the
// audio engine.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "KeyQueue.h"
#include "Picture.h"

// Results of openWindow, as graphResult reports them.
inline constexpr int32_t kGraphOk = 0;
inline constexpr int32_t kGraphNoDisplay = -2;     // no video driver, or only an invisible one
inline constexpr int32_t kGraphInvalidMode = -10;  // depth other than 3, size mode other than 13, size < 1
inline constexpr int32_t kGraphError = -11;        // window or its surface could not be made, or already open

struct WindowInternals;  // window-thread state: frame copy, pending rows, serials

struct GraphWindow {
    Picture picture;
    KeyQueue keys;
    int32_t requestedWidth = 640;   // pixels, set by setWindowSize, used by the next open
    int32_t requestedHeight = 480;  // pixels
    int32_t lastResult = 0;         // error of the last open, cleared when read
    int32_t updateMode = 2;         // last update mode asked for
    std::atomic<int32_t> open{0};
    std::atomic<int32_t> shiftHeld{0};
    std::atomic<int64_t> shiftChangedAt{0};  // monotonic ns of shiftHeld's latest change, 0 none
    std::atomic<int32_t> closeRequested{0};
    std::thread thread;
    std::mutex presentLock;              // guards the frame handed to the window thread
    std::condition_variable presentWake; // signalled when the window thread has presented
    std::shared_ptr<WindowInternals> internals;

    GraphWindow() = default;
    GraphWindow(const GraphWindow&) = delete;
    GraphWindow& operator=(const GraphWindow&) = delete;
    ~GraphWindow();  // closes a window still open, so an early exit never leaves a joinable thread
};

/* size of the drawing area for the next open, pixels */
void setWindowSize(GraphWindow& window, int32_t width, int32_t height);
/* opens the window centred with the set size, not resizable, titled (Windows-1250 bytes),
   all black, picture reset (colour white, viewport whole, no clip); depth 3 and size mode 13
   are the only ones supported. Returns once the window shows or the open failed; on failure
   lastResult becomes non-zero and no thread runs. Without SDL_VIDEODRIVER set, an invisible
   fallback driver (offscreen, dummy) counts as failure. */
void openWindow(GraphWindow& window, int32_t depth, int32_t sizeMode, const std::string& title);
/* error of the last open (0 = none), then cleared */
int32_t graphResult(GraphWindow& window);
/* 0: drawing stays off-screen (it always does until update 2); 2: the rows drawn since the
   last update 2 that differ from the window are handed to the window thread, which puts them
   on screen at once while the call returns; nothing when the picture no longer has the
   window's size; other modes are recorded and do nothing */
void updateWindow(GraphWindow& window, int32_t mode);
/* returns once everything update 2 handed over is on screen, or after 1 s at most; at once
   without an open window */
void waitUntilShown(GraphWindow& window);
/* true once the user asked to close the window, which stays open; each request also queues 0, 107 */
bool closeRequested(GraphWindow& window);
/* closes the window; returns when the window thread has ended; nothing when none is open */
void closeWindow(GraphWindow& window);
/* sleeps; negative counts as 0 */
void delayMilliseconds(int32_t milliseconds);
/* true when a key byte waits */
bool keyPressed(GraphWindow& window);
/* next key byte; waits in 10 ms polls while the window is open; 0 at once when the queue is
   empty and no window is open */
uint8_t readKey(GraphWindow& window);
/* 1 from a Shift key-down to its key-up (either Shift key), else 0 */
int32_t shiftState(GraphWindow& window);
/* monotonic ns (MonotonicClock.h) at which the key of the byte readKey gave last went down;
   0 when not known */
int64_t keyStamp(GraphWindow& window);
/* monotonic ns at which shiftState last changed (0 when it never did since the open); the
   stamp is written before the state, so after reading shiftState this is the stamp of that
   state's change or of a later one, never of an earlier one */
int64_t shiftStamp(GraphWindow& window);
