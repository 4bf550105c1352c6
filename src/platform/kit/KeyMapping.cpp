// The key table: which SDL key-down or text input gives which queue bytes. Characters come
// from text input so that the keyboard layout and dead keys are honoured; everything a text
// input never carries (control characters, function and navigation keys) from the key-down.
#include "KeyMapping.h"

#include <SDL_keyboard.h>

#include "KeyCodes.h"
#include "Windows1250.h"

namespace {

struct ExtendedCodes {
    int32_t keycode;
    uint8_t plain, shift, ctrl, alt;
};

// Navigation keys keep their plain code with Shift: the program reads the Shift state itself.
constexpr std::array<ExtendedCodes, 22> kExtended = {{
    {SDLK_F1, kKeyF1, kKeyShiftF1, kKeyCtrlF1, kKeyAltF1},
    {SDLK_F2, kKeyF2, kKeyShiftF2, kKeyCtrlF2, kKeyAltF2},
    {SDLK_F3, kKeyF3, kKeyShiftF3, kKeyCtrlF3, kKeyAltF3},
    {SDLK_F4, kKeyF4, kKeyShiftF4, kKeyCtrlF4, kKeyAltF4},
    {SDLK_F5, kKeyF5, kKeyShiftF5, kKeyCtrlF5, kKeyAltF5},
    {SDLK_F6, kKeyF6, kKeyShiftF6, kKeyCtrlF6, kKeyAltF6},
    {SDLK_F7, kKeyF7, kKeyShiftF7, kKeyCtrlF7, kKeyAltF7},
    {SDLK_F8, kKeyF8, kKeyShiftF8, kKeyCtrlF8, kKeyAltF8},
    {SDLK_F9, kKeyF9, kKeyShiftF9, kKeyCtrlF9, kKeyAltF9},
    {SDLK_F10, kKeyF10, kKeyShiftF10, kKeyCtrlF10, kKeyAltF10},
    {SDLK_F11, kKeyF11, kKeyShiftF11, kKeyCtrlF11, kKeyAltF11},
    {SDLK_F12, kKeyF12, kKeyShiftF12, kKeyCtrlF12, kKeyAltF12},
    {SDLK_HOME, kKeyHome, kKeyHome, kKeyCtrlHome, kKeyAltHome},
    {SDLK_UP, kKeyUp, kKeyUp, kKeyCtrlUp, kKeyAltUp},
    {SDLK_PAGEUP, kKeyPgUp, kKeyPgUp, kKeyCtrlPgUp, kKeyAltPgUp},
    {SDLK_LEFT, kKeyLeft, kKeyLeft, kKeyCtrlLeft, kKeyAltLeft},
    {SDLK_RIGHT, kKeyRight, kKeyRight, kKeyCtrlRight, kKeyAltRight},
    {SDLK_END, kKeyEnd, kKeyEnd, kKeyCtrlEnd, kKeyAltEnd},
    {SDLK_DOWN, kKeyDown, kKeyDown, kKeyCtrlDown, kKeyAltDown},
    {SDLK_PAGEDOWN, kKeyPgDn, kKeyPgDn, kKeyCtrlPgDn, kKeyAltPgDn},
    {SDLK_INSERT, kKeyIns, kKeyIns, kKeyCtrlIns, kKeyAltIns},
    {SDLK_DELETE, kKeyDel, kKeyDel, kKeyCtrlDel, kKeyAltDel},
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
        case SDLK_KP_ENTER: return character(ctrl ? kKeyCtrlEnter : kKeyEnter);
        case SDLK_BACKSPACE: return character(ctrl ? kKeyCtrlBackspace : kKeyBackspace);
        case SDLK_ESCAPE: return character(kKeyEsc);
        case SDLK_TAB:
            if (ctrl) return extended(kKeyCtrlTab);
            if (alt) return {};  // Alt+Tab belongs to the desktop
            return shift ? extended(kKeyShiftTab) : character(kKeyTab);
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
