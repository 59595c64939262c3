/*
 * Wraps text into lines, draws it, and lets a label pass the selection to a linked view by hot
 * key. StaticText wraps anew on each draw, so the lines follow the current width. Label reuses the
 * stored text but draws it as a single line.
 */
#include "tui/static_text.h"

#include "tui/group.h"

namespace tui {

std::vector<TextLine> WrapText(std::string_view text, int width) {
  std::vector<TextLine> lines;
  if (width <= 0) return lines;
  size_t i = 0;
  // The <= gives empty text one empty line and adds an empty line after a final line break: "a\r"
  // yields "a" and "".
  while (i <= text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view para = text.substr(i, end - i);
    bool centred = false;
    if (!para.empty() && para[0] == 0x03) {
      centred = true;
      para.remove_prefix(1);
    }
    do {
      std::string_view piece = para;
      if (static_cast<int>(piece.size()) > width) {
        // The search includes the position just past the line, so "ein langer Satz hier" at width
        // 10 breaks at index 10 and fills the line. Without a space, or with only a leading one,
        // the word is cut at the width.
        size_t cut = piece.rfind(' ', static_cast<size_t>(width));
        if (cut == std::string_view::npos || cut == 0) cut = static_cast<size_t>(width);
        piece = para.substr(0, cut);
        para.remove_prefix(cut);
        while (!para.empty() && para[0] == ' ') para.remove_prefix(1);
      } else {
        para = {};
      }
      // Every piece of a wrapped paragraph inherits its centring.
      lines.push_back({std::string(piece), centred});
    } while (!para.empty());
    if (end >= text.size()) break;
    // CR LF counts as one line end.
    i = end + 1;
    if (text[end] == '\r' && i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

StaticText::StaticText(const Rect& bounds, std::string text)
    : View(bounds), text_(std::move(text)) {}

void StaticText::Draw(Painter& p) {
  const uint8_t attr = Colors().text;
  p.Fill(extent(), ' ', attr);
  const auto lines = WrapText(text_, width());
  for (int y = 0; y < height() && y < static_cast<int>(lines.size()); ++y) {
    const TextLine& l = lines[y];
    const int x = l.centred ? (width() - static_cast<int>(l.text.size())) / 2 : 0;
    p.Text(x, y, l.text, attr);
  }
}

Label::Label(const Rect& bounds, std::string text, View* link)
    : StaticText(bounds, std::move(text)), link_(link) {
  // The label needs to see keys both before and after the focused view: the Alt form works in
  // either phase, the plain letter only in the later one.
  options_ |= ofPreProcess | ofPostProcess;
}

void Label::Draw(Painter& p) {
  const WindowColors& c = Colors();
  const bool lit = link_ && link_->IsFocused();
  const uint8_t normal = lit ? c.label_focused : c.label;
  p.Fill(extent(), ' ', normal);
  p.HotText(1, 0, text(), normal, c.label_hot, width() - 1);
}

void Label::HandleEvent(Event& e) {
  if (e.what != evKeyDown || !link_) return;
  const char hot = HotKeyChar(text());
  if (hot == 0) return;
  char typed = static_cast<char>(e.char_code());
  if (typed >= 'A' && typed <= 'Z') typed = static_cast<char>(typed - 'A' + 'a');
  const bool alt = AltKeyChar(e.key_code) == hot;
  // A bare letter counts only once the focused view has left it, so typing into an input line does
  // not jump to another field.
  const bool plain =
      owner() && owner()->phase() == Phase::kPostProcess && typed == hot && (e.key_code >> 8) == 0;
  // If the linked view refuses the selection, the key stays available to others.
  if ((alt || plain) && link_->Select()) ClearEvent(e);
}

}  // namespace tui
