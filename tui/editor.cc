/*
 * Edits text kept as a vector of lines without their line ends, and builds a string-bound memo, a
 * file editor and a window on top. A key press enters HandleEvent, which sends movement keys to
 * Move and offers the rest to Edit; Follow then sets the limits and scroll offset so that the
 * cursor is in view, and Draw paints from that offset. The cursor is a position in the text, not
 * on the screen. Its line must exist, so lines_ holds at least one string, while its column may
 * lie past the line's end.
 */
#include "tui/editor.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tui/message_box.h"
#include "tui/scroll_bar.h"

namespace tui {

Editor::Editor(const Rect& bounds, ScrollBar* hbar, ScrollBar* vbar, size_t buffer_size)
    : Scroller(bounds, hbar, vbar), buffer_size_(buffer_size) {
  options_ |= ofSelectable;
  state_ |= sfCursorVis;
  SetLimit(256, 1);
}

void Editor::SetText(std::string_view text) {
  // One empty line is the least, so that the cursor has a line to stand on. Each line end opens
  // another: "a\r\nb\n" becomes "a", "b" and "".
  lines_.assign(1, std::string());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines_.emplace_back();
    } else {
      lines_.back().push_back(c);
    }
  }
  cur_ = {0, 0};
  modified_ = false;
  ScrollTo(0, 0);
  Follow();
}

std::string Editor::GetText(std::string_view eol) const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += eol;
    out += lines_[i];
  }
  return out;
}

size_t Editor::size() const {
  // Counts two bytes per break, as GetText writes by default: "ab" and "c" give 2 + 2 + 1 = 5. The
  // subtraction relies on lines_ not being empty.
  size_t n = 2 * (lines_.size() - 1);
  for (const auto& l : lines_) n += l.size();
  return n;
}

void Editor::Follow() {
  SetLimit(std::max(256, cur_.x + 1), static_cast<int>(lines_.size()));
  int dx = delta().x;
  int dy = delta().y;
  // Shifts the offset by the least that shows the cursor. With width 20 and offset 0, column 25
  // gives 25 - 20 + 1 = 6, so the cursor lands in the last visible column.
  if (cur_.x < dx) dx = cur_.x;
  if (cur_.x >= dx + width()) dx = cur_.x - width() + 1;
  if (cur_.y < dy) dy = cur_.y;
  if (cur_.y >= dy + height()) dy = cur_.y - height() + 1;
  ScrollTo(dx, dy);
}

void Editor::Move(KeyCode k) {
  const int last = static_cast<int>(lines_.size()) - 1;
  switch (k) {
    case kbLeft:
      if (cur_.x > 0) {
        --cur_.x;
      } else if (cur_.y > 0) {
        --cur_.y;
        cur_.x = static_cast<int>(lines_[cur_.y].size());
      }
      return;
    case kbRight:
      // Runs on past the line end instead of wrapping, which is why Edit and Draw must cope with
      // columns beyond the text.
      ++cur_.x;
      return;
    case kbUp:
      cur_.y = std::max(0, cur_.y - 1);
      return;
    case kbDown:
      cur_.y = std::min(last, cur_.y + 1);
      return;
    case kbHome:
      cur_.x = 0;
      return;
    case kbEnd:
      cur_.x = static_cast<int>(lines_[cur_.y].size());
      return;
    case kbPgUp:
      // Pages overlap by one line; the inner max still moves one line when the view is a single
      // row high.
      cur_.y = std::max(0, cur_.y - std::max(1, height() - 1));
      return;
    case kbPgDn:
      cur_.y = std::min(last, cur_.y + std::max(1, height() - 1));
      return;
    case kbCtrlPgUp:
    case kbCtrlHome:
      cur_ = {0, 0};
      return;
    case kbCtrlPgDn:
    case kbCtrlEnd:
      cur_ = {static_cast<int>(lines_[last].size()), last};
      return;
    default:
      return;
  }
}

// Changes the text for k; false when k is no editing key.
bool Editor::Edit(KeyCode k) {
  // A reference into lines_, which inserting a line may reallocate; the Enter case therefore goes
  // through lines_[cur_.y] again afterwards.
  std::string& line = lines_[cur_.y];
  const int len = static_cast<int>(line.size());
  // The cursor may stand beyond the end of a line; typing there pads it.
  auto pad = [&] {
    if (cur_.x > len) line.append(static_cast<size_t>(cur_.x - len), ' ');
  };
  switch (k) {
    case kbEnter:
      // A key refused for lack of room still returns true, so HandleEvent clears it, but modified_
      // stays as it was.
      if (!Room(2)) return true;
      // substr throws when its start lies past the end, so the padding must come before the split.
      pad();
      lines_.insert(lines_.begin() + cur_.y + 1, line.substr(static_cast<size_t>(cur_.x)));
      lines_[cur_.y].resize(static_cast<size_t>(cur_.x));
      cur_ = {0, cur_.y + 1};
      break;
    case kbBack:
      // There is no character to erase out here; the cursor steps back and the text counts as
      // unchanged.
      if (cur_.x > len) {
        --cur_.x;
        return true;
      }
      if (cur_.x > 0) {
        line.erase(static_cast<size_t>(--cur_.x), 1);
      } else if (cur_.y > 0) {
        // The column is taken before the join, where the two lines meet: "ab" above "cd" gives
        // "abcd" with the cursor at 2.
        cur_.x = static_cast<int>(lines_[cur_.y - 1].size());
        lines_[cur_.y - 1] += line;
        lines_.erase(lines_.begin() + cur_.y--);
      } else {
        return true;
      }
      break;
    case kbDel:
      if (cur_.x < len) {
        line.erase(static_cast<size_t>(cur_.x), 1);
      } else if (cur_.y + 1 < static_cast<int>(lines_.size())) {
        // Joins at the cursor, not at the line's end: "ab" with the cursor at 4 and "cd" below
        // gives "ab", two spaces, "cd".
        pad();
        lines_[cur_.y] += lines_[cur_.y + 1];
        lines_.erase(lines_.begin() + cur_.y + 1);
      } else {
        return true;
      }
      break;
    case kbCtrlY:
      if (lines_.size() > 1) {
        lines_.erase(lines_.begin() + cur_.y);
        cur_.y = std::min(cur_.y, static_cast<int>(lines_.size()) - 1);
      } else {
        lines_[0].clear();
      }
      cur_.x = 0;
      break;
    case kbTab: {
      if (!tab_inserts_) return false;
      // Spaces up to the next multiple of 8: column 5 takes 3, column 8 takes 8.
      const int n = 8 - cur_.x % 8;
      if (!Room(static_cast<size_t>(n))) return true;
      pad();
      line.insert(static_cast<size_t>(cur_.x), static_cast<size_t>(n), ' ');
      cur_.x += n;
      break;
    }
    default: {
      const uint8_t ch = k & 0xFF;
      if (ch < 0x20) return false;
      const bool over = GetState(sfCursorIns) && cur_.x < len;
      // Overwriting keeps the size and needs no room. Inserting also pays for the padding: cursor
      // 7 on a line of 4 asks for 1 + 3 = 4 bytes.
      if (!over && !Room(1 + static_cast<size_t>(std::max(0, cur_.x - len)))) return true;
      pad();
      if (over) {
        line[static_cast<size_t>(cur_.x)] = static_cast<char>(ch);
      } else {
        line.insert(static_cast<size_t>(cur_.x), 1, static_cast<char>(ch));
      }
      ++cur_.x;
      break;
    }
  }
  modified_ = true;
  return true;
}

void Editor::HandleEvent(Event& e) {
  Scroller::HandleEvent(e);
  if (e.what != evKeyDown || !IsFocused()) return;
  const KeyCode k = e.key_code;
  switch (k) {
    case kbLeft:
    case kbRight:
    case kbUp:
    case kbDown:
    case kbHome:
    case kbEnd:
    case kbPgUp:
    case kbPgDn:
    case kbCtrlPgUp:
    case kbCtrlPgDn:
    case kbCtrlHome:
    case kbCtrlEnd:
      Move(k);
      break;
    case kbIns:
      // When set, Edit overwrites the character under the cursor instead of inserting.
      SetState(sfCursorIns, !GetState(sfCursorIns));
      break;
    default:
      // A key that Edit does not know stays uncleared, so other views can still use it.
      if (!Edit(k)) return;
      break;
  }
  Follow();
  ClearEvent(e);
}

void Editor::Draw(Painter& p) {
  const WindowColors& c = Colors();
  p.Fill(extent(), ' ', c.text);
  for (int y = 0; y < height(); ++y) {
    const int line = delta().y + y;
    if (line >= static_cast<int>(lines_.size())) break;
    const std::string& s = lines_[line];
    // Besides saving work, this keeps substr from throwing when the line ends left of the scroll
    // offset.
    if (delta().x < static_cast<int>(s.size())) {
      p.Text(0, y, std::string_view(s).substr(static_cast<size_t>(delta().x)), c.text, width());
    }
  }
  SetCursor(cur_.x - delta().x, cur_.y - delta().y);
}

void Memo::BindString(std::string* s) {
  // The pointer is kept for StoreBinding, so the string must live until then. Null unbinds and
  // leaves the shown text alone.
  bound_ = s;
  if (s) SetText(*s);
}

void Memo::StoreBinding() {
  if (bound_) *bound_ = GetText();
}

FileEditor::FileEditor(const Rect& bounds, ScrollBar* hbar, ScrollBar* vbar, std::string file_name)
    : Editor(bounds, hbar, vbar, 1u << 20), file_name_(std::move(file_name)) {
  set_tab_inserts(true);
}

bool FileEditor::Load() {
  std::error_code ec;
  if (!std::filesystem::exists(file_name_, ec)) {
    SetText({});
    // A missing file leaves ec clear and counts as success; a failed lookup sets it.
    return !ec;
  }
  std::ifstream in(file_name_, std::ios::binary);
  if (!in) return false;
  std::ostringstream data;
  data << in.rdbuf();
  std::string text = data.str();
  // Tested before the cut below, so bytes behind the end mark count towards the limit. A refusal
  // keeps the text already held.
  if (text.size() > buffer_size()) return false;
  // A DOS end-of-file mark ends the text.
  if (const auto eof = text.find('\x1A'); eof != std::string::npos) text.resize(eof);
  SetText(text);
  return true;
}

bool FileEditor::Save() {
  // The new text goes to a second file first, so a failed write leaves the existing file as it
  // was.
  const std::string tmp = file_name_ + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    std::string text = GetText("\r\n");
    if (!text.empty()) text += "\r\n";
    out << text;
    // Buffered bytes may fail only when written out, so the flush must precede the test. The end
    // of this block closes the stream ahead of the rename.
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), file_name_.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  // Cleared only after the rename has worked, so that Valid asks again after a failed save.
  set_modified(false);
  return true;
}

void FileEditor::HandleEvent(Event& e) {
  if (e.what == evKeyDown && e.key_code == kbF2 && IsFocused()) {
    if (!Save()) MessageBox("Fehler beim Schreiben von " + file_name_, mfError | mfOKButton);
    ClearEvent(e);
    return;
  }
  Editor::HandleEvent(e);
}

bool FileEditor::Valid(uint16_t command) {
  if ((command != cmClose && command != cmQuit) || !modified()) return true;
  switch (
      MessageBox(file_name_ + " wurde ge\x84ndert.\rSpeichern?", mfConfirmation | mfYesNoCancel)) {
    case cmYes:
      if (Save()) return true;
      // Refusing here keeps the editor open, and with it the changes that could not be written.
      MessageBox("Fehler beim Schreiben von " + file_name_, mfError | mfOKButton);
      return false;
    case cmNo:
      return true;
    default:
      return false;
  }
}

EditWindow::EditWindow(const Rect& bounds, std::string file_name)
    : Window(bounds, file_name, Palette::kBlue) {
  auto* v = Insert(std::make_unique<ScrollBar>(Rect(width() - 1, 1, width(), height() - 1)));
  auto* h = Insert(std::make_unique<ScrollBar>(Rect(18, height() - 1, width() - 2, height())));
  // The bars come first because the editor takes pointers to them. file_name may be moved from
  // here, since the window title has already used it.
  editor_ = Insert(std::make_unique<FileEditor>(interior(), h, v, std::move(file_name)));
  editor_->Load();
}

}  // namespace tui
