#pragma once

#include <deque>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/backend.h"
#include "tui/event.h"

namespace tui {

// A screen in memory for tests: keys come from a script, time from a fake
// clock that only the script moves, and every flush is kept for dumping.
class MemoryBackend : public Backend {
 public:
  explicit MemoryBackend(int width = 80, int height = 25);

  // Script steps, consumed in order by ReadKey.
  void Key(KeyCode k);
  void Type(std::string_view cp437);    // one key per character
  void Wait(uint64_t ms);               // lets the fake clock run
  void Snap();                          // keeps the screen of the next read
  void Call(std::function<void()> fn);  // runs fn when the script gets there
  // Like Call, but the steps fn scripts come next instead of last (for a
  // click on something only the screen shown then tells where it is).
  void CallNext(std::function<void()> fn);
  // Mouse steps at screen cell (x, y): a press and release; two of them
  // at once (a double click); a press or release alone; a wheel turn.
  void Click(int x, int y, uint8_t buttons = mbLeftButton);
  void DoubleClick(int x, int y, uint8_t buttons = mbLeftButton);
  void Mouse(uint16_t what, int x, int y, uint8_t buttons = mbLeftButton);
  void Wheel(int x, int y, int8_t direction);
  bool script_empty() const { return script_.empty(); }

  Point Size() const override { return {width_, height_}; }
  void Flush(const ScreenBuffer& screen, std::optional<Point> cursor, bool block_cursor) override;
  KeyCode ReadKey(int timeout_ms) override;
  bool TakeMouse(MouseReport* report) override;
  uint64_t NowMs() override { return now_; }

  // The last flushed screen.
  const ScreenBuffer& screen() const { return screen_; }
  std::string Text() const { return screen_.Text(); }
  std::string Row(int y) const { return screen_.RowText(y); }
  std::optional<Point> cursor() const { return cursor_; }
  const std::vector<ScreenBuffer>& snaps() const { return snaps_; }
  int flush_count() const { return flushes_; }

 private:
  struct Step {
    enum Kind { kKey, kWait, kSnap, kCall, kCallNext, kMouse } kind;
    KeyCode key = 0;
    uint64_t ms = 0;
    std::function<void()> fn;
    MouseReport mouse;
  };

  int width_;
  int height_;
  ScreenBuffer screen_;
  std::optional<Point> cursor_;
  std::deque<Step> script_;
  std::optional<MouseReport> pending_mouse_;
  std::vector<ScreenBuffer> snaps_;
  uint64_t now_ = 1000000;
  int flushes_ = 0;
};

}  // namespace tui
