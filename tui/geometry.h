#pragma once

#include <algorithm>

namespace tui {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// A rectangle from (ax,ay) inclusive to (bx,by) exclusive, as the dialog
// layouts of the programs give their bounds.
struct Rect {
  int ax = 0;
  int ay = 0;
  int bx = 0;
  int by = 0;

  Rect() = default;
  Rect(int x1, int y1, int x2, int y2) : ax(x1), ay(y1), bx(x2), by(y2) {}

  int width() const { return bx - ax; }
  int height() const { return by - ay; }
  bool empty() const { return bx <= ax || by <= ay; }
  bool Contains(Point p) const { return p.x >= ax && p.x < bx && p.y >= ay && p.y < by; }
  Rect Moved(int dx, int dy) const { return {ax + dx, ay + dy, bx + dx, by + dy}; }
  Rect Grown(int dx, int dy) const { return {ax - dx, ay - dy, bx + dx, by + dy}; }
  Rect Intersect(const Rect& o) const {
    return {std::max(ax, o.ax), std::max(ay, o.ay), std::min(bx, o.bx), std::min(by, o.by)};
  }
  bool operator==(const Rect&) const = default;
};

}  // namespace tui
