/*
 * Drives a terminal through wide-character curses. Open sets the locale, starts curses and
 * prepares the glyph table, colour pairs, extra keys and mouse, in an order that matters. After
 * that Flush turns screen cells into curses cells, and ReadKey turns curses input into PC key
 * codes. Mouse events pass through a queue: ReadKey returns kbMouse while reports wait, and
 * TakeMouse removes them one at a time. Close may be called repeatedly, and the destructor calls
 * it too.
 */
#include "tui/curses_backend.h"

#include <langinfo.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <optional>

// Must come before the curses header, which declares get_wch, setcchar and the other wide
// functions only with it.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "tui/application.h"
#include "tui/cp437.h"
#include "tui/event.h"

namespace tui {
namespace {

// Our own key numbers for sequences that terminfo does not name.
constexpr int kKeyGrayPlus = KEY_MAX + 1;
// All these numbers lie above KEY_MAX, so they cannot collide with a key that curses defines.
constexpr int kKeyGrayMinus = KEY_MAX + 2;
constexpr int kKeyAltF3 = KEY_MAX + 3;
constexpr int kKeyCtrlLeft = KEY_MAX + 4;
constexpr int kKeyCtrlRight = KEY_MAX + 5;
constexpr int kKeyCtrlHome = KEY_MAX + 6;
constexpr int kKeyCtrlEnd = KEY_MAX + 7;
constexpr int kKeyCtrlPgUp = KEY_MAX + 8;
constexpr int kKeyCtrlPgDn = KEY_MAX + 9;

// PC colour order is blue-green-red; curses' is red-green-blue.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Line-drawing and shade characters for terminals without Unicode.
char AsciiFallback(uint8_t c) {
  switch (c) {
    case 0xB3:
    case 0xBA:
      return '|';
    case 0xC4:
    case 0xCD:
      return '-';
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xDB:
      return '#';
    case 0xDC:
    case 0xDF:
    case 0xDD:
    case 0xDE:
      return ' ';
    case 0x10:
      return '>';
    case 0x11:
      return '<';
    case 0x18:
    case 0x1E:
      return '^';
    case 0x19:
    case 0x1F:
      return 'v';
    case 0xFE:
      return '#';
    case 0x07:
      return '*';
    default:
      // Single-cased bytes are gone by now, so what is left of this range is corners and
      // junctions, drawn as '+'.
      if ((c >= 0xB3 && c <= 0xDA)) return '+';
      return c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
}

}  // namespace

// The curses state is kept here so that the header needs no curses types or macros.
struct CursesBackend::Impl {
  bool open = false;
  bool unicode = true;
  bool sixteen_colours = false;
  // The character to show for each CP437 byte, filled by BuildGlyphs before the first Flush.
  wchar_t glyph[256] = {};
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // Reports not yet taken; curses hands over all that arrived together.
  std::deque<MouseReport> mice;

  // Presses and releases are reported as they come (no click delay);
  // the application finds double clicks itself.
  void InitMouse() {
    mmask_t want = BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON2_PRESSED | BUTTON2_RELEASED |
                   BUTTON3_PRESSED | BUTTON3_RELEASED | BUTTON4_PRESSED;
#ifdef BUTTON5_PRESSED
    // Only the newer curses mouse interface has a fifth button; without it wheel-down is not
    // reported.
    want |= BUTTON5_PRESSED;
#endif
    mousemask(want, nullptr);
    // An interval of 0 stops curses from holding presses back to merge them into clicks.
    mouseinterval(0);
  }

  // Every waiting curses mouse event as a report; false when none is one
  // we use.
  bool TakeCursesMouse() {
    MEVENT me{};
    while (getmouse(&me) == OK) QueueReport(me);
    return !mice.empty();
  }

  // Turns one curses event into one report, and drops an event with none of the known bits. The
  // wheel arrives as presses of buttons 4 and 5, which become -1 and +1.
  void QueueReport(const MEVENT& me) {
    MouseReport r;
    r.where = {me.x, me.y};
    const mmask_t b = me.bstate;
    if (b & BUTTON1_PRESSED) {
      r.what = evMouseDown;
      r.buttons = mbLeftButton;
    } else if (b & BUTTON3_PRESSED) {
      r.what = evMouseDown;
      r.buttons = mbRightButton;
    } else if (b & BUTTON2_PRESSED) {
      r.what = evMouseDown;
      r.buttons = mbMiddleButton;
    } else if (b & BUTTON1_RELEASED) {
      r.what = evMouseUp;
      r.buttons = mbLeftButton;
    } else if (b & BUTTON3_RELEASED) {
      r.what = evMouseUp;
      r.buttons = mbRightButton;
    } else if (b & BUTTON2_RELEASED) {
      r.what = evMouseUp;
      r.buttons = mbMiddleButton;
    } else if (b & BUTTON4_PRESSED) {
      r.what = evMouseWheel;
      r.wheel = -1;
#ifdef BUTTON5_PRESSED
    } else if (b & BUTTON5_PRESSED) {
      r.what = evMouseWheel;
      r.wheel = 1;
#endif
    } else {
      return;
    }
    mice.push_back(r);
  }

  // Needs the locale to be set already, since both the encoding name and wcrtomb depend on it.
  void BuildGlyphs() {
    const char* codeset = nl_langinfo(CODESET);
    unicode = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    for (int c = 0; c < 256; ++c) {
      const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(c));
      wchar_t w = static_cast<wchar_t>(u);
      if (!unicode) {
        // Only what the locale's encoding can show; the rest gets ASCII.
        char mb[MB_LEN_MAX];
        std::mbstate_t st{};
        // wcrtomb returns -1 for a character the encoding lacks; the conversion state is fresh
        // each time, so one failure does not affect the next byte.
        if (std::wcrtomb(mb, w, &st) == static_cast<size_t>(-1)) {
          w = static_cast<wchar_t>(AsciiFallback(static_cast<uint8_t>(c)));
        }
      }
      glyph[c] = w;
    }
  }

  void InitColours() {
    if (!has_colors()) return;
    start_color();
    // Sixteen foregrounds on eight backgrounds use pairs 1 to 128, and COLOR_PAIRES counts pair 0
    // as well, hence 129.
    sixteen_colours = COLORS >= 16 && COLOR_PAIRS >= 129;
    const int fgs = sixteen_colours ? 16 : 8;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < fgs; ++fg) {
        // The bright half repeats the order of the first eight colours: PC colour 12 is 4 + 8,
        // which becomes COLOR_RED + 8.
        const short cf = static_cast<short>(kPcToCurses[fg & 7] + (fg >= 8 ? 8 : 0));
        init_pair(static_cast<short>(1 + bg * fgs + fg), cf, kPcToCurses[bg]);
      }
    }
  }

  // Must number the pairs as InitColours does. Attribute 0x1F has foreground 15 on background 1:
  // pair 1 + 16 + 15 = 32 with sixteen colours, or pair 1 + 8 + 7 = 16 in bold with eight. Bit 7
  // of the attribute is ignored.
  attr_t AttrFor(uint8_t pc, short* pair) const {
    const int fg = pc & 0x0F;
    const int bg = (pc >> 4) & 0x07;
    attr_t a = A_NORMAL;
    if (sixteen_colours) {
      *pair = static_cast<short>(1 + bg * 16 + fg);
    } else {
      *pair = static_cast<short>(1 + bg * 8 + (fg & 7));
      if (fg >= 8) a |= A_BOLD;
    }
    if (!has_colors()) {
      *pair = 0;
      // Without colours, any background other than black is shown in reverse video.
      a = (bg != 0) ? A_REVERSE : A_NORMAL;
    }
    return a;
  }

  // Ties raw escape sequences to the numbers above, so that get_wch delivers them as key codes.
  // Alt+F3 has two entries for two sequences.
  void DefineKeys() {
    define_key("\033Ok", kKeyGrayPlus);
    define_key("\033Om", kKeyGrayMinus);
    define_key("\033[1;3R", kKeyAltF3);
    define_key("\033\033OR", kKeyAltF3);
    define_key("\033[1;5D", kKeyCtrlLeft);
    define_key("\033[1;5C", kKeyCtrlRight);
    define_key("\033[1;5H", kKeyCtrlHome);
    define_key("\033[1;5F", kKeyCtrlEnd);
    define_key("\033[5;5~", kKeyCtrlPgUp);
    define_key("\033[6;5~", kKeyCtrlPgDn);
  }
};

CursesBackend::CursesBackend() : impl_(std::make_unique<Impl>()) {}

CursesBackend::~CursesBackend() { Close(); }

bool CursesBackend::Open(std::string* error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error =
        "Kein Terminal: die Bedienoberfl\x84"
        "che braucht ein Terminal.";
    *error = Cp437ToUtf8(*error);
    return false;
  }
  // Curses takes the character encoding from the locale, so this has to precede initscr.
  std::setlocale(LC_ALL, "");
  // Shortens the wait after ESC to 25 ms, unless the user has set ESCDELAY.
  if (!std::getenv("ESCDELAY")) set_escdelay(25);
  if (!initscr()) {
    *error = "Terminal kann nicht benutzt werden.";
    return false;
  }
  // Set before the size check, because Size reports 0 x 0 while closed and Close would do nothing.
  impl_->open = true;
  const std::string problem = Application::ScreenSizeProblem(Size());
  if (!problem.empty()) {
    Close();
    *error = problem;
    return false;
  }
  // In raw mode Ctrl+C and the like arrive as keys instead of raising signals.
  raw();
  noecho();
  // Keeps Enter as 13, so that ReadKey can tell it from 10, which it reports as Ctrl+Enter.
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  impl_->BuildGlyphs();
  impl_->InitColours();
  impl_->DefineKeys();
  impl_->InitMouse();
  return true;
}

// Clearing the flag first makes a second call harmless.
void CursesBackend::Close() {
  if (!impl_->open) return;
  impl_->open = false;
  mousemask(0, nullptr);
  curs_set(1);
  endwin();
}

Point CursesBackend::Size() const {
  if (!impl_->open) return {0, 0};
  return {COLS, LINES};
}

void CursesBackend::Flush(const ScreenBuffer& screen, std::optional<Point> cursor,
                          bool block_cursor) {
  if (!impl_->open) return;
  // After a resize the buffer and the terminal can differ in size; only the part common to both is
  // drawn.
  const int w = std::min(screen.width(), COLS);
  const int h = std::min(screen.height(), LINES);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The bottom-right cell would scroll some terminals; skip it.
      if (y == LINES - 1 && x == COLS - 1) continue;
      const Cell& c = screen.at(x, y);
      short pair = 0;
      const attr_t a = impl_->AttrFor(c.attr, &pair);
      // setcchar expects a string that ends in a zero, even for one character.
      wchar_t wc[2] = {impl_->glyph[c.ch], 0};
      cchar_t cc;
      setcchar(&cc, wc, a, pair, nullptr);
      mvadd_wch(y, x, &cc);
    }
  }
  if (cursor && cursor->x < w && cursor->y < h) {
    curs_set(block_cursor ? 2 : 1);
    // Writing cells moves the curses cursor, so it is placed after the last cell and before
    // refresh.
    move(cursor->y, cursor->x);
  } else {
    curs_set(0);
  }
  refresh();
}

KeyCode CursesBackend::ReadKey(int timeout_ms) {
  if (!impl_->open) return kbEndOfInput;
  // Waiting reports come before new input. The caller has to fetch them with TakeMouse, or this
  // returns kbMouse again without reading a key.
  if (!impl_->mice.empty()) return kbMouse;
  timeout(timeout_ms < 0 ? -1 : timeout_ms);
  wint_t ch = 0;
  int r = get_wch(&ch);
  // Also the normal result when the time runs out.
  if (r == ERR) return kbNoKey;
  if (r == KEY_CODE_YES) {
    switch (ch) {
      case KEY_UP:
        return kbUp;
      case KEY_DOWN:
        return kbDown;
      case KEY_LEFT:
        return kbLeft;
      case KEY_RIGHT:
        return kbRight;
      case KEY_HOME:
        return kbHome;
      case KEY_END:
        return kbEnd;
      case KEY_PPAGE:
        return kbPgUp;
      case KEY_NPAGE:
        return kbPgDn;
      case KEY_IC:
        return kbIns;
      case KEY_DC:
        return kbDel;
      case KEY_BTAB:
        return kbShiftTab;
      case KEY_BACKSPACE:
        return kbBack;
      case KEY_ENTER:
        return kbEnter;
      case KEY_RESIZE:
        // Curses has updated COLS and LINES by now, so the next call of Size gives the new size.
        return kbNoKey;
      case KEY_MOUSE:
        // All waiting events are taken at once; kbNoKey results when none of them was of use.
        return impl_->TakeCursesMouse() ? kbMouse : kbNoKey;
      case kKeyGrayPlus:
        return kbGrayPlus;
      case kKeyGrayMinus:
        return kbGrayMinus;
      case kKeyAltF3:
        return kbAltF3;
      case kKeyCtrlLeft:
        return kbCtrlLeft;
      case kKeyCtrlRight:
        return kbCtrlRight;
      case kKeyCtrlHome:
        return kbCtrlHome;
      case kKeyCtrlEnd:
        return kbCtrlEnd;
      case kKeyCtrlPgUp:
        return kbCtrlPgUp;
      case kKeyCtrlPgDn:
        return kbCtrlPgDn;
      default:
        break;
    }
    // F1..F10, Shift (F13..), Ctrl (F25..) and Alt (F49..) as terminfo numbers them.
    for (int n = 1; n <= 10; ++n) {
      if (static_cast<int>(ch) == KEY_F(n)) return FKey(n);
      // The key number sits in the high byte of these codes, so each further key adds 0x100:
      // Shift+F3 is kbShiftF1 + 0x200.
      if (static_cast<int>(ch) == KEY_F(n + 12))
        return static_cast<KeyCode>(kbShiftF1 + ((n - 1) << 8));
      if (static_cast<int>(ch) == KEY_F(n + 24))
        return static_cast<KeyCode>(kbCtrlF1 + ((n - 1) << 8));
      if (static_cast<int>(ch) == KEY_F(n + 48)) return AltFKey(n);
    }
    return kbNoKey;
  }
  switch (ch) {
    case 27: {
      // ESC alone, or ESC followed by a character: Alt with that character.
      timeout(30);
      wint_t next = 0;
      const int r2 = get_wch(&next);
      if (r2 == OK) {
        if (next < 0x80) {
          // AltKey gives 0 for a character without an Alt code, and the search goes on below.
          if (const KeyCode alt = AltKey(static_cast<char>(next))) return alt;
        }
        // Two ESC in a row count as one; the second is used up.
        if (next == 27) return kbEsc;
        // The character belongs to no Alt key, so it is put back and comes as the next key.
        unget_wch(static_cast<wchar_t>(next));
        return kbEsc;
      }
      if (r2 == KEY_CODE_YES) {
        for (int n = 1; n <= 10; ++n) {
          // Some terminals send Alt+F-key as ESC before the plain function key.
          if (static_cast<int>(next) == KEY_F(n)) return AltFKey(n);
        }
      }
      return kbEsc;
    }
    case 9:
      return kbTab;
    case 13:
      return kbEnter;
    case 10:
      return kbCtrlEnter;
    case 8:
    case 127:
      return kbBack;
    default:
      break;
  }
  // The remaining control characters keep their own values, so Ctrl+Y arrives as 25.
  if (ch < 0x20) return static_cast<KeyCode>(ch);
  uint8_t c = 0;
  if (UnicodeToCp437(static_cast<char32_t>(ch), &c)) return c;
  return kbNoKey;
}

// Hands out reports oldest first, so a press comes before its release.
bool CursesBackend::TakeMouse(MouseReport* report) {
  if (impl_->mice.empty()) return false;
  *report = impl_->mice.front();
  impl_->mice.pop_front();
  return true;
}

// Counts from the construction of the backend on a steady clock, so changes to the system time do
// not disturb intervals.
uint64_t CursesBackend::NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - impl_->start)
                                   .count());
}

}  // namespace tui
