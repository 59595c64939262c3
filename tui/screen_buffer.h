#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tui/geometry.h"

namespace tui {

// One screen cell: a CP437 character and a PC colour attribute
// (foreground in the low nibble, bright included; background high nibble).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class ScreenBuffer {
 public:
  ScreenBuffer(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  Cell& at(int x, int y) { return cells_[y * width_ + x]; }
  const Cell& at(int x, int y) const { return cells_[y * width_ + x]; }
  void Clear(Cell c = {});

  // Row y as CP437 text (the characters only).
  std::string RowText(int y) const;
  // All rows, each followed by '\n'.
  std::string Text() const;
  // One letter per cell from legend; attributes not in it print as unknown.
  std::string AttrDump(const std::map<uint8_t, char>& legend, char unknown = '?') const;
  std::string AttrRow(int y, const std::map<uint8_t, char>& legend, char unknown = '?') const;

 private:
  int width_;
  int height_;
  std::vector<Cell> cells_;
};

// Draws into a buffer through a view's local coordinates, clipped to the
// parts of the view that its owners leave visible.
class Painter {
 public:
  Painter(ScreenBuffer* screen, Point origin, Rect clip);

  // A painter for a child whose bounds are given in this painter's coordinates.
  Painter Sub(const Rect& bounds) const;
  Point origin() const { return origin_; }

  void Put(int x, int y, uint8_t ch, uint8_t attr);
  void SetAttr(int x, int y, uint8_t attr);
  // Writes CP437 text; returns the number of columns written.
  int Text(int x, int y, std::string_view s, uint8_t attr, int max_width = 1 << 30);
  // Text in which "~" toggles between the normal and the hot-key colour.
  int HotText(int x, int y, std::string_view s, uint8_t normal, uint8_t hot,
              int max_width = 1 << 30);
  void Fill(const Rect& r, uint8_t ch, uint8_t attr);
  // Darkens the cells of r, keeping their characters.
  void Shade(const Rect& r, uint8_t attr);
  // Frame along the edges of r: single or double lines.
  void Frame(const Rect& r, bool double_line, uint8_t attr);

 private:
  ScreenBuffer* screen_;
  Point origin_;  // screen position of local (0,0)
  Rect clip_;     // screen coordinates
};

// Length of a "~x~" text without the tildes.
int HotTextLength(std::string_view s);
// The hot-key letter of a "~x~" text in lower case, 0 when it has none.
char HotKeyChar(std::string_view s);
// Upper-cases ASCII letters only.
char UpCase(char c);

}  // namespace tui
