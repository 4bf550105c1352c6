// Windows: no path of the kit's own; the window thread presents through SDL's window surface,
// as everywhere without one.
#include "WindowPresenter.h"

bool openPresenter(WindowPresenter&, SDL_Window*, int32_t, int32_t, const std::array<std::array<uint8_t, 3>, 256>&) {
    return false;
}
void presenterWait(WindowPresenter&) {}
void presentRects(WindowPresenter&, const PresentRect*, int32_t) {}
void closePresenter(WindowPresenter&) {}
