#pragma once

// The building blocks of the setup dialogs: input lines bound straight to a
// field of a record in memory, the picker an input line may open, the list
// editor every list dialog derives from, and the message windows.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/address.h"
#include "tui/input_line.h"
#include "tui/list_viewer.h"
#include "tui/static_text.h"
#include "tui/terminal.h"
#include "tui/validator.h"
#include "tui/window.h"

// Broadcast that carries a log line to the info window (a std::string*),
// or hides it (no text); and the command that shows it.
inline constexpr uint16_t cmInfoLine = 1099;
inline constexpr uint16_t cmShowInfo = 1098;
// Broadcast that makes a list editor edit its focused entry.
inline constexpr uint16_t cmEditFocused = 17000;

using tui::UpperCaseValidator;

// A selection dialog that an input line can open with F2 or Down.
class FieldPicker {
 public:
  virtual ~FieldPicker() = default;
  virtual void SetText(const std::string& text) = 0;
  // Runs the selection modally; the command that ended it (cmOK = 10).
  virtual uint16_t Run() = 0;
  virtual std::string GetText() = 0;
};

// An input line bound to a field. The text goes into the field when the
// line is destroyed, whatever ended the dialog, and is checked when the
// dialog is asked to accept OK or Close. The field must outlive the line.
class BoundInputLine : public tui::InputLine {
 public:
  enum Direction { kToField = 1, kToText = 2 };

  BoundInputLine(const tui::Rect& bounds, int max_len);

  // 1: text into the field, 2: field into the text. False when the text
  // cannot be converted (the field is then left as it was).
  virtual bool Convert(int direction) = 0;
  // Replaces the picker (null detaches it).
  void SetPicker(std::unique_ptr<FieldPicker> picker) { picker_ = std::move(picker); }
  FieldPicker* picker() const { return picker_.get(); }

  bool Valid(uint16_t command) override;
  void HandleEvent(tui::Event& e) override;

 protected:
  // Kinds call Load at the end of their constructor and Store in their
  // destructor (a base destructor cannot reach Convert).
  void Load() { Convert(kToText); }
  void Store() { Convert(kToField); }

 private:
  std::unique_ptr<FieldPicker> picker_;
};

// A text field of field_size bytes with its length byte: at most
// field_size - 1 characters are stored.
class StringField : public BoundInputLine {
 public:
  StringField(const tui::Rect& bounds, int max_len, std::string* field, int field_size);
  ~StringField() override { Store(); }
  bool Convert(int direction) override;

 private:
  std::string* field_;
  size_t keep_;
};

// An unsigned 16-bit number.
class WordField : public BoundInputLine {
 public:
  WordField(const tui::Rect& bounds, int max_len, uint16_t* field);
  ~WordField() override { Store(); }
  bool Convert(int direction) override;

 private:
  uint16_t* field_;
};

// A signed 32-bit number.
class LongField : public BoundInputLine {
 public:
  LongField(const tui::Rect& bounds, int max_len, int32_t* field);
  ~LongField() override { Store(); }
  bool Convert(int direction) override;

 private:
  int32_t* field_;
};

// One character; the line starts in overwrite mode.
class CharField : public BoundInputLine {
 public:
  CharField(const tui::Rect& bounds, int max_len, char* field);
  ~CharField() override { Store(); }
  bool Convert(int direction) override;

 private:
  char* field_;
};

// An FTN address as text, at most 24 characters.
class AddressField : public BoundInputLine {
 public:
  AddressField(const tui::Rect& bounds, FtnAddress* field);
  ~AddressField() override { Store(); }
  bool Convert(int direction) override;

 private:
  FtnAddress* field_;
};

// What a list editor shows and deletes. It does not own the entries'
// meaning: the dialog that made the editor decides what to do with a
// changed list.
class EditorList {
 public:
  virtual ~EditorList() = default;
  virtual int Count() const = 0;
  // The entry's identity (for remembering it across changes).
  virtual const void* Item(int index) const = 0;
  virtual std::string Text(int index, int max_len) = 0;
  // Takes the entry out of the list and disposes it.
  virtual void Delete(int index) = 0;
};

// A list with marks, deletion and an editor procedure.
class ListEditor : public tui::ListViewer {
 public:
  enum Mode : uint8_t { kViewOnly = 0, kDelete = 1, kEdit = 2 };
  static constexpr int kMaxMarks = 32768;
  // Edits entry index; returns the command that ended its dialog.
  using EditProc = std::function<uint16_t(int index, void* owner)>;

  ListEditor(const tui::Rect& bounds, tui::ScrollBar* vbar, EditorList* list, void* owner,
             Mode mode);

  std::string GetText(int item, int max_len) override;
  void SelectItem(int item) override;
  void HandleEvent(tui::Event& e) override;

  virtual void FocusRemembered();
  virtual void EditFocused();
  virtual bool IsMarked(int i) const;
  virtual int MarkedCount() const;
  virtual void ToggleMark(int i);
  virtual void ClearMarks();
  void MarkAll();

  EditorList* list() const { return list_; }
  bool modified() const { return modified_; }
  void set_modified(bool on) { modified_ = on; }
  void set_edit_proc(EditProc proc) { edit_proc_ = std::move(proc); }
  int edited_elsewhere() const { return edited_elsewhere_; }
  void set_edited_elsewhere(int index) { edited_elsewhere_ = index; }
  const void* remembered() const { return remembered_; }
  uint8_t mode() const { return mode_; }

 private:
  void RememberAt(int index);
  void DeleteKey();
  bool RefuseEditedElsewhere(int index);

  EditorList* list_;
  void* owner_;
  uint8_t mode_;
  bool modified_ = false;
  std::vector<uint8_t> marks_;
  EditProc edit_proc_;
  int edited_elsewhere_ = -1;
  const void* remembered_ = nullptr;
};

// A static text that keeps its own copy, with a flag byte for its users.
class MessageText : public tui::StaticText {
 public:
  MessageText(const tui::Rect& bounds, std::string text);
  void SetText(std::string text);
  void SetFlag(uint8_t flag) { flag_ = flag; }
  uint8_t flag() const { return flag_; }

 private:
  uint8_t flag_ = 0;
};

// The small "Meldung" window for a progress text. The caller inserts it
// into the desktop and disposes it when the work is done.
class MessageWindow : public tui::Window {
 public:
  explicit MessageWindow(const std::string& text);
  MessageText* text_view() const { return text_; }
  void HandleEvent(tui::Event& e) override;

 private:
  MessageText* text_;
};

// The info window "Meldungen": every log line, one terminal row each.
class MessageLogWindow : public tui::Window {
 public:
  explicit MessageLogWindow(const tui::Rect& bounds);
  void HandleEvent(tui::Event& e) override;
  void AddLine(const std::string& text);
  tui::Terminal* terminal() const { return terminal_; }

 private:
  tui::Terminal* terminal_;
};
