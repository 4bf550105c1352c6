// The key table: SDL key-downs and text inputs to queue bytes, and the Windows-1250 table
// checked against the C library's own converter.
#include <gtest/gtest.h>

#include <SDL_keyboard.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "KeyMapping.h"
#include "Windows1250.h"

namespace {

// Takes just the first count entries, since the array has a fixed size and the rest is not part of
// the key. A count of 0 gives an empty vector, which is how the table writes a key without bytes.
std::vector<uint8_t> bytesOf(const KeyBytes& k) {
    return std::vector<uint8_t>(k.bytes.begin(), k.bytes.begin() + k.count);
}

}  // namespace

// An empty expectation means the key-down must stay silent, either because the character comes as
// text input or because the key is a bare modifier. If both paths answered, a letter would be
// queued twice.
TEST(KeyMapping, KeyDowns) {
    struct Row {
        int32_t keycode;
        int32_t scancode;
        uint32_t modifiers;
        std::vector<uint8_t> bytes;
    };
    const uint32_t none = KMOD_NUM;  // NumLock on, as usual
    // F1 to F10 run in tens: 59 to 68 plain, 84 to 93 with Shift, 94 to 103 with Ctrl and 104 to
    // 113 with Alt. Ctrl+Alt+F3 is therefore 94 + 2 = 96, not Alt's 106. F11 and F12 stand outside
    // these runs. Ctrl with a letter gives its place in the alphabet, so Ctrl+S is 19.
    const std::vector<Row> rows = {
        {SDLK_RETURN, SDL_SCANCODE_RETURN, none, {13}},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, none, {13}},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, none, {8}},
        {SDLK_TAB, SDL_SCANCODE_TAB, none, {9}},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, none, {27}},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_LSHIFT, {27}},
        {SDLK_a, SDL_SCANCODE_A, none, {}},  // arrives as text input
        {SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, {}},
        {SDLK_1, SDL_SCANCODE_1, none, {}},
        {SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, {1}},
        {SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL, {26}},
        {SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL | KMOD_LSHIFT, {19}},
        {SDLK_F1, SDL_SCANCODE_F1, none, {0, 59}},
        {SDLK_F2, SDL_SCANCODE_F2, none, {0, 60}},
        {SDLK_F5, SDL_SCANCODE_F5, none, {0, 63}},
        {SDLK_F9, SDL_SCANCODE_F9, none, {0, 67}},
        {SDLK_F10, SDL_SCANCODE_F10, none, {0, 68}},
        {SDLK_F1, SDL_SCANCODE_F1, KMOD_LSHIFT, {0, 84}},
        {SDLK_F10, SDL_SCANCODE_F10, KMOD_RSHIFT, {0, 93}},
        {SDLK_F1, SDL_SCANCODE_F1, KMOD_LCTRL, {0, 94}},
        {SDLK_F10, SDL_SCANCODE_F10, KMOD_LCTRL | KMOD_LSHIFT, {0, 103}},
        {SDLK_F1, SDL_SCANCODE_F1, KMOD_LALT, {0, 104}},
        {SDLK_F10, SDL_SCANCODE_F10, KMOD_LALT | KMOD_LSHIFT, {0, 113}},
        {SDLK_F3, SDL_SCANCODE_F3, KMOD_LCTRL | KMOD_LALT, {0, 96}},  // Ctrl wins over Alt
        {SDLK_F11, SDL_SCANCODE_F11, none, {0, 133}},
        {SDLK_F12, SDL_SCANCODE_F12, none, {0, 134}},
        {SDLK_HOME, SDL_SCANCODE_HOME, none, {0, 71}},
        {SDLK_UP, SDL_SCANCODE_UP, none, {0, 72}},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, none, {0, 73}},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, none, {0, 75}},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, none, {0, 77}},
        {SDLK_END, SDL_SCANCODE_END, none, {0, 79}},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, none, {0, 80}},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, none, {0, 81}},
        {SDLK_INSERT, SDL_SCANCODE_INSERT, none, {0, 82}},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, none, {0, 83}},
        {SDLK_UP, SDL_SCANCODE_UP, KMOD_LSHIFT, {0, 72}},  // Shift keeps the plain code
        {SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_RSHIFT, {0, 80}},
        {SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_LSHIFT, {0, 82}},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_LSHIFT, {0, 73}},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL, {0, 115}},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LCTRL, {0, 116}},
        {SDLK_END, SDL_SCANCODE_END, KMOD_LCTRL, {0, 117}},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_LCTRL, {0, 118}},
        {SDLK_HOME, SDL_SCANCODE_HOME, KMOD_LCTRL, {0, 119}},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_RCTRL, {0, 132}},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LCTRL | KMOD_LSHIFT, {0, 116}},  // Ctrl wins over Shift
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_LCTRL | KMOD_LALT, {0, 132}},
        {SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NONE, {0, 72}},  // keypad without NumLock
        {SDLK_KP_3, SDL_SCANCODE_KP_3, KMOD_NONE, {0, 81}},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE, {0, 83}},
        {SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_LCTRL, {0, 115}},
        {SDLK_KP_8, SDL_SCANCODE_KP_8, none, {}},  // with NumLock the digit comes as text
        {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, none, {}},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, {}},  // Shift itself gives no byte
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL, {}},
    };
    for (const Row& r : rows) {
        // The scancode's name and the modifiers go into the message because the rows have no names
        // of their own.
        EXPECT_EQ(bytesOf(keyBytesForKeyDown(r.keycode, r.scancode, r.modifiers)), r.bytes)
            << SDL_GetScancodeName(static_cast<SDL_Scancode>(r.scancode)) << " mod " << r.modifiers;
    }
}

// The other half of the split tested above: printable characters arrive here as UTF-8 and leave as
// one Windows-1250 byte each. Characters that cannot be converted vanish without a substitute, and
// their neighbours are kept.
TEST(KeyMapping, TextInput) {
    struct Row {
        std::string utf8;
        uint32_t modifiers;
        std::string bytes;
    };
    const std::vector<Row> rows = {
        {"a", KMOD_NONE, "a"},
        {"Hello, World 1!", KMOD_LSHIFT, "Hello, World 1!"},
        {"*", KMOD_NUM, "*"},
        {"\xC4\x8D", KMOD_NONE, "\xE8"},           // c-caron
        {"\xC5\xA0", KMOD_LSHIFT, "\x8A"},         // S-caron
        {"\xE2\x82\xAC", KMOD_NONE, "\x80"},       // euro sign
        {"\xC5\xAF", KMOD_NONE, "\xF9"},           // u-ring
        {"\xE6\x97\xA5", KMOD_NONE, ""},           // outside the code page
        {"x\xE6\x97\xA5y", KMOD_NONE, "xy"},
        {"\xC4", KMOD_NONE, ""},                   // cut-off sequence
        {"1", KMOD_LCTRL, ""},                     // Ctrl combinations come from the key-down
        {"a", KMOD_LALT, ""},
        {"@", KMOD_RALT, "@"},                     // AltGr types characters
        {"\r", KMOD_NONE, ""},                     // control characters come from the key-down
        {"\t", KMOD_NONE, ""},
    };
    for (const Row& r : rows) EXPECT_EQ(textBytesForInput(r.utf8, r.modifiers), r.bytes) << r.utf8;
}

TEST(Windows1250, TableAgreesWithIconv) {
    // Naming the byte order keeps iconv from writing a byte order mark first, and lets the four
    // bytes be read directly as a uint32_t on a little-endian machine.
    iconv_t cd = iconv_open("UTF-32LE", "CP1250");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Starts at 1 because a result of 0 stands for a byte without a character, which byte 0 could
    // not be told apart from.
    for (int32_t b = 1; b < 256; ++b) {
        char in[1] = {static_cast<char>(b)};
        uint32_t out = 0;
        // iconv moves the pointers and lowers the counts it is given, so they are set up afresh
        // for each byte.
        char* inPtr = in;
        char* outPtr = reinterpret_cast<char*>(&out);
        size_t inLeft = 1, outLeft = 4;
        // Puts the converter back in its initial state, so that a byte it rejected cannot affect
        // the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // iconv returns -1 for a byte the code page leaves undefined, such as 0x81, and the table
        // is expected to say 0 there.
        const uint32_t expected = r == static_cast<size_t>(-1) ? 0 : out;
        EXPECT_EQ(windows1250ToUnicode(static_cast<uint8_t>(b)), expected) << "byte " << b;
        if (expected != 0) {
            uint8_t back = 0;
            // The way back is tried for defined characters alone, since 0 is a marker here and not
            // a character to look up.
            EXPECT_TRUE(unicodeToWindows1250(expected, back));
            EXPECT_EQ(back, b);
        }
    }
    iconv_close(cd);
    // Names the undefined bytes outright, so that their result does not depend on the converter
    // alone.
    for (uint8_t b : {0x81, 0x83, 0x88, 0x90, 0x98}) EXPECT_EQ(windows1250ToUnicode(b), 0);
}

TEST(Windows1250, Utf8RoundTrip) {
    std::string all;
    for (int32_t b = 1; b < 256; ++b)
        if (windows1250ToUnicode(static_cast<uint8_t>(b)) != 0) all.push_back(static_cast<char>(b));
    EXPECT_EQ(utf8ToWindows1250(windows1250ToUtf8(all)), all);
    // A round trip would also succeed if both directions shared the same mistake, so this pins
    // real UTF-8: 0x9A is U+0161, which is written C5 A1, and 0xE1 is U+00E1, written C3 A1.
    EXPECT_EQ(windows1250ToUtf8("Brevandel \x9Alehl\xE1"), "Brevandel \xC5\xA1lehl\xC3\xA1");
}
