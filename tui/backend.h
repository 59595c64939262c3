#pragma once

#include <cstdint>
#include <optional>

#include "tui/geometry.h"
#include "tui/keys.h"
#include "tui/screen_buffer.h"

namespace tui {

// One report of the mouse: press, release or wheel at a screen cell.
struct MouseReport {
  uint16_t what = 0;  // evMouseDown, evMouseUp or evMouseWheel
  Point where;
  uint8_t buttons = 0;
  int8_t wheel = 0;
};

// Where the screen goes and where keys, the mouse and time come from.
class Backend {
 public:
  virtual ~Backend() = default;

  virtual Point Size() const = 0;
  // Shows the buffer; cursor is the caret position or none to hide it.
  virtual void Flush(const ScreenBuffer& screen, std::optional<Point> cursor,
                     bool block_cursor) = 0;
  // Waits up to timeout_ms (negative: without limit) for a key. Returns
  // kbNoKey on timeout and kbEndOfInput when no key will ever come.
  virtual KeyCode ReadKey(int timeout_ms) = 0;
  // After ReadKey returned kbMouse: the report; false when there is none.
  virtual bool TakeMouse(MouseReport* report) {
    (void)report;
    return false;
  }
  // Milliseconds of a monotonic clock.
  virtual uint64_t NowMs() = 0;
};

}  // namespace tui
