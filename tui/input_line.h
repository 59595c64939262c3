#pragma once

#include <memory>
#include <string>

#include "tui/validator.h"
#include "tui/view.h"

namespace tui {

// A one-line text field of at most max_len CP437 characters, scrolled
// horizontally. Focusing it selects the whole text, so typing replaces it.
// A validator checks what is typed and, in Valid(), the finished text.
class InputLine : public View {
 public:
  InputLine(const Rect& bounds, int max_len);

  const std::string& text() const { return text_; }
  void SetText(std::string s);
  int max_len() const { return max_len_; }
  int cursor_pos() const { return cur_; }
  void SetValidator(std::unique_ptr<Validator> v) { validator_ = std::move(v); }
  Validator* validator() const { return validator_.get(); }
  bool overwrite() const { return GetState(sfCursorIns); }
  void set_overwrite(bool on) { SetState(sfCursorIns, on); }
  void SelectAll();

  // Loads *s now; StoreBinding writes the text back.
  void BindString(std::string* s);
  void StoreBinding() override;

  void Draw(Painter& p) override;
  void HandleEvent(Event& e) override;
  bool Valid(uint16_t command) override;

 private:
  bool HasSelection() const { return sel_start_ < sel_end_; }
  void DeleteSelection();
  // Applies the validator to the new text; restores old when it refuses.
  bool Check(const std::string& old, int old_cur, bool suppress_fill);
  void Adjust();

  std::string text_;
  int max_len_;
  int cur_ = 0;
  int first_ = 0;
  int sel_start_ = 0;
  int sel_end_ = 0;
  std::unique_ptr<Validator> validator_;
  std::string* bound_ = nullptr;
};

}  // namespace tui
