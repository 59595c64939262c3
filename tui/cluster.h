#pragma once

#include <string>
#include <vector>

#include "tui/binding.h"
#include "tui/view.h"

namespace tui {

// Items in columns (as many rows as the view is high); the arrows move
// between items, Space presses the focused one, Alt+hot letter (or the
// letter alone when the cluster is focused or in post-process) presses its
// item. Bound to an IntRef, the value is loaded at Bind and written back
// by StoreBinding.
class Cluster : public View {
 public:
  Cluster(const Rect& bounds, std::vector<std::string> items);

  int count() const { return static_cast<int>(items_.size()); }
  int focused_item() const { return sel_; }
  void set_focused_item(int i);
  virtual uint32_t value() const = 0;
  virtual void set_value(uint32_t v) = 0;
  void Bind(IntRef ref);
  void StoreBinding() override;

  void Draw(Painter& p) override;
  void HandleEvent(Event& e) override;

 protected:
  // The item under a point of the view, -1 for none.
  int ItemAtPoint(Point at) const;
  virtual void Press(int item) = 0;
  virtual void MovedTo(int) {}
  virtual const char* Icon() const = 0;  // five columns, the mark in the middle
  virtual char MarkChar(int item) const = 0;

 private:
  int ColumnX(int column) const;
  int ItemAt(char hot) const;
  void MoveFocus(int to);

  std::vector<std::string> items_;
  int sel_ = 0;
  IntRef ref_;
};

// One bit of the value per item, item 0 in bit 0.
class CheckBoxes : public Cluster {
 public:
  using Cluster::Cluster;
  uint32_t value() const override { return value_; }
  void set_value(uint32_t v) override { value_ = v; }
  bool Mark(int item) const { return item < 32 && (value_ >> item) & 1; }

 protected:
  void Press(int item) override;
  const char* Icon() const override { return " [ ] "; }
  char MarkChar(int item) const override { return Mark(item) ? 'X' : ' '; }

 private:
  uint32_t value_ = 0;
};

// The value is the index of the chosen item; moving chooses.
class RadioButtons : public Cluster {
 public:
  using Cluster::Cluster;
  uint32_t value() const override { return value_; }
  void set_value(uint32_t v) override;

 protected:
  void Press(int item) override { value_ = static_cast<uint32_t>(item); }
  void MovedTo(int item) override { value_ = static_cast<uint32_t>(item); }
  const char* Icon() const override { return " ( ) "; }
  char MarkChar(int item) const override {
    return static_cast<uint32_t>(item) == value_ ? '\x07' : ' ';
  }

 private:
  uint32_t value_ = 0;
};

// Each item cycles through the characters of states (" -X": unchanged,
// cleared, set). The packed value holds two bits per item, item 0 lowest.
class MultiCheckBoxes : public Cluster {
 public:
  MultiCheckBoxes(const Rect& bounds, std::vector<std::string> items, std::string states = " -X");
  int state(int item) const { return states_of_[item]; }
  void set_state(int item, int s);
  uint32_t value() const override;
  void set_value(uint32_t v) override;

 protected:
  void Press(int item) override;
  const char* Icon() const override { return " [ ] "; }
  char MarkChar(int item) const override { return states_[states_of_[item]]; }

 private:
  std::string states_;
  std::vector<int> states_of_;
};

}  // namespace tui
