// The window thread and the calls that talk to it. The thread owns everything of SDL video:
// it creates the window and pumps its events into the key queue and flags. The frame is an
// 8-bit copy of the picture that update 2 refreshes under presentLock; only its changed rows
// are presented. Where the kit has a path of its own to the screen (WindowPresenter.h),
// update 2 presents through it at once, and the window thread only after an expose; else the
// window thread presents through SDL's window surface, woken by update 2 through the window
// wait (WindowWait.h), not through the X server. The logic thread never calls SDL video
// itself. Between events and frames the window thread sleeps without a timer.
#include "GraphWindow.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DisplayDriver.h"
#include "KeyMapping.h"
#include "MonotonicClock.h"
#include "PaletteConversion.h"
#include "Windows1250.h"
#include "WindowPresenter.h"
#include "WindowWait.h"

struct WindowInternals {
    // Set before the thread starts, then read-only.
    int32_t width = 0;                 // pixels
    int32_t height = 0;                // pixels
    std::string titleUtf8;
    // Guarded by presentLock.
    std::vector<uint8_t> frame;        // width * height palette indexes, what the window shows
    std::vector<uint8_t> pendingRows;  // 1 for frame rows not yet presented
    uint64_t requested = 0;            // serial of the last update 2 that changed the frame
    uint64_t presented = 0;            // serial the window thread has put on screen
    bool started = false;              // once the open has succeeded or failed
    int32_t startError = 0;            // kGraph* of the open
    bool quit = false;                 // the thread should close the window and end
    bool eventsGone = false;           // the thread presents no more
    // The kit's own path to the screen, when openPresenter found one; opened and closed by
    // the window thread, used by either thread.
    WindowPresenter presenter;
    // Woken on a new frame and on quit; made before the thread starts, freed after it ended.
    WindowWait wait;
};

namespace {

constexpr int32_t kMaxPresentRects = 8;
constexpr auto kPresentTimeout = std::chrono::milliseconds(1000);
// SDL finishes some work on a later pump than the event that started it (an input method's
// text, a delayed focus change): for a while after each event the thread also wakes on this
// short timer. Idle, it sleeps until an event or a frame comes.
constexpr int32_t kSettleWakeMilliseconds = 20;
constexpr int64_t kSettleNanoseconds = 250'000'000;
// While a Shift key is down, the thread looks every so often as well: SDL on Windows learns
// of the release of one of two held Shift keys only by asking on a pump.
constexpr int32_t kHeldShiftWakeMilliseconds = 10;
// Even idle, SDL's event pump runs this often: on it SDL keeps the screen saver away while
// the window is open, as it did when the thread polled.
constexpr int32_t kIdleWakeMilliseconds = 15'000;
// A window surface that could not be fetched after an expose is tried again this soon.
constexpr int32_t kSurfaceRetryMilliseconds = 4;

struct WindowThreadState {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;
    PixelColours colours;                  // palette entries in the surface's pixel format
    int32_t leftShift = 0, rightShift = 0;
    uint32_t lastKeyModifiers = 0;         // modifiers of the latest key-down, for its text input
    int64_t lastKeyDownAt = 0;             // monotonic ns of that key-down, for its text input
    int64_t lastEventAt = 0;               // monotonic ns of the latest event of any kind
    int32_t needFullPresent = 1;
};

bool invisibleDriverRefused() {
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) return false;  // a chosen driver is accepted
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

bool fetchSurface(WindowThreadState& s) {
    s.surface = SDL_GetWindowSurface(s.window);
    if (s.surface == nullptr) return false;
    const auto& palette = vgaPalette();
    for (size_t i = 0; i < 256; ++i) {
        s.colours.entries[i] = SDL_MapRGB(s.surface->format, palette[i][0], palette[i][1], palette[i][2]);
    }
    preparePixelColours(s.colours);
    return true;
}

// Where converted rows go: the window surface or the presenter's image.
struct PixelTarget {
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;          // bytes per row
    int32_t width = 0, height = 0;
    int32_t bytesPerPixel = 4;
    const PixelColours* colours = nullptr;
};

PixelTarget surfaceTarget(const WindowThreadState& s) {
    return {.pixels = static_cast<uint8_t*>(s.surface->pixels), .pitch = s.surface->pitch, .width = s.surface->w,
            .height = s.surface->h, .bytesPerPixel = s.surface->format->BytesPerPixel, .colours = &s.colours};
}

PixelTarget presenterTarget(const WindowPresenter& p) {
    return {.pixels = p.pixels, .pitch = p.pitch, .width = p.width, .height = p.height, .bytesPerPixel = 4,
            .colours = &p.colours};
}

// Converts frame rows into the target. Runs under presentLock: it reads the frame.
void convertRows(const PixelTarget& t, const WindowInternals& in, int32_t firstRow, int32_t rowCount) {
    const int32_t width = std::min(in.width, t.width);
    const int32_t last = std::min(firstRow + rowCount, std::min(in.height, t.height));
    const int32_t bytesPerPixel = t.bytesPerPixel;
    for (int32_t y = firstRow; y < last; ++y) {
        const uint8_t* source = in.frame.data() + static_cast<size_t>(y) * static_cast<size_t>(in.width);
        auto* target = t.pixels + static_cast<ptrdiff_t>(y) * t.pitch;
        if (bytesPerPixel == 4) {
            convertPaletteRow(*t.colours, source, reinterpret_cast<uint32_t*>(target), width);
        } else {
            const auto& entries = t.colours->entries;
            for (int32_t x = 0; x < width; ++x) std::memcpy(target + x * bytesPerPixel, &entries[source[x]], static_cast<size_t>(bytesPerPixel));
        }
    }
}

void requestClose(GraphWindow& w) {
    w.closeRequested.store(1);
    pushExtendedKey(w.keys, 107);
}

// Shift's flag after its stamp: a reader that sees the new state also sees its stamp.
void storeShift(GraphWindow& w, const WindowThreadState& s, int64_t stampNs) {
    const int32_t held = s.leftShift || s.rightShift ? 1 : 0;
    if (held == w.shiftHeld.load()) return;
    w.shiftChangedAt.store(stampNs);
    w.shiftHeld.store(held);
}

// stampNs: when the thread received the event, the moment the key went down as far as
// this program can know it.
void handleEvent(GraphWindow& w, WindowThreadState& s, const SDL_Event& e, int64_t stampNs) {
    s.lastEventAt = stampNs;
    switch (e.type) {
        case SDL_QUIT: requestClose(w); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) requestClose(w);
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                s.needFullPresent = 1;
            }
            break;
        case SDL_KEYDOWN: {
            const SDL_Keysym& key = e.key.keysym;
            s.lastKeyModifiers = key.mod;
            s.lastKeyDownAt = stampNs;
            if (key.scancode == SDL_SCANCODE_LSHIFT) s.leftShift = 1;
            if (key.scancode == SDL_SCANCODE_RSHIFT) s.rightShift = 1;
            storeShift(w, s, stampNs);
            const KeyBytes bytes = keyBytesForKeyDown(key.sym, key.scancode, key.mod);
            if (bytes.count == 1) pushCharKey(w.keys, bytes.bytes[0], stampNs);
            if (bytes.count == 2) pushExtendedKey(w.keys, bytes.bytes[1], stampNs);
            break;
        }
        case SDL_KEYUP:
            if (e.key.keysym.scancode == SDL_SCANCODE_LSHIFT) s.leftShift = 0;
            if (e.key.keysym.scancode == SDL_SCANCODE_RSHIFT) s.rightShift = 0;
            storeShift(w, s, stampNs);
            break;
        case SDL_TEXTINPUT:
            // The text belongs to the key-down before it: it went down then.
            for (char c : textBytesForInput(e.text.text, s.lastKeyModifiers)) {
                pushCharKey(w.keys, static_cast<uint8_t>(c), s.lastKeyDownAt != 0 ? s.lastKeyDownAt : stampNs);
            }
            break;
        default: break;
    }
}

int32_t createWindow(WindowInternals& in, WindowThreadState& s) {
    if (noDisplayNamed()) return kGraphNoDisplay;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return kGraphNoDisplay;
    if (invisibleDriverRefused()) return kGraphNoDisplay;
    s.window = SDL_CreateWindow(in.titleUtf8.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, in.width,
                                in.height, SDL_WINDOW_SHOWN);
    if (s.window == nullptr) return kGraphError;
    if (!fetchSurface(s)) return kGraphError;
    watchWindowEvents(in.wait, s.window);
    return kGraphOk;
}

// The rows due (under presentLock), taken from the pending ones: all of them when whole.
std::vector<RowSpan> takeDueRows(WindowInternals& in, bool whole) {
    if (!whole) return takeRowSpans(in.pendingRows, kMaxPresentRects);
    std::fill(in.pendingRows.begin(), in.pendingRows.end(), uint8_t{0});
    return {RowSpan{0, in.height}};
}

// Presents what is pending: everything after an expose, else the rows update 2 handed over.
void present(WindowThreadState& s, WindowInternals& in, std::mutex& lock, std::condition_variable& wake) {
    std::vector<SDL_Rect> rects;
    uint64_t serial = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        serial = in.requested;
        const std::vector<RowSpan> spans = takeDueRows(in, s.needFullPresent != 0);
        if (spans.empty() && serial == in.presented) return;
        const PixelTarget target = surfaceTarget(s);
        for (const RowSpan& span : spans) {
            convertRows(target, in, span.firstRow, span.rowCount);
            rects.push_back(SDL_Rect{0, span.firstRow, in.width, span.rowCount});
        }
    }
    if (!rects.empty()) {
        if (s.needFullPresent) {
            SDL_UpdateWindowSurface(s.window);
        } else {
            SDL_UpdateWindowSurfaceRects(s.window, rects.data(), static_cast<int>(rects.size()));
        }
    }
    s.needFullPresent = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        in.presented = serial;
    }
    wake.notify_all();
}

// Presents what is pending through the kit's own path (under presentLock): everything when
// whole, else the rows update 2 handed over. Returns without waiting for the screen.
void presentOwn(WindowInternals& in, bool whole) {
    const std::vector<RowSpan> spans = takeDueRows(in, whole);
    if (!spans.empty()) {
        WindowPresenter& presenter = in.presenter;
        presenterWait(presenter);
        const PixelTarget target = presenterTarget(presenter);
        // At most kMaxPresentRects spans: the rectangles need no allocation in the 20 ms loop.
        std::array<PresentRect, kMaxPresentRects> rects{};
        int32_t count = 0;
        for (const RowSpan& span : spans) {
            if (count == kMaxPresentRects) break;
            convertRows(target, in, span.firstRow, span.rowCount);
            rects[static_cast<size_t>(count++)] = {0, span.firstRow, in.width, span.rowCount};
        }
        presentRects(presenter, rects.data(), count);
    }
    in.presented = in.requested;
}

void windowThreadMain(GraphWindow& w, std::shared_ptr<WindowInternals> internals) {
    WindowInternals& in = *internals;
    WindowThreadState s;
    const int32_t error = createWindow(in, s);
    if (error == kGraphOk) {
        std::unique_lock<std::mutex> guard(w.presentLock);
        // No other thread uses the window system yet: the open is waiting for this one.
        if (openPresenter(in.presenter, s.window, in.width, in.height, vgaPalette())) {
            // The window shows black before the open returns.
            presentOwn(in, true);
            presenterWait(in.presenter);
            s.needFullPresent = 0;
        } else {
            guard.unlock();
            present(s, in, w.presentLock, w.presentWake);
        }
    }
    {
        std::lock_guard<std::mutex> guard(w.presentLock);
        in.started = true;
        in.startError = error;
        if (error != kGraphOk) in.eventsGone = true;
    }
    w.presentWake.notify_all();
    // An SDL wake event would travel through the X server and back, one more round trip in
    // every update 2; the window wait's own wake reaches the thread directly. Each round
    // takes every event SDL has, presents what is due, and sleeps only when neither events
    // nor a frame are left: presenting can leave events inside Xlib's queue, so a present is
    // followed by another round before any sleep.
    // A round pumps SDL's events only when some may have come: a pump costs several system
    // calls, and while the audio plays most rounds are woken by a frame alone.
    bool eventsMayWait = true;
    while (error == kGraphOk) {
        if (eventsMayWait) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) handleEvent(w, s, e, monotonicNanoseconds());
        }
        bool framePending = false;
        {
            std::lock_guard<std::mutex> guard(w.presentLock);
            if (in.quit) break;
            framePending = in.requested != in.presented;
        }
        if (s.needFullPresent && in.presenter.open) {
            std::lock_guard<std::mutex> guard(w.presentLock);
            presentOwn(in, true);
            s.needFullPresent = 0;
        }
        int32_t timeout = -1;
        if (!in.presenter.open && (framePending || s.needFullPresent)) {
            if (!s.needFullPresent || fetchSurface(s)) {
                present(s, in, w.presentLock, w.presentWake);
                eventsMayWait = windowEventsQueued(in.wait);
                continue;
            }
            timeout = kSurfaceRetryMilliseconds;
        }
        if (s.leftShift || s.rightShift) timeout = timeout < 0 ? kHeldShiftWakeMilliseconds : std::min(timeout, kHeldShiftWakeMilliseconds);
        if (s.lastEventAt != 0 && monotonicNanoseconds() - s.lastEventAt < kSettleNanoseconds) {
            timeout = timeout < 0 ? kSettleWakeMilliseconds : std::min(timeout, kSettleWakeMilliseconds);
        }
        if (timeout < 0) timeout = kIdleWakeMilliseconds;
        eventsMayWait = waitForWindowEvents(in.wait, timeout);
    }
    {
        std::lock_guard<std::mutex> guard(w.presentLock);
        in.eventsGone = true;
    }
    w.presentWake.notify_all();
    {
        std::lock_guard<std::mutex> guard(w.presentLock);
        closePresenter(in.presenter);
    }
    if (s.window != nullptr) SDL_DestroyWindow(s.window);
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Wakes the window thread out of its wait; any thread, with or without presentLock.
void wakeWindowThread(WindowInternals& in) {
    wakeWindowWait(in.wait);
}

}  // namespace

GraphWindow::~GraphWindow() {
    closeWindow(*this);
}

void setWindowSize(GraphWindow& window, int32_t width, int32_t height) {
    window.requestedWidth = width;
    window.requestedHeight = height;
}

void openWindow(GraphWindow& window, int32_t depth, int32_t sizeMode, const std::string& title) {
    if (window.open.load() || window.thread.joinable()) {
        window.lastResult = kGraphError;
        return;
    }
    if (depth != 3 || sizeMode != 13 || window.requestedWidth < 1 || window.requestedHeight < 1) {
        window.lastResult = kGraphInvalidMode;
        return;
    }
    // Default signal handling stays: Ctrl+C and SIGTERM end the process as usual.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // One close request per click: without this SDL adds SDL_QUIT to the window's close event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The X11 window surface (shared-memory images) presents partial updates cheapest; a
    // texture-backed surface would re-send the whole frame through a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    initPicture(window.picture, window.requestedWidth, window.requestedHeight);
    std::fill(window.picture.dirtyRows.begin(), window.picture.dirtyRows.end(), uint8_t{0});
    clearKeys(window.keys);
    window.closeRequested.store(0);
    window.shiftHeld.store(0);
    window.shiftChangedAt.store(0);
    window.updateMode = 2;

    auto internals = std::make_shared<WindowInternals>();
    internals->width = window.requestedWidth;
    internals->height = window.requestedHeight;
    internals->titleUtf8 = windows1250ToUtf8(title);
    internals->frame.assign(window.picture.pixels.size(), 0);
    internals->pendingRows.assign(static_cast<size_t>(window.requestedHeight), 0);
    if (!openWindowWait(internals->wait)) {
        window.lastResult = kGraphError;
        return;
    }
    window.internals = internals;
    window.thread = std::thread(windowThreadMain, std::ref(window), internals);
    int32_t error = kGraphOk;
    {
        std::unique_lock<std::mutex> guard(window.presentLock);
        window.presentWake.wait(guard, [&] { return internals->started; });
        error = internals->startError;
    }
    if (error != kGraphOk) {
        window.thread.join();
        closeWindowWait(internals->wait);
        window.internals.reset();
        window.lastResult = error;
        return;
    }
    window.lastResult = kGraphOk;
    window.open.store(1);
}

int32_t graphResult(GraphWindow& window) {
    const int32_t result = window.lastResult;
    window.lastResult = 0;
    return result;
}

void updateWindow(GraphWindow& window, int32_t mode) {
    window.updateMode = mode;
    if (mode != 2 || !window.open.load() || !window.internals) return;
    WindowInternals& in = *window.internals;
    Picture& picture = window.picture;
    // A picture re-sized behind the window's back no longer matches the frame: show nothing.
    if (picture.width != in.width || picture.height != in.height) return;
    const std::vector<RowSpan> spans = takeDirtySpans(picture, kMaxPresentRects);
    if (spans.empty()) return;  // the window already shows the picture
    std::unique_lock<std::mutex> guard(window.presentLock);
    const auto width = static_cast<size_t>(picture.width);
    // Views are redrawn whole, so most rows marked dirty come out as they were: only rows
    // whose bytes really differ from what the window shows are handed over.
    bool changed = false;
    for (const RowSpan& span : spans) {
        for (int32_t y = span.firstRow; y < span.firstRow + span.rowCount; ++y) {
            const size_t offset = static_cast<size_t>(y) * width;
            if (std::memcmp(in.frame.data() + offset, picture.pixels.data() + offset, width) == 0) continue;
            std::memcpy(in.frame.data() + offset, picture.pixels.data() + offset, width);
            in.pendingRows[static_cast<size_t>(y)] = 1;
            changed = true;
        }
    }
    if (!changed) return;
    ++in.requested;
    if (in.presenter.open) {
        presentOwn(in, false);
        return;
    }
    // Woken while this thread still held the lock, the window thread would only block on it.
    guard.unlock();
    // The window thread presents while this thread goes on: waiting for it here would cost
    // every playing pass one more sleep and wake-up.
    wakeWindowThread(in);
}

void waitUntilShown(GraphWindow& window) {
    if (!window.open.load() || !window.internals) return;
    WindowInternals& in = *window.internals;
    std::unique_lock<std::mutex> guard(window.presentLock);
    if (in.presenter.open) {
        presenterWait(in.presenter);
        return;
    }
    const uint64_t serial = in.requested;
    window.presentWake.wait_for(guard, kPresentTimeout, [&] { return in.presented >= serial || in.eventsGone; });
}

bool closeRequested(GraphWindow& window) {
    return window.closeRequested.load() != 0;
}

void closeWindow(GraphWindow& window) {
    if (!window.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(window.presentLock);
        window.internals->quit = true;
        wakeWindowThread(*window.internals);
    }
    window.thread.join();
    closeWindowWait(window.internals->wait);
    window.internals.reset();
    window.open.store(0);
    window.shiftHeld.store(0);
}

void delayMilliseconds(int32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(milliseconds, 0)));
}

bool keyPressed(GraphWindow& window) {
    return keyWaiting(window.keys);
}

uint8_t readKey(GraphWindow& window) {
    for (;;) {
        uint8_t byte = 0;
        if (popKeyByte(window.keys, byte)) return byte;
        if (!window.open.load()) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int32_t shiftState(GraphWindow& window) {
    return window.shiftHeld.load();
}

int64_t keyStamp(GraphWindow& window) {
    return lastKeyStamp(window.keys);
}

int64_t shiftStamp(GraphWindow& window) {
    return window.shiftChangedAt.load();
}
