/*
 * Keeps a bounded log of lines and shows its end. Write splits the text at LF, lets Trim drop the
 * excess, then sets the scroll range from what is left. lines_ holds at least one string, the open
 * last line, so front() and back() are valid.
 */
#include "tui/terminal.h"

#include <algorithm>

namespace tui {

Terminal::Terminal(const Rect& bounds, ScrollBar* hbar, ScrollBar* vbar, size_t buffer_size)
    : Scroller(bounds, hbar, vbar), buffer_size_(std::max<size_t>(buffer_size, 1)) {
  options_ &= ~ofSelectable;
}

void Terminal::Write(std::string_view text) {
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines_.emplace_back();
    } else {
      lines_.back().push_back(c);
    }
    ++used_;
  }
  Trim();
  int widest = 0;
  for (const auto& l : lines_) widest = std::max(widest, static_cast<int>(l.size()));
  // The open last line counts as a row only once it has text: after two ended lines there are
  // three strings but two rows.
  const int rows = static_cast<int>(lines_.size()) - (lines_.back().empty() ? 1 : 0);
  SetLimit(widest, rows);
  ScrollTo(delta().x, rows - height());
}

void Terminal::Trim() {
  // Each line counts its characters and one line end.
  while (used_ > buffer_size_ && lines_.size() > 1) {
    used_ -= std::min(used_, lines_.front().size() + 1);
    lines_.pop_front();
  }
  if (used_ > buffer_size_) {
    std::string& only = lines_.front();
    // With one line left, its front is cut: 100 bytes in a buffer of 30 lose the first 70.
    only.erase(0, used_ - buffer_size_);
    used_ = buffer_size_;
  }
}

void Terminal::Draw(Painter& p) {
  const uint8_t attr = Colors().text;
  p.Fill(extent(), ' ', attr);
  for (int y = 0; y < height(); ++y) {
    const int line = delta().y + y;
    if (line < 0 || line >= static_cast<int>(lines_.size())) continue;
    const std::string& s = lines_[line];
    if (delta().x < static_cast<int>(s.size())) {
      p.Text(0, y, std::string_view(s).substr(static_cast<size_t>(delta().x)), attr, width());
    }
  }
}

}  // namespace tui
