#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tui/scroller.h"
#include "tui/window.h"

namespace tui {

// A multi-line text editor over CP437 text of at most buffer_size bytes
// (line ends counted as two). Tab is left to the dialog unless
// set_tab_inserts(true).
class Editor : public Scroller {
 public:
  Editor(const Rect& bounds, ScrollBar* hbar, ScrollBar* vbar, size_t buffer_size);

  // Accepts CR, LF or CR LF line ends.
  void SetText(std::string_view text);
  std::string GetText(std::string_view eol = "\r\n") const;
  const std::vector<std::string>& lines() const { return lines_; }
  Point cursor_pos() const { return cur_; }
  bool modified() const { return modified_; }
  void set_modified(bool m) { modified_ = m; }
  size_t size() const;
  size_t buffer_size() const { return buffer_size_; }
  void set_tab_inserts(bool on) { tab_inserts_ = on; }

  void Draw(Painter& p) override;
  void HandleEvent(Event& e) override;

 private:
  bool Room(size_t n) const { return size() + n <= buffer_size_; }
  bool Edit(KeyCode k);
  void Move(KeyCode k);
  void Follow();

  size_t buffer_size_;
  std::vector<std::string> lines_{std::string()};
  Point cur_;
  bool modified_ = false;
  bool tab_inserts_ = false;
};

// An editor bound to a string: loaded at Bind, written back by
// StoreBinding (with CR LF line ends).
class Memo : public Editor {
 public:
  using Editor::Editor;
  void BindString(std::string* s);
  void StoreBinding() override;

 private:
  std::string* bound_ = nullptr;
};

// An editor over a text file. F2 saves it; closing a changed file asks
// whether to save it first.
class FileEditor : public Editor {
 public:
  FileEditor(const Rect& bounds, ScrollBar* hbar, ScrollBar* vbar, std::string file_name);

  const std::string& file_name() const { return file_name_; }
  // A missing file gives an empty text; false when it cannot be read.
  bool Load();
  // Writes name.tmp and renames it over the file; false on failure.
  bool Save();

  void HandleEvent(Event& e) override;
  bool Valid(uint16_t command) override;

 private:
  std::string file_name_;
};

// A window holding a file editor and its scroll bars.
class EditWindow : public Window {
 public:
  EditWindow(const Rect& bounds, std::string file_name);
  FileEditor* editor() const { return editor_; }

 private:
  FileEditor* editor_;
};

}  // namespace tui
