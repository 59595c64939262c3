#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "tui/scroller.h"

namespace tui {

// A scrolling text device: written text is appended, LF ends a line, CR is
// dropped, and the oldest lines go when the text passes buffer_size bytes.
// The view follows the end of the text.
class Terminal : public Scroller {
 public:
  Terminal(const Rect& bounds, ScrollBar* hbar, ScrollBar* vbar, size_t buffer_size);

  void Write(std::string_view text);
  const std::deque<std::string>& lines() const { return lines_; }
  size_t buffer_size() const { return buffer_size_; }

  void Draw(Painter& p) override;

 private:
  void Trim();

  size_t buffer_size_;
  size_t used_ = 0;
  std::deque<std::string> lines_{std::string()};
};

}  // namespace tui
