// Windows: the window thread's message queue and an auto-reset event under
// MsgWaitForMultipleObjectsEx. MWMO_INPUTAVAILABLE also wakes for messages already in the
// queue that SDL's pump left for its next round, so none waits for a later wake.
#include "WindowWait.h"

#include <windows.h>

bool openWindowWait(WindowWait& wait) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) return false;
    wait.wake = reinterpret_cast<intptr_t>(event);
    return true;
}

void watchWindowEvents(WindowWait& wait, SDL_Window*) {
    // The window belongs to the thread that made it: its messages wake that thread's wait.
    wait.displayWatched = true;
}

void wakeWindowWait(WindowWait& wait) {
    if (wait.wake != -1) SetEvent(reinterpret_cast<HANDLE>(wait.wake));
}

bool waitForWindowEvents(WindowWait& wait, int32_t timeoutMilliseconds) {
    const DWORD timeout = timeoutMilliseconds < 0 ? INFINITE : static_cast<DWORD>(timeoutMilliseconds);
    HANDLE event = reinterpret_cast<HANDLE>(wait.wake);
    return MsgWaitForMultipleObjectsEx(1, &event, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0;
}

bool windowEventsQueued(WindowWait&) {
    // Presenting sends no messages to this thread; whatever came meanwhile wakes the next wait.
    return GetQueueStatus(QS_ALLINPUT) != 0;
}

void closeWindowWait(WindowWait& wait) {
    if (wait.wake != -1) CloseHandle(reinterpret_cast<HANDLE>(wait.wake));
    wait.wake = -1;
    wait.displayWatched = false;
}
