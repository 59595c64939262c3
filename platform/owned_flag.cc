/*
 * Creates flag files exclusively, notes each in a process-wide table of slots and deletes them on
 * Remove(), on destruction or when an ending signal arrives. Remove() and the signal handler both
 * go through RemoveSlot(), which unlinks only a file that still has the inode and text recorded by
 * Create(). The handler then hands the signal to the earlier handler or lets the default action
 * follow. RemoveIfOrphaned() works from the file's text alone and does not use the table.
 */
#include "platform/owned_flag.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelmor::platform {
namespace {

// The flags this process holds, readable from a signal handler: fixed
// storage, no allocation.
struct Slot {
  volatile sig_atomic_t used = 0;
  char path[4096];
  dev_t device = 0;
  ino_t inode = 0;
  char text[64];  // what we wrote: an inode may be reused at once
  size_t text_size = 0;
};
constexpr int kSlots = 8;
// Limits the process to eight held flags; Create() returns kError when no slot is free.
Slot g_slots[kSlots];

struct sigaction g_previous[3];
constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};

bool StillOurs(const Slot& s) {
  // O_NOFOLLOW refuses a symbolic link put in the flag's place, and O_NONBLOCK keeps the open from
  // waiting on a FIFO.
  const int fd = open(s.path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  char buf[64];
  const bool same_file = fstat(fd, &st) == 0 && st.st_dev == s.device && st.st_ino == s.inode;
  const ssize_t n = same_file ? read(fd, buf, sizeof buf) : -1;
  close(fd);
  // The -1 for another file or a failed read cannot equal text_size, so memcmp never sees an
  // unfilled buffer.
  return n == static_cast<ssize_t>(s.text_size) && memcmp(buf, s.text, s.text_size) == 0;
}

void RemoveSlot(Slot& s) {
  if (!s.used) return;
  if (StillOurs(s)) unlink(s.path);
  s.used = 0;
}

void OnEndSignal(int sig) {
  for (Slot& s : g_slots) RemoveSlot(s);
  for (int i = 0; i < 3; ++i) {
    if (kSignals[i] != sig) continue;
    const struct sigaction& old = g_previous[i];
    if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler != SIG_DFL &&
        old.sa_handler != SIG_IGN && old.sa_handler != nullptr) {
      old.sa_handler(sig);  // the run's own handler (run lock, terminal)
      return;
    }
    if (old.sa_handler == SIG_IGN) return;
  }
  // With the default action back, raise does not re-enter this handler. The signal is blocked
  // while the handler runs, so it takes effect on return and the parent sees a death by signal.
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallOnce() {
  static bool installed = false;
  // A second installation would store OnEndSignal as its own predecessor, and the handler would
  // then call itself without end.
  if (installed) return;
  installed = true;
  struct sigaction act {};
  act.sa_handler = &OnEndSignal;
  sigemptyset(&act.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &act, &g_previous[i]);
}

bool ParseOwner(const std::string& native_path, std::string_view tag, pid_t* pid) {
  const int fd = open(native_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  char buf[64] = {};
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return false;
  const std::string line(buf, static_cast<size_t>(n));
  const size_t blank = line.find(' ');
  if (blank == 0 || blank == std::string::npos) return false;
  long value = 0;
  for (size_t i = 0; i < blank; ++i) {
    // The limit is tested before the multiplication, so value reaches at most 1000000009, which
    // fits a 32-bit pid_t.
    if (line[i] < '0' || line[i] > '9' || value > 100000000) return false;
    value = value * 10 + (line[i] - '0');
  }
  const std::string rest = line.substr(blank + 1);
  if (rest.compare(0, tag.size(), tag) != 0) return false;
  // The tag must end the line: with tag zlm, the text "12 zlmx" is refused.
  if (rest.size() > tag.size() && rest[tag.size()] != '\n' && rest[tag.size()] != '\r') {
    return false;
  }
  *pid = static_cast<pid_t>(value);
  // PID 0 is refused because kill() would take it as the caller's own process group.
  return value > 0;
}

}  // namespace

OwnedFlagFile::~OwnedFlagFile() { Remove(); }

FlagTake OwnedFlagFile::Create(const std::string& native_path, std::string_view tag) {
  // One object holds one flag, so an earlier one is given up first, even if the new one then
  // fails.
  Remove();
  int slot = -1;
  for (int i = 0; i < kSlots; ++i) {
    if (!g_slots[i].used) {
      slot = i;
      break;
    }
  }
  if (slot < 0 || native_path.size() >= sizeof g_slots[0].path) return FlagTake::kError;
  InstallOnce();
  const int fd = open(native_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  // O_EXCL makes the test and the creation one step; only EEXIST means that someone else has the
  // flag.
  if (fd < 0) return errno == EEXIST ? FlagTake::kHeld : FlagTake::kError;
  const std::string text = std::to_string(getpid()) + " " + std::string(tag) + "\n";
  if (text.size() > sizeof g_slots[0].text) {
    close(fd);
    unlink(native_path.c_str());
    return FlagTake::kError;
  }
  struct stat st;
  // A partial write counts as failure, since an incomplete line could not be matched to its owner
  // later.
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                  fstat(fd, &st) == 0;
  close(fd);
  if (!ok) {
    unlink(native_path.c_str());
    return FlagTake::kError;
  }
  Slot& s = g_slots[slot];
  std::memcpy(s.path, native_path.c_str(), native_path.size() + 1);
  s.device = st.st_dev;
  s.inode = st.st_ino;
  std::memcpy(s.text, text.data(), text.size());
  s.text_size = text.size();
  // Set after the fields that RemoveSlot() relies on, as it marks the slot as filled.
  s.used = 1;
  slot_ = slot;
  return FlagTake::kTaken;
}

void OwnedFlagFile::Remove() {
  if (slot_ < 0) return;
  RemoveSlot(g_slots[slot_]);
  slot_ = -1;
}

bool RemoveIfOrphaned(const std::string& native_path, std::string_view tag) {
  pid_t pid = 0;
  if (!ParseOwner(native_path, tag, &pid)) return false;
  // Signal 0 delivers nothing and only tests for the process. EPERM means it exists but belongs to
  // another user.
  if (kill(pid, 0) == 0 || errno == EPERM) return false;  // still runs
  return unlink(native_path.c_str()) == 0;
}

}  // namespace zelmor::platform
