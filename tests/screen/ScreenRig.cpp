// Test support for the views: rig set-up, expected-text rendering and picture files.
#include "ScreenRig.h"

#include <cstdio>
#include <fstream>

// The window size and peak rate go in before deriveRowLayout, which completes the same struct in
// place; fields not set here keep their defaults.
ScreenGeometry derivedGeometry(int32_t width, int32_t height, int32_t peakRate, bool largeRows) {
    ScreenGeometry g;
    g.windowWidth = width;
    g.windowHeight = height;
    g.peakRate = peakRate;
    deriveRowLayout(g, largeRows);
    return g;
}

// The text size follows from the row layout, so a test calling bandDifference has to pass the
// matching size, 16 for the normal rows used here.
ScreenRig::ScreenRig(const ScreenGeometry& g) : geometry(g) {
    initPicture(picture, g.windowWidth, g.windowHeight);
    setTextStyle(picture, 0, 0, textSizeFor(g));
}

ScreenRig::~ScreenRig() { freePicture(picture); }

void putEntry(SubtitleTable& table, int32_t index, CueTime start, CueTime end, std::string_view text) {
    SubtitleEntry& e = table.entries[static_cast<size_t>(index)];
    e.start = start;
    e.end = end;
    assignText(e.text, text);
    // The count only grows: writing index 5 into an empty table makes it 6 and leaves entries 0 to
    // 4 as they were, while rewriting a lower entry keeps the count.
    if (table.count < index + 1) table.count = index + 1;
}

// Both corners belong to the band, so x1 = 0 and x2 = 999 span 1000 columns.
bool inside(const BandRect& band, int32_t x, int32_t y) {
    return x >= band.x1 && x <= band.x2 && y >= band.y1 && y <= band.y2;
}

// Rows lie one after another, a byte per pixel: at width 1000, (300, 40) is byte 40300. Nothing
// checks the range, and x equal to the width would read the next row's first pixel.
uint8_t pixelAt(const Picture& picture, int32_t x, int32_t y) {
    return picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)];
}

// Fields not named here start at their defaults, so this screen shares the rig's data but none of
// its record of earlier drawing.
Screen forgetfulScreen(ScreenRig& rig, Picture& picture) {
    return Screen{.picture = picture, .geometry = rig.geometry, .table = rig.table, .timebase = rig.timebase,
                  .audio = rig.audio, .peakTrack = rig.peakTrack, .modes = rig.modes, .keySettings = rig.keySettings};
}

// Dirty rows are not compared, because a view that leaves out drawing marks fewer of them than the
// full redraw does.
testing::AssertionResult sameDrawing(const Picture& actual, const Picture& expected) {
    if (actual.pixels != expected.pixels) return testing::AssertionFailure() << "the pixels differ";
    const auto state = [](const Picture& p) {
        // The order matches the wording of the failure message below; change both together.
        return std::vector<int32_t>{p.colour, p.viewX1, p.viewY1, p.viewX2, p.viewY2, p.clip, p.penX, p.penY};
    };
    if (state(actual) != state(expected)) {
        return testing::AssertionFailure() << "the drawing state differs (colour, viewport, clip, pen): "
                                           << testing::PrintToString(state(actual)) << " against "
                                           << testing::PrintToString(state(expected));
    }
    return testing::AssertionSuccess();
}

void fillPicture(Picture& picture, uint8_t index) {
    for (uint8_t& p : picture.pixels) p = index;
    // Written behind the drawing calls' back: say so, or a view would keep what it drew.
    markRowsWritten(picture, 0, picture.height);
}

// Renders the texts on a fresh picture of the same size and counts differing pixels inside the
// band only. With no texts it tells whether the band is blank.
int64_t bandDifference(const Picture& actual, const BandRect& band, int32_t textSize,
                       const std::vector<ExpectedText>& texts) {
    Picture expected;
    initPicture(expected, actual.width, actual.height);
    setTextStyle(expected, 0, 0, textSize);
    // Text positions count from the band's corner, and clipping cuts off what would run past its
    // edges.
    setViewport(expected, band.x1, band.y1, band.x2, band.y2, 1);
    for (const ExpectedText& t : texts) {
        setColour(expected, t.r, t.g, t.b);
        textOut(expected, t.x, t.y, t.bytes);
    }
    int64_t differing = 0;
    for (int32_t y = band.y1; y <= band.y2; ++y) {
        for (int32_t x = band.x1; x <= band.x2; ++x) {
            if (pixelAt(actual, x, y) != pixelAt(expected, x, y)) ++differing;
        }
    }
    freePicture(expected);
    return differing;
}

bool readIndexPicture(const std::string& path, int32_t& width, int32_t& height, std::vector<uint8_t>& pixels) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string magic;
    int32_t maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // Width and height may already be overwritten when this fails, so callers use them only after
    // a true result.
    if (!in || magic != "P5" || width <= 0 || height <= 0 || maxValue != 255) return false;
    in.get();  // the single whitespace byte before the raster
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    // A raster that ends early is refused; bytes after it go unnoticed.
    return static_cast<size_t>(in.gcount()) == pixels.size();
}

bool writeIndexPicture(const std::string& path, const Picture& picture) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << picture.width << " " << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.pixels.data()), static_cast<std::streamsize>(picture.pixels.size()));
    // A file that could not be opened also ends up here as false, since the writes above then do
    // nothing.
    return static_cast<bool>(out);
}

bool writeColourPicture(const std::string& path, const Picture& picture) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    const auto& palette = vgaPalette();
    for (uint8_t index : picture.pixels) {
        out.write(reinterpret_cast<const char*>(palette[index].data()), 3);
    }
    return static_cast<bool>(out);
}
