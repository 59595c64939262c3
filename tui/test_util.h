#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

// An application that remembers (and takes) the commands from 100 on that
// reach it.
class Recorder : public Application {
 public:
  using Application::Application;
  void HandleEvent(Event& e) override {
    if (e.what == evCommand && e.command >= 100) {
      seen.push_back(e.command);
      ClearEvent(e);
    }
    Application::HandleEvent(e);
  }
  std::vector<uint16_t> seen;
};

}  // namespace tui::testing
