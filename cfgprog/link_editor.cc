// The link list dialog, the link record dialog, CheckLinkExists and the
// link template ("ZLMLNK00.INI", the older binary "ZLMLNK00.ZLM").

#include "cfgprog/link_editor.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "baselib/log_hook.h"
#include "baselib/text.h"
#include "cfgprog/area_dialogs.h"
#include "cfgprog/config_editor.h"
#include "cfgprog/group_dialogs.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/data_file_header.h"
#include "config/link.h"
#include "config/link_list.h"
#include "engine/route.h"
#include "msgstore/byte_codec.h"
#include "msgstore/file_tools.h"
#include "msgstore/ini_file.h"
#include "tui/application.h"
#include "tui/button.h"
#include "tui/cluster.h"
#include "tui/history.h"
#include "tui/menu.h"
#include "tui/message_box.h"
#include "tui/scroll_bar.h"
#include "tui/static_text.h"

using namespace tui;

// Sort order shared by the link list views. The sort buttons store it here through HandleEvent,
// and the LinkListView constructor sorts a list whose own key differs, so an order picked in one
// window also holds for the next one opened.
uint8_t g_link_sort_key = 0;

namespace {

constexpr char kListHeader[] =
    " Name                       NodeNr              Gruppe         Level on";
// History ids of the link editor's input lines.
constexpr uint16_t kHistAka = 175;
constexpr uint16_t kHistPassword = 174;
constexpr uint16_t kHistPacker = 148;
constexpr uint16_t kHistCapability = 176;
// The old template file is small; anything bigger is not one.
constexpr int64_t kMaxTemplateFile = 64 * 1024;

// Pads or cuts to exactly n characters: with n = 4, "ab" becomes "ab  " and "abcdef" becomes
// "abcd". The cut has to come first, otherwise n - s.size() would wrap around to a huge size_t.
std::string PadRight(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  s.append(n - s.size(), ' ');
  return s;
}

// Unlike PadRight this one does not cut: a text longer than n comes back whole and pushes the
// later columns to the right.
std::string PadLeft(const std::string& s, size_t n) {
  return s.size() >= n ? s : std::string(n - s.size(), ' ') + s;
}

// Without an application the answer is cmCancel, so the callers take the path that leaves their
// data as it was.
uint16_t RunModal(View& v) {
  Application* app = App();
  return app != nullptr ? app->ExecView(&v) : cmCancel;
}


// The link's areas as a list of their own: what the operator leaves in it
// the link is connected to, what he takes out it is disconnected from.
void EditAreasOfLink(Link* link, ConfigEditor* editor) {
  AreaList* all = editor->area_list();
  if (all == nullptr) return;
  // Holds the same Area pointers as the main list, not copies, which is why the loop after the
  // window can look each area up in it again.
  AreaList mine(100, 100, ListOwnership::kRefers);
  for (Area* a : *all) {
    if (a->links().FindByAddress(link->address()) != nullptr) (void)mine.Insert(a);
  }
  (void)RunAreaWindow(editor, &mine, ListEditor::kEdit, 0, 1);
  // The window's result is not looked at. Only the contents of the list afterwards count, compared
  // with the links each area holds.
  for (Area* a : *all) {
    const bool listed = mine.IndexOf(a) >= 0;
    const bool connected = a->links().FindByAddress(link->address()) != nullptr;
    if (listed && !connected) {
      (void)a->Connect(link, editor->link_list());
    } else if (!listed && connected) {
      (void)a->Disconnect(link);
    } else {
      // Listed and connected, or neither: nothing to change, and skipping here keeps the area's
      // modified flag as it was.
      continue;
    }
    a->set_modified(true);
    all->set_modified(true);
  }
  // Takes the borrowed areas out before the list goes out of scope; they still belong to the main
  // list.
  mine.RemoveAll();
}

// A new link with a copy of the source's record (or an empty one).
std::unique_ptr<Link> NewLinkFrom(const Link* source) {
  auto link = std::make_unique<Link>();
  if (source != nullptr) {
    LinkRecord r = source->record();
    // The record is assigned with the new link's own address, so the assignment leaves the address
    // unchanged. The real change is then made by SetAddress. LinkEditorDialog stores its copy the
    // same way.
    const FtnAddress address = r.Address;
    r.Address = link->address();
    link->mutable_record() = r;
    link->SetAddress(address);
  }
  return link;
}

// Connects the link to the areas its level and group letters admit. Areas that fail a test are
// skipped; connections that already exist are not removed.
void ConnectToGroupAreas(ConfigEditor* editor, Link* link) {
  AreaList* areas = editor->area_list();
  if (areas == nullptr) return;
  const std::string& group = link->record().group;
  // A '*' anywhere in the group text stands for all groups and also lets in areas that have no
  // group.
  const bool all = group.find('*') != std::string::npos;
  for (Area* a : *areas) {
    const AreaRecord& r = a->record();
    // Bad and dupe areas take no links; asking would only log a refusal.
    if (r.Typ == kAreaBad || r.Typ == kAreaDupe) continue;
    // Equal levels pass: a link with level 10 gets an area with ReadLevel 10, but not one with 11.
    if (r.ReadLevel > link->record().level) continue;
    // With the groups "AB" an area of group B passes, while one of group C or without a group is
    // skipped.
    if (!all && (r.Group == 0 || group.find(r.Group) == std::string::npos)) continue;
    (void)a->Connect(link, editor->link_list());
  }
}

}  // namespace

// --- texts ---

std::string LinkListTitle(const LinkList* list) {
  const std::string count = list != nullptr ? PadLeft(std::to_string(list->count()), 8) : "0";
  return "Link Setup (" + count + " Eintr\x84ge)";
}

// Builds one row from fixed-width columns. Variant 0 is 71 characters wide (1+25+2+20+15+5+3);
// variant 1 drops the gap after the name and the active column and needs 66. A negative max_len
// means no limit.
std::string LinkEntryText(const Link& link, bool marked, uint8_t variant, int max_len) {
  const LinkRecord& r = link.record();
  std::string s = marked ? "\xFB" : " ";
  s += PadRight(r.sysop.substr(0, 25), 25);
  if (variant == 0) s += "  ";
  s += PadRight(ADDRTOADDRSTR(r.Address), 20);
  s += PadRight(r.group, 15);
  s += PadLeft(std::to_string(r.level), 5);
  if (variant == 0) s += link.TestFlag(LinkFlag::kActive) ? "  X" : "  -";
  if (max_len >= 0 && s.size() > static_cast<size_t>(max_len)) s.resize(max_len);
  return s;
}

// Counterpart of CapabilityOf. Values other than 2 and 3 are shown as "*", and "*" is read back as
// 0.
std::string CapabilityText(uint16_t capability) {
  if (capability == 2) return "2";
  if (capability == 3) return "2+";
  return "*";
}

// Blanks around the text do not matter. Whatever is neither "2" nor "2+", an empty field included,
// gives 0.
uint16_t CapabilityOf(const std::string& text) {
  const std::string t = TRIM(text);
  if (t == "2") return 2;
  if (t == "2+") return 3;
  return 0;
}

// An empty password passes, since there is no character to object to; that is how a link goes
// without one.
bool PasswordCharsOk(const std::string& password) {
  return std::all_of(password.begin(), password.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // Leaves visible ASCII only, 0x21 to 0x7E, so blanks, control characters and umlauts are
    // refused.
    if (u < 0x21 || u > 0x7E) return false;
    return std::string_view("[]=;,\"").find(c) == std::string_view::npos;
  });
}

// The position of a name in the table is the bit number of its flag: "Notify" has index 9, so it
// is the fifth box of column 1 and bit 9 of the record's flags. Reordering the names would give
// stored flags another meaning.
std::vector<std::string> LinkFlagColumn(int column) {
  static const char* const kNames[15] = {"aktiv",
                                         "check PktPasswort",
                                         "Fehlermsgs senden",
                                         "darf Area erzeugen",
                                         "UplinkMgr ok",
                                         "pack Netmail",
                                         "pack HOLD Netmail",
                                         "ARCmail auff\x81llen",
                                         "AutoConnect Newarea",
                                         "Notify",
                                         "Fileattach erlaubt",
                                         "Mgr: PWD \x84ndern ok",
                                         "Mgr: New Area Info",
                                         "Arcmail0.60 Packet",
                                         "Read Only"};
  // There is no range check: column must be 0, 1 or 2, or the pointers leave the table of 15
  // names.
  return std::vector<std::string>(kNames + column * 5, kNames + column * 5 + 5);
}

// --- the list view ---

class LinkListItems : public EditorList {
 public:
  LinkListItems(LinkList* list, ConfigEditor* editor) : list_(list), editor_(editor) {}
  int Count() const override { return list_->count(); }
  const void* Item(int index) const override { return list_->At(index); }
  // Gives the row without a mark and in variant 0; the marks and the current variant are known
  // only to the view, which builds its rows in LinkListView::GetText.
  std::string Text(int index, int max_len) override {
    Link* l = list_->At(index);
    return l != nullptr ? LinkEntryText(*l, false, 0, max_len) : std::string();
  }
  // From the main list the link goes everywhere; from a sub-list only
  // there (the main list still owns it).
  void Delete(int index) override {
    Link* l = list_->At(index);
    if (l == nullptr) return;
    // The comparison is by list identity. CheckLinkExists also disconnects the link from the areas
    // and frees it, so l must not be used after that call.
    if (editor_ != nullptr && list_ == editor_->link_list()) {
      (void)editor_->CheckLinkExists(l);
    } else {
      (void)list_->Remove(l);
    }
  }

 private:
  LinkList* list_;
  ConfigEditor* editor_;
};

// ListEditor takes items_.get() in its constructor, so the adapter is held in a base that has to
// be built before ListEditor. A plain member of LinkListView would come into being too late.
LinkListItemsHolder::LinkListItemsHolder(LinkList* list, ConfigEditor* editor)
    : items_(std::make_unique<LinkListItems>(list, editor)) {}

LinkListItemsHolder::~LinkListItemsHolder() = default;

LinkListView::LinkListView(const Rect& bounds, ScrollBar* vbar, LinkList* list,
                           ConfigEditor* editor, Mode mode)
    : LinkListItemsHolder(list, editor),
      ListEditor(bounds, vbar, items_.get(), editor, mode),
      links_(list),
      editor_(editor) {
  // Sorts only if the list is not in the shared order yet.
  if (g_link_sort_key != links_->sort_key()) links_->SortBy(g_link_sort_key);
  set_edit_proc([this](int index, void*) {
    Link* l = links_->At(index);
    if (l == nullptr) return cmCancel;
    // An accepted edit may have changed the name, address or level the list is sorted by, so the
    // list is sorted again; Resort keeps the focus on the edited link.
    const uint16_t r = LinkEditorDialog(l, editor_);
    if (r != cmCancel) Resort(links_->sort_key());
    return r;
  });
}

// Only ever raises the main list's flag: a view over an unchanged sub-list
// must not hide changes made elsewhere.
LinkListView::~LinkListView() {
  LinkList* main = editor_ != nullptr ? editor_->link_list() : nullptr;
  if (main != nullptr && (links_->IsModified() || modified())) main->set_modified(true);
}

std::string LinkListView::GetText(int item, int max_len) {
  Link* l = links_->At(item);
  if (l == nullptr) return {};
  return LinkEntryText(*l, IsMarked(item), variant_, max_len);
}

// The range has to follow the count first, so that the drawing matches links that were added or
// removed.
void LinkListView::Refresh() {
  SetRange(links_->count());
  DrawView();
}

void LinkListView::Resort(uint8_t key) {
  // The row number means nothing after sorting, so the focused link is remembered by pointer and
  // looked up again: a link that moves from row 7 to row 2 takes the focus with it.
  const void* keep = links_->At(focused());
  links_->SortBy(key);
  for (int i = 0; i < links_->count(); ++i) {
    if (links_->At(i) == keep) FocusItem(i);
  }
  Refresh();
}

// Broadcasts come from the dialog's buttons and are handled with or without the focus; keys count
// only while the view has it. What is not handled here goes on to ListEditor.
void LinkListView::HandleEvent(Event& e) {
  if (e.what == evBroadcast) {
    if (e.command >= cmSortNone && e.command <= 18013) {
      static constexpr uint8_t kKeys[] = {kLinkSortNone, kLinkSortSurname, kLinkSortAddress,
                                          kLinkSortLevel, kLinkSortSysop};
      // k is an index into kKeys, so the sort commands must be numbered in the order of that
      // table. The test for k < 5 keeps the access inside it.
      const int k = e.command - cmSortNone;
      if (k < 5) g_link_sort_key = kKeys[k];
      // Marks belong to row numbers. Kept across the sort, they would sit on other links.
      ClearMarks();
      Resort(g_link_sort_key);
      ClearEvent(e);
      return;
    }
    if (e.command == cmCopy) {
      ClearEvent(e);
      CopyFocused();
      return;
    }
    if (e.command == cmGlobalLinkEdit) {
      ClearEvent(e);
      if (MarkedCount() > 0) {
        GlobalLinkEditor(*this);
        DrawView();
      } else {
        MessageBox("keine Links markiert", mfConfirmation | mfOKButton);
      }
      return;
    }
  } else if (e.what == evKeyDown && IsFocused()) {
    const KeyCode k = e.key_code;
    bool handled = true;
    // There are just two variants, so both arrow keys do the same: they switch to the other one.
    if (k == kbRight || k == kbLeft) {
      variant_ = variant_ == 0 ? 1 : 0;
      DrawView();
    } else if (k == kbIns && mode() == kEdit) {
      // The Ins key depends on the mode: in kEdit it creates a link, in kDelete it takes existing
      // ones from the main list. In other modes the key stays unhandled and reaches ListEditor.
      InsertNew();
    } else if (k == kbIns && mode() == kDelete) {
      InsertFromMainList();
    } else if (k == kbF9 && mode() != kViewOnly) {
      PickGroup();
    } else if (k == AltKey('t')) {
      TagLinks();
      DrawView();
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

// Changes the stored link directly, with no copy and no OK step in between. An empty choice ends
// it without a change, so the group cannot be cleared this way.
void LinkListView::PickGroup() {
  Link* l = links_->At(focused());
  if (l == nullptr) return;
  const std::string chosen = SelectAreaGroups(2, 10, 0, l->record().group);
  if (chosen.empty()) return;
  // Fifteen characters is also the width of the group column in LinkEntryText and of the group
  // field in the record dialog.
  l->mutable_record().group = chosen.substr(0, 15);
  l->set_modified(true);
  set_modified(true);
  DrawView();
}

void LinkListView::CopyFocused() {
  Link* source = links_->At(focused());
  if (source == nullptr) return;
  // The copy starts with the source's address. The operator has to enter another one, because
  // LinkEditorDialog turns down an address that a different link in the main list already has.
  std::unique_ptr<Link> copy = NewLinkFrom(source);
  if (LinkEditorDialog(copy.get(), editor_) == cmCancel) return;
  Link* added = copy.get();
  // The unique_ptr gives up the link only after the list has taken it. If Insert refuses, the copy
  // is destroyed on return; the raw pointer is for the use after the release.
  if (!links_->Insert(added)) return;
  (void)copy.release();
  set_modified(true);
  Refresh();
  // The literal is split after \x81 because a hex escape takes in all hex digits that follow, and
  // the "be" of the next word would become part of it.
  if (MessageBox("bestellte Area \x81"
                 "bernehmen",
                 mfConfirmation | mfYesButton | mfNoButton) != cmYes) {
    return;
  }
  AreaList* areas = editor_->area_list();
  if (areas == nullptr) return;
  // Repeats the source's connections: the new link is connected to each area that has the source's
  // address among its links.
  for (Area* a : *areas) {
    if (a->links().FindByAddress(source->address()) != nullptr) {
      (void)a->Connect(added, editor_->link_list());
    }
  }
}

// Starts from the link template. If there is none, NewLinkFrom gets null and returns an empty
// link.
void LinkListView::InsertNew() {
  editor_->LoadLinkTemplate();
  std::unique_ptr<Link> link = NewLinkFrom(editor_->link_template());
  if (LinkEditorDialog(link.get(), editor_) == cmCancel) return;
  Link* added = link.get();
  if (!links_->Insert(added)) return;
  (void)link.release();
  set_modified(true);
  Refresh();
  // The offer to connect makes sense only for a link with a group, and only in the main list.
  if (added->record().group.empty() || links_ != editor_->link_list()) return;
  if (MessageBox("an alle Areas der Gruppe anklemmen\rReadlevel wird beachtet",
                 mfConfirmation | mfYesButton | mfNoButton) == cmYes) {
    ConnectToGroupAreas(editor_, added);
  }
}

void LinkListView::InsertFromMainList() {
  std::optional<std::vector<Link*>> chosen =
      LinkListDialog(1, 1, "", editor_->link_list(), kViewOnly, editor_);
  // No value means the dialog was cancelled. An empty vector is possible too and merely redraws
  // the list.
  if (!chosen) return;
  for (Link* l : *chosen) {
    // A link the list refuses does not count as a change. Only the pointer is added here, the link
    // remains the main list's.
    if (links_->Insert(l)) set_modified(true);
  }
  Refresh();
}

// Each menu choice only builds a rule; the loop at the end applies it to the rows. Cancelling the
// menu or an input box returns before any mark is touched.
void LinkListView::TagLinks() {
  enum : uint16_t { kGroup = 18101, kNode, kUseAka, kLevel, kPacker, kNoTraffic };
  const uint16_t choice = ExecPopupMenu(
      Rect(20, 2, 60, 20),
      {Item("~G~ruppe", kGroup, 0, 150), Item("~N~odenr", kNode, 0, 150),
       Item("~U~seaka", kUseAka, 0, 150), Item("~L~evel", kLevel, 0, 150),
       Item("~P~acker", kPacker, 0, 150), Separator(), Item("~0~ Traffik", kNoTraffic, 0, 150)});
  std::function<bool(const Link&)> rule;
  std::string text;
  if (choice == kGroup) {
    text = "*";
    if (InputBox("Gruppe markieren", "Gruppe(n)", &text, 58) != cmOK) return;
    // Capturing by reference works here because text lives until the function ends, after the loop
    // that calls the rule.
    rule = [&](const Link& l) { return l.InGroups(text); };
  } else if (choice == kUseAka) {
    if (InputBox("markieren per Absenderaka", "Absenderaka", &text, 30) != cmOK) return;
    FtnAddress aka{};
    (void)ADDRSTRTOADDR(text, aka);
    // aka is captured by value since it ends with this branch, before the loop calls the rule;
    // level and packer below are captured the same way for that reason.
    rule = [aka](const Link& l) { return SAMEADDR(l.record().useaka, aka); };
  } else if (choice == kLevel) {
    text = "10";
    if (InputBox("Links mit Level markieren", "Level", &text, 5) != cmOK) return;
    uint16_t level = 0;
    (void)STR2WORD(text, level);
    rule = [level](const Link& l) { return l.record().level == level; };
  } else if (choice == kPacker) {
    // Empty input has to stop here, because the next line reads the first character.
    if (InputBox("Link mit Packer markieren", "Packer", &text, 1) != cmOK || text.empty()) return;
    const char packer = STUPCASE(text)[0];
    rule = [packer](const Link& l) { return l.record().packer == packer; };
  } else if (choice == kNoTraffic) {
    rule = [](const Link& l) { return l.record().flow == 0; };
  } else {
    return;
  }
  // Rows from kMaxMarks on cannot carry a mark and are left out.
  for (int i = 0; i < std::min(links_->count(), kMaxMarks); ++i) {
    // Without the IsMarked test ToggleMark would switch off marks set earlier. As it is, several
    // runs add up, for example first a group and then a level.
    if (!IsMarked(i) && rule(*links_->At(i))) ToggleMark(i);
  }
}

// --- the list dialog ---

std::optional<std::vector<Link*>> LinkListDialog(int x, int y, std::string title, LinkList* list,
                                                 uint8_t mode, ConfigEditor* editor) {
  // The right and bottom edges are fixed at 78 and 22, so x and y also set the size: x = 2 gives a
  // width of 76, a larger x a narrower list.
  if (x < 1) x = 0;
  if (y < 1) y = 1;
  if (title.empty()) title = LinkListTitle(list);
  // Stands in for a missing list, so that the rest needs no null test. It is declared before the
  // dialog because the view's destructor still reads its list.
  LinkList none(10, 10, ListOwnership::kRefers);
  if (list == nullptr) list = &none;
  Dialog d(Rect(x, y, 78, 22), title);
  const int w = d.width();
  const int h = d.height();
  d.Insert(std::make_unique<StaticText>(Rect(1, 1, w - 1, 2), kListHeader));
  auto* bar = d.Insert(std::make_unique<ScrollBar>(Rect(w - 2, 2, w - 1, h - 5)));
  auto* view = d.Insert(std::make_unique<LinkListView>(Rect(1, 2, w - 2, h - 5), bar, list, editor,
                                                       static_cast<ListEditor::Mode>(mode)));
  view->set_help_ctx(151);
  const int by = h - 5;
  d.Insert(std::make_unique<Button>(Rect(6, by, 18, by + 2), "O~K~", cmOK, bfDefault));
  d.Insert(std::make_unique<Button>(Rect(23, by, 36, by + 2), "~A~bbrechen", cmCancel));
  // The two buttons that change links are offered in edit mode only.
  if (mode == ListEditor::kEdit) {
    d.Insert(std::make_unique<Button>(Rect(41, by, 55, by + 2), "global~E~dit", cmGlobalLinkEdit,
                                      bfBroadcast));
    d.Insert(std::make_unique<Button>(Rect(60, by, 68, by + 2), "~C~opy", cmCopy, bfBroadcast));
  }
  const int sy = h - 3;
  d.Insert(std::make_unique<StaticText>(Rect(2, sy, 14, sy + 1), "sortieren->"));
  const std::pair<const char*, uint16_t> sorts[] = {{"~N~ame", cmSortName},
                                                    {"~V~orname", cmSortFirstName},
                                                    {"NodeN~r~", cmSortAddress},
                                                    {"~L~evel", cmSortLevel}};
  int sx = 15;
  for (const auto& [name, command] : sorts) {
    // A narrow list (the one that connects links to an area) shows fewer.
    if (sx + 12 > w - 1) break;
    d.Insert(std::make_unique<Button>(Rect(sx, sy, sx + 12, sy + 2), name, command, bfBroadcast));
    sx += 14;
  }
  view->Select();
  // Cancel gives no value, which callers can tell apart from OK with nothing chosen, an empty
  // vector.
  if (RunModal(d) == cmCancel) return std::nullopt;
  std::vector<Link*> chosen;
  for (int i = 0; i < std::min(list->count(), ListEditor::kMaxMarks); ++i) {
    if (view->IsMarked(i)) chosen.push_back(list->At(i));
  }
  // With no row marked, the link the view remembers is taken as the choice.
  if (chosen.empty() && view->remembered() != nullptr) {
    // Found by identity: the remembered link may have been deleted since.
    for (Link* l : *list) {
      if (l == view->remembered()) chosen.push_back(l);
    }
  }
  return chosen;
}

// --- the record dialog ---

namespace {

// Pointers to views the dialog owns. They are valid only as long as the dialog exists, so their
// values must be read before it is destroyed.
struct EditorViews {
  View* first = nullptr;
  CheckBoxes* flags[3] = {};
  CheckBoxes* echo = nullptr;
  CheckBoxes* reply = nullptr;
  InputLine* capability = nullptr;
};

// Puts the label in columns 2 to 19 of the row and hands the field to the dialog, which owns it
// from then on. The returned pointer is for further setup; a help value of 0 sets no help context.
template <class T>
T* Field(Dialog& d, int row, const char* label, std::unique_ptr<T> field, uint16_t help = 0) {
  d.Insert(std::make_unique<StaticText>(Rect(2, row, 19, row + 1), label));
  T* f = d.Insert(std::move(field));
  if (help != 0) f->set_help_ctx(help);
  return f;
}

// The history button takes the three columns right of the line: for a field ending at column 45 it
// covers 45 to 48.
void WithHistory(Dialog& d, InputLine* line, uint16_t id) {
  const Rect b = line->bounds();
  d.Insert(std::make_unique<History>(Rect(b.bx, b.ay, b.bx + 3, b.by), line, id));
}

// The fields are bound to r by pointer, so the record has to outlive the dialog. Pkt Capability is
// the exception: it is edited as text and translated back in RunLinkDialog.
void AddLeftColumn(Dialog& d, LinkRecord& r, EditorViews& v) {
  auto at = [](int row, int right) { return Rect(21, row, right, row + 1); };
  auto* first =
      Field(d, 1, "SysopName", std::make_unique<StringField>(at(1, 55), 40, &r.sysop, 41));
  Field(d, 2, "Notiz", std::make_unique<StringField>(at(2, 55), 40, &r.comment, 41), 173);
  Field(d, 3, "NodeNummer", std::make_unique<AddressField>(at(3, 45), &r.Address));
  WithHistory(d,
              Field(d, 4, "AbsenderAka", std::make_unique<AddressField>(at(4, 45), &r.useaka), 75),
              kHistAka);
  auto* pkt = Field(d, 5, "PacketPasswort",
                    std::make_unique<StringField>(at(5, 32), 9, &r.pktpwd, 10), 174);
  pkt->SetValidator(std::make_unique<UpperCaseValidator>());
  // Both password fields use the same history id, so a password entered for one is offered for the
  // other as well.
  WithHistory(d, pkt, kHistPassword);
  auto* mgr =
      Field(d, 6, "AreaMgrPwd", std::make_unique<StringField>(at(6, 38), 15, &r.mgrpwd, 16), 175);
  mgr->SetValidator(std::make_unique<UpperCaseValidator>());
  WithHistory(d, mgr, kHistPassword);
  Field(d, 7, "Gruppe    [F2]", std::make_unique<StringField>(at(7, 38), 15, &r.group, 16), 99)
      ->SetPicker(std::make_unique<GroupPicker>());
  Field(d, 8, "Security Level", std::make_unique<WordField>(at(8, 28), 5, &r.level));
  auto* packer = Field(d, 9, "Packer", std::make_unique<CharField>(at(9, 24), 1, &r.packer), 148);
  packer->SetValidator(std::make_unique<UpperCaseValidator>());
  WithHistory(d, packer, kHistPacker);
  v.capability = Field(d, 10, "Pkt Capability", std::make_unique<InputLine>(at(10, 26), 2), 176);
  v.capability->SetText(CapabilityText(r.Capability));
  WithHistory(d, v.capability, kHistCapability);
  Field(d, 11, "max. Packet Size", std::make_unique<LongField>(at(11, 33), 10, &r.MaxPktSize), 177);
  Field(d, 12, "max. Archiv Size", std::make_unique<LongField>(at(12, 33), 10, &r.MaxZipSize), 178);
  v.first = first;
}

void AddFlagBoxes(Dialog& d, const LinkRecord& r, EditorViews& v) {
  for (int c = 0; c < 3; ++c) {
    const std::vector<std::string> names = LinkFlagColumn(c);
    const int x = 2 + c * 25;
    v.flags[c] = d.Insert(std::make_unique<CheckBoxes>(Rect(x, 14, x + 25, 19), names));
    // Each column shows five bits of the flags: bit 7 lands in column 1 as its third box.
    // RunLinkDialog puts the bits together again with the same shifts.
    v.flags[c]->set_value((r.flags >> (c * 5)) & 0x1F);
  }
}

void AddRightColumn(Dialog& d, const LinkRecord& r, ConfigEditor* editor, EditorViews& v) {
  const std::vector<std::string> flavours{"Hold", "Direct", "Crash"};
  d.Insert(std::make_unique<StaticText>(Rect(58, 1, 76, 2), "Echo-Pkt Status"));
  v.echo = d.Insert(std::make_unique<CheckBoxes>(Rect(57, 2, 75, 5), flavours));
  // FlowStatus holds two sets of flavours, the echo packets in the low half and the replies in the
  // upper. 0x21 ticks Hold for echo and Direct for replies.
  v.echo->set_value(r.FlowStatus & 0x7);
  v.echo->set_help_ctx(201);
  d.Insert(std::make_unique<StaticText>(Rect(58, 6, 76, 7), "Antwortmsg Status"));
  v.reply = d.Insert(std::make_unique<CheckBoxes>(Rect(57, 7, 75, 10), flavours));
  v.reply->set_value((r.FlowStatus >> 4) & 0x7);
  v.reply->set_help_ctx(201);
  d.Insert(std::make_unique<StaticText>(Rect(57, 11, 76, 12), "Route Netmails To:"));
  // Worked out once while the dialog is built, from the address in the record; typing a new
  // address does not update the shown route.
  Link* route = editor != nullptr ? RouteNetmail(*editor, r.Address) : nullptr;
  d.Insert(std::make_unique<StaticText>(
      Rect(57, 12, 76, 13), route != nullptr ? ADDRTOADDRSTR(route->address()) : "unknown"));
  d.Insert(std::make_unique<StaticText>(Rect(55, 20, 76, 21), "Last Packet received"));
  const std::string date = r.LastInDate > 0 ? DATETOSTRING(r.LastInDate) : "--.--.--";
  d.Insert(std::make_unique<StaticText>(Rect(55, 21, 76, 22), "      " + date));
}

// One run of the dialog over the copy; the check boxes and the capability
// go into the copy afterwards (the bound fields when the dialog closes).
uint16_t RunLinkDialog(LinkRecord* copy, bool area_list_ok, ConfigEditor* editor) {
  EditorViews v;
  uint32_t flag_bits = 0;
  uint8_t echo = 0, reply = 0;
  std::string capability;
  uint16_t result;
  {
    // The block ends the dialog's life before the copy is completed. What the unbound views hold
    // is therefore saved in local variables inside it.
    Dialog d(Rect(1, 0, 78, 23), "Link-Editor");
    AddLeftColumn(d, *copy, v);
    AddFlagBoxes(d, *copy, v);
    AddRightColumn(d, *copy, editor, v);
    d.Insert(std::make_unique<Button>(Rect(3, 20, 16, 22), "O~K~", cmOK, bfDefault));
    d.Insert(std::make_unique<Button>(Rect(18, 20, 31, 22), "~a~bbrechen", cmCancel));
    d.Insert(std::make_unique<Button>(Rect(33, 20, 47, 22), "Area-~L~ist", cmAreaList))
        ->SetEnabled(area_list_ok);
    v.first->Select();
    result = RunModal(d);
    // Read after cancel as well; that does no harm, since it only reaches the caller's copy, which
    // is then dropped.
    for (int c = 0; c < 3; ++c) flag_bits |= (v.flags[c]->value() & 0x1F) << (c * 5);
    echo = static_cast<uint8_t>(v.echo->value() & 0x7);
    reply = static_cast<uint8_t>(v.reply->value() & 0x7);
    capability = v.capability->text();
  }
  // Only the 15 bits that have boxes are replaced, higher ones survive: 0x18003 with just boxes 0
  // and 2 ticked becomes 0x18005.
  copy->flags = (copy->flags & ~0x7FFFu) | flag_bits;
  copy->FlowStatus = static_cast<uint8_t>(echo | (reply << 4));
  copy->Capability = CapabilityOf(capability);
  return result;
}

void FillHistories(const LinkRecord& r, ConfigEditor* editor) {
  // The own addresses may have changed since the last dialog, so this history is rebuilt each
  // time. Packers and capabilities are filled in only while their history is empty, which keeps
  // entries added later.
  HistoryStore::Clear(kHistAka);
  if (editor != nullptr) {
    for (auto it = editor->akas().rbegin(); it != editor->akas().rend(); ++it) {
      HistoryStore::Add(kHistAka, ADDRTOADDRSTR(*it));
    }
  }
  if (!r.pktpwd.empty()) HistoryStore::Add(kHistPassword, r.pktpwd);
  if (!r.mgrpwd.empty()) HistoryStore::Add(kHistPassword, r.mgrpwd);
  if (HistoryStore::Get(kHistPacker).empty()) {
    for (const char* p :
         {"S SQZ", "O ZOO", "H HYP", "U UC2", "R RAR", "A ARC", "L LHA", "J ARJ", "Z Zip"}) {
      HistoryStore::Add(kHistPacker, p);
    }
  }
  if (HistoryStore::Get(kHistCapability).empty()) {
    for (const char* c : {"2+", "2", "*"}) HistoryStore::Add(kHistCapability, c);
  }
}

// A sender address that is none of ours is replaced, with a message.
void CheckSenderAka(LinkRecord* r, ConfigEditor* editor) {
  // Without own addresses there is nothing to choose from, and akas.front() below needs at least
  // one.
  if (editor == nullptr || editor->akas().empty()) return;
  const std::vector<FtnAddress>& akas = editor->akas();
  // A zone or net of 0 counts as not filled in. The first own address in the link's zone is taken,
  // or the first of all if no zone matches.
  if (r->useaka.zone == 0 || r->useaka.net == 0) {
    auto it = std::find_if(akas.begin(), akas.end(),
                           [&](const FtnAddress& a) { return a.zone == r->Address.zone; });
    r->useaka = it != akas.end() ? *it : akas.front();
    MessageBox(
        "Absender-Aka nicht korrekt!\r\n" + ADDRTOADDRSTR(r->useaka) + " wurde automatisch gesetzt",
        mfInformation | mfOKButton);
  } else if (!editor->IsOwnAka(r->useaka)) {
    r->useaka = akas.front();
    MessageBox("angegebene Absender-Aka ist nicht als eigene Aka installiert\r\n" +
                   ADDRTOADDRSTR(r->useaka) + " autom. gesetzt",
               mfError | mfOKButton);
  }
}

}  // namespace

// Works on a copy of the record and writes it to the link only after OK and all checks, so a
// cancel leaves the record alone. Returns cmCancel for a null link too.
uint16_t LinkEditorDialog(Link* link, ConfigEditor* editor) {
  if (link == nullptr) return cmCancel;
  LinkRecord copy = link->record();
  // True only if the main list holds this very link. A new link, a fresh copy or the template is
  // not in it yet, so the Area-List button stays disabled for them.
  const bool area_list_ok = editor != nullptr && editor->FindLink(link->address()) == link;
  FillHistories(copy, editor);
  uint16_t result;
  for (;;) {
    result = RunLinkDialog(&copy, area_list_ok, editor);
    if (result == cmAreaList) {
      // Changes made there apply to the areas at once and stay even if this dialog is cancelled
      // later. The copy keeps what was typed so far, and the dialog opens again with it.
      EditAreasOfLink(link, editor);
      continue;
    }
    // Opens the dialog again with the entries kept, so only the password has to be corrected.
    if (result != cmCancel && (!PasswordCharsOk(copy.pktpwd) || !PasswordCharsOk(copy.mgrpwd))) {
      MessageBox("Passwort mit unzul\x84ssigen Zeichen", mfError | mfOKButton);
      continue;
    }
    if (result != cmCancel && editor != nullptr) {
      Link* other = editor->FindLink(copy.Address);
      // Finding the link itself is fine, its address is simply unchanged. A different link with
      // that address ends the dialog as a cancel, and the entries are lost.
      if (other != nullptr && other != link) {
        MessageBox("Link mit gleicher Nodenummer existiert bereits", mfError | mfCancelButton);
        result = cmCancel;
      }
    }
    if (result == cmOK || result == cmCancel) break;
  }
  if (result == cmCancel) return cmCancel;
  // Has to wait until the address is final, because the replacement is chosen by the zone of
  // copy.Address.
  CheckSenderAka(&copy, editor);
  const FtnAddress address = copy.Address;
  // As in NewLinkFrom, the record goes in under the old address and SetAddress makes the change.
  copy.Address = link->address();
  link->mutable_record() = copy;
  link->SetAddress(address);
  link->set_modified(true);
  return result;
}

// --- ConfigEditor: links and the template ---

void ConfigEditor::EditLinks() {
  (void)LinkListDialog(2, 1, "", link_list(), ListEditor::kEdit, this);
}

// More than a check: disconnects the link from all areas and deletes it from the main list.
// Returns true only if the list contained it; after that the pointer must not be used again.
bool ConfigEditor::CheckLinkExists(Link* link) {
  if (link == nullptr) return false;
  // This has to come before Free, as Disconnect still needs the link. It also happens when the
  // link then turns out not to be in the main list.
  if (area_list() != nullptr) {
    for (Area* a : *area_list()) (void)a->Disconnect(link);
  }
  if (link_list() != nullptr && link_list()->IndexOf(link) >= 0) {
    (void)link_list()->Free(link);
    link_list()->set_modified(true);
    return true;
  }
  MessageBox("Link nicht vorhanden", mfError | mfOKButton);
  return false;
}

void ConfigEditor::LoadLinkTemplate() {
  // Loaded at most once. As long as no template is found the pointer stays null, and the next call
  // looks for the files again.
  if (link_template_ != nullptr) return;
  const std::string old_file = config_dir() + kLinkTemplateOld;
  // The old file takes precedence over the INI file. If it cannot be read it is left in place, and
  // the INI file is not tried in its stead.
  if (FileExists(old_file)) {
    // The old file goes only once its contents are safe in the INI file.
    if (ReadLinkTemplateCache()) {
      SaveLinkTemplate();
      if (FileExists(config_dir() + kLinkTemplateIni)) (void)EraseFile(old_file);
    }
    return;
  }
  const std::string ini_file = config_dir() + kLinkTemplateIni;
  if (!FileExists(ini_file)) return;
  IniFile ini = IniFile::Load(ini_file);
  const std::string section = ini.SectionName(1);
  if (section.empty()) return;
  auto link = std::make_unique<Link>();
  (void)link->ReadIni(ini, section, kLinkTemplateIni);
  // link_template_ is a plain pointer, so the link is handed over only once it has been read.
  link_template_ = link.release();
}

// Returns true only if it has set link_template_; on any failure the template stays null and the
// half-read link is destroyed.
bool ConfigEditor::ReadLinkTemplateCache() {
  const std::string path = config_dir() + kLinkTemplateOld;
  if (link_template_ != nullptr || !FileExists(path)) return false;
  const int64_t size = GetFileSize(path);
  // Keeps the buffer between 0 and 64 KB, whether the reported size is negative or far too large.
  std::vector<std::byte> bytes(static_cast<size_t>(std::clamp<int64_t>(size, 0, kMaxTemplateFile)));
  size_t got = 0;
  if (ReadFileHead(path, bytes.data(), bytes.size(), &got) != 0) got = 0;
  // Cuts the buffer to what was really read. After a read error that is nothing, and the header
  // check has to reject it.
  bytes.resize(std::min(got, bytes.size()));
  DataFileHeader header;
  // The header must be accepted before subspan skips it below, since an offset beyond the end of
  // the buffer would be undefined.
  if (!DecodeDataFileHeader(bytes, &header) || header.data_level != kDataLevel) {
    MessageBox("Data-Level beim lesen der Linkvorgaben nicht korrekt", mfError | mfOKButton);
    return false;
  }
  ByteReader in(std::span<const std::byte>(bytes).subspan(kDataFileHeaderSize));
  auto link = std::make_unique<Link>();
  if (!link->Load(in)) {
    LogHook(-1, std::string(kLinkTemplateOld) + " unvollst\x84ndig", 4);
    return false;
  }
  link_template_ = link.release();
  return true;
}

// The template may hold passwords: a new file is for the owner only.
void ConfigEditor::SaveLinkTemplate() {
  if (link_template_ == nullptr) return;
  IniFile ini = IniFile::Init(config_dir() + kLinkTemplateIni);
  // Must be set before Done, which does the writing.
  ini.set_new_file_mode(0600);
  link_template_->WriteIni(ini);
  // A failure is only logged, not returned, so LoadLinkTemplate looks for the INI file itself
  // before it erases the old one.
  if (!ini.Done()) LogHook(-1, std::string(kLinkTemplateIni) + " nicht geschrieben", 4);
}

void ConfigEditor::EditLinkTemplate() {
  LoadLinkTemplate();
  // The empty template stays in memory even if the dialog is cancelled; it reaches the file only
  // after OK.
  if (link_template_ == nullptr) link_template_ = new Link();
  if (LinkEditorDialog(link_template_, this) == cmOK) SaveLinkTemplate();
}
