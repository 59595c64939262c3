// The area list: the area window of the Areas menu, a link's own area list
// (a referring sub-list) and the selection dialog "Area-Auswahl".

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "baselib/dates.h"
#include "baselib/log_hook.h"
#include "cfgprog/area_dialogs.h"
#include "cfgprog/config_editor.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "dupedb/zlmlib.h"
#include "engine/notices.h"
#include "msgstore/msg_factory.h"
#include "tui/application.h"
#include "tui/button.h"
#include "tui/message_box.h"
#include "tui/scroll_bar.h"
#include "tui/static_text.h"

using namespace tui;

// The order last chosen, as a position in kSortBroadcasts. It outlives the dialogs, so the next
// list opens in the same order.
uint8_t g_area_sort_key = kAreaSortTag;

namespace {

// The position of a command is the sort key given to SortAndClear: 18011 stands at position 2 and
// sorts by key 2. Reordering the table would change what the sort buttons do.
constexpr uint16_t kSortBroadcasts[] = {18006, 18007, 18011, 18012, 18009, 18013};
constexpr uint16_t cmGlobalEdit = 17002;
// These bits carry the operator's answers from one DeleteArea call to the next, so that a run over
// marked areas need not repeat the questions after the first Yes.
constexpr uint16_t kAskedOnce = 0x1;
constexpr uint16_t kTellDownlinks = 0x2;
constexpr uint16_t kEraseFiles = 0x4;

// Yields exactly width characters, cutting or filling, so that columns line up. RightAligned only
// fills and lets a longer text run over.
std::string PadCut(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

std::string RightAligned(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// The ranges do not depend on the locale. Blanks and umlauts do not qualify, so HandleEvent passes
// them on to ListEditor.
bool SearchableKey(char c) {
  return c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// Without an application the view is not run and the answer is cmCancel, which AreaSelectionDialog
// takes as no choice.
uint16_t RunModal(View* v) {
  Application* app = App();
  return app != nullptr ? app->ExecView(v) : cmCancel;
}

}  // namespace

// --- the adapter ---

int AreaCollectionView::Count() const { return areas_ != nullptr ? areas_->count() : 0; }

const void* AreaCollectionView::Item(int index) const {
  return areas_ != nullptr ? areas_->At(index) : nullptr;
}

std::string AreaCollectionView::Text(int index, int max_len) {
  Area* a = areas_ != nullptr ? areas_->At(index) : nullptr;
  // A negative max_len would become a huge size_t and return the whole name; raised to 0 it gives
  // an empty text.
  return a != nullptr ? a->GetAreaName().substr(0, static_cast<size_t>(std::max(0, max_len))) : "";
}

void AreaCollectionView::Delete(int index) {
  if (areas_ != nullptr) areas_->Free(areas_->At(index));
}

// --- the list ---

AreaListDialog::AreaListDialog(const Rect& bounds, ScrollBar* vbar, AreaList* areas, uint8_t mode,
                               ConfigEditor* editor)
    : AreaCollectionHolder(areas),
      ListEditor(bounds, vbar, &view_, editor, mode == 0 ? kViewOnly : kEdit),
      editor_(editor) {
  // This reorders the caller's list itself, not a copy, so positions noted before the dialog was
  // made may no longer fit.
  if (areas != nullptr) areas->SortBy(g_area_sort_key);
  SetRange(view_.Count());
  set_edit_proc([this](int index, void*) {
    // The this-> is needed: inside the constructor plain areas means the parameter, which the
    // lambda does not capture.
    Area* a = this->areas() != nullptr ? this->areas()->At(index) : nullptr;
    if (a == nullptr) return cmCancel;
    const uint16_t end = AreaEditorDialog(a, editor_);
    // A new name or number may break the order the searches rely on.
    if (end == cmOK) this->areas()->SortBy(g_area_sort_key);
    return end;
  });
}

// Hands changes noted on the dialog over to the list. RunAreaWindow destroys its dialog on return,
// so CheckAreaIniInUse finds them in IsModified afterwards.
AreaListDialog::~AreaListDialog() {
  if (modified() && areas() != nullptr) areas()->set_modified(true);
}

// Compares by address whether the list shown is the editor's main one. True also implies that
// editor_ and areas() are not null, which DeleteArea and TellDownlinks rely on. For a link's
// sub-list it is false, and deleting there leaves netmails, message files and dupe data alone.
bool AreaListDialog::OwnList() const {
  return editor_ != nullptr && areas() != nullptr && areas() == editor_->area_list();
}

Area* AreaListDialog::FocusedArea() const {
  return areas() != nullptr ? areas()->At(focused()) : nullptr;
}

std::string AreaListDialog::GetText(int item, int max_len) {
  Area* a = areas() != nullptr ? areas()->At(item) : nullptr;
  if (a == nullptr) return "";
  const AreaRecord& r = a->record();
  std::string line = IsMarked(item) ? "\xFB" : " ";
  if (lister_) {
    line += PadCut(PadCut(a->GetAreaName(), 20) + "  ", 22) + r.Desc;
  } else {
    // The mark, Typ, a blank, Basetyp and two blanks make 6 characters; then come 43 for the name,
    // 1 for the group, 12 for the levels and 7 for the number, 69 in all. Zero letters become
    // blanks so that no NUL byte gets into the line.
    line += std::string(1, r.Typ ? r.Typ : ' ') + " " +
            std::string(1, r.Basetyp ? r.Basetyp : ' ') + "  " + PadCut(a->GetAreaName(), 43) +
            std::string(1, r.Group ? r.Group : ' ') +
            RightAligned(std::to_string(r.ReadLevel) + "/" + std::to_string(r.Writelevel), 12) +
            RightAligned(std::to_string(r.Nr), 7);
  }
  // A negative max_len means no limit here, unlike in AreaCollectionView::Text.
  if (max_len >= 0 && line.size() > static_cast<size_t>(max_len)) {
    line.resize(static_cast<size_t>(max_len));
  }
  return line;
}

void AreaListDialog::FocusCurrentArea() { FocusRemembered(); }

void AreaListDialog::ClearSearch() {
  search_.clear();
  if (search_view_ != nullptr) search_view_->SetText("");
}

void AreaListDialog::SortAndClear(uint8_t key) {
  g_area_sort_key = key;
  // Marks are kept by position, so they go before the rows change places; otherwise they would end
  // up on other areas.
  ClearMarks();
  if (areas() != nullptr) areas()->SortBy(key);
  ClearSearch();
  if (search_view_ != nullptr) {
    // Search depends on the order by name, so its field is visible for that order alone.
    if (key == kAreaSortTag) {
      search_view_->Show();
    } else {
      search_view_->Hide();
    }
  }
  DrawView();
}

void AreaListDialog::Search() {
  if (search_view_ != nullptr) search_view_->SetText(search_);
  if (areas() == nullptr) return;
  const auto& items = areas()->items();
  // Finds the first name not less than the typed text: among ALPHA, BETA and GAMMA, "B" gives row
  // 1. A text beyond the last name gives 3, which is outside the range, and the focus stays put.
  // An empty text leads back to row 0. The list must be sorted by name, so HandleEvent checks the
  // sort key before calling.
  auto it =
      std::lower_bound(items.begin(), items.end(), search_,
                       [](const Area* a, const std::string& s) { return a->GetAreaName() < s; });
  const int at = static_cast<int>(it - items.begin());
  if (at < range()) FocusItem(at);
  DrawView();
}

void AreaListDialog::HandleEvent(Event& e) {
  if ((e.what == evCommand && e.command == cmMenu) ||
      (e.what == evKeyDown && e.key_code == kbF10 && IsFocused())) {
    // Without a focused area the event is not consumed and runs on through the code below.
    if (FocusedArea() != nullptr) {
      ClearEvent(e);
      AreaActionMenu();
      return;
    }
  }
  if (e.what == evBroadcast) {
    for (uint8_t key = 0; key < std::size(kSortBroadcasts); ++key) {
      if (e.command == kSortBroadcasts[key]) {
        SortAndClear(key);
        ClearEvent(e);
        return;
      }
    }
    // These end the typed search but are not cleared, so ListEditor still receives them.
    if (e.command == cmEditFocused || e.command == cmOK || e.command == cmListItemSelected) {
      ClearSearch();
    } else if (e.command == cmGlobalEdit) {
      if (MarkedCount() == 0) {
        MessageBox("keine Areas markiert", mfInformation | mfOKButton);
      } else {
        RunGlobalAreaEditor(*this);
        DrawView();
      }
      ClearEvent(e);
      return;
    } else if (e.command == cmCopy && mode() == kEdit) {
      if (FocusedArea() != nullptr) CopyFocused();
      ClearEvent(e);
      return;
    }
  } else if (e.what == evKeyDown && IsFocused()) {
    const KeyCode k = e.key_code;
    const char c = static_cast<char>(e.char_code());
    // A branch that leaves this true swallows the key, as Ins and Del do in a view-only list
    // without any effect. Enter sets it to false so that ListEditor can act on it.
    bool handled = true;
    if (k == kbRight || k == kbLeft) {
      lister_ = !lister_;
      DrawView();
    } else if (k == kbEnter) {
      ClearSearch();
      handled = false;
    } else if (k == AltKey('t')) {
      if (areas() != nullptr && MarkAreasMenu()) DrawView();
    } else if (k == kbIns) {
      if (mode() == kEdit) {
        ClearSearch();
        if (InsertArea()) {
          // InsertArea sets the range itself only for an owning list; for a referring one it
          // happens here.
          SetRange(view_.Count());
          DrawView();
        }
      }
    } else if (k == kbDel) {
      if (mode() != kViewOnly) DeleteKey();
    } else if (k == kbBack && g_area_sort_key == kAreaSortTag && !search_.empty()) {
      search_.pop_back();
      Search();
    } else if (SearchableKey(c) && g_area_sort_key == kAreaSortTag) {
      search_ += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      Search();
    } else {
      handled = false;
    }
    if (handled) {
      ClearEvent(e);
      return;
    }
  }
  ListEditor::HandleEvent(e);
}

// --- deleting ---

void AreaListDialog::DeleteKey() {
  ClearSearch();
  if (areas() == nullptr || areas()->count() == 0) return;
  const int before = areas()->count();
  const int row = focused();
  uint16_t flags = 0;
  const int marked = MarkedCount();
  if (marked > 0) {
    uint16_t answer = cmYes;
    if (OwnList()) {
      answer = MessageBox(std::to_string(marked) + " Areas wirklich l\x94schen ?",
                          mfWarning | mfYesNoCancel);
    }
    if (answer == cmYes) {
      // Goes from the end down because a removal moves the later areas up: with marks on 2 and 5,
      // taking 5 first leaves 2 where it was.
      for (int i = std::min(areas()->count(), kMaxMarks) - 1; i >= 0; --i) {
        if (!IsMarked(i)) continue;
        if (!DeleteArea(i, false, &flags)) break;
      }
    }
  } else {
    (void)DeleteArea(row, true, &flags);
  }
  if (areas()->count() == before) return;
  SetRange(areas()->count());
  // Keeps the row if it still exists: after deleting row 9 of 10 the focus goes to 8, and an
  // emptied list gives 0.
  FocusItem(std::min(row, std::max(0, areas()->count() - 1)));
  DrawView();
}

// Must run before the area is freed, since it reads the area's links and name. Each link is sent a
// sign-off, the name with a leading "-", addressed to "Areamgr" with that link's own mgrpwd. A
// failure is logged and the remaining links still get theirs.
void AreaListDialog::TellDownlinks(Area* area) {
  for (Link* link : area->links()) {
    if (!link->SendNetmail(editor_->sysop_name(), "Areamgr", link->record().mgrpwd,
                           "-" + area->GetAreaName())) {
      LogHook(-1, "Abmeldung nicht geschrieben: " + ADDRTOADDRSTR(link->address()), 4);
    }
    // The link's sysop learns that the area is gone (links that take
    // error notices only).
    (void)WriteNoticeNetmail(area->GetAreaName(), link->address(), NoticeCode::kAreaIsDown,
                             *editor_);
  }
}

// The result tells a run over marked areas whether to go on: false after a Cancel or when nothing
// can be deleted here, true after a deletion and also after No to the first question, which merely
// spares this area. With ask set, *flags starts at zero; otherwise earlier answers hold and the
// questions are skipped once kAskedOnce is in it.
bool AreaListDialog::DeleteArea(int index, bool ask, uint16_t* flags) {
  if (mode() == kViewOnly || areas() == nullptr) return false;
  Area* area = areas()->At(index);
  if (area == nullptr) return false;
  const bool own = OwnList();
  if (ask) *flags = 0;
  if (!(*flags & kAskedOnce)) {
    const std::string q = ask ? "Area " + area->GetAreaName() + " wirklich l\x94schen ?"
                              : std::string("markierte Area wirklich l\x94schen ?");
    const uint16_t a = MessageBox(q, mfWarning | mfYesNoCancel);
    if (a == cmNo) return true;
    if (a != cmYes) return false;
    *flags |= kAskedOnce;
    if (own && area->links().count() > 0) {
      const uint16_t d =
          MessageBox("angeklemmte Downlinks informieren?", mfConfirmation | mfYesNoCancel);
      // A Cancel here or at the question about the files leaves before anything has been changed.
      if (d != cmYes && d != cmNo) return false;
      if (d == cmYes) *flags |= kTellDownlinks;
    }
    const char base = area->record().Basetyp;
    if (own && base != '*' && base != 'H' && base != 'P') {
      const uint16_t f = MessageBox("AreaFiles l\x94schen ?", mfConfirmation | mfYesNoCancel);
      if (f != cmYes && f != cmNo) return false;
      if (f == cmYes) *flags |= kEraseFiles;
    }
  }
  const std::string name = area->GetAreaName();
  if (own && editor_->TestOption(kOptCrcDupeCheck)) {
    // Another program may have written the database since it was loaded:
    // read it again, and write it at once rather than at the end.
    CRCINIT(editor_->config_dir() + "zlmdupe.zlm");
    CRCREADDATA();
    LogHook(0, "delete Dupecheck-CRC Daten f\x81r Area " + name, 1);
    CRCDELAREA(name);
    CRCWRITEDATA();
  }
  if (own && (*flags & kTellDownlinks)) TellDownlinks(area);
  // The mark belongs to the position; left set, it would pass to the area that moves up.
  if (IsMarked(index)) ToggleMark(index);
  if (own && (*flags & kEraseFiles)) {
    std::unique_ptr<MsgBase> b =
        OpenMsgBase(area->record().Basetyp, area->GetBasePath(), area->record().Nr);
    if (b != nullptr) {
      (void)b->Erase();
      (void)DisposeMsgBase(b);
    } else {
      LogHook(-1, "AreaFiles von " + name + " nicht gefunden", 4);
    }
  }
  // An owning list gives up the area for good, while a referring one only drops its pointer. Do
  // not touch area after this.
  if (areas()->owns_items()) {
    areas()->Free(area);
  } else {
    areas()->Remove(area);
  }
  areas()->set_modified(true);
  set_modified(true);
  return true;
}

// --- inserting and copying ---

bool AreaListDialog::InsertArea() {
  if (areas() == nullptr) return false;
  // A referring list gets no new areas of its own: the operator picks from the editor's main list,
  // and only pointers are added.
  if (!areas()->owns_items()) {
    if (editor_ == nullptr) return false;
    std::unique_ptr<AreaList> chosen = AreaSelectionDialog(25, 4, 0, editor_->area_list(), editor_);
    if (chosen == nullptr) return false;
    bool any = false;
    // Insert stands before the || so that it still runs for the remaining areas once any is true.
    for (Area* a : *chosen) any = areas()->Insert(a) || any;
    chosen->RemoveAll();
    if (any) areas()->set_modified(true);
    return any;
  }
  auto fresh = std::make_unique<Area>(TODAY());
  fresh->mutable_record().Flags = kNewAreaFlags;
  if (AreaEditorDialog(fresh.get(), editor_) != cmOK) return false;
  Area* area = fresh.release();
  // The list owns the area once Insert succeeds. A refused one is still ours, hence the delete.
  if (!areas()->Insert(area)) {
    MessageBox("Area " + area->GetAreaName() + " ist bereits vorhanden", mfError | mfOKButton);
    delete area;
    return false;
  }
  areas()->set_modified(true);
  set_modified(true);
  SetRange(areas()->count());
  DrawView();
  const AreaRecord& r = area->record();
  // Offered only when the area has a group letter above the blank. A link takes part if its group
  // string contains that letter, so a link with "ABC" is connected to an area of group B.
  if (r.Group > ' ' && r.Typ != 'N' && editor_ != nullptr && editor_->link_list() != nullptr &&
      MessageBox("alle Links der Gruppe an Area anklemmen ?",
                 mfConfirmation | mfYesButton | mfNoButton) == cmYes) {
    for (Link* link : *editor_->link_list()) {
      if (link->record().group.find(r.Group) != std::string::npos) {
        (void)area->Connect(link, editor_->link_list());
      }
    }
  }
  return true;
}

void AreaListDialog::CopyFocused() {
  Area* source = FocusedArea();
  if (source == nullptr || !areas()->owns_items()) return;
  auto copy = std::make_unique<Area>(TODAY());
  // The whole record is taken over first, then the traffic fields are reset so that the copy does
  // not start with the source's counts and date.
  copy->mutable_record() = source->record();
  copy->mutable_record().Flow = 0;
  copy->mutable_record().Todayflow = 0;
  copy->mutable_record().Statdate = TODAY();
  if (source->links().count() > 0 && editor_ != nullptr && editor_->link_list() != nullptr &&
      MessageBox("angeklemmte Links des Area \x81"
                 "bernehmen?",
                 mfConfirmation | mfYesButton | mfNoButton) == cmYes) {
    for (Link* link : source->links()) (void)copy->Connect(link, editor_->link_list());
  }
  if (AreaEditorDialog(copy.get(), editor_) != cmOK) return;
  Area* area = copy.release();
  if (!areas()->Insert(area)) {
    MessageBox("Area " + area->GetAreaName() + " ist bereits vorhanden", mfError | mfOKButton);
    delete area;
    return;
  }
  areas()->set_modified(true);
  set_modified(true);
  SetRange(areas()->count());
  DrawView();
}

// --- the dialogs around the list ---

namespace {

// x moves on only for buttons that are placed, so leaving some out makes no gap. With all set, the
// five start at columns 14, 26, 38, 50 and 62. Their commands go out as broadcasts, which
// HandleEvent looks up in kSortBroadcasts.
void AddSortButtons(Dialog& d, int y, bool all) {
  d.Insert(std::make_unique<StaticText>(Rect(2, y, 14, y + 1), "sortieren->"));
  struct SortButton {
    const char* title;
    uint16_t command;
    bool window_only;
  };
  static constexpr SortButton kButtons[] = {{"~B~aseTyp", 18012, true},
                                            {"~N~ame", 18007, false},
                                            {"~G~ruppe", 18011, false},
                                            {"~L~evel", 18009, false},
                                            {"AreaN~r~", 18013, true}};
  int x = 14;
  for (const SortButton& b : kButtons) {
    if (b.window_only && !all) continue;
    d.Insert(
        std::make_unique<Button>(Rect(x, y - 1, x + 12, y + 1), b.title, b.command, bfBroadcast));
    x += 12;
  }
}

}  // namespace

std::unique_ptr<AreaList> AreaSelectionDialog(int x, int y, uint8_t mode, AreaList* areas,
                                              ConfigEditor* editor) {
  x = std::max(x, 0);
  y = std::max(y, 1);
  // This list only refers to the areas, so dropping it after a cancel leaves them untouched.
  auto chosen = std::make_unique<AreaList>(100, 100, ListOwnership::kRefers);
  uint16_t end = cmCancel;
  {
    Dialog d(Rect(x, y, x + 45, 22), "Area-Auswahl");
    d.set_help_ctx(149);
    const int h = d.height();
    d.Insert(std::make_unique<StaticText>(
        Rect(1, 1, 44, 2),
        " Typ/Base Name                                  Gruppe R/W-Level AreaNr"));
    auto* bar = d.Insert(std::make_unique<ScrollBar>(Rect(43, 2, 44, h - 5)));
    auto* list =
        d.Insert(std::make_unique<AreaListDialog>(Rect(1, 2, 43, h - 5), bar, areas, mode, editor));
    auto* search = d.Insert(std::make_unique<MessageText>(Rect(6, 0, 21, 1), ""));
    list->set_search_view(search);
    AddSortButtons(d, h - 3, false);
    d.Insert(std::make_unique<Button>(Rect(2, h - 3, 12, h - 1), "O~K~", cmOK, bfDefault));
    d.Insert(std::make_unique<Button>(Rect(14, h - 3, 28, h - 1), "~A~bbrechen", cmCancel));
    list->Select();
    end = RunModal(&d);
    // The marks live in the dialog's list view, so they are read before the block ends and d is
    // destroyed. They are collected whatever the answer was; a cancel discards them below.
    for (int i = 0; areas != nullptr && i < areas->count(); ++i) {
      if (list->IsMarked(i)) (void)chosen->Insert(areas->At(i));
    }
  }
  if (end == cmCancel || chosen->count() == 0) return nullptr;
  return chosen;
}

// Mode 0 makes the list view-only and other values make it editable; mode 2 alone brings the
// editor title and the buttons for global editing and copying. The area returned is a plain
// pointer that the caller does not own.
Area* RunAreaWindow(ConfigEditor* editor, AreaList* areas, uint8_t mode, int x, int y) {
  x = std::max(x, 0);
  y = std::max(y, 1);
  char count[16];
  std::snprintf(count, sizeof count, "%8d", areas != nullptr ? areas->count() : 0);
  const std::string title =
      std::string(mode == 2 ? " Area-Editor (" : " Area-Lister (") + count + " Eintr\x84ge)";
  Area* remembered = nullptr;
  Dialog d(Rect(x, y, 78, 22), title);
  d.set_help_ctx(149);
  const int w = d.width();
  const int h = d.height();
  d.Insert(std::make_unique<StaticText>(
      Rect(1, 1, w - 1, 2),
      "Typ/Base Name           Desc                    Gruppe R/W-Level AreaNr"));
  auto* bar = d.Insert(std::make_unique<ScrollBar>(Rect(w - 2, 2, w - 1, h - 5)));
  auto* list = d.Insert(
      std::make_unique<AreaListDialog>(Rect(1, 2, w - 2, h - 5), bar, areas, mode, editor));
  auto* search = d.Insert(std::make_unique<MessageText>(Rect(6, 0, 21, 1), ""));
  list->set_search_view(search);
  AddSortButtons(d, h - 4, true);
  // Both this button and "Abbrechen" end the dialog with cmCancel, and the result is dropped:
  // changes go straight into areas and stand either way.
  d.Insert(std::make_unique<Button>(Rect(6, h - 3, 20, h - 1), "O~K~", cmCancel));
  d.Insert(std::make_unique<Button>(Rect(24, h - 3, 39, h - 1), "~A~bbrechen", cmCancel));
  if (mode == 2) {
    d.Insert(
        std::make_unique<Button>(Rect(47, h - 3, 62, h - 1), "global~E~dit", 17002, bfBroadcast));
    d.Insert(std::make_unique<Button>(Rect(64, h - 3, 74, h - 1), "~C~opy", cmCopy, bfBroadcast));
  }
  list->Select();
  list->FocusCurrentArea();
  (void)RunModal(&d);
  // Has to be read before the return destroys d and the list view with it.
  remembered = static_cast<Area*>(const_cast<void*>(list->remembered()));
  return remembered;
}

void ConfigEditor::EditAreas() { (void)RunAreaWindow(this, area_list(), 2, 2, 1); }

// The lock is taken before editing and held until after saving, so that another task asking for it
// is turned away meanwhile. Once it is taken, a failed save also reaches the release at the end.
// An unchanged list is neither saved nor exported.
void ConfigEditor::CheckAreaIniInUse() {
  if (!LockFile(true)) {
    MessageBox("anderer Task verwendet ZLMAREA.INI", mfError | mfOKButton);
    return;
  }
  EditAreas();
  if (area_list() != nullptr && area_list()->IsModified()) {
    if (SaveAreaIni()) {
      AutoExport();
    } else {
      MessageBox("zlmarea.ini konnte nicht geschrieben werden", mfError | mfOKButton);
    }
  }
  LockFile(false);
}
