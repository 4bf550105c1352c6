// The key table: which SDL key-down or text input gives which queue bytes. Characters come
// from text input so that the keyboard layout and dead keys are honoured; everything a text
// input never carries (control characters, function and navigation keys) from the key-down.
#include "KeyMapping.h"

#include <SDL_keyboard.h>

#include "Windows1250.h"

namespace {

struct ExtendedCodes {
    int32_t keycode;
    uint8_t plain, shift, ctrl, alt;
};

// Navigation keys keep their plain code with Shift: the program reads the Shift state itself.
constexpr std::array<ExtendedCodes, 22> kExtended = {{
    {SDLK_F1, 59, 84, 94, 104},    {SDLK_F2, 60, 85, 95, 105},    {SDLK_F3, 61, 86, 96, 106},
    {SDLK_F4, 62, 87, 97, 107},    {SDLK_F5, 63, 88, 98, 108},    {SDLK_F6, 64, 89, 99, 109},
    {SDLK_F7, 65, 90, 100, 110},   {SDLK_F8, 66, 91, 101, 111},   {SDLK_F9, 67, 92, 102, 112},
    {SDLK_F10, 68, 93, 103, 113},  {SDLK_F11, 133, 135, 137, 139}, {SDLK_F12, 134, 136, 138, 140},
    {SDLK_HOME, 71, 71, 119, 151}, {SDLK_UP, 72, 72, 141, 152},   {SDLK_PAGEUP, 73, 73, 132, 153},
    {SDLK_LEFT, 75, 75, 115, 155}, {SDLK_RIGHT, 77, 77, 116, 157}, {SDLK_END, 79, 79, 117, 159},
    {SDLK_DOWN, 80, 80, 145, 160}, {SDLK_PAGEDOWN, 81, 81, 118, 161}, {SDLK_INSERT, 82, 82, 146, 162},
    {SDLK_DELETE, 83, 83, 147, 163},
}};

// Without NumLock the keypad digits and point are navigation keys.
int32_t keypadNavigation(int32_t scancode) {
    switch (scancode) {
        case SDL_SCANCODE_KP_7: return SDLK_HOME;
        case SDL_SCANCODE_KP_8: return SDLK_UP;
        case SDL_SCANCODE_KP_9: return SDLK_PAGEUP;
        case SDL_SCANCODE_KP_4: return SDLK_LEFT;
        case SDL_SCANCODE_KP_6: return SDLK_RIGHT;
        case SDL_SCANCODE_KP_1: return SDLK_END;
        case SDL_SCANCODE_KP_2: return SDLK_DOWN;
        case SDL_SCANCODE_KP_3: return SDLK_PAGEDOWN;
        case SDL_SCANCODE_KP_0: return SDLK_INSERT;
        case SDL_SCANCODE_KP_PERIOD: return SDLK_DELETE;
        default: return 0;
    }
}

KeyBytes character(uint8_t code) {
    return KeyBytes{.count = 1, .bytes = {code, 0}};
}

KeyBytes extended(uint8_t code) {
    return KeyBytes{.count = 2, .bytes = {0, code}};
}

}  // namespace

KeyBytes keyBytesForKeyDown(int32_t keycode, int32_t scancode, uint32_t modifiers) {
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    if ((modifiers & KMOD_NUM) == 0) {
        if (int32_t navigation = keypadNavigation(scancode); navigation != 0) keycode = navigation;
    }
    for (const ExtendedCodes& e : kExtended) {
        if (e.keycode == keycode) return extended(ctrl ? e.ctrl : alt ? e.alt : shift ? e.shift : e.plain);
    }
    switch (keycode) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return character(ctrl ? 10 : 13);
        case SDLK_BACKSPACE: return character(ctrl ? 127 : 8);
        case SDLK_ESCAPE: return character(27);
        case SDLK_TAB:
            if (ctrl) return extended(148);
            if (alt) return {};  // Alt+Tab belongs to the desktop
            return shift ? extended(15) : character(9);
        default: break;
    }
    if (ctrl && !alt) {
        if (keycode >= SDLK_a && keycode <= SDLK_z) return character(static_cast<uint8_t>(keycode - SDLK_a + 1));
        if (keycode == SDLK_LEFTBRACKET) return character(27);
        if (keycode == SDLK_BACKSLASH) return character(28);
        if (keycode == SDLK_RIGHTBRACKET) return character(29);
    }
    return {};
}

std::string textBytesForInput(std::string_view utf8, uint32_t modifiers) {
    // Right Alt is AltGr on many layouts and types characters, so it does not suppress text.
    if ((modifiers & (KMOD_CTRL | KMOD_LALT)) != 0) return {};
    std::string bytes = utf8ToWindows1250(utf8);
    // Control characters come from the key-down; a text event carrying one must not repeat it.
    std::erase_if(bytes, [](char c) { return static_cast<uint8_t>(c) < 0x20 || c == 0x7F; });
    return bytes;
}

bool isShiftScancode(int32_t scancode) {
    return scancode == SDL_SCANCODE_LSHIFT || scancode == SDL_SCANCODE_RSHIFT;
}
