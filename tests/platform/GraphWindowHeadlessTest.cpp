// The window kit where no window can be shown: the open fails with a non-zero result instead
// of landing on SDL's invisible fallback driver, and key reads return at once. A driver chosen
// through SDL_VIDEODRIVER is accepted, so the whole open / update / close cycle runs here too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "GraphWindow.h"

// Fails quietly: the program prints nothing, so neither may the kit nor the libraries it starts.
TEST(GraphWindowHeadless, NoDisplayMeansTheOpenFailsSilently) {
    const char* displays[] = {nullptr, ":12345"};  // none at all, or one that is not there
    for (const char* display : displays) {
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        if (display == nullptr) unsetenv("DISPLAY");
        else setenv("DISPLAY", display, 1);
        GraphWindow w;
        setWindowSize(w, 320, 200);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        openWindow(w, 3, 13, "Brevandel");
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(out + err, "");
        EXPECT_EQ(graphResult(w), kGraphNoDisplay);
        EXPECT_EQ(graphResult(w), 0);  // read once, then cleared
        EXPECT_FALSE(w.open.load());
        EXPECT_FALSE(keyPressed(w));
        EXPECT_EQ(readKey(w), 0);  // at once, no window to wait for
        closeWindow(w);            // nothing open: nothing happens
        updateWindow(w, 2);
        waitUntilShown(w);         // nothing to wait for
    }
}

TEST(GraphWindowHeadless, UnsupportedModesAndSizesFail) {
    struct Row {
        int32_t depth, sizeMode, width, height;
    };
    const Row rows[] = {{2, 13, 320, 200}, {3, 12, 320, 200}, {3, 13, 0, 200}, {3, 13, 320, -1}};
    for (const Row& r : rows) {
        GraphWindow w;
        setWindowSize(w, r.width, r.height);
        openWindow(w, r.depth, r.sizeMode, "Brevandel");
        EXPECT_EQ(graphResult(w), kGraphInvalidMode);
        EXPECT_FALSE(w.open.load());
    }
}

TEST(GraphWindowHeadless, AChosenDriverIsAcceptedForTheWholeCycle) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    GraphWindow w;
    for (int32_t round = 0; round < 2; ++round) {
        setWindowSize(w, 300 + round * 20, 200);
        openWindow(w, 3, 13, "Brevandel (offscreen)");
        ASSERT_EQ(graphResult(w), 0);
        EXPECT_TRUE(w.open.load());
        EXPECT_EQ(w.picture.width, 300 + round * 20);
        EXPECT_EQ(w.picture.colour, 15);
        openWindow(w, 3, 13, "second");
        EXPECT_EQ(graphResult(w), kGraphError);  // one window at a time
        setViewport(w.picture, 0, 0, 299, 199, 0);
        moveTo(w.picture, 0, 0);
        lineTo(w.picture, 299, 199);
        textOut(w.picture, 10, 10, "Inicializace");
        updateWindow(w, 0);
        updateWindow(w, 2);
        updateWindow(w, 2);  // nothing new: returns at once
        EXPECT_FALSE(closeRequested(w));
        EXPECT_EQ(shiftState(w), 0);
        initPicture(w.picture, 10, 10);  // no longer the window's size: update 2 must not copy
        lineTo(w.picture, 9, 9);
        updateWindow(w, 2);
        closeWindow(w);
        EXPECT_FALSE(w.open.load());
        EXPECT_EQ(readKey(w), 0);
    }
}
