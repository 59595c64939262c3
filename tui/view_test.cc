/*
 * Tests event routing, focus order, modal runs, timers, the status line and window drawing. Most
 * tests queue keys, waits and callbacks on the harness screen first; ExecView or Run then works
 * through that script, and callbacks sample state between the keys. The harness is declared before
 * any dialog on the stack, so it is destroyed last and the application still exists when the view
 * destructors run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tui/button.h"
#include "tui/input_line.h"
#include "tui/status_line.h"
#include "tui/test_util.h"
#include "tui/window.h"

namespace tui {
namespace {

using testing::Harness;

// Records which views saw an event, and in which phase.
class Probe : public View {
 public:
  Probe(const Rect& r, std::string name, std::vector<std::string>* log, uint16_t opts)
      : View(r), name_(std::move(name)), log_(log) {
    // Added to the options rather than assigned, so each test picks the routing of its probe.
    options_ |= opts;
  }
  void HandleEvent(Event& e) override {
    if (e.what == evKeyDown) {
      // The phase is read from the owner, so a probe must sit in a group before it gets a key.
      const Phase ph = owner()->phase();
      log_->push_back(name_ + (ph == Phase::kPreProcess    ? ":pre"
                               : ph == Phase::kPostProcess ? ":post"
                                                           : ":focus"));
      // A probe consumes the key equal to the first letter of its name, after logging it, so the
      // view that stops an event still shows up in the log.
      if (e.char_code() == static_cast<uint8_t>(name_[0])) ClearEvent(e);
    } else if (e.what == evBroadcast && e.command == 5000) {
      log_->push_back(name_ + ":bc");
    }
  }
  // Only cmOK can be refused, and only while accept_ok is false; other commands pass.
  bool Valid(uint16_t cmd) override { return cmd != cmOK || accept_ok; }
  bool accept_ok = true;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST(GroupTest, KeyEventsGoPreThenFocusedThenPost) {
  std::vector<std::string> log;
  Group g(Rect(0, 0, 40, 10));
  // The insertion order is the reverse of the expected key order, so the result can come only from
  // the options and the selection, not from the child list.
  g.Insert(std::make_unique<Probe>(Rect(0, 0, 1, 1), "post", &log, ofPostProcess));
  auto* f = g.Insert(std::make_unique<Probe>(Rect(0, 1, 1, 2), "focus", &log, ofSelectable));
  g.Insert(std::make_unique<Probe>(Rect(0, 2, 1, 3), "pre", &log, ofPreProcess));
  f->Select();
  // No probe name starts with z, so nothing consumes this key and it runs through all three
  // phases.
  Event e = Event::Key('z');
  g.HandleEvent(e);
  EXPECT_EQ(log, (std::vector<std::string>{"pre:pre", "focus:focus", "post:post"}));

  // A view that clears the event stops it there.
  log.clear();
  e = Event::Key('f');
  g.HandleEvent(e);
  EXPECT_EQ(log, (std::vector<std::string>{"pre:pre", "focus:focus"}));
  EXPECT_EQ(e.what, evNothing);

  // Broadcasts reach every child, selectable or not.
  log.clear();
  Message(&g, evBroadcast, 5000);
  // Broadcasts follow the insertion order, unlike the keys above.
  EXPECT_EQ(log, (std::vector<std::string>{"post:bc", "focus:bc", "pre:bc"}));
}

TEST(GroupTest, HiddenPreProcessViewStillSeesKeysButDisabledDoesNot) {
  std::vector<std::string> log;
  Group g(Rect(0, 0, 40, 10));
  auto* hidden = g.Insert(std::make_unique<Probe>(Rect(0, 0, 1, 1), "hidden", &log, ofPreProcess));
  auto* off = g.Insert(std::make_unique<Probe>(Rect(0, 1, 1, 2), "off", &log, ofPostProcess));
  // Both probes get their state before the key is sent. Neither name starts with z, so a missing
  // entry means the view was skipped, not that the other one consumed the key.
  hidden->Hide();
  off->SetEnabled(false);
  Event e = Event::Key('z');
  g.HandleEvent(e);
  EXPECT_EQ(log, (std::vector<std::string>{"hidden:pre"}));
}

TEST(GroupTest, TabOrderSkipsDisabledHiddenAndUnselectable) {
  Harness h;
  Dialog d(Rect(0, 0, 40, 12), "T");
  auto* a = d.Insert(std::make_unique<InputLine>(Rect(2, 1, 20, 2), 10));
  d.Insert(std::make_unique<View>(Rect(2, 2, 20, 3)));  // not selectable
  auto* b = d.Insert(std::make_unique<InputLine>(Rect(2, 3, 20, 4), 10));
  auto* c = d.Insert(std::make_unique<InputLine>(Rect(2, 4, 20, 5), 10));
  auto* e = d.Insert(std::make_unique<InputLine>(Rect(2, 5, 20, 6), 10));
  c->SetEnabled(false);
  a->Select();
  std::vector<View*> seen;
  // Stores the current view at the moment the callback runs, between two keys of the script.
  auto record = [&] { seen.push_back(d.current()); };
  h.screen.Key(kbTab);
  h.screen.Call(record);
  h.screen.Key(kbTab);
  h.screen.Call(record);
  h.screen.Key(kbTab);
  h.screen.Call(record);
  h.screen.Key(kbShiftTab);
  h.screen.Call(record);
  // The view is current at this point, so hiding it makes View::SetState call FocusNext, which
  // wraps round to the first input line.
  h.screen.Call([&] { e->Hide(); });
  h.screen.Call(record);
  h.app.ExecView(&d);
  // a -> b -> e -> a (wraps), back to e; hiding the current one moves on.
  EXPECT_EQ(seen, (std::vector<View*>{b, e, a, e, a}));
}

TEST(ExecViewTest, ValidRefusalKeepsTheDialogOpen) {
  Harness h;
  std::vector<std::string> log;
  Dialog d(Rect(0, 0, 40, 12), "T");
  auto* p = d.Insert(std::make_unique<Probe>(Rect(1, 1, 2, 2), "x", &log, 0));
  p->accept_ok = false;
  int rounds = 0;
  // The first cmOK sets the end state, but the probe refuses it, so the run goes on to the second
  // callback. That one lifts the refusal and sends cmOK again.
  h.screen.Call([&] { Message(&d, evCommand, cmOK); });
  h.screen.Call([&] {
    ++rounds;  // still running after the refused OK
    p->accept_ok = true;
    Message(&d, evCommand, cmOK);
  });
  EXPECT_EQ(h.app.ExecView(&d), cmOK);
  EXPECT_EQ(rounds, 1);
  // The dialog lives on the stack, so the desktop must not still hold it once the run is over.
  EXPECT_FALSE(h.app.desktop()->Contains(&d));
}

TEST(ExecViewTest, EndOfInputCancelsAndLaterRunsStartAfresh) {
  Harness h;
  Dialog d(Rect(0, 0, 40, 12), "T");
  // With an empty script the run ends with cmCancel instead of waiting for ever.
  EXPECT_EQ(h.app.ExecView(&d), cmCancel);
  h.screen.Key(kbEsc);
  h.screen.Key('q');  // must not be read: Esc already ended the dialog
  // The same dialog runs a second time; an end state left from the first run would end it before
  // Esc is read.
  EXPECT_EQ(h.app.ExecView(&d), cmCancel);
  // The q is still queued, which shows that reading stopped at Esc.
  EXPECT_FALSE(h.screen.script_empty());
}

TEST(ExecViewTest, DialogKeysEndTheModalRun) {
  struct Case {
    KeyCode key;
    uint16_t want;
  };
  for (const Case& c :
       {Case{kbEnter, cmOK}, Case{kbEsc, cmCancel}, Case{AltKey('n'), cmNo}, Case{'n', cmNo}}) {
    // Each case gets a fresh harness and dialog, so no key or end state carries over to the next
    // one.
    Harness h;
    Dialog d(Rect(0, 0, 40, 12), "T");
    d.Insert(std::make_unique<Button>(Rect(2, 8, 12, 10), "O~K~", cmOK, bfDefault));
    d.Insert(std::make_unique<Button>(Rect(14, 8, 24, 10), "~N~ein", cmNo));
    // The first child is the OK button. With it focused, the plain n must still reach the other
    // button's hot key, just as Alt+N does.
    d.children().front()->Select();
    h.screen.Key(c.key);
    EXPECT_EQ(h.app.ExecView(&d), c.want) << std::hex << c.key;
  }
}

TEST(TimerTest, WindowClosesItselfWhenTheClockPassesItsTime) {
  Harness h;
  auto* w = h.app.desktop()->Insert(std::make_unique<Window>(Rect(5, 5, 30, 10), "Meldung"));
  w->CloseAfter(10000);
  bool open_at_9s = false;
  // The clock stands at 9000 here, before the limit of 10000; the next wait takes it to 11000,
  // past the limit.
  h.screen.Wait(9000);
  h.screen.Call([&] { open_at_9s = h.app.desktop()->Contains(w); });
  h.screen.Wait(2000);
  // Run has no dialog result to end it, so the script posts cmQuit.
  h.screen.Call([&] { h.app.PutEvent(Event::Command(evCommand, cmQuit)); });
  h.app.Run();
  EXPECT_TRUE(open_at_9s);
  // The check goes through the desktop and not through w, because the expired timer hands the
  // window to DeferDestroy.
  EXPECT_TRUE(h.app.desktop()->children().empty());
}

TEST(TimerTest, ModalWindowEndsWithCancel) {
  Harness h;
  Window w(Rect(5, 5, 30, 10), "Meldung", Palette::kGray);
  w.CloseAfter(10000);
  // The wait equals the limit exactly, so the timer must fire at 10000 and not only after it.
  h.screen.Wait(10000);
  h.screen.Key('x');  // never read
  const uint64_t start = h.screen.NowMs();
  // A modal window ends its run on expiry instead of being handed over for destruction, which
  // matters here because w is on the stack.
  EXPECT_EQ(h.app.ExecView(&w), cmCancel);
  EXPECT_EQ(h.screen.NowMs() - start, 10000u);
  EXPECT_FALSE(h.screen.script_empty());
}

class HintLine : public StatusLine {
 public:
  using StatusLine::StatusLine;
  // Context 7 gives "sieben", any other nonzero context "anders", and 0 an empty hint.
  std::string Hint(uint16_t ctx) override { return ctx == 7 ? "sieben" : ctx ? "anders" : ""; }
};

TEST(StatusLineTest, KeysAndHintFollowTheFocusedHelpContext) {
  Harness h;
  // Context 7 lies in both ranges, and the narrow definition listed first is the one expected to
  // apply. Context 8 falls through to the second. The item with empty text shows nothing but its
  // key still works.
  h.app.SetStatusLine(std::make_unique<HintLine>(
      Rect(0, 24, 80, 25),
      std::vector<StatusDef>{{7, 7, {{"~F1~ Hilfe", kbF1, cmHelp}, {"", kbEsc, cmClose}}},
                             {0, 0xFFFF, {{"~F10~ Men\x81", kbF10, cmMenu}}}}));
  Dialog d(Rect(0, 0, 40, 12), "T");
  auto* a = d.Insert(std::make_unique<InputLine>(Rect(2, 1, 20, 2), 10));
  auto* b = d.Insert(std::make_unique<InputLine>(Rect(2, 3, 20, 4), 10));
  a->set_help_ctx(7);
  b->set_help_ctx(8);
  a->Select();
  std::string first, second;
  // The row is copied during the run, while the dialog and its focused line determine the context.
  h.screen.Call([&] { first = h.screen.Row(24); });
  h.screen.Key(kbTab);
  h.screen.Call([&] { second = h.screen.Row(24); });
  // Esc is a hidden key of context 7: it becomes cmClose, which cancels.
  h.screen.Key(kbShiftTab);
  h.screen.Key(kbEsc);
  EXPECT_EQ(h.app.ExecView(&d), cmCancel);
  EXPECT_EQ(first.substr(0, 20), " F1 Hilfe \xB3 sieben  ");
  EXPECT_EQ(second.substr(0, 20), " F10 Men\x81 \xB3 anders  ");
  const std::map<uint8_t, char> legend{{kMenuNormal, '.'}, {kMenuHot, 'h'}};
  Harness h2;
  h2.app.SetStatusLine(std::make_unique<HintLine>(
      Rect(0, 24, 80, 25), std::vector<StatusDef>{{0, 0xFFFF, {{"~F1~ Hilfe", kbF1, cmHelp}}}}));
  h2.app.Redraw();
  // The tildes take no cell: the text starts with a blank, F1 fills cells 1 and 2 in the hot
  // colour, and the other seven cells are normal.
  EXPECT_EQ(h2.Attrs(24, 0, 10, legend), ".hh.......");
}

TEST(WindowTest, FrameIsDoubleWhenFocusedAndShadowFalls) {
  Harness h;
  auto* back = h.app.desktop()->Insert(std::make_unique<Window>(Rect(0, 0, 20, 5), "A"));
  auto* front = h.app.desktop()->Insert(std::make_unique<Window>(Rect(30, 0, 50, 5), "B"));
  h.app.Redraw();
  // The title "A" in a width of 20 starts its blank at (20 - 1 - 2) / 2 = 8. This window lacks the
  // focus, so it shows no icons.
  EXPECT_EQ(h.Text(0, 0, 20),
            "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4 A \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(h.Text(0, 30, 20), "\xC9\xCD[\xFE]\xCD\xCD\xCD B \xCD\xCD\xCD\xCD[\x18]\xCD\xBB");
  // The shadow darkens two columns to the right and the row below.
  EXPECT_EQ(h.screen.screen().at(50, 2).attr, kShadowAttr);
  EXPECT_EQ(h.screen.screen().at(51, 2).attr, kShadowAttr);
  EXPECT_EQ(h.screen.screen().at(35, 5).attr, kShadowAttr);
  // The window starts at column 30 and its lower shadow is shifted right by two, so column 31
  // keeps the desktop colour.
  EXPECT_EQ(h.screen.screen().at(31, 5).attr, kDesktopAttr);
  // The shadow changes the attribute only; the character beneath stays.
  EXPECT_EQ(h.screen.screen().at(35, 5).ch, kDesktopChar);
  back->Select();
  // The last child is the one in front.
  EXPECT_EQ(h.app.desktop()->children().back(), back);  // brought to the front
  (void)front;
}

TEST(ApplicationTest, ScreenSizeProblem) {
  // An empty string means the size is sufficient, and exactly 80x25 is still accepted.
  EXPECT_EQ(Application::ScreenSizeProblem({80, 25}), "");
  EXPECT_EQ(Application::ScreenSizeProblem({132, 50}), "");
  // One column too few is enough to be refused, even with sufficient rows.
  EXPECT_NE(Application::ScreenSizeProblem({79, 25}), "");
  EXPECT_EQ(Application::ScreenSizeProblem({70, 20}),
            "Das Terminal ist zu klein: 70x20 Zeichen, mindestens 80x25 werden gebraucht.");
}

}  // namespace
}  // namespace tui
