#pragma once

// The log file "ZELMOR.LOG": tagged, time-stamped lines, appended and
// written through at once (CR LF line ends, code page 437 bytes).
//
// A line is the tag padded to 10 characters and "> " (the whole cut to 12,
// so an 11-character tag is followed by ">" alone), then the text.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// Event codes of WriteLogEvent; any other code is a COMMENT line.
enum LogEvent : uint16_t {
  kLogBegin = 1,
  kLogEnde = 2,
  kLogStatistik = 4,
  kLogBefehl = 6,
  kLogPktPwdError = 7,
  kLogEntpacke = 10,
  kLogPktDestErr = 15,
  kLogPktOrigErr = 16,
  kLogDosError = 17,
  kLogDuper = 19,
  kLogOldArcm = 21,
  kLogSendRule = 22,
  kLogAreaMgr = 23,
  kLogTime = 98,
  kLogComment = 99,
  kLogError = 100,
};

class LogFile {
 public:
  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens a stored path for appending, creating it when missing. *existed
  // tells whether it was there; *mtime gets its modification time then.
  bool Open(std::string_view stored_path, bool* existed, int64_t* mtime);
  void Close();
  bool is_open() const { return fd_ >= 0; }
  // The descriptor, for the run-time error report (-1 when closed).
  int fd() const { return fd_; }
  const std::string& native_path() const { return native_; }
  // Writes the lines, each followed by CR LF; failures are not reported.
  void WriteLines(const std::vector<std::string>& lines);

 private:
  int fd_ = -1;
  std::string native_;
};

// What an event names besides its text: a link and an area (either may be
// missing). Filled by the caller from its Link and Area.
struct LogSubject {
  bool has_link = false;
  std::string link_address;
  int32_t link_dupes = 0;
  bool has_area = false;
  std::string area_name;
};

// One line of the STATISTIK event per link that sent messages.
struct LinkRunFigure {
  std::string address;
  int32_t sent = 0;
};

// Everything of the run object that the events print.
struct LogEventContext {
  int16_t status = 0;
  uint16_t log_level = 0;
  uint16_t open_files = 0;
  int32_t msgs_in = 0, msgs_out = 0, netmails = 0, dupes = 0, bad = 0;
  std::vector<LinkRunFigure> links;
  std::string program_name;
  std::string program_version;
};

std::string LogTagField(std::string_view tag);
// "hh:ii:ss dd.mm.yy" and "hh:ii:ss".
std::string LogDateTime(const std::tm& now);
std::string LogTimeOfDay(const std::tm& now);
// The name the end line prints for a status word ("" for unknown values).
std::string StatusName(int16_t status);

// The lines of one event.
std::vector<std::string> FormatLogEvent(uint16_t code,
                                        const LogSubject& subject,
                                        std::string_view text,
                                        const std::tm& now,
                                        const LogEventContext& context);

// Whether a console line reaches the file, and as which event (0: not).
uint16_t LogEventForLine(int16_t level, uint16_t detail, bool debug,
                         uint16_t log_level);

std::tm LocalNow();
