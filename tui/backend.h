#pragma once

#include <cstdint>
#include <optional>

#include "tui/geometry.h"
#include "tui/keys.h"
#include "tui/screen_buffer.h"

namespace tui {

// Where the screen goes and where keys and time come from.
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
  // Milliseconds of a monotonic clock.
  virtual uint64_t NowMs() = 0;
};

}  // namespace tui
