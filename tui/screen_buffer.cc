/*
 * Holds the screen as a row-by-row array of cells and draws on it through clipped painters. A
 * Painter adds its origin to local coordinates, tests the result against a clip kept in screen
 * coordinates and then writes the cell. Text, HotText, Fill and Frame all write through Put and
 * Shade through SetAttr, so clipping lives in those two methods. The painter keeps a plain
 * pointer, so the buffer must outlive it.
 */
#include "tui/screen_buffer.h"

namespace tui {

ScreenBuffer::ScreenBuffer(int width, int height)
    : width_(width), height_(height), cells_(static_cast<size_t>(width * height)) {}

void ScreenBuffer::Clear(Cell c) {
  for (auto& cell : cells_) cell = c;
}

// y must be a valid row, since at() does no range check.
std::string ScreenBuffer::RowText(int y) const {
  std::string row;
  for (int x = 0; x < width_; ++x) row.push_back(static_cast<char>(at(x, y).ch));
  return row;
}

std::string ScreenBuffer::Text() const {
  std::string out;
  for (int y = 0; y < height_; ++y) out += RowText(y) + "\n";
  return out;
}

std::string ScreenBuffer::AttrRow(int y, const std::map<uint8_t, char>& legend,
                                  char unknown) const {
  std::string row;
  for (int x = 0; x < width_; ++x) {
    auto it = legend.find(at(x, y).attr);
    row.push_back(it == legend.end() ? unknown : it->second);
  }
  return row;
}

std::string ScreenBuffer::AttrDump(const std::map<uint8_t, char>& legend, char unknown) const {
  std::string out;
  for (int y = 0; y < height_; ++y) out += AttrRow(y, legend, unknown) + "\n";
  return out;
}

// Cutting the clip to the screen is what keeps Put and SetAttr from indexing outside the cells.
// The origin itself may lie off screen.
Painter::Painter(ScreenBuffer* screen, Point origin, Rect clip)
    : screen_(screen),
      origin_(origin),
      clip_(clip.Intersect(Rect(0, 0, screen->width(), screen->height()))) {}

// The child's origin is its own corner even where that corner is hidden, while the clip can only
// shrink. Under an origin of (10,5), bounds (2,1,6,2) become (12,6,16,7) on the screen.
Painter Painter::Sub(const Rect& bounds) const {
  const Rect global = bounds.Moved(origin_.x, origin_.y);
  return Painter(screen_, {global.ax, global.ay}, clip_.Intersect(global));
}

void Painter::Put(int x, int y, uint8_t ch, uint8_t attr) {
  const Point p{origin_.x + x, origin_.y + y};
  if (!clip_.Contains(p)) return;
  screen_->at(p.x, p.y) = Cell{ch, attr};
}

void Painter::SetAttr(int x, int y, uint8_t attr) {
  const Point p{origin_.x + x, origin_.y + y};
  if (!clip_.Contains(p)) return;
  screen_->at(p.x, p.y).attr = attr;
}

// The result also counts characters that Put clipped, so a caller can use it to advance its
// column.
int Painter::Text(int x, int y, std::string_view s, uint8_t attr, int max_width) {
  int n = 0;
  for (char c : s) {
    if (n >= max_width) break;
    Put(x + n, y, static_cast<uint8_t>(c), attr);
    ++n;
  }
  return n;
}

int Painter::HotText(int x, int y, std::string_view s, uint8_t normal, uint8_t hot, int max_width) {
  int n = 0;
  bool in_hot = false;
  for (char c : s) {
    // A tilde is handled before the width test and takes no column, so "~S~etup" fills five.
    if (c == '~') {
      in_hot = !in_hot;
      continue;
    }
    if (n >= max_width) break;
    Put(x + n, y, static_cast<uint8_t>(c), in_hot ? hot : normal);
    ++n;
  }
  return n;
}

void Painter::Fill(const Rect& r, uint8_t ch, uint8_t attr) {
  for (int y = r.ay; y < r.by; ++y) {
    for (int x = r.ax; x < r.bx; ++x) Put(x, y, ch, attr);
  }
}

void Painter::Shade(const Rect& r, uint8_t attr) {
  for (int y = r.ay; y < r.by; ++y) {
    for (int x = r.ax; x < r.bx; ++x) SetAttr(x, y, attr);
  }
}

void Painter::Frame(const Rect& r, bool double_line, uint8_t attr) {
  // Below two columns or rows the corners would fall on each other, so nothing is drawn. A 2 by 2
  // frame consists of its four corners alone.
  if (r.width() < 2 || r.height() < 2) return;
  const uint8_t h = double_line ? 0xCD : 0xC4;
  const uint8_t v = double_line ? 0xBA : 0xB3;
  const uint8_t tl = double_line ? 0xC9 : 0xDA;
  const uint8_t tr = double_line ? 0xBB : 0xBF;
  const uint8_t bl = double_line ? 0xC8 : 0xC0;
  const uint8_t br = double_line ? 0xBC : 0xD9;
  for (int x = r.ax + 1; x < r.bx - 1; ++x) {
    Put(x, r.ay, h, attr);
    Put(x, r.by - 1, h, attr);
  }
  for (int y = r.ay + 1; y < r.by - 1; ++y) {
    Put(r.ax, y, v, attr);
    Put(r.bx - 1, y, v, attr);
  }
  Put(r.ax, r.ay, tl, attr);
  Put(r.bx - 1, r.ay, tr, attr);
  Put(r.ax, r.by - 1, bl, attr);
  Put(r.bx - 1, r.by - 1, br, attr);
}

int HotTextLength(std::string_view s) {
  int n = 0;
  for (char c : s) n += c != '~';
  return n;
}

// Looks only at the character after the first tilde; a tilde at the very end gives 0. Lower case
// lets callers compare it with a typed letter folded the same way.
char HotKeyChar(std::string_view s) {
  const auto p = s.find('~');
  if (p == std::string_view::npos || p + 1 >= s.size()) return 0;
  char c = s[p + 1];
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return c;
}

// Bytes above 0x7F, such as CP437 umlauts, pass through unchanged.
char UpCase(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c;
}

}  // namespace tui
