// The group list of ZLMCFG ("zlmgroup.ini"): editing the groups, picking
// group letters for input lines, and the dialog for one group.

#include "cfgprog/group_dialogs.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "baselib/address.h"
#include "cfgprog/config_editor.h"
#include "config/area_list.h"
#include "config/groups.h"
#include "tui/application.h"
#include "tui/button.h"
#include "tui/message_box.h"
#include "tui/scroll_bar.h"
#include "tui/static_text.h"

using namespace tui;

namespace {

// Lets the user edit the message groups or pick some of them, working on the GroupList that the
// ConfigEditor hands out. SelectAreaGroups loads the groups, builds a modal window around an
// AreaGroupListEditor, and turns the marks into a string of letters once the window closes. From
// the list, AreaGroupDialog edits one record or fills a new one. Changes go into the shared list
// in memory at once; the group file is written when the save command reaches GroupDialog.
// GroupPicker wraps the same window for an input line.
class GroupRows : public EditorList {
 public:
  explicit GroupRows(GroupList* groups) : groups_(groups) {}
  int Count() const override { return static_cast<int>(groups_->size()); }
  const void* Item(int index) const override {
    return index >= 0 && index < Count() ? &groups_->items()[static_cast<size_t>(index)] : nullptr;
  }
  // Does no range check of its own; GetText below tests the index before it calls this.
  std::string Text(int index, int) override {
    const AreaGroup& g = groups_->items()[static_cast<size_t>(index)];
    // A zero letter is shown as a blank, so the string gets no NUL byte in it. A group A described
    // as Fido becomes "A", the vertical bar and "Fido".
    return std::string(1, g.Tag ? g.Tag : ' ') + " \xB3 " + g.Desc;
  }
  void Delete(int index) override {
    if (index >= 0 && index < Count()) groups_->items().erase(groups_->items().begin() + index);
  }
  GroupList* groups() const { return groups_; }

 private:
  GroupList* groups_;
};

// Exists for construction order: base classes are built before members, so as a plain member of
// the list editor the rows would not yet exist when ListEditor is given their address. As the
// first base they do.
struct GroupRowsHolder {
  explicit GroupRowsHolder(GroupList* groups) : rows_(groups) {}
  GroupRows rows_;
};

// Keep GroupRowsHolder ahead of ListEditor in the base list, since ListEditor's constructor
// receives &rows_. Mode 2 edits; any other mode is view-only and serves for marking groups.
class AreaGroupListEditor : private GroupRowsHolder, public ListEditor {
 public:
  AreaGroupListEditor(const Rect& bounds, ScrollBar* bar, GroupList* groups, uint8_t mode,
                      ConfigEditor* editor)
      : GroupRowsHolder(groups),
        ListEditor(bounds, bar, &rows_, editor, mode == 2 ? kEdit : kViewOnly),
        editor_(editor) {
    set_help_ctx(mode == 2 ? 96 : 97);
    SetRange(rows_.Count());
    // The dialog works directly on the element in the vector, and its closing command is passed
    // back as the result of the edit.
    set_edit_proc([this](int index, void*) {
      if (index < 0 || index >= rows_.Count()) return cmCancel;
      std::vector<AreaGroup>& items = rows_.groups()->items();
      const uint16_t end = AreaGroupDialog(&items[static_cast<size_t>(index)], editor_);
      // A changed letter must not break the order the lookups rely on.
      std::stable_sort(items.begin(), items.end(), [](const AreaGroup& a, const AreaGroup& b) {
        // The letters are compared as unsigned, so a letter such as 0x81 sorts after the ASCII
        // ones; as a signed char it would be -127 and come first. Groups with equal letters keep
        // their relative order.
        return static_cast<unsigned char>(a.Tag) < static_cast<unsigned char>(b.Tag);
      });
      return end;
    });
  }

  std::string GetText(int item, int max_len) override {
    if (item < 0 || item >= rows_.Count()) return "";
    // The prefix is two characters wide with or without the mark, so the letters stay in one
    // column.
    std::string line = (IsMarked(item) ? "\xFB " : "  ") + rows_.Text(item, max_len);
    // A negative max_len means that the line is not cut.
    if (max_len >= 0 && line.size() > static_cast<size_t>(max_len)) {
      line.resize(static_cast<size_t>(max_len));
    }
    return line;
  }

  void HandleEvent(Event& e) override {
    if (e.what == evKeyDown && IsFocused() && e.key_code == kbIns && mode() == kEdit) {
      AreaGroup fresh{};
      // The record is built outside the list and inserted after OK, so cancelling leaves the list
      // as it was.
      if (AreaGroupDialog(&fresh, editor_) == cmOK) {
        // Refuses a zero letter, control characters and the blank. The unsigned cast lets letters
        // from 0x80 upwards through, which would be negative as signed char.
        if (static_cast<unsigned char>(fresh.Tag) <= ' ') {
          MessageBox("keine Gruppe angegeben", mfError | mfOKButton);
        } else if (!rows_.groups()->Insert(fresh)) {
          MessageBox(
              std::string("Gruppe ") + (fresh.Tag ? fresh.Tag : ' ') + " ist bereits vorhanden",
              mfError | mfOKButton);
        }
        // The list view keeps its own range, which has to follow the row count after an insertion.
        SetRange(rows_.Count());
        DrawView();
      }
      // Cleared after a cancel too, so that Ins is not handled a second time elsewhere.
      ClearEvent(e);
      return;
    }
    if (e.what == evKeyDown && IsFocused() && e.key_code == kbEnter && mode() != kEdit &&
        owner() != nullptr) {
      // Picking: Enter takes the marks, as the OK button does.
      ClearEvent(e);
      Message(owner(), evCommand, cmOK);
      return;
    }
    ListEditor::HandleEvent(e);
  }

 private:
  ConfigEditor* editor_;
};

// Ends on the save button after writing the group file.
class GroupDialog : public Dialog {
 public:
  GroupDialog(const Rect& r, std::string title, ConfigEditor* editor, bool can_save)
      : Dialog(r, std::move(title)), editor_(editor), can_save_(can_save) {}
  void HandleEvent(Event& e) override {
    // Without can_save_ the command falls through to the plain Dialog and nothing is written.
    if (e.what == evCommand && e.command == cmSaveGroups && can_save_) {
      editor_->SaveGroups();
      // Ending with cmSaveGroups instead of cmOK still counts as acceptance: SelectAreaGroups
      // takes both.
      EndModal(cmSaveGroups);
      ClearEvent(e);
      return;
    }
    Dialog::HandleEvent(e);
  }

 private:
  ConfigEditor* editor_;
  bool can_save_;
};

uint16_t RunModal(View* v) {
  // Without a running application there is nothing to show the view, and callers see this as a
  // cancel.
  Application* app = App();
  return app != nullptr ? app->ExecView(v) : cmCancel;
}

void Text(Dialog& d, int y, const std::string& s) {
  d.Insert(std::make_unique<StaticText>(Rect(2, y, 17, y + 1), s));
}

}  // namespace

// Returns an empty string on cancel and when there is no editor or group list. The letters come in
// list order, not in preset order: preset "BA" with groups A and B gives "AB".
std::string SelectAreaGroups(int x, int y, uint8_t mode, const std::string& preset) {
  ConfigEditor* editor = g_config_editor;
  if (editor == nullptr) return "";
  editor->LoadGroups();
  GroupList* groups = editor->mutable_groups();
  if (groups == nullptr) return "";
  std::string result;
  GroupDialog d(Rect(x, y, 75, 23),
                mode != 0 ? "Tosser Message-Gruppen Setup" : "Message-Gruppen Auswahl", editor,
                mode != 0);
  const int h = d.height();
  if (mode == 2) {
    d.Insert(std::make_unique<Button>(Rect(10, h - 3, 24, h - 1), "~S~peichern", cmSaveGroups,
                                      bfDefault));
  } else {
    d.Insert(std::make_unique<Button>(Rect(10, h - 3, 24, h - 1), "O~K~", cmOK, bfDefault));
  }
  d.Insert(std::make_unique<Button>(Rect(30, h - 3, 44, h - 1), "~A~bbrechen", cmCancel));
  d.Insert(std::make_unique<StaticText>(Rect(1, 1, 40, 2), "  Tag  Beschreibung"));
  // The bar is created first because the list takes a pointer to it; both are handed over to the
  // dialog.
  auto* bar = d.Insert(std::make_unique<ScrollBar>(Rect(d.width() - 2, 2, d.width() - 1, h - 4)));
  auto* list = d.Insert(std::make_unique<AreaGroupListEditor>(Rect(1, 2, d.width() - 2, h - 4), bar,
                                                              groups, mode, editor));
  // ToggleMark flips a mark, so the preset loop gives the right result only if it starts with no
  // marks set.
  list->ClearMarks();
  for (size_t i = 0; i < groups->size(); ++i) {
    // The preset "*" marks every row, even one without a letter. Otherwise a row is marked when
    // its letter occurs in the preset.
    if (preset == "*" ||
        (groups->items()[i].Tag != 0 && preset.find(groups->items()[i].Tag) != std::string::npos)) {
      list->ToggleMark(static_cast<int>(i));
    }
  }
  list->Select();
  const uint16_t end = RunModal(&d);
  if (end != cmOK && end != cmSaveGroups) return "";
  // The size is read again here because groups may have been added or deleted while the window was
  // open.
  for (size_t i = 0; i < groups->size(); ++i) {
    if (list->IsMarked(static_cast<int>(i)) && groups->items()[i].Tag != 0) {
      result += groups->items()[i].Tag;
    }
  }
  // With no letter from the marks, the focused row counts as the choice: with the bar on B and
  // nothing marked, OK gives "B".
  if (result.empty() && list->focused() >= 0 &&
      static_cast<size_t>(list->focused()) < groups->size()) {
    const char tag = groups->items()[static_cast<size_t>(list->focused())].Tag;
    if (tag != 0) result = std::string(1, tag);
  }
  return result;
}

// text_ is both the preset and the result. An empty choice is treated like a cancel and keeps the
// old text, so this window cannot blank the field.
uint16_t GroupPicker::Run() {
  const std::string chosen = SelectAreaGroups(2, 2, 0, text_);
  if (chosen.empty()) return cmCancel;
  text_ = chosen;
  return cmOK;
}

uint16_t AreaGroupDialog(AreaGroup* group, ConfigEditor* editor) {
  if (group == nullptr) return cmCancel;
  if (editor == nullptr) editor = g_config_editor;
  // The fields are bound to this copy, so a cancelled dialog leaves the caller's record untouched.
  AreaGroup work = *group;
  uint16_t end = cmCancel;
  {
    Dialog d(Rect(2, 2, 78, 18), "");
    const int h = d.height();
    Text(d, 2, "Gruppe");
    auto* tag = d.Insert(std::make_unique<CharField>(Rect(20, 2, 23, 3), 1, &work.Tag));
    tag->set_help_ctx(97);
    Text(d, 3, "Beschreibung");
    d.Insert(std::make_unique<StringField>(Rect(20, 3, 60, 4), 255, &work.Desc, 256))
        ->set_help_ctx(101);
    Text(d, 5, "Areaverzeichnis");
    d.Insert(std::make_unique<StringField>(Rect(20, 5, 74, 6), 255, &work.AreaPath, 256))
        ->set_help_ctx(102);
    Text(d, 6, "Startarea-Nr");
    d.Insert(std::make_unique<WordField>(Rect(20, 6, 28, 7), 5, &work.StartArea))
        ->set_help_ctx(103);
    Text(d, 7, "AreaBaseTyp");
    auto* base = d.Insert(std::make_unique<CharField>(Rect(20, 7, 23, 8), 1, &work.AreaBaseTyp));
    base->SetValidator(std::make_unique<UpperCaseValidator>());
    base->set_help_ctx(104);
    Text(d, 8, "Uplink");
    d.Insert(std::make_unique<AddressField>(Rect(20, 8, 46, 9), &work.UpLink))->set_help_ctx(105);
    Text(d, 9, "Rule-Pfad");
    d.Insert(std::make_unique<StringField>(Rect(20, 9, 60, 10), 79, &work.RulePath, 80))
        ->set_help_ctx(106);
    Text(d, 10, "RuleListFile");
    d.Insert(std::make_unique<StringField>(Rect(20, 10, 74, 11), 255, &work.RuleListFile, 256))
        ->set_help_ctx(107);
    Text(d, 11, "Statistik-Area");
    auto* stat =
        d.Insert(std::make_unique<StringField>(Rect(20, 11, 74, 12), 60, &work.StatArea, 61));
    stat->SetValidator(std::make_unique<UpperCaseValidator>());
    stat->set_help_ctx(108);
    d.Insert(std::make_unique<Button>(Rect(8, h - 3, 21, h - 1), "O~K~", cmOK, bfDefault));
    d.Insert(std::make_unique<Button>(Rect(22, h - 3, 35, h - 1), "~A~bbrechen", cmCancel));
    tag->Select();
    end = RunModal(&d);
  }
  if (end == cmCancel) return cmCancel;
  if (editor != nullptr) {
    // Zone 0 stands for no uplink and is not looked up. This check and the next only warn: the
    // record is taken over below in either case.
    if (work.UpLink.zone != 0 && editor->FindLink(work.UpLink) == nullptr) {
      MessageBox("Group Uplink nicht vorhanden", mfError | mfOKButton);
    }
    if (!work.StatArea.empty() && FindAreaByTag(work.StatArea, editor) == nullptr) {
      MessageBox("Statistik Area <" + work.StatArea + "> nicht vorhanden", mfError | mfOKButton);
    }
  }
  *group = work;
  return end;
}

// The returned letters are of no use here, since the save button has done its work before the call
// returns.
void ConfigEditor::EditGroups() { (void)SelectAreaGroups(2, 2, 2, ""); }
