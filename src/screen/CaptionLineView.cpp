// The caption line: the current caption in red while playback is inside it in follow mode.
// Moving on past a caption is the main loop's decision, not this view's.
#include "ViewDrawing.h"
#include "Views.h"

void drawCaptionLine(Screen& screen, bool playing) {
    Picture& picture = screen.picture;
    setViewportTo(picture, captionBand(screen.geometry), 1);
    clearViewport(picture);

    if (screen.modes.followMode && playing) {
        setColour(picture, 255, 0, 0);
        const SubtitleEntry& entry = currentEntry(screen.table);
        if (placeInEntry(screen.timebase, entry, screen.audio.playPosition) == EntryPlace::inside) {
            textOut(picture, 2, 2, textView(entry.text));
        }
    }

    white(picture);
    restoreWholeWindow(screen);
}
