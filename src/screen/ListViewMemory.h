// What the list view drew last and when, so that a redraw which would put the very same
// pixels into an area nobody has drawn over since can be left out. It only compares and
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
    int32_t shown = 0;  // flag: 0 where the row lies outside the table and draws nothing
    CueTime start;
    CueTime end;
    ShortText text;
};

struct ListViewMemory {
    int32_t valid = 0;              // flag: the fields below describe the last drawing
    ScreenGeometry geometry;        // bands, column scale, picture size
    int32_t textSize = 0;           // picture's cell height then, pixels
    int32_t top = 0;                // table top then
    int32_t row = 0;                // cursor row then
    std::vector<ListRowKey> rows;   // the rows drawn, top to bottom
    uint64_t drawnSerial = 0;       // picture writeSerial right after the drawing
};

/* true when the list drawn now would come out exactly as last time, over a list area (first
   to last row, picture rows) that no drawing call has written since */
bool listDrawingUnchanged(const ListViewMemory& memory, const Picture& picture, const ScreenGeometry& geometry,
                          const SubtitleTable& table, int64_t rowCount, int32_t areaFirstRow, int32_t areaLastRow);
/* records the list just drawn: rowCount rows from table.top, the picture's serial now */
void rememberListDrawing(ListViewMemory& memory, const Picture& picture, const ScreenGeometry& geometry,
                         const SubtitleTable& table, int64_t rowCount);
