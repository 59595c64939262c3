/*
 * Converts characters to Alt key codes and back, using one scan code table for the letters in both
 * directions; Alt codes have a zero low byte.
 */
#include "tui/keys.h"

#include <cstring>

namespace tui {
namespace {

// Scan codes of the letter rows of the PC keyboard, 'a' to 'z'.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

KeyCode AltKey(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') return static_cast<KeyCode>(kLetterScan[c - 'a'] << 8);
  // '3' gives 0x78 + 2 = 0x7A, so the code is 0x7A00.
  if (c >= '1' && c <= '9') return static_cast<KeyCode>((0x78 + c - '1') << 8);
  if (c == '0') return 0x8100;
  if (c == '-') return kbAltMinus;
  if (c == '=') return kbAltEqual;
  return 0;
}

char AltKeyChar(KeyCode code) {
  // A nonzero low byte means a character: 0x1E61 shares its scan code with Alt+A but yields 0.
  if ((code & 0xFF) != 0) return 0;
  const uint8_t scan = code >> 8;
  for (int i = 0; i < 26; ++i) {
    if (kLetterScan[i] == scan) return static_cast<char>('a' + i);
  }
  if (scan >= 0x78 && scan <= 0x80) return static_cast<char>('1' + scan - 0x78);
  if (scan == 0x81) return '0';
  return 0;
}

}  // namespace tui
