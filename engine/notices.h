#pragma once

// Notices to links and the queued-notices file "zlsayerr.zlm".
//
// A notice to a link is queued as one line: keyword, blank, address and,
// with a text, blank and the text in double quotes. SAYERR turns every
// queued line into a netmail to the system concerned.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/zllib.h"

class TosserBase;

// ErrorNoticeCode.
namespace NoticeCode {
inline constexpr uint16_t kPktPwdErr = 1;
inline constexpr uint16_t kWriteLevel = 2;
inline constexpr uint16_t kAreaCreate = 3;
inline constexpr uint16_t kNotLinked = 4;
inline constexpr uint16_t kEchoAkaErr = 5;
inline constexpr uint16_t kSendDupes = 6;
inline constexpr uint16_t kAreaIsDown = 7;
inline constexpr uint16_t kMsgRouting = 8;
inline constexpr uint16_t kPktOrigAka = 9;
inline constexpr uint16_t kPktDestAka = 10;
inline constexpr uint16_t kTxtNachEom = 11;
inline constexpr uint16_t kAutoPassiv = 12;
inline constexpr uint16_t kReadOnly = 13;
inline constexpr uint16_t kLast = 13;
}  // namespace NoticeCode

inline constexpr std::string_view kNoticeFileName = "zlsayerr.zlm";
// The file the unsent notices wait in while SAYERR is stopped.
inline constexpr std::string_view kNoticeHoldName = "zlsayerr.xxx";
inline constexpr std::string_view kWatchdogName = "Zelmor Network-Watchdog";

// "" outside 1..13.
std::string_view NoticeKeyword(uint16_t code);
// 0 for a word that is no keyword (compared in upper case).
uint16_t NoticeCodeFromKeyword(std::string_view word);

// The text as it is queued: CR, LF, other control bytes and double quotes
// removed, so that it can neither break the line nor its quoting.
std::string CleanNoticeText(std::string_view text);

// One queued line without its line end.
std::string FormatNoticeLine(uint16_t code, const FtnAddress& address,
                             std::string_view text);

struct NoticeLine {
  uint16_t code = 0;
  FtnAddress address{};
  std::string text;
};
// Nothing for a line whose first word is no keyword.
std::optional<NoticeLine> ParseNoticeLine(std::string_view line);

// Appends one line to the notices file of the configuration directory
// (written as a whole new file and renamed over the old one). False on
// failure.
bool AppendNoticeLine(const std::string& config_dir, std::string_view line);

// The body of a notice netmail: the language text of the code with its
// first "%%ERR%%" replaced by the notice text, then an empty line,
// "<end of Msg>" and an empty line.
std::string NoticeBody(std::string_view language_text, std::string_view notice_text);

// Writes one notice netmail into the netmail folder; false when none was
// written.
bool WriteNoticeNetmail(std::string_view text, const FtnAddress& address,
                        uint16_t code, TosserBase& run);
