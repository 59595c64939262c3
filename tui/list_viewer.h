#pragma once

#include <string>
#include <vector>

#include "tui/binding.h"
#include "tui/view.h"

namespace tui {

class ScrollBar;

// A one-column list of range() entries with a focused one, linked to a
// vertical scroll bar. Up, Down, PgUp, PgDn, Ctrl+PgUp/PgDn and Home/End
// (top and bottom of the page) move the focus; Space selects the focused
// entry, which broadcasts cmListItemSelected to the owner.
class ListViewer : public View {
 public:
  ListViewer(const Rect& bounds, ScrollBar* vbar);

  virtual std::string GetText(int item, int max_len) = 0;
  virtual bool IsSelected(int item) const { return item == focused_; }
  virtual void FocusItem(int item);
  virtual void SelectItem(int item);

  void SetRange(int n);
  int range() const { return range_; }
  int focused() const { return focused_; }
  int top() const { return top_; }
  ScrollBar* vbar() const { return vbar_; }

  void Draw(Painter& p) override;
  void HandleEvent(Event& e) override;

 private:
  ScrollBar* vbar_;
  int range_ = 0;
  int focused_ = 0;
  int top_ = 0;
};

// A list viewer over a list of strings that it keeps. Its value is the
// focused index.
class ListBox : public ListViewer {
 public:
  ListBox(const Rect& bounds, ScrollBar* vbar);

  void NewList(std::vector<std::string> items);
  const std::vector<std::string>& items() const { return items_; }
  std::string GetText(int item, int max_len) override;

  void Bind(IntRef ref);
  void StoreBinding() override;

 private:
  std::vector<std::string> items_;
  IntRef ref_;
};

}  // namespace tui
