/*
 * Turns events into tagged text lines and appends them to a log file. LogEventForLine picks the
 * event code for a console line, FormatLogEvent builds the lines from the code, subject and
 * context, and WriteLines sends them to the open descriptor. Formatting does not touch the file. A
 * code of 0 or an empty list of lines means that nothing is to be logged, and lines written before
 * Open or after Close are dropped.
 */
#include "config/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/path_map.h"

namespace {

std::string Decimal(int64_t n) { return std::to_string(n); }

// Pads but does not cut, so a figure wider than the column pushes the rest of the line to the
// right.
std::string RightAlign(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// The remainder keeps the last two digits, so a year of 2024 prints as "24".
std::string TwoDigits(int n) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02d", n % 100);
  return buf;
}

std::vector<std::string> StatisticLines(const std::string& tag,
                                        std::string_view text,
                                        const LogEventContext& c) {
  std::vector<std::string> lines;
  lines.push_back(tag + "imported " + Decimal(c.msgs_in) + "  exported " +
                  Decimal(c.msgs_out) + "  Netmail " + Decimal(c.netmails) +
                  "  Dupes " + Decimal(c.dupes) + "  Bad " + Decimal(c.bad));
  // " \xC0> " is the corner line of code page 437.
  if (!text.empty()) lines.push_back(tag + " \xC0> " + std::string(text));
  // The lines per link appear only at log levels below 5, and links that sent nothing are left
  // out.
  if (c.log_level < 5) {
    for (const LinkRunFigure& link : c.links) {
      if (link.sent > 0) {
        lines.push_back(tag + RightAlign(Decimal(link.sent), 11) +
                        " Msgs to Node " + link.address);
      }
    }
  }
  return lines;
}

std::string EndLine(const std::string& tag, std::string_view text,
                    const std::tm& now, const LogEventContext& c) {
  // A text given by the caller takes the place of the program name, but only for status 0. With
  // another status the line shows the number and its name; a status without a name ends after the
  // blank.
  std::string name = text.empty() ? c.program_name : std::string(text);
  if (c.status == 0) {
    return tag + LogDateTime(now) + ", " + name + " " + c.program_version;
  }
  return tag + LogDateTime(now) + " Fehlerstatus " + Decimal(c.status) + " " +
         StatusName(c.status);
}

}  // namespace

LogFile::~LogFile() { Close(); }

bool LogFile::Open(std::string_view stored_path, bool* existed,
                   int64_t* mtime) {
  // An earlier file is closed first, so reopening does not leak its descriptor. If this Open then
  // fails, the log stays closed.
  Close();
  *existed = false;
  zelmor::platform::MappedPath mapped = zelmor::platform::MapPath(stored_path);
  if (mapped.error != 0) return false;
  struct stat st {};
  // Must come before open, which creates a missing file and would make it look as if it had been
  // there. *mtime is left untouched when the file is missing.
  if (stat(mapped.native.c_str(), &st) == 0) {
    *existed = true;
    *mtime = st.st_mtime;
  }
  int fd = open(mapped.native.c_str(),
                O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  fd_ = fd;
  native_ = mapped.native;
  return true;
}

void LogFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void LogFile::WriteLines(const std::vector<std::string>& lines) {
  if (fd_ < 0) return;
  std::string out;
  // The lines are joined first, so an event normally goes out in a single write.
  for (const std::string& line : lines) out += line + "\r\n";
  const char* p = out.data();
  size_t left = out.size();
  while (left > 0) {
    ssize_t n = write(fd_, p, left);
    // An interrupted write is repeated and a short one goes on from where it stopped. On other
    // errors the rest of the lines is dropped.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// "BEGIN" gets five blanks and then "> ". The cut to 12 keeps the texts of all events in one
// column; a tag of 12 or more characters would lose the ">" as well.
std::string LogTagField(std::string_view tag) {
  std::string field(tag);
  if (field.size() < 10) field.append(10 - field.size(), ' ');
  field += "> ";
  return field.substr(0, 12);
}

std::string LogTimeOfDay(const std::tm& now) {
  return TwoDigits(now.tm_hour) + ":" + TwoDigits(now.tm_min) + ":" +
         TwoDigits(now.tm_sec);
}

std::string LogDateTime(const std::tm& now) {
  return LogTimeOfDay(now) + " " + TwoDigits(now.tm_mday) + "." +
         TwoDigits(now.tm_mon + 1) + "." + TwoDigits(now.tm_year + 1900);
}

std::string StatusName(int16_t status) {
  switch (status) {
    case -19: return "UnZip Error";
    case -17: return "Path Error";
    case -5: return "No Netmail Folder";
    case -1: return "No Langueage File";
    default: return "";
  }
}

// An empty result means the event is suppressed, by the log level or because its subject lacks
// what the line needs. Codes without a case of their own become COMMENT lines.
std::vector<std::string> FormatLogEvent(uint16_t code,
                                        const LogSubject& subject,
                                        std::string_view text,
                                        const std::tm& now,
                                        const LogEventContext& c) {
  const std::string body(text);
  const std::string link = subject.has_link ? subject.link_address : "";
  switch (code) {
    case kLogBegin: {
      std::string tag = LogTagField("BEGIN");
      // With a text this is the start of a subprogram and takes one line. Without one it is the
      // program start, set off by a rule of dashes.
      if (!text.empty()) return {tag + "Subprogram: " + body};
      return {"> " + std::string(68, '-'),
              tag + LogDateTime(now) + ", " + c.program_name + " " +
                  c.program_version + " DPMI"};
    }
    case kLogEnde:
      return {EndLine(LogTagField("ENDE"), text, now, c)};
    case kLogStatistik:
      return StatisticLines(LogTagField("STATISTIK"), text, c);
    case kLogBefehl:
      return {LogTagField("BEFEHL") + body};
    case kLogPktPwdError:
      return {LogTagField("PKTPWDERROR") + "Packet-Passwort-Fehler von " +
              link + " gesendet " + body};
    case kLogEntpacke:
      if (c.log_level >= 5) return {};
      return {LogTagField("ENTPACKE") + " " + body};
    case kLogPktDestErr:
      return {LogTagField("PKTDESTERR") + "Pkt nicht an eigene Aka, " + body};
    case kLogPktOrigErr:
      return {LogTagField("PKTORIGERR") + "Pkt von unbekanntem Node " + link};
    // The text is not used here; the line reports the number of open files from the context.
    case kLogDosError:
      return {LogTagField("DOSERROR") + "zu viele Dateien offen (opened=" +
              Decimal(c.open_files) + ")"};
    case kLogDuper:
      if (!subject.has_link || subject.link_dupes <= 0) return {};
      return {LogTagField("DUPER") + link +
              RightAlign(Decimal(subject.link_dupes), 7) + " Msgs"};
    case kLogOldArcm:
      if (!subject.has_link) return {};
      return {LogTagField("OLDARCM") + "letzter Poll > HoldDays " + link +
              " auf HOLD"};
    // Area and link are added only when present. AREAMGR below instead keeps its blank when there
    // is no area.
    case kLogSendRule: {
      std::string line = LogTagField("SENDRULE") + "Msg " + body;
      if (subject.has_area) line += " " + subject.area_name;
      if (subject.has_link) line += " to " + link;
      return {line};
    }
    case kLogAreaMgr:
      return {LogTagField("AREAMGR") + link + " " + body + " " +
              (subject.has_area ? subject.area_name : "")};
    case kLogTime:
      // The time of day itself serves as the tag, its eight characters padded like any other.
      return {LogTagField(LogTimeOfDay(now)) + body};
    case kLogError:
      return {LogTagField("ERROR") + body};
    default:
      return {LogTagField("COMMENT") + body};
  }
}

// The checks run in order of rank: a negative level is an error even in debug mode, and debug
// lines skip the detail threshold. For the rest, detail must reach a threshold set by log_level:
// at level 2, detail 1 is dropped and detail 2 is logged.
uint16_t LogEventForLine(int16_t level, uint16_t detail, bool debug,
                         uint16_t log_level) {
  if (level < 0) return kLogError;
  if (debug) return kLogTime;
  uint16_t from;
  switch (log_level) {
    case 1: from = 0; break;
    case 2:
    case 3: from = 2; break;
    // Level 0 shares the threshold of level 4. Apart from that, a higher log level never lets more
    // lines through.
    case 0:
    case 4: from = 3; break;
    default: from = 4; break;
  }
  return detail >= from ? kLogComment : 0;
}

std::tm LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills the local struct, so the result does not depend on the static buffer that
  // localtime shares between callers.
  localtime_r(&t, &tm);
  return tm;
}
