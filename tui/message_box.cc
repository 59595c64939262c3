/*
 * Builds modal dialogs on the stack, runs them through the application's ExecView and hands back
 * the command that ended them. Both message box forms end in RunBox, which places the text and the
 * buttons picked by the option bits. InputBox only computes centred bounds and leaves the rest to
 * InputBoxRect. RunBox and InputBoxRect answer cmCancel before building a dialog when App() is
 * null.
 */
#include "tui/message_box.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "tui/application.h"
#include "tui/button.h"
#include "tui/input_line.h"
#include "tui/static_text.h"
#include "tui/window.h"

namespace tui {
namespace {

constexpr int kTextWidth = 36;

// The two lowest bits select the title and the button bits are masked away. mfWarning is 0 and so
// lands in the default branch. The titles are CP437 bytes: 0x84 is the a umlaut.
std::string TitleOf(uint16_t options) {
  switch (options & 0x03) {
    case mfError:
      return "Fehler";
    case mfInformation:
      return "Information";
    case mfConfirmation:
      return "Best\x84tigung";
    default:
      return "Warnung";
  }
}

uint16_t RunBox(const Rect& bounds, std::string_view text, uint16_t options) {
  Application* app = App();
  if (!app) return cmCancel;
  Dialog box(bounds, TitleOf(options));
  box.Insert(std::make_unique<StaticText>(Rect(3, 2, box.width() - 2, box.height() - 3),
                                          std::string(text)));
  struct Def {
    uint16_t flag;
    const char* title;
    uint16_t command;
  };
  static constexpr Def kButtons[] = {{mfYesButton, "~J~a", cmYes},
                                     {mfNoButton, "~N~ein", cmNo},
                                     {mfOKButton, "O~K~", cmOK},
                                     {mfCancelButton, "Abbruch", cmCancel}};
  // Buttons appear in table order, not in the order the caller combined the flags: mfYesNoCancel
  // gives Ja, Nein, Abbruch.
  std::vector<const Def*> chosen;
  for (const Def& d : kButtons) {
    if (options & d.flag) chosen.push_back(&d);
  }
  // Each button takes 10 columns plus a gap of 2, and the last has no gap. Three buttons need 3 *
  // 12 - 2 = 34 columns, so in a box 40 wide they start at column 3.
  const int total = static_cast<int>(chosen.size()) * 12 - 2;
  int x = std::max(1, (box.width() - total) / 2);
  const int y = box.height() - 3;
  bool first = true;
  std::vector<Button*> buttons;
  for (const Def* d : chosen) {
    buttons.push_back(box.Insert(std::make_unique<Button>(
        Rect(x, y, x + 10, y + 2), d->title, d->command, first ? bfDefault : bfNormal)));
    first = false;
    x += 12;
  }
  // The first chosen button is both default and selected. Without button bits the list is empty
  // and front() would be undefined.
  if (!buttons.empty()) buttons.front()->Select();
  return app->ExecView(&box);
}

}  // namespace

uint16_t MessageBox(std::string_view text, uint16_t options) {
  const int lines = static_cast<int>(WrapText(text, kTextWidth).size());
  const int h = std::max(9, lines + 6);
  Application* app = App();
  const Point d = app ? Point{app->desktop()->width(), app->desktop()->height()} : Point{80, 23};
  const int w = 40;
  // A box taller than the desktop is cut to its height. Five lines give h = 11, which on an 80 by
  // 23 desktop becomes columns 20 to 60 and rows 6 to 17.
  const int hh = std::min(h, d.y);
  const Rect r((d.x - w) / 2, (d.y - hh) / 2, (d.x - w) / 2 + w, (d.y - hh) / 2 + hh);
  return RunBox(r, text, options);
}

uint16_t MessageBoxRect(const Rect& bounds, std::string_view text, uint16_t options) {
  return RunBox(bounds, text, options);
}

uint16_t InputBox(std::string_view title, std::string_view label, std::string* text, int max_len) {
  Application* app = App();
  const Point d = app ? Point{app->desktop()->width(), app->desktop()->height()} : Point{80, 23};
  const int w = 60;
  const int h = 8;
  const Rect r((d.x - w) / 2, (d.y - h) / 2, (d.x - w) / 2 + w, (d.y - h) / 2 + h);
  return InputBoxRect(r, title, label, text, max_len);
}

uint16_t InputBoxRect(const Rect& bounds, std::string_view title, std::string_view label,
                      std::string* text, int max_len) {
  Application* app = App();
  if (!app) return cmCancel;
  Dialog box(bounds, std::string(title));
  const int lx = 2;
  const int label_w = static_cast<int>(label.size()) + 1;
  // Keeps at least five columns for the input, from width - 8 to width - 3, however long the label
  // is. A label of four characters puts the input at column 8.
  const int ix = std::min(lx + label_w + 1, box.width() - 8);
  auto* line = box.Insert(std::make_unique<InputLine>(Rect(ix, 2, box.width() - 3, 3), max_len));
  // text must not be null: it supplies the initial value even if the user cancels later.
  line->SetText(*text);
  // The label links to the input line, so that line has to be inserted first.
  box.Insert(std::make_unique<Label>(Rect(lx, 2, ix, 3), std::string(label), line));
  const int by = box.height() - 3;
  box.Insert(std::make_unique<Button>(Rect(box.width() - 24, by, box.width() - 14, by + 2), "O~K~",
                                      cmOK, bfDefault));
  box.Insert(std::make_unique<Button>(Rect(box.width() - 12, by, box.width() - 2, by + 2),
                                      "Abbruch", cmCancel, bfNormal));
  line->Select();
  const uint16_t r = app->ExecView(&box);
  if (r == cmOK) *text = line->text();
  return r;
}

}  // namespace tui
