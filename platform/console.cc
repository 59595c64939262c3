/*
 * Switches the terminal on stdin to unbuffered, silent, non-blocking input and puts the old
 * settings back afterwards. The saved settings are shared by the whole process, so one poller at a
 * time can own the terminal. Its destructor, the exit hook and the signal handler all restore
 * through the same function, which does nothing once the settings are back. Key reading takes
 * single bytes either from stdin or from a key source set for tests, and ESC detection is built on
 * top of it.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace zelmor::platform {
namespace {

struct SavedTerminal {
  bool saved = false;
  termios attrs{};
  int flags = 0;
};

KeyboardPoller::KeySource g_key_source = nullptr;

SavedTerminal& Saved() {
  static SavedTerminal saved;
  return saved;
}

void RestoreTerminal() {
  SavedTerminal& saved = Saved();
  if (!saved.saved) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved.attrs);
  fcntl(STDIN_FILENO, F_SETFL, saved.flags);
  saved.saved = false;
}

// A signal that ends the program must not leave the terminal without echo:
// restore it, then let the signal do what it would have done.
void RestoreAndReraise(int sig) {
  RestoreTerminal();
  signal(sig, SIG_DFL);
  // The signal is blocked while its own handler runs, so the raised one is delivered with the
  // default action after the return.
  raise(sig);
}

void GuardSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) continue;
    // An ignored signal also counts as handled: a program started with SIGHUP ignored keeps
    // ignoring it.
    if (old.sa_handler != SIG_DFL) continue;  // somebody else handles it
    struct sigaction act {};
    act.sa_handler = RestoreAndReraise;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
  }
}

}  // namespace

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void KeyboardPoller::SetKeySourceForTests(KeySource source) { g_key_source = source; }

KeyboardPoller::KeyboardPoller() {
  if (g_key_source != nullptr) {
    source_ = g_key_source;
    active_ = true;
    return;
  }
  if (!StdinIsTerminal()) return;
  SavedTerminal& saved = Saved();
  // This poller stays inactive, so its destructor leaves the owner's settings alone.
  if (saved.saved) return;  // another poller already owns the terminal
  if (tcgetattr(STDIN_FILENO, &saved.attrs) != 0) return;
  saved.flags = fcntl(STDIN_FILENO, F_GETFL);
  termios raw = saved.attrs;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // With both values 0, read returns at once even when no byte is waiting.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  fcntl(STDIN_FILENO, F_SETFL, saved.flags | O_NONBLOCK);
  // Set only after the change succeeded, so a failed attempt leaves nothing to restore.
  saved.saved = true;
  active_ = true;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(RestoreTerminal);
    GuardSignals();
  }
}

KeyboardPoller::~KeyboardPoller() {
  if (active_ && source_ == nullptr) RestoreTerminal();
}

int KeyboardPoller::ReadKey() {
  if (!active_) return -1;
  if (source_ != nullptr) return source_();
  unsigned char c = 0;
  if (read(STDIN_FILENO, &c, 1) != 1) return -1;
  return c;
}

// Drains all waiting input. For "x", ESC the byte after ESC is -1, so the ESC was alone. For ESC,
// ESC, "[A" the first ESC counts, and the second is examined again as the start of a cursor key.
bool KeyboardPoller::EscPressed() {
  bool esc = false;
  int c = ReadKey();
  while (c >= 0) {
    if (c == 0x1B) {
      int next = ReadKey();
      // In ESC "[3~" the "3" (0x33) is skipped and "~" (0x7E) ends the sequence; in ESC "OP" the
      // "P" ends it.
      if (next == '[' || next == 'O') {
        // A cursor or function key: skip to the final byte of the sequence.
        int k = ReadKey();
        while (k >= 0 && !(k >= 0x40 && k <= 0x7E)) k = ReadKey();
        c = ReadKey();
        continue;
      }
      esc = true;
      c = next;
      continue;
    }
    c = ReadKey();
  }
  return esc;
}

}  // namespace zelmor::platform
