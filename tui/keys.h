#pragma once

#include <cstdint>

namespace tui {

// Key codes are the PC keyboard's scan code in the high byte and the
// character in the low byte, the codes the dialogs compare against.
// Typed characters arrive with scan code 0 and their CP437 code.
using KeyCode = uint16_t;

inline constexpr KeyCode kbNoKey = 0x0000;
inline constexpr KeyCode kbEndOfInput = 0xFFFF;  // input source is exhausted
inline constexpr KeyCode kbMouse = 0xFFFE;       // a mouse report is waiting (Backend::TakeMouse)

inline constexpr KeyCode kbEsc = 0x011B;
inline constexpr KeyCode kbBack = 0x0E08;
inline constexpr KeyCode kbTab = 0x0F09;
inline constexpr KeyCode kbShiftTab = 0x0F00;
inline constexpr KeyCode kbEnter = 0x1C0D;
inline constexpr KeyCode kbCtrlEnter = 0x1C0A;
inline constexpr KeyCode kbSpace = 0x0020;

inline constexpr KeyCode kbF1 = 0x3B00;
inline constexpr KeyCode kbF2 = 0x3C00;
inline constexpr KeyCode kbF3 = 0x3D00;
inline constexpr KeyCode kbF4 = 0x3E00;
inline constexpr KeyCode kbF5 = 0x3F00;
inline constexpr KeyCode kbF6 = 0x4000;
inline constexpr KeyCode kbF7 = 0x4100;
inline constexpr KeyCode kbF8 = 0x4200;
inline constexpr KeyCode kbF9 = 0x4300;
inline constexpr KeyCode kbF10 = 0x4400;
inline constexpr KeyCode kbShiftF1 = 0x5400;  // .. kbShiftF1 + 0x900 for F10
inline constexpr KeyCode kbCtrlF1 = 0x5E00;
inline constexpr KeyCode kbAltF1 = 0x6800;
inline constexpr KeyCode kbAltF3 = 0x6A00;

inline constexpr KeyCode kbHome = 0x4700;
inline constexpr KeyCode kbUp = 0x4800;
inline constexpr KeyCode kbPgUp = 0x4900;
inline constexpr KeyCode kbGrayMinus = 0x4A2D;
inline constexpr KeyCode kbLeft = 0x4B00;
inline constexpr KeyCode kbRight = 0x4D00;
inline constexpr KeyCode kbGrayPlus = 0x4E2B;
inline constexpr KeyCode kbEnd = 0x4F00;
inline constexpr KeyCode kbDown = 0x5000;
inline constexpr KeyCode kbPgDn = 0x5100;
inline constexpr KeyCode kbIns = 0x5200;
inline constexpr KeyCode kbDel = 0x5300;
inline constexpr KeyCode kbCtrlLeft = 0x7300;
inline constexpr KeyCode kbCtrlRight = 0x7400;
inline constexpr KeyCode kbCtrlEnd = 0x7500;
inline constexpr KeyCode kbCtrlPgDn = 0x7600;
inline constexpr KeyCode kbCtrlHome = 0x7700;
inline constexpr KeyCode kbCtrlPgUp = 0x8400;
inline constexpr KeyCode kbAltMinus = 0x8200;
inline constexpr KeyCode kbAltEqual = 0x8300;

inline constexpr KeyCode kbCtrlY = 0x0019;

constexpr KeyCode FKey(int n) { return static_cast<KeyCode>(kbF1 + ((n - 1) << 8)); }
constexpr KeyCode AltFKey(int n) { return static_cast<KeyCode>(kbAltF1 + ((n - 1) << 8)); }
constexpr KeyCode CtrlKey(char letter) { return static_cast<KeyCode>((letter | 0x20) - 'a' + 1); }

// Alt+letter or Alt+digit; 0 for any other character.
KeyCode AltKey(char c);
// The letter or digit of an Alt key code, 0 when it is none.
char AltKeyChar(KeyCode code);

}  // namespace tui
