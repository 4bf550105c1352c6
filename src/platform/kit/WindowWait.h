// How the window thread sleeps: until the window system has an event for it, or until the
// logic thread wakes it (a new frame, the close), or until a time limit; no fixed poll. One
// header, one twin per system: the X connection's descriptor and an eventfd under poll() on
// POSIX, MsgWaitForMultipleObjectsEx on the thread's message queue and an event on Windows.
// Part of the window kit (platform/kit): may use the picture and the system twins, never the
// audio engine.
#pragma once

#include <cstdint>

struct SDL_Window;

// Where the driver gives nothing to wait on (a display other than X11), the wait is this
// short poll, as every driver had before.
inline constexpr int32_t kUnwatchedPollMilliseconds = 4;

struct WindowWait {
    intptr_t wake = -1;          // POSIX: an eventfd; Windows: an auto-reset event HANDLE
    void* display = nullptr;     // POSIX: the X connection (Xlib's Display), null when unknown
    int32_t displayFd = -1;      // POSIX: its descriptor, -1 when unknown
    bool displayWatched = false; // events of the window system wake the wait by themselves
};

/* makes the wake; false when the system refuses one (nothing to close then) */
bool openWindowWait(WindowWait& wait);
/* learns what the window's events arrive on; the window thread calls it once its window exists */
void watchWindowEvents(WindowWait& wait, SDL_Window* window);
/* any thread: the window thread's current or next wait returns at once */
void wakeWindowWait(WindowWait& wait);
/* window thread: returns once an event waits for this thread, after a wake (which it clears)
   or after timeoutMilliseconds (negative: no limit); where events are not watched, after
   kUnwatchedPollMilliseconds at most. False only when nothing but the wake ended it, so no
   event of the window system can be waiting; true when one may be. */
bool waitForWindowEvents(WindowWait& wait, int32_t timeoutMilliseconds);
/* window thread: true when the window system may hold an event for this thread that a wait
   would not see arrive (one already read from the connection, as a present's round trip
   can); false only when there is surely none */
bool windowEventsQueued(WindowWait& wait);
/* frees the wake */
void closeWindowWait(WindowWait& wait);
