#pragma once

#include <memory>
#include <string>

#include "tui/backend.h"

namespace tui {

// The terminal through ncursesw. CP437 cells are shown through the
// locale's encoding; typed characters are mapped back to CP437, and the
// terminal's key sequences to PC key codes.
class CursesBackend : public Backend {
 public:
  CursesBackend();
  ~CursesBackend() override;

  // Starts the screen; false with a message when stdout is no terminal or
  // the terminal is smaller than 80x25 (the screen is then closed again).
  bool Open(std::string* error);
  void Close();

  Point Size() const override;
  void Flush(const ScreenBuffer& screen, std::optional<Point> cursor, bool block_cursor) override;
  KeyCode ReadKey(int timeout_ms) override;
  bool TakeMouse(MouseReport* report) override;
  uint64_t NowMs() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tui
