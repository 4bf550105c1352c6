// SDL keyboard events as key-queue bytes, in the numbering of a Windows console: characters
// as their Windows-1250 byte, other keys as 0 and a PC scan-code-style code. Pure functions of
// the event's fields, so the table is tested without a window; queueing is GraphWindow's.
// Part of the window kit (platform/kit): may use the picture and the system twins, never the
// audio engine.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct KeyBytes {
    int32_t count = 0;              // 0: the key gives nothing here, 1: a character, 2: 0 + code
    std::array<uint8_t, 2> bytes{};
};

/* bytes of a key-down (repeats included) with SDL keycode, scancode and SDL_Keymod bits.
   Printable characters give nothing here (they arrive as text input); Enter, keypad Enter,
   Backspace, Tab, Esc and Ctrl+letter give their character; function and navigation keys
   give 0 and their code, Ctrl's code winning over Alt's and Alt's over Shift's. */
KeyBytes keyBytesForKeyDown(int32_t keycode, int32_t scancode, uint32_t modifiers);
/* Windows-1250 bytes of a text-input event (UTF-8), each one character key; characters
   outside the code page are left out, and nothing comes while Ctrl or left Alt is held,
   because those key-downs are mapped by keyBytesForKeyDown (no key counts twice) */
std::string textBytesForInput(std::string_view utf8, uint32_t modifiers);
/* true for the scancodes of the two Shift keys */
bool isShiftScancode(int32_t scancode);
