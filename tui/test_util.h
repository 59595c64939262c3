#pragma once

#include <map>
#include <string>

#include "tui/application.h"
#include "tui/memory_backend.h"

namespace tui::testing {

// An application on an 80x25 memory screen.
struct Harness {
  MemoryBackend screen{80, 25};
  Application app{&screen};

  // Row y of the last flushed screen, columns [x, x+n).
  std::string Text(int y, int x, int n) const { return screen.Row(y).substr(x, n); }
  std::string Attrs(int y, int x, int n, const std::map<uint8_t, char>& legend) const {
    return screen.screen().AttrRow(y, legend).substr(x, n);
  }
};

}  // namespace tui::testing
