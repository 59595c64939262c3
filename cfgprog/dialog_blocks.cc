/*
 * Moves values between input lines and record fields, runs marking, deletion and editing on lists,
 * and shows progress texts in windows. A bound line fills its text through Convert in its
 * constructor and writes it back through the same Convert on acceptance and on destruction. The
 * list editor reaches entries through its EditorList, keeps marks by row number and remembers one
 * entry by pointer, so that it can be found again after rows move. The message windows react to
 * cmInfoLine: a text shows them, a null pointer hides them.
 */
#include "cfgprog/dialog_blocks.h"

#include <algorithm>
#include <string_view>

#include "config/settings.h"
#include "tui/application.h"
#include "tui/message_box.h"

using namespace tui;

namespace {

constexpr std::string_view kEditedElsewhere = "Daten werden in anderem Fenster bereits bearbeitet";
constexpr KeyCode kbMarkAll = 0x0200;

}  // namespace

// --- BoundInputLine ---

BoundInputLine::BoundInputLine(const Rect& bounds, int max_len) : InputLine(bounds, max_len) {
  options_ |= ofValidate;
}

// The base check runs first, so Convert sees text that has passed it. Commands other than OK and
// Close skip the conversion; an unfinished number therefore does not hold up a cancel here.
bool BoundInputLine::Valid(uint16_t command) {
  if (!InputLine::Valid(command)) return false;
  if (command == cmOK || command == cmClose) return Convert(kToField);
  return true;
}

void BoundInputLine::HandleEvent(Event& e) {
  const bool by_key = e.what == evKeyDown && (e.key_code == kbF2 || e.key_code == kbDown);
  const bool by_mouse = e.what == evMouseDown && MouseInView(e.where) &&
                        (e.buttons == mbRightButton || e.double_click);
  // Without a picker these keys and clicks fall through to the plain input line. With one, the
  // event is used up even if the selection is cancelled.
  if (picker_ && (by_key || by_mouse)) {
    picker_->SetText(text());
    if (picker_->Run() == cmOK) {
      std::string chosen = picker_->GetText();
      // An empty choice counts as no choice and leaves the text alone. A longer one is cut to
      // max_len() before it goes into the line.
      if (!chosen.empty()) {
        if (static_cast<int>(chosen.size()) > max_len()) chosen.resize(max_len());
        SetText(chosen);
      }
    }
    ClearEvent(e);
    return;
  }
  InputLine::HandleEvent(e);
}

// --- the kinds ---

StringField::StringField(const Rect& bounds, int max_len, std::string* field, int field_size)
    : BoundInputLine(bounds, max_len),
      field_(field),
      keep_(field_size > 1 ? static_cast<size_t>(field_size - 1) : 0) {
  // Must come after field_ and keep_ are set, because Load calls this class's Convert, which reads
  // through field_.
  Load();
}

// The two directions have separate limits: storing cuts at keep_, showing cuts at max_len(). With
// field_size 61, keep_ is 60; a size of 1 or less gives 0 and stores an empty string.
bool StringField::Convert(int direction) {
  if (direction == kToField) {
    *field_ = text().substr(0, keep_);
  } else {
    SetText(field_->substr(0, static_cast<size_t>(max_len())));
  }
  return true;
}

WordField::WordField(const Rect& bounds, int max_len, uint16_t* field)
    : BoundInputLine(bounds, max_len), field_(field) {
  Load();
}

// A number outside 0..65535 is refused like any other text that is no
// 16-bit number, rather than stored cut to its low bits.
bool WordField::Convert(int direction) {
  if (direction == kToText) {
    SetText(std::to_string(*field_));
    return true;
  }
  std::optional<int32_t> n = ParseLong(text());
  // 65535 is stored, 65536 and -1 are refused. A refusal makes Valid fail on OK; when it comes
  // from Store in the destructor the result is dropped and the field keeps its last value.
  if (!n || *n < 0 || *n > 0xFFFF) return false;
  *field_ = static_cast<uint16_t>(*n);
  return true;
}

LongField::LongField(const Rect& bounds, int max_len, int32_t* field)
    : BoundInputLine(bounds, max_len), field_(field) {
  Load();
}

bool LongField::Convert(int direction) {
  if (direction == kToText) {
    SetText(std::to_string(*field_));
    return true;
  }
  std::optional<int32_t> n = ParseLong(text());
  // Text that does not parse leaves the field unchanged, as in WordField, but here negative
  // numbers are accepted.
  if (!n) return false;
  *field_ = *n;
  return true;
}

CharField::CharField(const Rect& bounds, int max_len, char* field)
    : BoundInputLine(bounds, max_len), field_(field) {
  Load();
  // With max_len 1 the loaded character already fills the line, so a typed key has to replace it
  // rather than be inserted.
  set_overwrite(true);
}

// An emptied line is no error: the field keeps its old character and Convert still reports
// success.
bool CharField::Convert(int direction) {
  if (direction == kToText) {
    SetText(std::string(1, *field_));
  } else if (!text().empty()) {
    *field_ = text()[0];
  }
  return true;
}

AddressField::AddressField(const Rect& bounds, FtnAddress* field)
    : BoundInputLine(bounds, 24), field_(field) {
  Load();
}

bool AddressField::Convert(int direction) {
  if (direction == kToText) {
    // 24 is the same limit the constructor hands to the base class.
    SetText(ADDRTOADDRSTR(*field_).substr(0, 24));
  } else {
    FtnAddress a{};
    (void)ADDRSTRTOADDR(text(), a);
    *field_ = a;
  }
  return true;
}

// --- ListEditor ---

ListEditor::ListEditor(const Rect& bounds, ScrollBar* vbar, EditorList* list, void* owner,
                       Mode mode)
    : ListViewer(bounds, vbar), list_(list), owner_(owner), mode_(mode), marks_(4097, 0) {
  SetRange(list_->Count());
  // Stands in until set_edit_proc is called. Returning cmCancel keeps EditFocused from setting
  // modified_.
  edit_proc_ = [](int, void*) {
    MessageBox("kein Editor definiert", mfError | mfCancelButton);
    return cmCancel;
  };
}

std::string ListEditor::GetText(int item, int max_len) {
  if (item < 0 || item >= list_->Count()) return {};
  return list_->Text(item, max_len);
}

// Keeps the entry's identity instead of its row, since rows shift on insert and delete. An index
// outside the list, -1 included, clears the memory.
void ListEditor::RememberAt(int index) {
  remembered_ = index >= 0 && index < list_->Count() ? list_->Item(index) : nullptr;
}

void ListEditor::SelectItem(int item) {
  ListViewer::SelectItem(item);
  RememberAt(item);
}

// Searches by pointer from the top. If the entry is gone, the focus stays where it is.
void ListEditor::FocusRemembered() {
  if (remembered_ == nullptr) return;
  for (int i = 0; i < list_->Count(); ++i) {
    if (list_->Item(i) == remembered_) {
      FocusItem(i);
      return;
    }
  }
}

bool ListEditor::RefuseEditedElsewhere(int index) {
  if (index != edited_elsewhere_) return false;
  MessageBox(kEditedElsewhere, mfError | mfOKButton);
  return true;
}

void ListEditor::EditFocused() {
  if (mode_ != kEdit || focused() < 0 || focused() >= list_->Count()) return;
  if (RefuseEditedElsewhere(focused())) return;
  // Saved before the editor procedure runs, because that may change the list or the focus.
  // Afterwards the index is limited to the last row; in an emptied list this gives -1 and
  // RememberAt stores null.
  const int index = focused();
  if (edit_proc_(index, owner_) != cmCancel) modified_ = true;
  RememberAt(std::min(index, list_->Count() - 1));
}

// One bit per row, eight rows to a byte: row 13 is bit 5 of byte 1. Rows from kMaxMarks on count
// as unmarked.
bool ListEditor::IsMarked(int i) const {
  if (i < 0 || i >= kMaxMarks) return false;
  return (marks_[static_cast<size_t>(i / 8)] >> (i % 8)) & 1;
}

int ListEditor::MarkedCount() const {
  int n = 0;
  // Stops at the list's end because MarkAll also sets the bits of rows that do not exist.
  for (int i = 0; i < std::min(list_->Count(), kMaxMarks); ++i) n += IsMarked(i) ? 1 : 0;
  return n;
}

void ListEditor::ToggleMark(int i) {
  if (i < 0 || i >= kMaxMarks) return;
  marks_[static_cast<size_t>(i / 8)] ^= static_cast<uint8_t>(1u << (i % 8));
}

void ListEditor::ClearMarks() { std::fill(marks_.begin(), marks_.end(), 0); }

void ListEditor::MarkAll() { std::fill(marks_.begin(), marks_.end(), 0xFF); }

void ListEditor::DeleteKey() {
  if (mode_ == kViewOnly || list_->Count() == 0) return;
  // Without marks the focused entry is deleted; with marks the focus plays no part.
  if (MarkedCount() == 0) {
    if (RefuseEditedElsewhere(focused())) return;
    if (MessageBox("Eintrag  wirklich l\x94schen?", mfWarning | mfYesButton | mfCancelButton) !=
        cmYes) {
      return;
    }
    list_->Delete(focused());
  } else {
    if (MessageBox("alle markierten Zeilen l\x94schen?",
                   mfWarning | mfYesButton | mfCancelButton) != cmYes) {
      return;
    }
    // Runs from the highest row down, so a deletion does not shift the marked rows still to come.
    // With rows 2 and 5 marked, 5 goes first and 2 is still row 2.
    for (int i = std::min(list_->Count(), kMaxMarks) - 1; i >= 0; --i) {
      if (!IsMarked(i)) continue;
      if (RefuseEditedElsewhere(i)) continue;
      list_->Delete(i);
    }
    // Marks belong to row numbers, which now stand for other entries.
    ClearMarks();
  }
  SetRange(list_->Count());
  modified_ = true;
}

void ListEditor::HandleEvent(Event& e) {
  if (e.what == evBroadcast) {
    // The sender check keeps a selection in another list from opening this list's editor;
    // cmEditFocused carries no such check.
    if (e.command == cmEditFocused || (e.command == cmListItemSelected && e.info_ptr == this)) {
      EditFocused();
      ClearEvent(e);
      return;
    }
    if (e.command == cmCancel) remembered_ = nullptr;
    if (e.command == cmOK) e.command = cmCancel;
  } else if (e.what == evMouseDown && e.buttons == mbRightButton && MouseInView(e.where)) {
    // The press moves the focus to the row under the mouse, then marks it.
    const int row = top() + MakeLocal(e.where).y;
    // row is worked out before this call, as the base handler may scroll the list or change the
    // event.
    ListViewer::HandleEvent(e);
    if (row < range()) {
      ToggleMark(row);
      RememberAt(row);
    }
    ClearEvent(e);
    return;
  } else if (e.what == evKeyDown && IsFocused()) {
    const KeyCode k = e.key_code;
    bool handled = true;
    if (e.char_code() == ' ' && (k >> 8) == 0) {
      ToggleMark(focused());
      RememberAt(focused());
      // Moving on lets repeated spaces mark a run of rows. On the last row the focus stays.
      if (focused() + 1 < range()) FocusItem(focused() + 1);
    } else if (k == kbEnd) {
      FocusItem(range());
    } else if (k == kbHome) {
      FocusItem(0);
    } else if (k == kbMarkAll || k == kbGrayPlus) {
      MarkAll();
    } else if (k == kbAltMinus || k == kbGrayMinus || k == kbCtrlEnter) {
      ClearMarks();
    } else if (k == kbEnter) {
      SelectItem(focused());
    } else if (k == kbDel) {
      DeleteKey();
    } else {
      handled = false;
    }
    if (handled) {
      ClearEvent(e);
      return;
    }
  }
  ListViewer::HandleEvent(e);
}

// --- message windows ---

MessageText::MessageText(const Rect& bounds, std::string text)
    : StaticText(bounds, std::move(text)) {}

void MessageText::SetText(std::string text) { StaticText::SetText(std::move(text)); }

// The inner area is 35 columns wide, and the height grows by one row per 35 characters: 80
// characters give 2 + 5 = 7 rows, of which 3 remain for the text.
MessageWindow::MessageWindow(const std::string& text)
    : Window(Rect(0, 0, 37, static_cast<int>(text.size() / 35) + 5), "Meldung", Palette::kGray) {
  set_flags(0);
  options_ |= ofCentered | ofTileable | ofPreProcess | ofFirstClick | ofTopSelect;
  const Rect r = extent().Grown(-1, -2);
  text_ = Insert(std::make_unique<MessageText>(r, "\x03" + text));
}

void MessageWindow::HandleEvent(Event& e) {
  if (e.what == evBroadcast && e.command == cmInfoLine) {
    if (e.info_ptr != nullptr) {
      text_->SetText("\x03" + *static_cast<const std::string*>(e.info_ptr));
      if (owner()) owner()->BringToFront(this);
      Show();
    } else {
      Hide();
    }
    // Returns without clearing the event, so other windows can still receive the same broadcast.
    return;
  }
  Window::HandleEvent(e);
}

MessageLogWindow::MessageLogWindow(const Rect& bounds) : Window(bounds, "Meldungen") {
  set_flags(wfMove | wfZoom);
  options_ |= ofTopSelect | ofPreProcess;
  state_ &= ~sfShadow;
  const Rect inner = interior();
  // The buffer size follows the interior: 78 by 10 gives 77 * 8 = 616. The lower bound of 0 keeps
  // a tiny window from turning a negative size into a huge size_t.
  const size_t size = static_cast<size_t>(std::max(0, (inner.width() - 1) * (inner.height() - 2)));
  terminal_ = Insert(std::make_unique<Terminal>(inner, nullptr, nullptr, size));
}

void MessageLogWindow::AddLine(const std::string& text) {
  // A text of a single NUL character is dropped, while an empty text still writes a blank row.
  if (text.size() == 1 && text[0] == '\0') return;
  const size_t keep = static_cast<size_t>(std::max(0, terminal_->width() - 2));
  std::string line = text.substr(0, keep);
  // A CR or LF inside the text would break the one-row-per-line rule.
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::replace(line.begin(), line.end(), '\n', ' ');
  terminal_->Write(line + "\n");
}

void MessageLogWindow::HandleEvent(Event& e) {
  if ((e.what & evMessage) && e.command == cmInfoLine) {
    // info_ptr must point to a std::string; the cast cannot check it.
    if (e.info_ptr != nullptr) {
      Show();
      AddLine(*static_cast<const std::string*>(e.info_ptr));
    } else {
      Hide();
    }
    ClearEvent(e);
    return;
  }
  if ((e.what & evMessage) && e.command == cmShowInfo) {
    Show();
    ClearEvent(e);
    return;
  }
  Window::HandleEvent(e);
}
