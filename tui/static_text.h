#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tui/view.h"

namespace tui {

struct TextLine {
  std::string text;
  bool centred = false;
};

// Breaks text into lines of at most width columns: CR (or LF) ends a line,
// a 0x03 at the start of a line centres it, long lines wrap at blanks.
std::vector<TextLine> WrapText(std::string_view text, int width);

// Text that the view keeps its own copy of.
class StaticText : public View {
 public:
  StaticText(const Rect& bounds, std::string text);

  const std::string& text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  void Draw(Painter& p) override;

 private:
  std::string text_;
};

// A caption for a control: its "~x~" letter (with Alt, or alone when the
// focused view does not take it) moves the focus to the control, and it is
// shown brighter while the control has the focus.
class Label : public StaticText {
 public:
  Label(const Rect& bounds, std::string text, View* link);

  View* link() const { return link_; }
  void Draw(Painter& p) override;
  void HandleEvent(Event& e) override;

 private:
  View* link_;
};

}  // namespace tui
