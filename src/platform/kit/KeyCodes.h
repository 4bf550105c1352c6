// The key vocabulary of the key queue, in the numbering of a Windows console: a character key
// is its Windows-1250 byte, any other key is 0 followed by one of the extended codes below (a
// PC scan-code-style number). The window kit maps keyboard events into these; the key
// commands and the tests read them. No SDL here.
// Part of the window kit (platform/kit): may use the picture and the system twins, never the
// audio engine.
#pragma once

#include <cstdint>

// Character codes of the keys that are not printable characters.
inline constexpr uint8_t kKeyBackspace = 8, kKeyTab = 9, kKeyEnter = 13, kKeyEsc = 27;
inline constexpr uint8_t kKeyCtrlEnter = 10, kKeyCtrlBackspace = 127;

// Extended codes. Navigation keys have no Shift variant: with Shift they keep their plain
// code, and the program reads the Shift state itself.
inline constexpr uint8_t kKeyF1 = 59, kKeyShiftF1 = 84, kKeyCtrlF1 = 94, kKeyAltF1 = 104;
inline constexpr uint8_t kKeyF2 = 60, kKeyShiftF2 = 85, kKeyCtrlF2 = 95, kKeyAltF2 = 105;
inline constexpr uint8_t kKeyF3 = 61, kKeyShiftF3 = 86, kKeyCtrlF3 = 96, kKeyAltF3 = 106;
inline constexpr uint8_t kKeyF4 = 62, kKeyShiftF4 = 87, kKeyCtrlF4 = 97, kKeyAltF4 = 107;
inline constexpr uint8_t kKeyF5 = 63, kKeyShiftF5 = 88, kKeyCtrlF5 = 98, kKeyAltF5 = 108;
inline constexpr uint8_t kKeyF6 = 64, kKeyShiftF6 = 89, kKeyCtrlF6 = 99, kKeyAltF6 = 109;
inline constexpr uint8_t kKeyF7 = 65, kKeyShiftF7 = 90, kKeyCtrlF7 = 100, kKeyAltF7 = 110;
inline constexpr uint8_t kKeyF8 = 66, kKeyShiftF8 = 91, kKeyCtrlF8 = 101, kKeyAltF8 = 111;
inline constexpr uint8_t kKeyF9 = 67, kKeyShiftF9 = 92, kKeyCtrlF9 = 102, kKeyAltF9 = 112;
inline constexpr uint8_t kKeyF10 = 68, kKeyShiftF10 = 93, kKeyCtrlF10 = 103, kKeyAltF10 = 113;
inline constexpr uint8_t kKeyF11 = 133, kKeyShiftF11 = 135, kKeyCtrlF11 = 137, kKeyAltF11 = 139;
inline constexpr uint8_t kKeyF12 = 134, kKeyShiftF12 = 136, kKeyCtrlF12 = 138, kKeyAltF12 = 140;
inline constexpr uint8_t kKeyHome = 71, kKeyCtrlHome = 119, kKeyAltHome = 151;
inline constexpr uint8_t kKeyUp = 72, kKeyCtrlUp = 141, kKeyAltUp = 152;
inline constexpr uint8_t kKeyPgUp = 73, kKeyCtrlPgUp = 132, kKeyAltPgUp = 153;
inline constexpr uint8_t kKeyLeft = 75, kKeyCtrlLeft = 115, kKeyAltLeft = 155;
inline constexpr uint8_t kKeyRight = 77, kKeyCtrlRight = 116, kKeyAltRight = 157;
inline constexpr uint8_t kKeyEnd = 79, kKeyCtrlEnd = 117, kKeyAltEnd = 159;
inline constexpr uint8_t kKeyDown = 80, kKeyCtrlDown = 145, kKeyAltDown = 160;
inline constexpr uint8_t kKeyPgDn = 81, kKeyCtrlPgDn = 118, kKeyAltPgDn = 161;
inline constexpr uint8_t kKeyIns = 82, kKeyCtrlIns = 146, kKeyAltIns = 162;
inline constexpr uint8_t kKeyDel = 83, kKeyCtrlDel = 147, kKeyAltDel = 163;
inline constexpr uint8_t kKeyShiftTab = 15, kKeyCtrlTab = 148;
