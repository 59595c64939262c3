#pragma once

// The status screen of ZLM while it tosses: title, the packet at work, its
// sender and recipient, the current area, the run counters and rates, and a
// scrolling log window in rows 15 to 24 of an 80 x 25 text screen.
//
// Output goes through a tiny console layer (StatusConsole): ANSI escape
// sequences on a terminal, a cell buffer in tests. Without a terminal no
// screen is drawn at all and the log lines stay plain lines on stdout.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "baselib/zllib.h"

class Area;
class TosserBase;

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kLogWindowTop = 15;
inline constexpr int kLogWindowBottom = 24;

// DOS text attributes: foreground in the low four bits, background above.
namespace TextAttr {
inline constexpr uint8_t kLightGray = 0x07;
inline constexpr uint8_t kDarkGray = 0x08;
inline constexpr uint8_t kLightGreen = 0x0A;
inline constexpr uint8_t kLightRed = 0x0C;
inline constexpr uint8_t kYellow = 0x0E;
inline constexpr uint8_t kWhite = 0x0F;
inline constexpr uint8_t kYellowOnBlue = 0x1E;
inline constexpr uint8_t kBlueOnLightGray = 0x71;
inline constexpr uint8_t kBlueOnBlack = 0x01;
}  // namespace TextAttr

// Field codes of UpdateStatus.
namespace StatusField {
inline constexpr uint8_t kPacketTotal = 4;
inline constexpr uint8_t kPacketIndex = 41;
inline constexpr uint8_t kPacketName = 5;
inline constexpr uint8_t kPacketOrigin = 6;
inline constexpr uint8_t kPacketDest = 7;
inline constexpr uint8_t kArea = 9;
inline constexpr uint8_t kNetmails = 12;
inline constexpr uint8_t kDupes = 13;
inline constexpr uint8_t kBad = 131;
}  // namespace StatusField

// The value of a field: a count, a text, an address or an area.
using StatusValue = std::variant<int32_t, std::string_view, FtnAddress, const Area*>;

// Screen output. Columns and rows count from 1; texts are CP437 bytes.
class StatusConsole {
 public:
  virtual ~StatusConsole();
  virtual void Clear() = 0;
  // Writes text at (column, row) in the attribute; cut at column 80.
  virtual void Put(int column, int row, std::string_view text, uint8_t attr) = 0;
  // Clears from (column, row) to the end of the row.
  virtual void ClearToEol(int column, int row, uint8_t attr) = 0;
  // Writes text on the last row of the log window, then ends the line:
  // the window scrolls up by one row and its last row is empty again.
  virtual void AppendLogLine(std::string_view text, uint8_t attr) = 0;
  virtual void Flush() {}
};

// The console of a terminal: ANSI sequences on `out` (null: stdout), the
// CP437 texts converted to the locale's character set.
std::unique_ptr<StatusConsole> MakeTerminalConsole(std::FILE* out = nullptr);

// An 80 x 25 cell buffer for tests.
class MemoryConsole : public StatusConsole {
 public:
  MemoryConsole();
  void Clear() override;
  void Put(int column, int row, std::string_view text, uint8_t attr) override;
  void ClearToEol(int column, int row, uint8_t attr) override;
  void AppendLogLine(std::string_view text, uint8_t attr) override;

  // The text of a row (80 characters, trailing blanks kept).
  std::string Row(int row) const;
  // One letter per cell: the attribute's foreground as a hex digit.
  std::string AttrRow(int row) const;
  uint8_t AttrAt(int column, int row) const;

 private:
  struct Cell {
    char ch = ' ';
    uint8_t attr = TextAttr::kLightGray;
  };
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells_{};
};

class StatusScreen {
 public:
  StatusScreen(TosserBase& run, std::unique_ptr<StatusConsole> console);
  ~StatusScreen();
  StatusScreen(const StatusScreen&) = delete;
  StatusScreen& operator=(const StatusScreen&) = delete;

  // Clears the screen and draws title, hint, labels and the line of row 14.
  void Draw();
  void Update(uint8_t field, const StatusValue& value);
  // The log window part of the log hook.
  void ShowLogLine(int16_t level, std::string_view text);

  StatusConsole& console() { return *console_; }

 private:
  void ShowRates();
  void ShowCount(int column, int row, int32_t value, uint8_t attr);
  int32_t SecondsRunning() const;

  TosserBase& run_;
  std::unique_ptr<StatusConsole> console_;
  int32_t packet_total_ = 0;
  int32_t start_second_ = 0;
};

// The log hook while the screen is shown: log window, log file by the log
// level, and ESC (abort flag, pending modes cleared).
void StatusScreenLog(int16_t level, std::string_view text, uint16_t detail);

// Whether a line reaches the log file while the screen is shown, and as
// which event (0: not).
uint16_t StatusScreenLogEvent(int16_t level, uint16_t detail, bool debug,
                              uint16_t log_level);

// Reads the keyboard for ESC without a log line to carry it; the toss loops
// call it after every packet, so that ESC stops a pass at the next packet.
void PollEscapeKey(TosserBase& run);

// The screen of the run that is shown now (null when none), and making
// one the current screen. Once a screen was shown, StatusScreenLog stays
// the log hook: when the screen ends (null here, or its destruction) its
// log window takes the run's remaining lines, until EndStatusScreenLog at
// the end of the run hands the log back to the hook from before.
StatusScreen* CurrentStatusScreen();
void SetCurrentStatusScreen(StatusScreen* screen);
void EndStatusScreenLog();
