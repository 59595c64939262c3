#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tui/geometry.h"

namespace tui {

// Message box kinds (the title) and buttons.
inline constexpr uint16_t mfWarning = 0x0000;
inline constexpr uint16_t mfError = 0x0001;
inline constexpr uint16_t mfInformation = 0x0002;
inline constexpr uint16_t mfConfirmation = 0x0003;
inline constexpr uint16_t mfYesButton = 0x0100;
inline constexpr uint16_t mfNoButton = 0x0200;
inline constexpr uint16_t mfOKButton = 0x0400;
inline constexpr uint16_t mfCancelButton = 0x0800;
inline constexpr uint16_t mfYesNoCancel = mfYesButton | mfNoButton | mfCancelButton;
inline constexpr uint16_t mfOKCancel = mfOKButton | mfCancelButton;

// Shows text (CR breaks a line, 0x03 at a line start centres it) in a modal
// box centred on the desktop; returns cmYes, cmNo, cmOK or cmCancel.
// Without a running application it answers cmCancel.
uint16_t MessageBox(std::string_view text, uint16_t options);
// The same in the given bounds (desktop coordinates).
uint16_t MessageBoxRect(const Rect& bounds, std::string_view text, uint16_t options);

// Asks for one line of text; *text is changed only when the box ends with
// cmOK. Returns cmOK or cmCancel.
uint16_t InputBox(std::string_view title, std::string_view label, std::string* text, int max_len);
uint16_t InputBoxRect(const Rect& bounds, std::string_view title, std::string_view label,
                      std::string* text, int max_len);

}  // namespace tui
