// The file holds eight lower-case hex digits and a line end. It is changed
// in place under an open-file-description lock (F_OFD_SETLKW), which
// excludes other processes and other descriptors of this one alike; the
// lock goes with the descriptor when it is closed. Every call opens the
// file anew, so a file replaced or removed meanwhile is never written to
// through a stale descriptor.

#include "msgstore/msgid_serial_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>

#include "msgstore/msg_log.h"

namespace {

constexpr size_t kRecordSize = 9;  // "%08x\n"

struct SerialFile {
  std::string path;
  bool failure_logged = false;
  bool damage_logged = false;
};

SerialFile& Bound() {
  static SerialFile file;
  return file;
}

bool HexValue(std::string_view text, uint32_t* value) {
  if (text.size() != kRecordSize || text.back() != '\n') return false;
  uint32_t v = 0;
  for (char c : text.substr(0, 8)) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return false;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  *value = v;
  return true;
}

bool LockWhole(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  while (::fcntl(fd, F_OFD_SETLKW, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void LogFailureOnce(SerialFile& f, std::string_view what) {
  if (f.failure_logged) return;
  f.failure_logged = true;
  MsgLog(-1, "Fehler: MSGID-Seriennummern in " + f.path + " " + std::string(what) +
                 ", nur in diesem Lauf eindeutig", 1);
}

}  // namespace

void SetMsgIdSerialFile(std::string native_path) {
  SerialFile& f = Bound();
  f.path = std::move(native_path);
  f.failure_logged = f.damage_logged = false;
}

bool ReserveSystemMsgIdSerial(uint32_t wanted, uint32_t* serial) {
  SerialFile& f = Bound();
  if (f.path.empty()) return false;
  const int fd = ::open(f.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    LogFailureOnce(f, "nicht zu \x94" "ffnen");
    return false;
  }
  bool ok = LockWhole(fd);
  char buf[32];
  ssize_t got = 0;
  if (ok) {
    do {
      got = ::pread(fd, buf, sizeof buf, 0);
    } while (got < 0 && errno == EINTR);
    ok = got >= 0;
  }
  uint32_t next = wanted;
  if (ok) {
    uint32_t last = 0;
    if (HexValue(std::string_view(buf, static_cast<size_t>(got)), &last)) {
      // At the top of the range the serials start again from the clock.
      if (next <= last && last != UINT32_MAX) next = last + 1;
    } else if (got != 0 && !f.damage_logged) {
      f.damage_logged = true;
      MsgLog(-1, "Fehler: " + f.path + " besch\x84" "digt, MSGID-Seriennummern neu nach der Uhr", 1);
    }
    char out[kRecordSize + 1];
    std::snprintf(out, sizeof out, "%08x\n", next);
    ok = ::pwrite(fd, out, kRecordSize, 0) == static_cast<ssize_t>(kRecordSize) &&
         ::ftruncate(fd, kRecordSize) == 0;
  }
  // Closing releases the lock.
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    LogFailureOnce(f, "nicht fortzuschreiben");
    return false;
  }
  *serial = next;
  return true;
}
