/*
 * Turns a fatal signal or an uncaught exception into a report file, log lines and a line on
 * stderr, and then lets the process die. InstallErrorReport and the setters fill g_state during
 * normal running; the handlers later read it, build their texts in fixed buffers and send them out
 * with plain system calls. The way out keeps one order: report, lock file, terminal, then the
 * final signal or exit, with EndSignal leaving out the report. The two Format functions share the
 * text builders with the handlers, so they return the same wording.
 */
#include "config/error_report.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>
#include <optional>

#include "platform/env.h"

namespace {

constexpr size_t kPathMax = 4096;

// Everything the handlers read; written only outside of them.
struct ReportState {
  char dir[kPathMax] = {};
  char program[64] = "Zelmor";
  char version[16] = "2.50";
  // Taken once at installation, because localtime_r is not among the calls a signal handler may
  // use.
  long utc_offset = 0;  // seconds east of UTC when the program started
  int log_fd = -1;
  char lock_path[kPathMax] = {};
  LockStamp lock{};
  bool has_lock = false;
  bool has_termios = false;
  struct termios termios {};
};

ReportState g_state;
// Set by the first report, so a further fatal signal neither replaces the file nor repeats the log
// lines.
volatile sig_atomic_t g_reported = 0;
std::terminate_handler g_previous_terminate = nullptr;

// A bounded text buffer the handlers can fill without allocating.
class Buffer {
 public:
  // Text that does not fit is cut silently; one byte stays reserved so that data() is always
  // terminated.
  void Add(const char* s) {
    while (*s != '\0' && len_ + 1 < sizeof data_) data_[len_++] = *s++;
    data_[len_] = '\0';
  }
  void Add(std::string_view s) {
    for (char c : s) {
      if (len_ + 1 >= sizeof data_) break;
      data_[len_++] = c;
    }
    data_[len_] = '\0';
  }
  // Digits come out lowest first and are added in reverse: 139 is collected as 9, 3, 1. Negating
  // as unsigned keeps the smallest long from overflowing.
  void AddDecimal(long n) {
    char tmp[24];
    int i = 0;
    bool negative = n < 0;
    unsigned long u = negative ? 0UL - static_cast<unsigned long>(n)
                               : static_cast<unsigned long>(n);
    do {
      tmp[i++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (negative) tmp[i++] = '-';
    while (i > 0) {
      char c[2] = {tmp[--i], '\0'};
      Add(c);
    }
  }
  void AddHex4(uint16_t w) {
    static const char kDigits[] = "0123456789ABCDEF";
    char c[5] = {kDigits[(w >> 12) & 15], kDigits[(w >> 8) & 15],
                 kDigits[(w >> 4) & 15], kDigits[w & 15], '\0'};
    Add(c);
  }
  void AddTwoDigits(int n) {
    char c[3] = {static_cast<char>('0' + (n / 10) % 10),
                 static_cast<char>('0' + n % 10), '\0'};
    Add(c);
  }
  const char* data() const { return data_; }
  size_t size() const { return len_; }

 private:
  // The 256 extra bytes leave room for the file name and ".tmp" behind a directory of full length.
  char data_[kPathMax + 256] = {};
  size_t len_ = 0;
};

// write may accept only part of the data, so the loop goes on with the rest. An error ends it
// quietly, since a dying process has nobody to tell.
void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// "dd.mm.yy" of now in local time, from days since 1970 (civil calendar).
void AddToday(Buffer* b) {
  long t = static_cast<long>(time(nullptr)) + g_state.utc_offset;
  // Division rounds toward zero, so times before 1970 are shifted first to land on the day they
  // belong to: -1 gives day -1, not 0.
  long days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  // Counting starts at 1 March of year 0, which puts the leap day at the end of a year; 146097
  // days make one 400-year era. Day 20487 gives z 739955, era 5, doe 9470, yoe 25, doy 339 and mp
  // 11, which is day 3, month 2.
  long z = days + 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  long d = doy - (153 * mp + 2) / 5 + 1;
  long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February still count to the year begun the March before, so they need one more: 25
  // + 2000 + 1 = 2026.
  long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  b->AddTwoDigits(static_cast<int>(d));
  b->Add(".");
  b->AddTwoDigits(static_cast<int>(m));
  b->Add(".");
  b->AddTwoDigits(static_cast<int>(y % 100));
}

void AddReport(Buffer* b, std::string_view date, std::string_view program,
               std::string_view version, int code, uint32_t address) {
  b->Add("Runtime Error aufgetreten \r\nDate        : ");
  b->Add(date);
  b->Add("\r\nProgramm    : ");
  b->Add(program);
  b->Add(" ");
  b->Add(version);
  b->Add("\r\nErrorCode   : ");
  b->AddDecimal(code);
  b->Add("\r\nAddress     : $");
  b->AddHex4(static_cast<uint16_t>(address >> 16));
  b->Add(":$");
  b->AddHex4(static_cast<uint16_t>(address & 0xFFFF));
  b->Add("\r\n");
}

void AddLogLines(Buffer* b, int code, uint32_t address) {
  b->Add("ERROR     > Runtime Error aufgetreten\r\n");
  b->Add("ERROR     > Program-Laufzeitfehler: ");
  b->AddDecimal(code);
  b->Add("\r\nERROR     > Fehleradresse         : ");
  b->AddHex4(static_cast<uint16_t>(address >> 16));
  b->Add(":");
  b->AddHex4(static_cast<uint16_t>(address & 0xFFFF));
  b->Add("\r\n");
}

void WriteReport(int code, uint32_t address) {
  if (g_reported) return;
  // Set before any work, so a different fault while writing passes straight on to the lock release
  // instead of starting over.
  g_reported = 1;
  Buffer path, tmp, report;
  path.Add(g_state.dir);
  path.Add("zelmor.err");
  tmp.Add(path.data());
  tmp.Add(".tmp");
  Buffer date;
  AddToday(&date);
  AddReport(&report, std::string_view(date.data(), date.size()),
            g_state.program, g_state.version, code, address);
  // The report is written beside the old one and renamed over it, so an older report stays whole
  // until the new one is complete. If the open fails, log and stderr still get their lines.
  int fd = open(tmp.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    WriteAll(fd, report.data(), report.size());
    fsync(fd);
    close(fd);
    if (rename(tmp.data(), path.data()) != 0) unlink(tmp.data());
  }
  Buffer lines;
  AddLogLines(&lines, code, address);
  if (g_state.log_fd >= 0) WriteAll(g_state.log_fd, lines.data(), lines.size());
  // The screen gets the texts without the log tags.
  WriteAll(STDERR_FILENO, "Runtime Error aufgetreten\n", 26);
}

void ReleaseLockSafely() {
  if (!g_state.has_lock) return;
  struct stat st {};
  if (stat(g_state.lock_path, &st) != 0) return;
  int64_t ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
               st.st_mtim.tv_nsec;
  // Device, inode and modification time must all match the stamp. A lock file that another run has
  // since put at the same path is therefore left alone.
  if (st.st_dev == g_state.lock.device && st.st_ino == g_state.lock.inode &&
      ns == g_state.lock.mtime_ns) {
    unlink(g_state.lock_path);
  }
  g_state.has_lock = false;
}

void RestoreTerminal() {
  if (g_state.has_termios) tcsetattr(STDIN_FILENO, TCSANOW, &g_state.termios);
}

void FatalSignal(int sig, siginfo_t* info, void*) {
  uintptr_t addr = info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  // 128 + 11 gives 139 for SIGSEGV on Linux. The cast keeps the low 32 bits of the address, the
  // part the report has room for.
  WriteReport(128 + sig, static_cast<uint32_t>(addr));
  ReleaseLockSafely();
  RestoreTerminal();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered with the default action once we return
}

void EndSignal(int sig) {
  ReleaseLockSafely();
  RestoreTerminal();
  // _exit runs no destructors or atexit functions, which could not be relied on inside a handler.
  // SIGTERM and SIGHUP are raised again, so the parent sees the real signal.
  if (sig == SIGINT) _exit(255);
  signal(sig, SIG_DFL);
  raise(sig);
}

void Terminate() {
  WriteReport(128 + SIGABRT, 0);
  ReleaseLockSafely();
  RestoreTerminal();
  // With the default action back in place, abort ends the process without entering FatalSignal.
  signal(SIGABRT, SIG_DFL);
  std::abort();
}

// The size must be at least 1, as size - 1 would wrap; longer text is cut and still terminated.
void CopyText(char* dest, size_t size, std::string_view text) {
  size_t n = std::min(size - 1, text.size());
  if (n > 0) std::memcpy(dest, text.data(), n);  // an empty view may have no data
  dest[n] = '\0';
}

}  // namespace

void InstallErrorReport() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  g_state.utc_offset = tm.tm_gmtoff;
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_state.termios) == 0) {
    g_state.has_termios = true;
  }
  std::optional<std::string> env = zelmor::platform::GetEnv("ZELMOR");
  std::string dir = env && !env->empty()
                        ? *env
                        : zelmor::platform::OwnExecutableDirectory();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  // This is only a starting value, so a caller's own directory must be set after installation or
  // it is overwritten here.
  SetErrorReportDirectory(dir);

  struct sigaction fatal {};
  fatal.sa_sigaction = &FatalSignal;
  // SA_SIGINFO delivers the fault address. SA_RESETHAND restores the default action on entry, so
  // the same fault inside the handler cannot loop.
  fatal.sa_flags = SA_SIGINFO | SA_RESETHAND;
  sigemptyset(&fatal.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    sigaction(sig, &fatal, nullptr);
  }
  struct sigaction end {};
  end.sa_handler = &EndSignal;
  sigemptyset(&end.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &end, nullptr);
  g_previous_terminate = std::set_terminate(&Terminate);
}

void SetErrorReportDirectory(const std::string& native_dir) {
  CopyText(g_state.dir, sizeof g_state.dir, native_dir);
}

void SetErrorReportProgram(std::string_view name, std::string_view version) {
  CopyText(g_state.program, sizeof g_state.program, name);
  CopyText(g_state.version, sizeof g_state.version, version);
}

void SetErrorReportLogFd(int fd) { g_state.log_fd = fd; }

void SetEmergencyLock(const std::string& native_path, const LockStamp& stamp) {
  CopyText(g_state.lock_path, sizeof g_state.lock_path, native_path);
  g_state.lock = stamp;
  // Raised last, once path and stamp are in place, because the release goes by this flag.
  g_state.has_lock = true;
}

// Drops the registration only; the lock file itself stays on disk.
void ClearEmergencyLock() { g_state.has_lock = false; }

void ReleaseEmergencyLock() { ReleaseLockSafely(); }

std::string FormatErrorReport(std::string_view date, std::string_view program,
                              std::string_view version, int code,
                              uint32_t address) {
  Buffer b;
  AddReport(&b, date, program, version, code, address);
  return std::string(b.data(), b.size());
}

std::string FormatErrorLogLines(int code, uint32_t address) {
  Buffer b;
  AddLogLines(&b, code, address);
  return std::string(b.data(), b.size());
}
