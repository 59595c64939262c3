#pragma once

// Console services: terminal tests and ESC polling.

namespace zelmor::platform {

bool StdinIsTerminal();
bool StdoutIsTerminal();

// Puts the terminal into non-canonical, no-echo, non-blocking reading while
// it lives (only when stdin is a terminal; otherwise it does nothing) and
// restores the old settings on destruction and at program exit.
class KeyboardPoller {
 public:
  KeyboardPoller();
  ~KeyboardPoller();
  KeyboardPoller(const KeyboardPoller&) = delete;
  KeyboardPoller& operator=(const KeyboardPoller&) = delete;

  bool active() const { return active_; }
  // Reads the keys typed so far; true when a lone ESC was among them
  // (escape sequences of cursor keys are skipped). False without terminal.
  bool EscPressed();
  // Next typed byte, or -1 when none is waiting.
  int ReadKey();

  // Tests: pollers made from now on read their keys from `source` (-1: none
  // waiting) and count as active, terminal or not; null ends it.
  using KeySource = int (*)();
  static void SetKeySourceForTests(KeySource source);

 private:
  bool active_ = false;
  KeySource source_ = nullptr;
};

}  // namespace zelmor::platform
