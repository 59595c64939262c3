/*
 * Edits a single line of text in a field whose outer columns are reserved for scroll arrows.
 * HandleEvent changes text_ and cur_, Check lets the validator amend or undo typing and deleting,
 * and Adjust then moves first_, the first character shown, so that the cursor is visible. The
 * selection runs from sel_start_ up to but not including sel_end_, and setting both to 0 clears
 * it.
 */
#include "tui/input_line.h"

#include <algorithm>

#include "tui/group.h"

namespace tui {

InputLine::InputLine(const Rect& bounds, int max_len)
    : View(bounds), max_len_(std::max(0, max_len)) {
  options_ |= ofSelectable | ofFirstClick;
  state_ |= sfCursorVis;
}

void InputLine::SetText(std::string s) {
  // Text that is too long is cut without notice.
  if (static_cast<int>(s.size()) > max_len_) s.resize(static_cast<size_t>(max_len_));
  text_ = std::move(s);
  cur_ = static_cast<int>(text_.size());
  sel_start_ = sel_end_ = 0;
  Adjust();
}

void InputLine::SelectAll() {
  sel_start_ = 0;
  sel_end_ = static_cast<int>(text_.size());
  cur_ = sel_end_;
  Adjust();
}

void InputLine::BindString(std::string* s) {
  // The pointer is kept for StoreBinding, so the string must live as long as it is bound. Null
  // unbinds and keeps the text.
  bound_ = s;
  if (s) SetText(*s);
}

void InputLine::StoreBinding() {
  if (bound_) *bound_ = text_;
}

void InputLine::Adjust() {
  const int visible = std::max(1, width() - 2);
  // A text that fits is never scrolled: the caret behind its last
  // character may stand on the right edge, so a one-letter field in a
  // three-column line shows its letter.
  const int reach =
      static_cast<int>(text_.size()) <= visible && cur_ == static_cast<int>(text_.size())
          ? visible
          : visible - 1;
  if (cur_ < first_) first_ = cur_;
  // Scrolls no further than needed: with 10 visible columns, 15 characters and the cursor at 15,
  // reach is 9 and first_ becomes 6.
  if (cur_ - first_ > reach) first_ = cur_ - reach;
  first_ = std::max(0, std::min(first_, static_cast<int>(text_.size())));
}

void InputLine::Draw(Painter& p) {
  const WindowColors& c = Colors();
  p.Fill(extent(), ' ', c.input);
  const int visible = std::max(0, width() - 2);
  const bool focused = IsFocused();
  for (int i = 0; i < visible && first_ + i < static_cast<int>(text_.size()); ++i) {
    const int pos = first_ + i;
    const bool sel = focused && pos >= sel_start_ && pos < sel_end_;
    p.Put(1 + i, 0, static_cast<uint8_t>(text_[pos]), sel ? c.input_selected : c.input);
  }
  if (first_ > 0) p.Put(0, 0, 0x11, c.input_arrow);
  if (static_cast<int>(text_.size()) - first_ > visible) p.Put(width() - 1, 0, 0x10, c.input_arrow);
  // The added 1 skips the left arrow's column.
  SetCursor(cur_ - first_ + 1, 0);
}

void InputLine::DeleteSelection() {
  if (!HasSelection()) return;
  text_.erase(static_cast<size_t>(sel_start_), static_cast<size_t>(sel_end_ - sel_start_));
  cur_ = sel_start_;
  sel_start_ = sel_end_ = 0;
}

bool InputLine::Check(const std::string& old, int old_cur, bool suppress_fill) {
  if (validator_) {
    // The validator works on a copy that it may lengthen; on refusal both text and cursor go back
    // to their state before the key.
    std::string s = text_;
    if (!validator_->IsValidInput(s, suppress_fill)) {
      text_ = old;
      cur_ = old_cur;
      return false;
    }
    if (static_cast<int>(s.size()) > max_len_) s.resize(static_cast<size_t>(max_len_));
    // A cursor at the end follows what the validator appended: "12" turned into "12." moves it
    // from 2 to 3.
    if (s.size() > text_.size() && cur_ == static_cast<int>(text_.size())) {
      cur_ = static_cast<int>(s.size());
    }
    text_ = std::move(s);
    cur_ = std::min(cur_, static_cast<int>(text_.size()));
  }
  return true;
}

void InputLine::HandleEvent(Event& e) {
  if (e.what == evBroadcast && e.command == cmReceivedFocus && e.info_ptr == this) {
    // With the whole text selected, the first character typed replaces it. The broadcast stays
    // uncleared for the other children.
    SelectAll();
    return;
  }
  if (e.what == evMouseDown && MouseInView(e.where)) {
    const int len = static_cast<int>(text_.size());
    if (e.double_click) {
      SelectAll();
    } else {
      // Takes off the arrow column: with first_ at 6, a click in column 4 gives position 9. Clicks
      // behind the text go to its end.
      cur_ = std::clamp(first_ + MakeLocal(e.where).x - 1, 0, len);
      sel_start_ = sel_end_ = 0;
      Adjust();
    }
    ClearEvent(e);
    return;
  }
  if (e.what != evKeyDown || !IsFocused()) return;
  const std::string old = text_;
  const int old_cur = cur_;
  const int len = static_cast<int>(text_.size());
  bool handled = true;
  bool keep_selection = false;
  switch (e.key_code) {
    case kbLeft:
      cur_ = std::max(0, cur_ - 1);
      break;
    case kbRight:
      cur_ = std::min(len, cur_ + 1);
      break;
    case kbHome:
      cur_ = 0;
      break;
    case kbEnd:
      cur_ = len;
      break;
    case kbIns:
      set_overwrite(!overwrite());
      // Switching the mode keeps a selection; the other keys handled here drop it.
      keep_selection = HasSelection();
      break;
    case kbCtrlY:
      text_.clear();
      cur_ = 0;
      break;
    case kbBack:
      if (HasSelection()) {
        DeleteSelection();
      } else if (cur_ > 0) {
        text_.erase(static_cast<size_t>(--cur_), 1);
      }
      Check(old, old_cur, true);
      break;
    case kbDel:
      if (HasSelection()) {
        DeleteSelection();
      } else if (cur_ < len) {
        text_.erase(static_cast<size_t>(cur_), 1);
      }
      Check(old, old_cur, true);
      break;
    default: {
      const uint8_t ch = e.char_code();
      if (ch < 0x20) {
        // The event stays uncleared and the selection untouched, so another view can use the key.
        handled = false;
        break;
      }
      // Deleting first gives a full field room for the new character. If Check refuses it, the
      // deleted text comes back as well.
      DeleteSelection();
      if (overwrite() && cur_ < static_cast<int>(text_.size())) {
        text_[static_cast<size_t>(cur_++)] = static_cast<char>(ch);
      } else if (static_cast<int>(text_.size()) < max_len_) {
        text_.insert(static_cast<size_t>(cur_++), 1, static_cast<char>(ch));
      }
      Check(old, old_cur, false);
      break;
    }
  }
  if (!handled) return;
  if (!keep_selection) sel_start_ = sel_end_ = 0;
  Adjust();
  ClearEvent(e);
}

bool InputLine::Valid(uint16_t command) {
  // Cancel passes unchecked, so a dialog can be left with bad input in the line.
  if (!validator_ || command == cmCancel) return true;
  if (command == cmValid) {
    std::string copy = text_;
    // Answers cmValid from a copy, without changing the text or moving the focus.
    return validator_->IsValid(copy);
  }
  if (!validator_->Validate(text_)) {
    // Brings the focus to the line that needs correcting before the command is refused.
    Select();
    return false;
  }
  return true;
}

}  // namespace tui
