/*
 * Keeps lists of earlier input per history id and offers them in a pop-up. History watches its
 * linked line and stores the text when the line loses the focus or cmRecordHistory arrives. A
 * click on the arrow, or Down in the line, calls Open, which runs a HistoryWindow modally and puts
 * the chosen entry into the line. The lists belong to the whole program, so views with the same id
 * share them.
 */
#include "tui/history.h"

#include <algorithm>
#include <map>
#include <memory>

#include "tui/application.h"
#include "tui/input_line.h"
#include "tui/list_viewer.h"
#include "tui/scroll_bar.h"
#include "tui/window.h"

namespace tui {
namespace {

std::map<uint16_t, std::vector<std::string>>& Store() {
  // Built at first use and never deleted, so it can still be used while static objects are
  // destroyed at exit.
  static auto* store = new std::map<uint16_t, std::vector<std::string>>;
  return *store;
}

// The pop-up list: Enter takes the focused entry, Esc leaves.
class HistoryWindow : public Window {
 public:
  HistoryWindow(const Rect& bounds, const std::vector<std::string>& entries)
      : Window(bounds, {}, Palette::kCyan) {
    set_flags(wfClose);
    auto* bar = Insert(std::make_unique<ScrollBar>(Rect(width() - 1, 1, width(), height() - 1)));
    list_ = Insert(std::make_unique<ListBox>(interior(), bar));
    list_->NewList(entries);
    list_->Select();
  }
  int chosen() const { return list_->focused(); }

  void HandleEvent(Event& e) override {
    if (e.what == evMouseDown && !MouseInView(e.where)) {
      EndModal(cmCancel);
      ClearEvent(e);
      return;
    }
    Window::HandleEvent(e);
    // Looks at what the base class left uncleared; an item selected in the list counts like Enter.
    if (e.what == evKeyDown && (e.key_code == kbEnter || e.key_code == kbEsc)) {
      EndModal(e.key_code == kbEnter ? cmOK : cmCancel);
      ClearEvent(e);
    } else if (e.what == evBroadcast && e.command == cmListItemSelected) {
      EndModal(cmOK);
      ClearEvent(e);
    }
  }

 private:
  ListBox* list_;
};

}  // namespace

void HistoryStore::Add(uint16_t id, const std::string& s) {
  if (s.empty()) return;
  auto& list = Store()[id];
  // Removing an equal entry first moves it to the front instead of doubling it: b, a plus a
  // becomes a, b.
  std::erase(list, s);
  list.insert(list.begin(), s);
  if (list.size() > kMaxEntries) list.resize(kMaxEntries);
}

// An unknown id gets an empty list here, so the reference is valid until Clear erases that id.
const std::vector<std::string>& HistoryStore::Get(uint16_t id) { return Store()[id]; }

void HistoryStore::Clear(uint16_t id) { Store().erase(id); }

History::History(const Rect& bounds, InputLine* link, uint16_t history_id)
    : View(bounds), link_(link), id_(history_id) {
  // Keys reach the focused line first; this flag brings the arrow those the line left uncleared.
  options_ |= ofPostProcess;
}

void History::Draw(Painter& p) {
  const WindowColors& c = Colors();
  p.Put(0, 0, 0xDE, c.history_side);
  p.Put(1, 0, 0x19, c.history_arrow);
  p.Put(2, 0, 0xDD, c.history_side);
}

bool History::Open() {
  Application* app = App();
  // A copy, because a focus change may record the line and shift the stored list while the window
  // is open.
  const std::vector<std::string> entries = HistoryStore::Get(id_);
  if (!app || !link_ || entries.empty()) return false;
  // Below the line, as wide as it and the arrow, inside the desktop.
  const Point at = link_->MakeGlobal({-1, 1});
  const Point d = app->desktop()->MakeGlobal({0, 0});
  const int w = std::max(12, link_->width() + 4);
  // Two rows go to the frame: 3 entries give 5 rows, while 20 stop at 9 and scroll.
  const int h = std::min(static_cast<int>(entries.size()) + 2, 9);
  // clamp needs an upper bound no lower than 0, which the max ensures when the window is wider
  // than the desktop.
  int x = std::clamp(at.x - d.x, 0, std::max(0, app->desktop()->width() - w));
  int y = std::clamp(at.y - d.y, 0, std::max(0, app->desktop()->height() - h));
  HistoryWindow win(Rect(x, y, x + w, y + h), entries);
  const uint16_t r = app->ExecView(&win);
  if (r != cmOK) return false;
  link_->SetText(entries[static_cast<size_t>(win.chosen())]);
  link_->SelectAll();
  return true;
}

void History::HandleEvent(Event& e) {
  if (!link_) return;
  if (e.what == evMouseDown && MouseInView(e.where)) {
    ClearEvent(e);
    link_->Select();
    Open();
  } else if (e.what == evKeyDown && e.key_code == kbDown && link_->IsFocused()) {
    ClearEvent(e);
    Open();
  } else if (e.what == evBroadcast && ((e.command == cmReleasedFocus && e.info_ptr == link_) ||
                                       e.command == cmRecordHistory)) {
    HistoryStore::Add(id_, link_->text());
  }
}

}  // namespace tui
