#pragma once

#include <string>
#include <vector>

#include "tui/view.h"

namespace tui {

// A menu entry: a command, a submenu, or a separator line (empty name).
struct MenuItem {
  std::string name;  // "~A~KAs"
  uint16_t command = 0;
  KeyCode key = 0;  // hot key that works while the menu is closed
  uint16_t help_ctx = hcNoContext;
  std::string key_text;  // "Alt-X", shown right-aligned
  bool is_submenu = false;
  bool disabled = false;
  std::vector<MenuItem> submenu;

  bool separator() const { return name.empty(); }
};
using Menu = std::vector<MenuItem>;

MenuItem Item(std::string name, uint16_t command, KeyCode key = 0, uint16_t help_ctx = hcNoContext,
              std::string key_text = {});
MenuItem SubMenu(std::string name, Menu items, uint16_t help_ctx = hcNoContext);
MenuItem Separator();

// A one-row bar of menus. F10 (cmMenu) or Alt with a menu's hot letter
// opens a pull-down; hot keys of all entries work at any time.
class MenuBar : public View {
 public:
  MenuBar(const Rect& bounds, Menu menu);

  Menu& menu() { return menu_; }
  // The entry with this command, searched through all submenus.
  MenuItem* FindItem(uint16_t command);
  int selected() const { return selected_; }

  void Draw(Painter& p) override;
  void HandleEvent(Event& e) override;
  uint16_t GetHelpCtx() const override;

  // Opens menu index and tracks the keys; returns the chosen command or 0.
  uint16_t Track(int index);

 private:
  friend class MenuBox;
  int ItemX(int index) const;
  // The menu under column x of the bar, -1 for none.
  int ItemAtX(int x) const;
  int FindHot(char c) const;

  Menu menu_;
  int selected_ = -1;
};

// A framed pull-down or pop-up list of entries, run modally.
class MenuBox : public View {
 public:
  // Outcomes of running a box besides a chosen command.
  static constexpr uint16_t kDone = 0xFFF0;
  static constexpr uint16_t kClosed = 0xFFF1;
  static constexpr uint16_t kLeft = 0xFFF2;
  static constexpr uint16_t kRight = 0xFFF3;
  static constexpr uint16_t kJump = 0xFFF4;

  // at is the screen position of the top-left corner; the box keeps itself
  // on the screen.
  MenuBox(Point at, Menu* items, MenuBar* bar, bool nested);

  // Runs the box on the application; returns kDone (see chosen()),
  // kClosed, kLeft, kRight or kJump (see jump()).
  uint16_t Run();
  uint16_t chosen() const { return chosen_; }
  int jump() const { return jump_; }
  int current() const { return current_; }

  void Draw(Painter& p) override;
  void HandleEvent(Event& e) override;
  uint16_t GetHelpCtx() const override;

 private:
  static Rect SizeFor(Point at, const Menu& items);
  void Move(int step);
  void Choose();
  void HandleMouse(Event& e);
  bool Enabled(const MenuItem& item) const;

  Menu* items_;
  MenuBar* bar_;
  bool nested_;
  int current_ = 0;
  uint16_t chosen_ = 0;
  int jump_ = -1;
};

// Runs a pop-up menu at the top-left corner of bounds (desktop
// coordinates); returns the chosen command, 0 when none was chosen.
uint16_t ExecPopupMenu(const Rect& bounds, Menu items);

}  // namespace tui
