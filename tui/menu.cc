/*
 * Builds menu trees and runs them as a bar with pull-downs or as a single pop-up. The bar turns
 * cmMenu, clicks and Alt letters into Track, which opens a MenuBox and uses the outcome of its
 * modal run to close, move to a neighbour or jump to another menu. A nested box hands its chosen
 * command to its parent, and so on up to Track, which posts it as an event, or to ExecPopupMenu,
 * which returns it. Hot keys pressed while no box is open post their command directly.
 */
#include "tui/menu.h"

#include <algorithm>

#include "tui/application.h"

namespace tui {

MenuItem Item(std::string name, uint16_t command, KeyCode key, uint16_t help_ctx,
              std::string key_text) {
  MenuItem m;
  m.name = std::move(name);
  m.command = command;
  m.key = key;
  m.help_ctx = help_ctx;
  m.key_text = std::move(key_text);
  return m;
}

MenuItem SubMenu(std::string name, Menu items, uint16_t help_ctx) {
  MenuItem m;
  m.name = std::move(name);
  m.help_ctx = help_ctx;
  m.is_submenu = true;
  m.submenu = std::move(items);
  return m;
}

// A default item has an empty name, which is what separator() tests.
MenuItem Separator() { return MenuItem{}; }

namespace {

// A submenu can be opened whatever the state of its entries; a plain entry also needs its command
// enabled, which is taken for granted when there is no application.
bool ItemEnabled(const MenuItem& item) {
  if (item.disabled || item.separator()) return false;
  if (item.is_submenu) return true;
  return !App() || App()->CommandEnabled(item.command);
}

// Searches depth first and returns the first match. The pointer leads into the menu itself, so
// changes through it take effect there, but it dies when the vector holding the entry reallocates.
MenuItem* FindIn(Menu& menu, uint16_t command) {
  for (MenuItem& m : menu) {
    if (m.is_submenu) {
      if (MenuItem* f = FindIn(m.submenu, command)) return f;
    } else if (!m.separator() && m.command == command) {
      return &m;
    }
  }
  return nullptr;
}

// Disabled entries are passed over, so a later enabled entry with the same key can still answer.
const MenuItem* FindKey(const Menu& menu, KeyCode key) {
  for (const MenuItem& m : menu) {
    if (m.is_submenu) {
      if (const MenuItem* f = FindKey(m.submenu, key)) return f;
    } else if (m.key != 0 && m.key == key && ItemEnabled(m)) {
      return &m;
    }
  }
  return nullptr;
}

char Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

MenuBar::MenuBar(const Rect& bounds, Menu menu) : View(bounds), menu_(std::move(menu)) {
  options_ |= ofPreProcess;
}

MenuItem* MenuBar::FindItem(uint16_t command) { return FindIn(menu_, command); }

int MenuBar::ItemX(int index) const {
  int x = 0;
  // Each title takes its visible length plus a blank on either side: " ~S~etup" shows 6
  // characters, so the next menu starts at column 8.
  for (int i = 0; i < index; ++i) x += HotTextLength(menu_[i].name) + 2;
  return x;
}

int MenuBar::ItemAtX(int x) const {
  for (size_t i = 0; i < menu_.size(); ++i) {
    const int left = ItemX(static_cast<int>(i));
    if (x >= left && x < left + HotTextLength(menu_[i].name) + 2) return static_cast<int>(i);
  }
  return -1;
}

int MenuBar::FindHot(char c) const {
  for (size_t i = 0; i < menu_.size(); ++i) {
    if (c != 0 && HotKeyChar(menu_[i].name) == c) return static_cast<int>(i);
  }
  return -1;
}

void MenuBar::Draw(Painter& p) {
  p.Fill(extent(), ' ', kMenuNormal);
  for (size_t i = 0; i < menu_.size(); ++i) {
    const MenuItem& m = menu_[i];
    const bool sel = static_cast<int>(i) == selected_;
    const bool on = enabled() && ItemEnabled(m);
    const uint8_t normal =
        on ? (sel ? kMenuSelected : kMenuNormal) : (sel ? kMenuDisabledSelected : kMenuDisabled);
    // A disabled entry gets no highlighted hot letter.
    const uint8_t hot = on ? (sel ? kMenuSelectedHot : kMenuHot) : normal;
    const int x = ItemX(static_cast<int>(i));
    p.Put(x, 0, ' ', normal);
    const int n = p.HotText(x + 1, 0, m.name, normal, hot);
    p.Put(x + 1 + n, 0, ' ', normal);
  }
}

uint16_t MenuBar::GetHelpCtx() const {
  if (selected_ >= 0 && selected_ < static_cast<int>(menu_.size())) {
    return menu_[selected_].help_ctx;
  }
  return help_ctx_;
}

void MenuBar::HandleEvent(Event& e) {
  if (e.what == evCommand && e.command == cmMenu) {
    ClearEvent(e);
    Track(0);
    return;
  }
  if (e.what == evMouseDown && e.buttons == mbLeftButton && MouseInView(e.where)) {
    const int i = ItemAtX(MakeLocal(e.where).x);
    ClearEvent(e);
    // A click to the right of the last menu is consumed but opens nothing.
    if (i >= 0) Track(i);
    return;
  }
  if (e.what != evKeyDown) return;
  // A menu's Alt letter wins over an entry's hot key; a letter that no menu uses falls through to
  // the hot key search.
  if (const char c = AltKeyChar(e.key_code)) {
    const int i = FindHot(c);
    if (i >= 0) {
      ClearEvent(e);
      Track(i);
      return;
    }
  }
  if (const MenuItem* m = FindKey(menu_, e.key_code)) {
    const uint16_t cmd = m->command;
    ClearEvent(e);
    if (App()) App()->PutEvent(Event::Command(evCommand, cmd));
  }
}

uint16_t MenuBar::Track(int index) {
  Application* app = App();
  if (!app || menu_.empty()) return 0;
  uint16_t result = 0;
  int i = std::clamp(index, 0, static_cast<int>(menu_.size()) - 1);
  const int n = static_cast<int>(menu_.size());
  for (;;) {
    selected_ = i;
    MenuItem& item = menu_[i];
    // A bar entry without a submenu ends the tracking at once, even when reached with Left or
    // Right.
    if (!item.is_submenu) {
      if (ItemEnabled(item)) result = item.command;
      break;
    }
    const Point at = MakeGlobal({ItemX(i), 1});
    MenuBox box(at, &item.submenu, this, false);
    const uint16_t outcome = box.Run();
    if (outcome == MenuBox::kLeft) {
      // Adding n keeps the dividend from going negative: from menu 0 of 3, Left gives (0 + 3 - 1)
      // % 3 = 2.
      i = (i + n - 1) % n;
    } else if (outcome == MenuBox::kRight) {
      i = (i + 1) % n;
    } else if (outcome == MenuBox::kJump) {
      i = box.jump();
    } else {
      if (outcome == MenuBox::kDone) result = box.chosen();
      break;
    }
  }
  // Clearing the selection removes the highlight and returns GetHelpCtx to the bar's own context.
  selected_ = -1;
  if (result != 0) app->PutEvent(Event::Command(evCommand, result));
  return result;
}

// The box keeps only the pointer to items, so the menu must outlive it. Starting at -1 and moving
// by 1 selects the first entry that is not a separator.
MenuBox::MenuBox(Point at, Menu* items, MenuBar* bar, bool nested)
    : View(SizeFor(at, *items)), items_(items), bar_(bar), nested_(nested) {
  current_ = -1;
  Move(1);
}

Rect MenuBox::SizeFor(Point at, const Menu& items) {
  int w = 10;
  for (const MenuItem& m : items) {
    int len = HotTextLength(m.name);
    if (!m.key_text.empty()) len += 2 + static_cast<int>(m.key_text.size());
    if (m.is_submenu) len += 2;
    // The 4 extra columns are the frame and a blank on both sides. "Ende" with "Alt-X" needs 4 + 2
    // + 5 + 4 = 15.
    w = std::max(w, len + 4);
  }
  const int h = static_cast<int>(items.size()) + 2;
  Point size = App() ? Point{App()->width(), App()->height()} : Point{80, 25};
  // Shifts the box left or up until it fits; one larger than the screen starts at 0.
  int x = std::min(at.x, std::max(0, size.x - w));
  int y = std::min(at.y, std::max(0, size.y - h));
  return {x, y, x + w, y + h};
}

bool MenuBox::Enabled(const MenuItem& item) const { return ItemEnabled(item); }

void MenuBox::Move(int step) {
  const int n = static_cast<int>(items_->size());
  for (int k = 1; k <= n; ++k) {
    // The double modulo wraps in both directions: with 7 entries, -1 from entry 0 gives 6. Trying
    // up to n steps lets a lone entry find itself again, and a menu of separators ends with
    // current_ at -1.
    const int i = ((current_ + step * k) % n + n) % n;
    if (!(*items_)[i].separator()) {
      current_ = i;
      return;
    }
  }
  current_ = -1;
}

uint16_t MenuBox::Run() {
  Application* app = App();
  if (!app) return kClosed;
  app->InsertRef(this);
  const uint16_t r = app->ExecView(this);
  // The boxes are locals of the calling functions, so each must leave the application before Run
  // returns.
  app->Remove(this);
  // Any other modal result counts as closed, so callers meet only the five outcomes.
  return r == kDone || r == kClosed || r == kLeft || r == kRight || r == kJump ? r : kClosed;
}

void MenuBox::Draw(Painter& p) {
  p.Fill(extent(), ' ', kMenuNormal);
  p.Frame(extent(), false, kMenuNormal);
  for (size_t i = 0; i < items_->size(); ++i) {
    const MenuItem& m = (*items_)[i];
    const int y = static_cast<int>(i) + 1;
    if (m.separator()) {
      p.Put(0, y, 0xC3, kMenuNormal);
      p.Fill({1, y, width() - 1, y + 1}, 0xC4, kMenuNormal);
      p.Put(width() - 1, y, 0xB4, kMenuNormal);
      continue;
    }
    const bool sel = static_cast<int>(i) == current_;
    const bool on = Enabled(m);
    const uint8_t normal =
        on ? (sel ? kMenuSelected : kMenuNormal) : (sel ? kMenuDisabledSelected : kMenuDisabled);
    const uint8_t hot = on ? (sel ? kMenuSelectedHot : kMenuHot) : normal;
    p.Fill({1, y, width() - 1, y + 1}, ' ', normal);
    p.HotText(2, y, m.name, normal, hot);
    if (!m.key_text.empty()) {
      // Leaves one blank before the frame: in a box 15 wide, "Alt-X" fills columns 8 to 12.
      p.Text(width() - 2 - static_cast<int>(m.key_text.size()), y, m.key_text, normal);
    }
    if (m.is_submenu) p.Put(width() - 3, y, 0x10, normal);
  }
}

uint16_t MenuBox::GetHelpCtx() const {
  if (current_ >= 0) return (*items_)[current_].help_ctx;
  return help_ctx_;
}

void MenuBox::Choose() {
  if (current_ < 0) return;
  MenuItem& m = (*items_)[current_];
  // A disabled entry leaves the box open and selected where it is.
  if (!Enabled(m)) return;
  if (!m.is_submenu) {
    chosen_ = m.command;
    EndModal(kDone);
    return;
  }
  if (m.submenu.empty()) return;
  // The child's left edge covers this box's right border, and its top border is level with the
  // chosen entry.
  MenuBox child({bounds().bx - 1, bounds().ay + current_ + 1}, &m.submenu, bar_, true);
  const uint16_t r = child.Run();
  if (r == kDone) {
    chosen_ = child.chosen();
    // Ending this box too passes the command outwards level by level. When the child was merely
    // closed, neither branch runs and this box stays open.
    EndModal(kDone);
  } else if (r == kRight || r == kJump) {
    jump_ = child.jump();
    EndModal(r);
  }
}

// A press on an entry chooses it; on the bar it opens that menu (or
// closes this one when it is its own); anywhere else it closes the box.
void MenuBox::HandleMouse(Event& e) {
  // Noted before ClearEvent, which takes the event's kind away.
  const bool down = e.what == evMouseDown;
  ClearEvent(e);
  if (!down) return;
  if (MouseInView(e.where)) {
    // Row 0 is the frame, so entry 0 is at row 1. A press on the frame or a separator keeps the
    // box open.
    const int i = MakeLocal(e.where).y - 1;
    if (i >= 0 && i < static_cast<int>(items_->size()) && !(*items_)[i].separator()) {
      current_ = i;
      Choose();
    }
    return;
  }
  // Only a first-level box reacts to the bar; a nested one just closes itself and returns to its
  // parent.
  if (bar_ && !nested_ && bar_->MouseInView(e.where)) {
    const int i = bar_->ItemAtX(bar_->MakeLocal(e.where).x);
    if (i >= 0 && i != bar_->selected()) {
      jump_ = i;
      EndModal(kJump);
      return;
    }
  }
  EndModal(kClosed);
}

void MenuBox::HandleEvent(Event& e) {
  if (e.what & evMouse) {
    HandleMouse(e);
    return;
  }
  if (e.what == evCommand &&
      (e.command == cmClose || e.command == cmMenu || e.command == cmCancel)) {
    ClearEvent(e);
    EndModal(kClosed);
    return;
  }
  if (e.what != evKeyDown) return;
  const KeyCode k = e.key_code;
  // Every key is consumed, used or not, so none reaches the views behind the box.
  ClearEvent(e);
  switch (k) {
    case kbUp:
      Move(-1);
      return;
    case kbDown:
      Move(1);
      return;
    case kbHome:
      current_ = -1;
      Move(1);
      return;
    case kbEnd:
      current_ = 0;
      // Stepping back from entry 0 wraps to the last entry.
      Move(-1);
      return;
    case kbEnter:
      Choose();
      return;
    case kbEsc:
      EndModal(kClosed);
      return;
    case kbLeft:
      // In a nested box Left closes only that level; in a first-level one it asks Track for the
      // previous menu.
      EndModal(nested_ || !bar_ ? kClosed : kLeft);
      return;
    case kbRight:
      if (current_ >= 0 && (*items_)[current_].is_submenu) {
        Choose();
      } else if (bar_) {
        EndModal(kRight);
      }
      return;
    default:
      break;
  }
  if (const char c = AltKeyChar(k); c && bar_) {
    const int i = bar_->FindHot(c);
    if (i >= 0) {
      jump_ = i;
      EndModal(kJump);
      return;
    }
  }
  if (bar_) {
    // Hot keys of the whole bar keep working while a box is open; the command leaves as if it had
    // been chosen here.
    if (const MenuItem* m = FindKey(bar_->menu(), k)) {
      chosen_ = m->command;
      EndModal(kDone);
      return;
    }
  }
  const char c = Lower(static_cast<uint8_t>(k & 0xFF));
  // Scan code 0 restricts this to typed characters. The first entry with the letter is selected
  // even if Choose then refuses it as disabled.
  if ((k >> 8) == 0 && c > ' ') {
    for (size_t i = 0; i < items_->size(); ++i) {
      if (HotKeyChar((*items_)[i].name) == c) {
        current_ = static_cast<int>(i);
        Choose();
        return;
      }
    }
  }
}

// Taking items by value keeps them alive for the whole run. Without a bar, Left closes the box and
// there is no menu to jump to.
uint16_t ExecPopupMenu(const Rect& bounds, Menu items) {
  Application* app = App();
  if (!app || items.empty()) return 0;
  const Point at = app->desktop()->MakeGlobal({bounds.ax, bounds.ay});
  MenuBox box(at, &items, nullptr, false);
  return box.Run() == MenuBox::kDone ? box.chosen() : 0;
}

}  // namespace tui
