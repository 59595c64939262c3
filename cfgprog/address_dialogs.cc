// Own addresses, the alias name file, the route file and the uplinks.

#include "cfgprog/address_dialogs.h"

#include <algorithm>
#include <memory>

#include "baselib/log_hook.h"
#include "baselib/text.h"
#include "cfgprog/config_editor.h"
#include "cfgprog/dialog_blocks.h"
#include "cfgprog/link_editor.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/text_file.h"
#include "engine/route.h"
#include "msgstore/file_tools.h"
#include "msgstore/ini_file.h"
#include "tui/application.h"
#include "tui/button.h"
#include "tui/editor.h"
#include "tui/message_box.h"
#include "tui/scroll_bar.h"
#include "tui/static_text.h"

using namespace tui;

namespace {

// Private to this file: the save button of the uplink list sends it, and UplinkDialog turns it
// into cmOK once the file has been written.
constexpr uint16_t cmSaveUplinks = 32;

// Without an application nothing can be shown, and the caller gets cmCancel, so it takes the same
// path as when the user backs out.
uint16_t RunModal(View& v) {
  Application* app = App();
  return app != nullptr ? app->ExecView(&v) : cmCancel;
}

// Yields exactly n bytes. Cutting comes first, because n - s.size() is unsigned and would wrap
// round for a longer string.
std::string PadRight(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  s.append(n - s.size(), ' ');
  return s;
}

// The last line gets its CR LF too, so more lines can be appended to the result directly.
std::string JoinCrLf(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* l : lines) text += std::string(l) + "\r\n";
  return text;
}

// x and y are the top left corner of the save button, and step is the distance from there to the
// left edge of the cancel button. Buttons are 14 wide, so a step of 18 leaves a gap of 4.
// save_command is a parameter because the uplink list has to write its file before it closes.
void AddSaveCancel(Dialog& d, int x, int y, int step, uint16_t save_command) {
  d.Insert(
      std::make_unique<Button>(Rect(x, y, x + 14, y + 2), "~S~peichern", save_command, bfDefault));
  d.Insert(
      std::make_unique<Button>(Rect(x + step, y, x + step + 14, y + 2), "~A~bbrechen", cmCancel));
}

}  // namespace

// --- texts ---

std::vector<FtnAddress> ParseAkaMemo(std::string_view text) {
  // Keeps the order of the lines, which matters: ReplaceAkas makes the first entry the main
  // address. Duplicates are kept as well.
  std::vector<FtnAddress> out;
  size_t pos = 0;
  // With <= an empty text still gets one pass, which finds a blank line and adds nothing. A last
  // line without a line end sets end to text.size(), so pos becomes size + 1 and the loop stops.
  while (pos <= text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = TRIM(text.substr(pos, end - pos));
    if (!line.empty()) {
      FtnAddress a{};
      (void)PARSEADDR(line, FtnAddress{}, a);
      // The return value of the parser is ignored. The address starts zeroed, so a zone still 0
      // marks a line that gave no usable address, and that line is dropped silently.
      if (a.zone != 0) out.push_back(a);
    }
    // CR LF counts as one line end; a lone CR or LF works too.
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
    pos = end + 1;
  }
  return out;
}

// The list must already be sorted, as the binary search relies on it; in return it stays sorted
// and free of duplicates. Comparison is by byte, so "Sysop" and "sysop" are two names and the
// capital one comes first.
void InsertAliasName(std::vector<std::string>* names, const std::string& name) {
  auto it = std::lower_bound(names->begin(), names->end(), name);
  if (it == names->end() || *it != name) names->insert(it, name);
}

std::vector<std::string> ParseAliasLines(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    // Everything from the first ';' on is a comment: "Sysop ; Chef" gives "Sysop". Without a ';'
    // find returns npos and substr takes the whole line.
    const std::string name = TRIM(line.substr(0, line.find(';')));
    if (!name.empty()) InsertAliasName(&names, name);
  }
  return names;
}

// Writes a bare ';' line and then the names. ParseAliasLines does not hand comments on, so those
// in the old file are gone after a save.
std::string AliasFileText(const std::vector<std::string>& names) {
  std::string text = ";\r\n";
  for (const std::string& n : names) text += n + "\r\n";
  return text;
}

std::string DefaultAliasFileText() {
  // Each line starts with ';', so a newly created file parses to an empty list and the sample
  // names do not become aliases.
  return JoinCrLf({"; Zelmor Alias Config-Datei", ";===========================",
                   "; ein Aliasname pro Zeile  .... z.B.", "; Erika Mustermann", "; Sysop", ";"});
}

std::string DefaultRouteFileText() {
  return JoinCrLf({"; Zelmor   Netmail-Routing-File", "; -----------------------------",
                   "; Eingaben in folgender Form  (Top-Down Reihenfolge beachten)", "; ",
                   "; <route-to AKA>   <AKA> <AKA> <AKA> ....", "; ", "; Beispiel:", "; ",
                   "; 2:240/5          2:240/5.1 2:241/* 2:242/1?? 2:243/1???",
                   "; 2:240/6          1:*",
                   "; --------------  ---------------------------------------",
                   "; an diesen Node           Msgs die an eine dieser",
                   "; wird die Msg             Nodenummer gerichtet sind",
                   "; geschickt                werden geroutet", "; "});
}

std::string UplinkEntryText(const Uplink& u, bool marked, int max_len) {
  std::string zone = std::to_string(u.Zone);
  // Right-aligns the zone in five places: zone 2 becomes four blanks and "2".
  if (zone.size() < 5) zone.insert(0, 5 - zone.size(), ' ');
  // Marked or not, the first column is one byte wide, so marking an entry does not shift the rest.
  std::string s = marked ? "\xFB" : " ";
  s += zone + " \xB3 " + PadRight(ADDRTOADDRSTR(u.Aka), 18) + " \xB3 ";
  // Group 0 means no group and is shown as a blank, which keeps a NUL byte out of the text. The
  // bars in a row stand 21, 9 and 12 columns apart, as in the heading that EditUplinks inserts;
  // change a width in both places.
  s += (u.Group != 0 ? u.Group : ' ');
  s += "      \xB3 " + PadRight(u.Mgr, 9) + " \xB3 " + u.EchoListFile;
  // A negative max_len means no limit.
  if (max_len >= 0 && s.size() > static_cast<size_t>(max_len)) s.resize(max_len);
  return s;
}

std::vector<Link*> LinksThatMayOrder(LinkList& links, const Uplink& uplink) {
  // A link must pass three tests: the forward flag, the uplink's group and the level. With a
  // ReadLevel of 100, a link of level 99 is left out and one of level 100 is listed. The returned
  // pointers still belong to links, so they must not be deleted or outlive it.
  std::vector<Link*> out;
  const std::string group = uplink.Group != 0 ? std::string(1, uplink.Group) : std::string();
  for (Link* l : links) {
    if (!l->TestFlag(LinkFlag::kForwardMgr)) continue;
    if (!l->InGroups(group)) continue;
    if (l->record().level < uplink.ReadLevel) continue;
    out.push_back(l);
  }
  return out;
}

// --- own addresses ---

namespace {

// The list lives in the base part, which has no way to empty it: the new
// list goes into the settings file and is read back from there.
void ReplaceAkas(ConfigEditor& ed, const std::vector<FtnAddress>& list) {
  // list must not be empty, since front() is taken below; EditAkas checks that. The settings in
  // memory are written first because LoadSettings at the end reads them back from the file.
  ed.SaveSettings();
  const std::string path = ed.config_dir() + "zelmor.ini";
  {
    IniFile ini = IniFile::Load(path);
    (void)ini.DeleteSection("ZLMAKA");
    // For 2:240/5 and 2:240/6 this writes MainAka 2:240/5, and the loop adds one Aka entry,
    // 2:240/6. The old section is deleted beforehand, or former Aka entries would remain beside
    // the added ones.
    ini.WriteString("ZLMAKA", "MainAka", ADDRTOADDRSTR(list.front()));
    for (size_t i = 1; i < list.size(); ++i) ini.AddString("ZLMAKA", "Aka", ADDRTOADDRSTR(list[i]));
    // On a failed write the settings are not reloaded, so the program goes on with the addresses
    // it has in memory.
    if (!ini.Done()) {
      LogHook(-1, "zelmor.ini nicht geschrieben", 4);
      return;
    }
  }
  ed.LoadSettings();
}

}  // namespace

void ConfigEditor::EditAkas() {
  std::string text;
  for (const FtnAddress& a : akas()) text += ADDRTOADDRSTR(a) + "\r";
  uint16_t result;
  {
    Dialog d(Rect(9, 0, 50, 23), "Aka-Setup");
    auto* bar = d.Insert(std::make_unique<ScrollBar>(Rect(35, 1, 36, 19)));
    auto* memo = d.Insert(std::make_unique<Memo>(Rect(4, 1, 35, 19), nullptr, bar, 65456));
    memo->set_help_ctx(181);
    memo->SetText(text);
    AddSaveCancel(d, 4, 20, 18, cmOK);
    memo->Select();
    result = RunModal(d);
    // The text has to be fetched while the memo still exists, so this happens even after a cancel;
    // the check below then discards it.
    text = memo->GetText("\r\n");
  }
  if (result != cmOK) return;
  const std::vector<FtnAddress> list = ParseAkaMemo(text);
  // A system without any own address cannot send or toss: keep the old list.
  if (list.empty()) {
    MessageBox("keine g\x81ltige Aka eingetragen\r\nAka-Liste nicht ge\x84ndert",
               mfError | mfOKButton);
    return;
  }
  ReplaceAkas(*this, list);
}

// --- alias names ---

namespace {

// Works directly on the caller's vector, which must outlive the box. Nothing here touches the
// file: EditAliases writes the vector after cmOK and drops it otherwise.
class AliasListBox : public ListBox {
 public:
  AliasListBox(const Rect& bounds, ScrollBar* vbar, std::vector<std::string>* names)
      : ListBox(bounds, vbar), names_(names) {
    NewList(*names_);
  }

  void HandleEvent(Event& e) override {
    // The info_ptr test ignores selections in other lists. A selection here opens the same input
    // as Enter.
    if (e.what == evBroadcast && e.command == cmListItemSelected && e.info_ptr == this) {
      ClearEvent(e);
      EditFocused();
      return;
    }
    if (e.what == evKeyDown && IsFocused()) {
      const KeyCode k = e.key_code;
      if (k == kbEnter || k == kbIns || k == kbDel) {
        ClearEvent(e);
        if (k == kbEnter) EditFocused();
        if (k == kbIns) InsertName();
        if (k == kbDel) DeleteFocused();
        return;
      }
    }
    ListBox::HandleEvent(e);
  }

 private:
  void EditFocused() {
    // Also covers the empty list, where no index is valid.
    if (focused() < 0 || focused() >= static_cast<int>(names_->size())) return;
    std::string name = (*names_)[static_cast<size_t>(focused())];
    if (InputBox("AliasName", "Name", &name, 64) != cmOK) return;
    // The old name is removed and the new one inserted afresh, because it may sort elsewhere. A
    // blank input therefore deletes the entry, and renaming "Anna" to an existing "Dora" leaves
    // one "Dora".
    names_->erase(names_->begin() + focused());
    name = TRIM(name);
    if (!name.empty()) InsertAliasName(names_, name);
    Refresh(name);
  }
  void InsertName() {
    std::string name;
    if (InputBox("AliasName", "Name", &name, 64) != cmOK) return;
    name = TRIM(name);
    if (name.empty()) return;
    // A name that exists already is not doubled; Refresh just moves the focus to it.
    InsertAliasName(names_, name);
    Refresh(name);
  }
  void DeleteFocused() {
    if (focused() < 0 || focused() >= static_cast<int>(names_->size())) return;
    names_->erase(names_->begin() + focused());
    Refresh({});
  }
  void Refresh(const std::string& focus) {
    // Taken before NewList, which may move the focus. It is the fallback when the name is not
    // found, as after a deletion: blank names never get into the list, so an empty focus matches
    // nothing.
    const int keep = focused();
    NewList(*names_);
    auto it = std::find(names_->begin(), names_->end(), focus);
    const int at = it != names_->end() ? static_cast<int>(it - names_->begin()) : keep;
    // Deleting the last of three names leaves keep at 2 and a range of 2, so the focus goes to 1.
    // For an empty list the inner max keeps the upper bound at 0; std::clamp must not get an upper
    // bound of -1 below 0.
    FocusItem(std::clamp(at, 0, std::max(0, range() - 1)));
    DrawView();
  }

  std::vector<std::string>* names_;
};

}  // namespace

void ConfigEditor::EditAliases() {
  const std::string path = config_dir() + kAliasFileName;
  if (!FileExists(path)) {
    if (MessageBox("Datei zlmalias.cfg nicht vorhanden\r\n erstellen ?",
                   mfError | mfYesButton | mfCancelButton) != cmYes) {
      return;
    }
    // A return of 0 means success. The new file stays even if the dialog is cancelled afterwards.
    if (WriteFileAtomic(path, DefaultAliasFileText()) != 0) {
      LogHook(-1, std::string(kAliasFileName) + " nicht erstellt", 4);
      return;
    }
  }
  std::vector<std::string> lines;
  if (!ReadTextLines(path, &lines)) {
    LogHook(-1, std::string(kAliasFileName) + " nicht lesbar", 4);
    return;
  }
  // Declared before the dialog because the list box keeps a pointer to it.
  std::vector<std::string> names = ParseAliasLines(lines);
  uint16_t result;
  {
    Dialog d(Rect(4, 2, 75, 22), "Tosser Alias-Setup");
    d.Insert(std::make_unique<StaticText>(Rect(2, 1, 30, 2), " Alias-Name"));
    auto* bar = d.Insert(std::make_unique<ScrollBar>(Rect(68, 2, 69, 16)));
    auto* list = d.Insert(std::make_unique<AliasListBox>(Rect(2, 2, 68, 16), bar, &names));
    list->set_help_ctx(153);
    AddSaveCancel(d, 10, 17, 20, cmOK);
    list->Select();
    result = RunModal(d);
  }
  if (result != cmOK) return;
  if (WriteFileAtomic(path, AliasFileText(names)) != 0) {
    LogHook(-1, std::string(kAliasFileName) + " nicht geschrieben", 4);
  }
}

// --- the route file ---

EditWindow* OpenEditorWindow(const std::string& file_name, bool visible) {
  // Returns nullptr without an application. Otherwise the desktop owns the window and the caller
  // gets a borrowed pointer. The window is not run modally, so the call returns while the text is
  // still open.
  Application* app = App();
  if (app == nullptr) return nullptr;
  const Rect r(0, 0, app->desktop()->width(), app->desktop()->height());
  auto window = std::make_unique<EditWindow>(r, file_name.substr(0, 79));
  // A failed load is only logged; the window opens all the same.
  if (!window->editor()->Load()) LogHook(-1, file_name + " nicht lesbar", 4);
  window->set_help_ctx(180);
  if (!visible) window->Hide();
  return app->desktop()->Insert(std::move(window));
}

void ConfigEditor::EditRouteFile() {
  const std::string path = config_dir() + std::string(kRouteFileName);
  if (!FileExists(path)) {
    if (MessageBox("kein Route-File vorhanden\rjetzt erstellen ?",
                   mfConfirmation | mfYesButton | mfCancelButton) != cmYes) {
      return;
    }
    if (WriteFileAtomic(path, DefaultRouteFileText()) != 0) {
      LogHook(-1, std::string(kRouteFileName) + " nicht erstellt", 4);
      return;
    }
  }
  (void)OpenEditorWindow(path, true);
  FreeRouteRules();
}

// --- uplinks ---

namespace {

// Adapter that lets ListEditor work on a plain vector. The indexes are not checked here, and a
// pointer from Item is no longer reliable once an entry has been added or deleted.
class UplinkItems : public EditorList {
 public:
  explicit UplinkItems(std::vector<Uplink>* uplinks) : uplinks_(uplinks) {}
  int Count() const override { return static_cast<int>(uplinks_->size()); }
  const void* Item(int index) const override { return &(*uplinks_)[static_cast<size_t>(index)]; }
  std::string Text(int index, int max_len) override {
    return UplinkEntryText((*uplinks_)[static_cast<size_t>(index)], false, max_len);
  }
  void Delete(int index) override { uplinks_->erase(uplinks_->begin() + index); }
  std::vector<Uplink>* uplinks() const { return uplinks_; }

 private:
  std::vector<Uplink>* uplinks_;
};

class UplinkListView : public ListEditor {
 public:
  UplinkListView(const Rect& bounds, ScrollBar* vbar, UplinkItems* items, ConfigEditor* editor)
      : ListEditor(bounds, vbar, items, editor, kEdit), items_(items), editor_(editor) {
    // Edits the entry in place; UplinkEditorDialog leaves it untouched unless it returns cmOK.
    set_edit_proc([this](int index, void*) {
      return UplinkEditorDialog(&(*items_->uplinks())[static_cast<size_t>(index)], editor_);
    });
  }

  std::string GetText(int item, int max_len) override {
    if (item < 0 || item >= items_->Count()) return {};
    return UplinkEntryText((*items_->uplinks())[static_cast<size_t>(item)], IsMarked(item),
                           max_len);
  }

  void HandleEvent(Event& e) override {
    // Ins and Del are caught before ListEditor sees them, since adding needs the uplink dialog and
    // deleting asks first. Other events go on to the base class.
    if (e.what == evKeyDown && IsFocused() && (e.key_code == kbIns || e.key_code == kbDel)) {
      const bool insert = e.key_code == kbIns;
      ClearEvent(e);
      if (insert) {
        InsertNew();
      } else {
        DeleteFocused();
      }
      return;
    }
    ListEditor::HandleEvent(e);
  }

 private:
  void InsertNew() {
    Uplink u;
    // The new entry joins the list only after the dialog was confirmed, so a cancel leaves no
    // empty row. It goes to the end; this list is not sorted.
    if (UplinkEditorDialog(&u, editor_) == cmCancel) return;
    items_->uplinks()->push_back(u);
    set_modified(true);
    SetRange(items_->Count());
    DrawView();
  }
  void DeleteFocused() {
    const int at = focused();
    if (at < 0 || at >= items_->Count()) return;
    if (MessageBox("Eintrag  wirklich l\x94schen?", mfWarning | mfYesButton | mfCancelButton) !=
        cmYes) {
      return;
    }
    items_->Delete(at);
    set_modified(true);
    SetRange(items_->Count());
    // After the last of three entries is deleted the focus moves from 2 to 1; in an emptied list
    // it is 0.
    FocusItem(std::min(at, std::max(0, items_->Count() - 1)));
    DrawView();
  }

  UplinkItems* items_;
  ConfigEditor* editor_;
};

// "~S~peichern" writes the uplink file, then closes like OK.
class UplinkDialog : public Dialog {
 public:
  UplinkDialog(const Rect& bounds, ConfigEditor* editor)
      : Dialog(bounds, "Tosser Uplink-Setup"), editor_(editor) {}
  void HandleEvent(Event& e) override {
    if (e.what == evCommand && e.command == cmSaveUplinks) {
      ClearEvent(e);
      editor_->SaveUplinks();
      // The OK is queued instead of handled here, so the dialog closes through its normal event
      // handling. EditUplinks can ignore the result because the file has been dealt with by then.
      if (Application* app = App()) app->PutEvent(Event::Command(evCommand, cmOK));
      return;
    }
    Dialog::HandleEvent(e);
  }

 private:
  ConfigEditor* editor_;
};

// The fields get pointers straight into *u, so the caller passes a copy if a cancel is to change
// nothing. Besides cmOK and cmCancel the result can be cmYes, from the button that asks for the
// list of links.
uint16_t RunUplinkDialog(Uplink* u) {
  Dialog d(Rect(2, 2, 78, 20), "Uplink-Editor");
  auto label = [&](int row, const char* text) {
    d.Insert(std::make_unique<StaticText>(Rect(2, row, 18, row + 1), text));
  };
  auto at = [](int row, int right) { return Rect(20, row, right, row + 1); };
  label(2, "Zone");
  auto* zone = d.Insert(std::make_unique<WordField>(at(2, 27), 5, &u->Zone));
  zone->set_help_ctx(83);
  label(3, "UplinkNodenr");
  d.Insert(std::make_unique<AddressField>(at(3, 45), &u->Aka))->set_help_ctx(84);
  label(4, "Default-Gruppe");
  d.Insert(std::make_unique<CharField>(at(4, 23), 1, &u->Group))->set_help_ctx(86);
  label(5, "MgrName");
  d.Insert(std::make_unique<StringField>(at(5, 43), 20, &u->Mgr, 21))->set_help_ctx(87);
  label(6, "Areaslistdatei");
  d.Insert(std::make_unique<StringField>(at(6, 74), 255, &u->EchoListFile, 256))->set_help_ctx(88);
  label(8, "Area-");
  d.Insert(std::make_unique<StaticText>(Rect(20, 8, 50, 9), "Defaults fuer neue Areas"));
  const std::pair<const char*, uint16_t*> levels[] = {{"Read Level", &u->ReadLevel},
                                                      {"Write Level", &u->WriteLevel},
                                                      {"Max. Msgs", &u->AreaMaxMsgs},
                                                      {"Min. Msgs", &u->AreaMinMsgs},
                                                      {"Max. Msg Alter", &u->AreaDaysOld}};
  int row = 9;
  for (const auto& [name, field] : levels) {
    label(row, name);
    // The help number follows the row: rows 9 to 13 get 89 to 93. Reordering the table above
    // therefore also changes which help text a field shows.
    d.Insert(std::make_unique<WordField>(at(row, 27), 5, field))
        ->set_help_ctx(static_cast<uint16_t>(89 + row - 9));
    ++row;
  }
  d.Insert(std::make_unique<Button>(Rect(14, 15, 28, 17), "O~K~", cmOK, bfDefault));
  d.Insert(std::make_unique<Button>(Rect(30, 15, 44, 17), "~W~er List", cmYes));
  zone->Select();
  return RunModal(d);
}

void ShowLinksThatMayOrder(ConfigEditor* editor, const Uplink& u) {
  if (editor->link_list() == nullptr) return;
  // Holds pointers to links that still belong to the editor's list, hence kRefers.
  LinkList chosen(10, 10, ListOwnership::kRefers);
  for (Link* l : LinksThatMayOrder(*editor->link_list(), u)) (void)chosen.Insert(l);
  (void)LinkListDialog(1, 1, "Kann bei " + ADDRTOADDRSTR(u.Aka) + " bestellen", &chosen,
                       ListEditor::kViewOnly, editor);
  chosen.RemoveAll();
}

}  // namespace

uint16_t UplinkEditorDialog(Uplink* uplink, ConfigEditor* editor) {
  // All typing goes into the copy, and *uplink is overwritten only at the end, after cmOK.
  Uplink copy = *uplink;
  uint16_t result;
  for (;;) {
    result = RunUplinkDialog(&copy);
    if (result == cmCancel) break;
    // The list is a look-up, not an ending: the editor comes back with
    // what was typed.
    if (result == cmYes) {
      ShowLinksThatMayOrder(editor, copy);
      continue;
    }
    // An uplink must be an entered link. If it is not, OK in the message returns to the editor
    // with the input kept, and Cancel gives up the whole edit.
    if (editor->FindLink(copy.Aka) != nullptr) break;
    result = MessageBox("Link " + ADDRTOADDRSTR(copy.Aka) + " ist nicht eingetragen",
                        mfError | mfOKCancel);
    if (result == cmCancel) break;
  }
  // The area list file is optional, and a missing one is only a warning: OK accepts the entry
  // anyway, Cancel discards it.
  if (result == cmOK && !copy.EchoListFile.empty() && !FileExists(copy.EchoListFile)) {
    result = MessageBox("Arealist-Datei existiert nicht", mfWarning | mfOKCancel);
  }
  // Any other result becomes cmCancel, so callers such as InsertNew need to test for that value
  // alone.
  if (result != cmOK) return cmCancel;
  *uplink = copy;
  return cmOK;
}

void ConfigEditor::EditUplinks() {
  LoadUplinks();
  // LoadUplinks keeps a list it has: read the file again by hand, so that
  // changes left by a cancelled dialog are gone.
  const std::string path = config_dir() + "zlmuplnk.ini";
  // The dialog edits the editor's own vector, not a copy, which is why a cancel can leave changes
  // behind. If the file does not exist, the list starts out empty.
  std::vector<Uplink>* uplinks = mutable_uplinks();
  if (uplinks == nullptr) return;
  *uplinks = FileExists(path) ? ReadUplinkIni(IniFile::Load(path)) : std::vector<Uplink>{};
  // Must stand before the dialog: locals are destroyed in reverse order, so the view that points
  // to items goes first.
  UplinkItems items(uplinks);
  UplinkDialog d(Rect(4, 2, 75, 23), this);
  d.Insert(std::make_unique<StaticText>(
      Rect(1, 1, 70, 2),
      " ZoneNr \xB3 Uplink-Nodenummer  \xB3 Gruppe \xB3 MgrName   \xB3 Arealiste"));
  auto* bar = d.Insert(std::make_unique<ScrollBar>(Rect(69, 2, 70, 17)));
  auto* view = d.Insert(std::make_unique<UplinkListView>(Rect(1, 2, 69, 17), bar, &items, this));
  view->set_help_ctx(152);
  AddSaveCancel(d, 10, 18, 20, cmSaveUplinks);
  view->Select();
  (void)RunModal(d);
}
