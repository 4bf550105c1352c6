// POSIX: poll() on the X connection and an eventfd. SDL has read everything the connection
// held when its event pump returns, so a readable descriptor means a new event; presenting
// can queue events inside Xlib without the descriptor turning readable, which is why the
// window thread pumps again after each present before it waits.
#include "WindowWait.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

bool openWindowWait(WindowWait& wait) {
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return false;
    wait.wake = fd;
    return true;
}

void watchWindowEvents(WindowWait& wait, SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr) {
        wait.display = info.info.x11.display;
        wait.displayFd = ConnectionNumber(info.info.x11.display);
        wait.displayWatched = wait.displayFd >= 0;
    }
#endif
}

void wakeWindowWait(WindowWait& wait) {
    if (wait.wake < 0) return;
    const uint64_t one = 1;
    // A full counter (never reached) or EAGAIN still leaves the descriptor readable.
    [[maybe_unused]] const ssize_t written = write(static_cast<int>(wait.wake), &one, sizeof one);
}

bool waitForWindowEvents(WindowWait& wait, int32_t timeoutMilliseconds) {
    int32_t timeout = timeoutMilliseconds;
    if (!wait.displayWatched) {
        timeout = timeout < 0 ? kUnwatchedPollMilliseconds : std::min(timeout, kUnwatchedPollMilliseconds);
    }
    pollfd fds[2] = {{.fd = static_cast<int>(wait.wake), .events = POLLIN, .revents = 0},
                     {.fd = wait.displayWatched ? wait.displayFd : -1, .events = POLLIN, .revents = 0}};
    int result = 0;
    do {
        result = poll(fds, 2, timeout);
    } while (result < 0 && errno == EINTR);
    if (result > 0 && (fds[0].revents & POLLIN) != 0) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(static_cast<int>(wait.wake), &count, sizeof count);
    }
    return !wait.displayWatched || result <= 0 || fds[1].revents != 0;
}

bool windowEventsQueued(WindowWait& wait) {
#if defined(SDL_VIDEO_DRIVER_X11)
    // Xlib's own queue, counted in memory: no request, no system call.
    if (wait.display != nullptr) return QLength(static_cast<Display*>(wait.display)) > 0;
#endif
    return true;
}

void closeWindowWait(WindowWait& wait) {
    if (wait.wake >= 0) close(static_cast<int>(wait.wake));
    wait.wake = -1;
    wait.display = nullptr;
    wait.displayFd = -1;
    wait.displayWatched = false;
}
