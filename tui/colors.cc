/*
 * Supplies the drawing attributes for three window palettes: ColorsOf maps a palette to one of
 * three constant tables, and drawing code picks an entry by the state of a control, as
 * Button::Draw does for its face. No table is derived from another, so an entry meant to look
 * alike in all windows has to be changed three times. Nothing is computed or changed at run time.
 */
#include "tui/colors.h"

namespace tui {
namespace {

// C++ requires these named initializers in the order in which WindowColors declares its fields, so
// a new field goes to the same place in all three tables. One that is left out gets its default
// value without an error. In this table button_disabled shares its high digit with interior, while
// the other two keep the high digit of button.
constexpr WindowColors kGray = {.frame_active = 0x7F,
                                .frame_passive = 0x70,
                                .frame_icon = 0x7A,
                                .interior = 0x70,
                                .text = 0x70,
                                .text_selected = 0x7F,
                                .label = 0x70,
                                .label_focused = 0x7F,
                                .label_hot = 0x7E,
                                .button = 0x20,
                                .button_default = 0x2B,
                                .button_focused = 0x2F,
                                .button_disabled = 0x78,
                                .button_hot = 0x2E,
                                .button_shadow = 0x70,
                                .cluster = 0x30,
                                .cluster_focused = 0x3F,
                                .cluster_hot = 0x3E,
                                .input = 0x1F,
                                .input_selected = 0x2F,
                                .input_arrow = 0x1A,
                                .history_arrow = 0x2F,
                                .history_side = 0x72,
                                .list = 0x30,
                                .list_focused = 0x2F,
                                .list_selected = 0x3E,
                                .scroll_bar = 0x31,
                                .scroll_thumb = 0x31};

// In each table button_shadow and history_side have the same high digit as interior, here 0x10 and
// 0x12 beside 0x1E. Change the three together to keep that match. The text entry equals interior
// as well.
constexpr WindowColors kBlue = {.frame_active = 0x1F,
                                .frame_passive = 0x17,
                                .frame_icon = 0x1A,
                                .interior = 0x1E,
                                .text = 0x1E,
                                .text_selected = 0x71,
                                .label = 0x17,
                                .label_focused = 0x1F,
                                .label_hot = 0x1E,
                                .button = 0x20,
                                .button_default = 0x2B,
                                .button_focused = 0x2F,
                                .button_disabled = 0x28,
                                .button_hot = 0x2E,
                                .button_shadow = 0x10,
                                .cluster = 0x30,
                                .cluster_focused = 0x3F,
                                .cluster_hot = 0x3E,
                                .input = 0x1F,
                                .input_selected = 0x2F,
                                .input_arrow = 0x1A,
                                .history_arrow = 0x2F,
                                .history_side = 0x12,
                                .list = 0x30,
                                .list_focused = 0x2F,
                                .list_selected = 0x3E,
                                .scroll_bar = 0x31,
                                .scroll_thumb = 0x31};

// Lists and scroll bars differ from the other tables here. A list value of 0x30 would share its
// high digit with interior, but the entry is 0x70, and list_selected goes with it as 0x7E.
// scroll_bar and scroll_thumb are equal within each table, so changing just one of them sets the
// thumb apart from its bar.
constexpr WindowColors kCyan = {.frame_active = 0x3F,
                                .frame_passive = 0x37,
                                .frame_icon = 0x3A,
                                .interior = 0x3E,
                                .text = 0x3E,
                                .text_selected = 0x71,
                                .label = 0x30,
                                .label_focused = 0x3F,
                                .label_hot = 0x3E,
                                .button = 0x20,
                                .button_default = 0x2B,
                                .button_focused = 0x2F,
                                .button_disabled = 0x28,
                                .button_hot = 0x2E,
                                .button_shadow = 0x30,
                                .cluster = 0x30,
                                .cluster_focused = 0x3F,
                                .cluster_hot = 0x3E,
                                .input = 0x1F,
                                .input_selected = 0x2F,
                                .input_arrow = 0x1A,
                                .history_arrow = 0x2F,
                                .history_side = 0x32,
                                .list = 0x70,
                                .list_focused = 0x2F,
                                .list_selected = 0x7E,
                                .scroll_bar = 0x13,
                                .scroll_thumb = 0x13};

}  // namespace

// The tables have static storage, so the reference stays valid for the whole run and callers may
// hold on to it.
const WindowColors& ColorsOf(Palette p) {
  // Without a default label, compilers can warn when a new palette has no case here.
  switch (p) {
    case Palette::kBlue:
      return kBlue;
    case Palette::kCyan:
      return kCyan;
    case Palette::kGray:
      return kGray;
  }
  // Reached only by a number cast to Palette that matches none of the cases; it falls back to gray
  // so that a reference is returned in any event.
  return kGray;
}

}  // namespace tui
