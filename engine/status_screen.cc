/*
 * Shows a run's progress at fixed screen positions and takes over the log so that its lines scroll
 * in a window below. Draw lays out the labels, then Update overwrites single values, both through
 * a StatusConsole that is a terminal or a cell buffer. SetCurrentStatusScreen installs
 * StatusScreenLog as LogHook, which passes a line to the window, then to the log file if its level
 * qualifies, and then looks for ESC. The file's globals link screen and hook: a destroyed screen
 * leaves its console in g_log_window until EndStatusScreenLog drops it and restores the earlier
 * hook.
 */
#include "engine/status_screen.h"

#include <unistd.h>

#include <cstdio>

#include "config/area.h"
#include "config/console_text.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "config/tosser_base.h"

namespace {

constexpr std::string_view kHint = " ESC-Taste beenden (nach aktuellem Packet) ";
constexpr int kValueColumn = 20;
constexpr int kRightColumn = 55;

StatusScreen* g_screen = nullptr;    // the screen shown now
StatusScreen* g_shown = nullptr;     // the last screen shown, until it ends
bool g_hooked = false;               // StatusScreenLog is the log hook
// The hook that StatusScreenLog replaced, saved only while g_hooked is false. Saving it again for
// a second screen would store StatusScreenLog itself, which would then call itself without end
// when there is no window.
LogHookProc g_hook_before = nullptr;
// The console of a screen that ended before its run did: the run's last
// lines (the lists written at its end) still go into its log window, so
// that they never scroll the fixed rows off the terminal.
std::unique_ptr<StatusConsole> g_log_window;

constexpr std::string_view kInterrupt = ">ESC< User Interrupt, Programm wird beendet";

void ShowInWindow(StatusConsole& console, int16_t level, std::string_view text) {
  const uint8_t attr = level == 1    ? TextAttr::kWhite
                       : level == -1 ? TextAttr::kLightRed
                                     : TextAttr::kLightGray;
  console.AppendLogLine(text.substr(0, std::min<size_t>(text.size(), 78)), attr);
}

// A living current screen comes first, then the console left by an ended one. Null means that log
// lines belong to the earlier hook.
StatusConsole* LogWindow() {
  if (g_screen != nullptr) return &g_screen->console();
  return g_log_window.get();
}

// ESC was typed: the run stops after the current packet.
void StopOnEscape(TosserBase& run) {
  run.set_abort(true);
  run.ClearModes();
  // The notice goes straight to window and file instead of through LogHook, because
  // StatusScreenLog would poll the keyboard again from inside the ESC handling.
  if (StatusConsole* window = LogWindow(); window != nullptr && g_hooked) {
    ShowInWindow(*window, 0, kInterrupt);
    if (run.log_file().is_open()) WriteLogEvent(run, kLogTime, {}, kInterrupt);
  } else {
    WriteConsoleLine("TOSS User interrupted (ESC)");
  }
}

// DOS colour numbers to ANSI colour numbers.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Bit 3 of the foreground becomes bold, and the leading 0 clears whatever was set before. 0x1E has
// foreground 14, so bold plus DOS colour 6 (ANSI 3), and background 1 (ANSI 4), which gives
// "0;1;33;44". The top bit of the background is dropped.
std::string AnsiAttr(uint8_t attr) {
  std::string s = "\x1b[0";
  if (attr & 0x08) s += ";1";
  s += ";3" + std::to_string(kAnsiColour[attr & 7]);
  s += ";4" + std::to_string(kAnsiColour[(attr >> 4) & 7]) + "m";
  return s;
}

std::string Goto(int column, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Counts CP437 bytes, one per cell, so the cut must come before Cp437ToLocale, which can turn one
// character into several bytes. At column 79 two bytes fit; past column 80 nothing does.
std::string CutToWidth(std::string_view text, int column) {
  const size_t room = column > kScreenColumns ? 0 : static_cast<size_t>(kScreenColumns - column + 1);
  return StripControlBytes(text.substr(0, std::min(text.size(), room)));
}

// Writes to a stream it does not own, so `out` must stay open as long as the console lives. Each
// coloured write ends with an attribute reset, so no colour leaks into later output.
class TerminalConsole : public StatusConsole {
 public:
  explicit TerminalConsole(std::FILE* out) : out_(out) {}
  void Clear() override { Out("\x1b[0m\x1b[2J\x1b[H"); }
  void Put(int column, int row, std::string_view text, uint8_t attr) override {
    Out(Goto(column, row) + AnsiAttr(attr) + Cp437ToLocale(CutToWidth(text, column)) +
        "\x1b[0m");
  }
  void ClearToEol(int column, int row, uint8_t attr) override {
    Out(Goto(column, row) + AnsiAttr(attr) + "\x1b[K\x1b[0m");
  }
  // Setting or resetting the scroll region moves the cursor to the top left corner, so the cursor
  // is placed again after both. Without the first Goto the line feed would come from row 1 and
  // scroll nothing.
  void AppendLogLine(std::string_view text, uint8_t attr) override {
    // The line goes on the window's last row, and its line end scrolls the
    // window (a scroll region keeps rows 1 to 14 where they are). The
    // cursor stays at the start of that empty last row, so that whatever
    // the terminal shows next, a shell prompt included, moves nothing.
    Out(Goto(1, kLogWindowBottom) + AnsiAttr(attr) + Cp437ToLocale(CutToWidth(text, 1)) +
        "\x1b[K\x1b[0m\x1b[" + std::to_string(kLogWindowTop) + ";" +
        std::to_string(kLogWindowBottom) + "r" + Goto(1, kLogWindowBottom) + "\n\x1b[r" +
        Goto(1, kLogWindowBottom));
    Flush();
  }
  void Flush() override { std::fflush(out_); }

 private:
  void Out(const std::string& s) { std::fwrite(s.data(), 1, s.size(), out_); }
  std::FILE* out_;
};

std::string Number(int32_t value, int width) {
  return LEFTPAD(std::to_string(value), static_cast<uint8_t>(width));
}

// The caller must pass at least 1 second, as SecondsRunning does. 150 messages in 60 seconds show
// as 2.5.
std::string Rate(int32_t count, int32_t seconds) {
  return REAL2STR(static_cast<double>(count) / seconds, 8, 1);
}

// Returns 0 when the system can't tell. The product is formed in long long because it can exceed a
// 32-bit long, and the result is capped at the largest int32_t.
int32_t FreeMemoryKb() {
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  const long long kb = static_cast<long long>(pages) * size / 1024;
  return kb > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(kb);
}

// Every text is eight characters wide, so the area name after it starts in column 28 for any base
// type.
std::string_view BaseKindText(char basetyp) {
  switch (basetyp) {
    case 'E': return "Ezycom  ";
    case 'H': return "Hudson  ";
    case 'J': return " JAM    ";
    case 'S': return "Squish  ";
    case 'N': return " *.MSG  ";
    default: return "------  ";
  }
}

}  // namespace

StatusConsole::~StatusConsole() = default;

std::unique_ptr<StatusConsole> MakeTerminalConsole(std::FILE* out) {
  return std::make_unique<TerminalConsole>(out != nullptr ? out : stdout);
}

MemoryConsole::MemoryConsole() { Clear(); }

void MemoryConsole::Clear() {
  for (auto& row : cells_) row.fill(Cell{});
}

// A position above or left of the buffer, or below it, is dropped silently; a column past 80
// leaves no text after CutToWidth.
void MemoryConsole::Put(int column, int row, std::string_view text, uint8_t attr) {
  if (row < 1 || row > kScreenRows || column < 1) return;
  const std::string clean = CutToWidth(text, column);
  for (size_t i = 0; i < clean.size(); ++i) {
    cells_[row - 1][column - 1 + i] = Cell{clean[i], attr};
  }
}

void MemoryConsole::ClearToEol(int column, int row, uint8_t attr) {
  if (row < 1 || row > kScreenRows || column < 1) return;
  for (int c = column; c <= kScreenColumns; ++c) cells_[row - 1][c - 1] = Cell{' ', attr};
}

void MemoryConsole::AppendLogLine(std::string_view text, uint8_t attr) {
  ClearToEol(1, kLogWindowBottom, attr);
  Put(1, kLogWindowBottom, text, attr);
  // Rows count from 1 but the array from 0, so cells_[r] is the row below row r. Going upwards
  // from row 15, each row is read before it is overwritten. As row 24 is blanked afterwards, the
  // window shows nine lines: after ten, the second is on row 15.
  for (int r = kLogWindowTop; r < kLogWindowBottom; ++r) cells_[r - 1] = cells_[r];
  ClearToEol(1, kLogWindowBottom, TextAttr::kLightGray);
}

std::string MemoryConsole::Row(int row) const {
  std::string s;
  for (const Cell& c : cells_[row - 1]) s += c.ch;
  return s;
}

// The background is masked off: a cell of 0x1E gives 'E'.
std::string MemoryConsole::AttrRow(int row) const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (const Cell& c : cells_[row - 1]) s += kHex[c.attr & 0x0F];
  return s;
}

uint8_t MemoryConsole::AttrAt(int column, int row) const {
  return cells_[row - 1][column - 1].attr;
}

StatusScreen::StatusScreen(TosserBase& run, std::unique_ptr<StatusConsole> console)
    : run_(run), console_(std::move(console)), start_second_(SECOFDAY()) {}

// g_shown is tested apart from g_screen because the screen may already have been deselected with
// null. Only the screen shown last hands its console on; otherwise an older one could replace the
// window in use.
StatusScreen::~StatusScreen() {
  if (g_screen == this) g_screen = nullptr;
  if (g_shown == this) {
    g_shown = nullptr;
    if (g_hooked) g_log_window = std::move(console_);
  }
}

void StatusScreen::Draw() {
  using namespace TextAttr;
  StatusConsole& c = *console_;
  c.Clear();
  const std::string title = g_program_name + " v" + std::string(kProgramVersion) + " DPMI";
  // Put colours only the cells of its text, so the whole row is painted first.
  c.ClearToEol(1, 1, kYellowOnBlue);
  c.Put(2, 1, CENTER(title, 78), kYellowOnBlue);
  c.ClearToEol(1, 2, kBlueOnLightGray);
  c.Put(36, 2, kHint, kBlueOnLightGray);
  const struct {
    int column, row;
    std::string_view text;
  } labels[] = {{1, 4, "Pkt in Arbeit"},   {1, 5, "Pkt Name"},        {1, 6, "Pkt von"},
                {1, 7, "Pkt an"},          {1, 9, "Area-Typ/Name"},   {1, 11, "Msgs importiert"},
                {40, 11, "Msgs exportiert"}, {1, 12, "Netmails"},     {1, 13, "Dupes"},
                {40, 13, "Badmails"}};
  for (const auto& l : labels) c.Put(l.column, l.row, l.text, kLightGray);
  c.Put(1, 14, std::string(kScreenColumns, '\xC4'), kBlueOnBlack);
  c.Flush();
}

// At least 1, so that Rate doesn't divide by zero in the first second.
int32_t StatusScreen::SecondsRunning() const {
  const int32_t s = SECOFDAY() - start_second_;
  return s < 1 ? 1 : s;
}

// Twelve right-aligned cells cover the previous number completely. Clearing to the end of the row
// instead would wipe the right-hand label on rows 11 and 13.
void StatusScreen::ShowCount(int column, int row, int32_t value, uint8_t attr) {
  console_->Put(column, row, Number(value, 12), attr);
}

void StatusScreen::ShowRates() {
  const int32_t secs = SecondsRunning();
  const RunCounters& n = run_.counters();
  console_->Put(kRightColumn, 5, Rate(n.msgs_in, secs) + " Msgs/sec import", TextAttr::kDarkGray);
  console_->Put(kRightColumn, 6, Rate(n.msgs_out, secs) + " Msgs/sec export", TextAttr::kDarkGray);
  console_->Put(kRightColumn, 7, Number(FreeMemoryKb(), 8) + " kB Mem frei", TextAttr::kDarkGray);
}

// A value of the wrong type leaves its field as it is, except that a packet total becomes 0.
void StatusScreen::Update(uint8_t field, const StatusValue& value) {
  using namespace TextAttr;
  StatusConsole& c = *console_;
  const int32_t* number = std::get_if<int32_t>(&value);
  switch (field) {
    case StatusField::kPacketTotal:
      packet_total_ = number != nullptr ? *number : 0;
      c.Put(kValueColumn, 4, "    0 von " + std::to_string(packet_total_), kLightGray);
      break;
    case StatusField::kPacketIndex:
      if (number == nullptr) break;
      // The index counts from 0: index 2 of 7 shows as "    3 von 7". The total comes from an
      // earlier kPacketTotal, and the blanks after it cover a longer old number.
      c.Put(kValueColumn, 4, Number(*number + 1, 5), kLightGreen);
      c.Put(kValueColumn + 5, 4, " von ", kLightGray);
      c.Put(kValueColumn + 10, 4, std::to_string(packet_total_) + "   ", kYellow);
      break;
    case StatusField::kPacketName:
      if (const auto* name = std::get_if<std::string_view>(&value)) {
        c.Put(kValueColumn, 5, JUSTFILENAME(*name) + "   ", kLightGray);
      }
      ShowRates();
      break;
    case StatusField::kPacketOrigin:
      if (const auto* a = std::get_if<FtnAddress>(&value)) {
        std::string text = ADDRTOADDRSTR(*a);
        if (run_.link_list() != nullptr) {
          Link* l = run_.link_list()->FindByAddress(*a);
          // Cut before the bracket is added, so that a long name still ends with ")". Without a
          // link list the bare address is shown.
          std::string who = text + " (" + (l != nullptr ? l->GetSysop() : "unbekannt");
          text = PAD(who.substr(0, 34) + ")", 34);
        }
        c.Put(kValueColumn, 6, text + " ", kLightGreen);
      }
      break;
    case StatusField::kPacketDest:
      if (const auto* a = std::get_if<FtnAddress>(&value)) {
        c.Put(kValueColumn, 7, PAD(ADDRTOADDRSTR(*a), 24), kLightGray);
      }
      break;
    case StatusField::kArea:
      if (const auto* area = std::get_if<const Area*>(&value); area && *area) {
        c.ClearToEol(kValueColumn, 9, kLightGray);
        c.Put(kValueColumn, 9,
              std::string(BaseKindText((*area)->record().Basetyp)) + (*area)->GetAreaName(),
              kLightGray);
        // The message counts are read from the run here, so they move on when an area is reported,
        // not with each message.
        ShowCount(kValueColumn, 11, run_.counters().msgs_in, kLightGray);
        ShowCount(kRightColumn, 11, run_.counters().msgs_out, kLightGray);
      }
      break;
    case StatusField::kNetmails:
      if (number != nullptr) ShowCount(kValueColumn, 12, *number, kYellow);
      break;
    case StatusField::kDupes:
      if (number != nullptr) ShowCount(kValueColumn, 13, *number, kLightRed);
      break;
    case StatusField::kBad:
      if (number != nullptr) ShowCount(kRightColumn, 13, *number, kLightRed);
      break;
    default:
      break;
  }
  c.Flush();
}

void StatusScreen::ShowLogLine(int16_t level, std::string_view text) {
  ShowInWindow(*console_, level, text);
}

// Errors pass whatever the log level, and debug mode passes everything else. Otherwise the level
// sets the lowest detail written: detail 2 is written at log level 2 but not at 3, and levels
// above 4 need detail 4.
uint16_t StatusScreenLogEvent(int16_t level, uint16_t detail, bool debug,
                              uint16_t log_level) {
  if (level == -1) return kLogError;
  if (debug) return kLogTime;
  switch (log_level) {
    case 1: return kLogComment;
    case 2: return detail > 1 ? kLogComment : 0;
    case 0:
    case 3:
    case 4: return detail > 2 ? kLogComment : 0;
    default: return detail >= 4 ? kLogComment : 0;
  }
}

void StatusScreenLog(int16_t level, std::string_view text, uint16_t detail) {
  StatusConsole* window = LogWindow();
  if (window == nullptr) {
    // Nothing on the terminal to write into: the hook from before does it.
    if (g_hook_before != nullptr) g_hook_before(level, text, detail);
    return;
  }
  ShowInWindow(*window, level, text);
  TosserBase* run = g_current_instance;
  // Log file, log level and keyboard all belong to the run, so without one the line reaches only
  // the window.
  if (run == nullptr) return;
  if (run->log_file().is_open()) {
    const uint16_t event = StatusScreenLogEvent(level, detail, g_debug, run->settings().LogLevel);
    if (event != 0) WriteLogEvent(*run, event, {}, text);
  }
  if (run->EscPressed()) StopOnEscape(*run);
}

void PollEscapeKey(TosserBase& run) {
  if (run.EscPressed()) StopOnEscape(run);
}

StatusScreen* CurrentStatusScreen() { return g_screen; }

// Does not take ownership of the screen. Null keeps both the hook and g_shown, so the screen's
// destructor can still leave its console as the log window.
void SetCurrentStatusScreen(StatusScreen* screen) {
  if (screen != nullptr) {
    g_log_window.reset();
    g_shown = screen;
    if (!g_hooked) {
      g_hook_before = LogHook;
      LogHook = &StatusScreenLog;
      g_hooked = true;
    }
  }
  g_screen = screen;
}

// Clearing g_shown means that a screen destroyed after this call no longer leaves its console
// behind. Calling it again changes nothing.
void EndStatusScreenLog() {
  g_screen = nullptr;
  g_shown = nullptr;
  g_log_window.reset();
  if (!g_hooked) return;
  // A hook that someone else installed in the meantime stays in place.
  if (LogHook == &StatusScreenLog && g_hook_before != nullptr) LogHook = g_hook_before;
  g_hook_before = nullptr;
  g_hooked = false;
}
