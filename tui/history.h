#pragma once

#include <string>
#include <vector>

#include "tui/view.h"

namespace tui {

class InputLine;

// Earlier entries of input lines, per history id, newest first.
class HistoryStore {
 public:
  static constexpr size_t kMaxEntries = 20;
  static void Add(uint16_t id, const std::string& s);
  static const std::vector<std::string>& Get(uint16_t id);
  static void Clear(uint16_t id);
};

// The small arrow beside an input line. Down in the line (or Alt+Down)
// opens the list of its history; Enter there takes the entry into the line.
// The line's text is recorded when the line loses the focus.
class History : public View {
 public:
  History(const Rect& bounds, InputLine* link, uint16_t history_id);

  uint16_t history_id() const { return id_; }
  // Opens the list; true when an entry was taken.
  bool Open();

  void Draw(Painter& p) override;
  void HandleEvent(Event& e) override;

 private:
  InputLine* link_;
  uint16_t id_;
};

}  // namespace tui
