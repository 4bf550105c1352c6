// What the list view drew last and when, so that a redraw can leave out the rows that would
// get the very same pixels where nobody has drawn over them since. It only compares and
// remembers; drawing stays the list view's business.
#pragma once

#include <cstdint>
#include <vector>

#include "CueTime.h"
#include "Picture.h"
#include "ScreenGeometry.h"
#include "ShortText.h"
#include "SubtitleTable.h"

// Everything one list row's pixels depend on besides its place (index top + i).
struct ListRowKey {
    bool shown = false;  // false where the row lies outside the table and draws nothing
    CueTime start;
    CueTime end;
    ShortText text;
};

struct ListViewMemory {
    bool valid = false;             // the fields below describe the last drawing
    ScreenGeometry geometry;        // bands, column scale, picture size
    int32_t textSize = 0;           // picture's cell height then, pixels
    int32_t top = 0;                // table top then
    int32_t row = 0;                // cursor row then
    std::vector<ListRowKey> rows;   // the rows drawn, top to bottom
    uint64_t drawnSerial = 0;       // picture writeSerial right after the drawing
};

/* true when the list laid out now would place its rows as last time: same geometry, text
   size, top and number of rows; then each row's pixels depend only on that row */
bool listLayoutUnchanged(const ListViewMemory& memory, const Picture& picture, const ScreenGeometry& geometry,
                         const SubtitleTable& table, int64_t rowCount);
/* true when row i (0 .. rowCount - 1 of an unchanged layout) shows what it showed last time:
   the same entry times and text, and the cursor on it or not, as then */
bool listRowUnchanged(const ListViewMemory& memory, const SubtitleTable& table, int64_t i);
/* records the list just drawn: rowCount rows from table.top, the picture's serial now */
void rememberListDrawing(ListViewMemory& memory, const Picture& picture, const ScreenGeometry& geometry,
                         const SubtitleTable& table, int64_t rowCount);
