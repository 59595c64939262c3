#pragma once

#include <cstdint>

namespace tui {

// The colours of a window kind; views take them from the window they sit in.
struct WindowColors {
  uint8_t frame_active;
  uint8_t frame_passive;
  uint8_t frame_icon;
  uint8_t interior;
  uint8_t text;           // static text, scroller text
  uint8_t text_selected;  // selected text of scrollers and editors
  uint8_t label;
  uint8_t label_focused;
  uint8_t label_hot;
  uint8_t button;
  uint8_t button_default;
  uint8_t button_focused;
  uint8_t button_disabled;
  uint8_t button_hot;
  uint8_t button_shadow;
  uint8_t cluster;
  uint8_t cluster_focused;
  uint8_t cluster_hot;
  uint8_t input;
  uint8_t input_selected;
  uint8_t input_arrow;
  uint8_t history_arrow;
  uint8_t history_side;
  uint8_t list;
  uint8_t list_focused;   // focused entry while the list has the focus
  uint8_t list_selected;  // focused entry of a list without the focus
  uint8_t scroll_bar;
  uint8_t scroll_thumb;
};

enum class Palette { kBlue, kCyan, kGray };

const WindowColors& ColorsOf(Palette p);

// Fixed colours outside windows.
inline constexpr uint8_t kDesktopAttr = 0x71;
inline constexpr uint8_t kDesktopChar = 0xB1;
inline constexpr uint8_t kMenuNormal = 0x70;
inline constexpr uint8_t kMenuHot = 0x74;
inline constexpr uint8_t kMenuSelected = 0x20;
inline constexpr uint8_t kMenuSelectedHot = 0x24;
inline constexpr uint8_t kMenuDisabled = 0x78;
inline constexpr uint8_t kMenuDisabledSelected = 0x28;
inline constexpr uint8_t kShadowAttr = 0x08;

}  // namespace tui
