// The kit's one window: a window thread owns SDL video (window, events, presenting),
// the logic thread draws into the picture and asks for update 2. Keys reach the logic
// thread through the key queue; Shift and the close request through two flags.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "KeyQueue.h"
#include "Picture.h"

struct GraphWindow {
    Picture picture;
    KeyQueue keys;
    int32_t requestedWidth = 640;   // set by setWindowSize, used by the next open
    int32_t requestedHeight = 480;
    int32_t lastResult = 0;         // error of the last open, cleared when read
    int32_t updateMode = 2;         // 0: drawing stays off-screen until update 2
    std::atomic<int32_t> open{0};
    std::atomic<int32_t> shiftHeld{0};
    std::atomic<int32_t> closeRequested{0};
    std::thread thread;
    std::mutex presentLock;              // guards the frame handed to the window thread
    std::condition_variable presentWake;
    // window-thread internals (frame copy, pending rectangles, SDL handles) live in the .cpp
    struct Internals* internals = nullptr;
};

void setWindowSize(GraphWindow& window, int32_t width, int32_t height);
/* opens the window centred with the set size, black, colour white; depth 3 and size mode 13
   are the only ones supported. On failure lastResult becomes non-zero. */
void openWindow(GraphWindow& window, int32_t depth, int32_t sizeMode, const std::string& title);
/* error of the last open (0 = none), then cleared */
int32_t graphResult(GraphWindow& window);
/* 0: drawing stops reaching the window; 2: the picture is copied to the window now */
void updateWindow(GraphWindow& window, int32_t mode);
/* true once the user asked to close the window, which stays open */
bool closeRequested(GraphWindow& window);
/* returns when the window thread has ended */
void closeWindow(GraphWindow& window);
void delayMilliseconds(int32_t milliseconds);
bool keyPressed(GraphWindow& window);
/* next key byte; waits in 10 ms polls; 0 at once when no window is open */
uint8_t readKey(GraphWindow& window);
/* 1 from a Shift key-down to its key-up */
int32_t shiftState(GraphWindow& window);
