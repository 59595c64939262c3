// Editing many areas at once: "Global-Area-Edit" over the marked rows of an
// area list and "Globale Area Einstellungen" over the areas of groups.
// Every field left empty changes nothing.

#include <memory>
#include <string>
#include <vector>

#include "baselib/address.h"
#include "baselib/log_hook.h"
#include "baselib/text.h"
#include "cfgprog/area_dialogs.h"
#include "cfgprog/config_editor.h"
#include "cfgprog/group_dialogs.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "tui/application.h"
#include "tui/button.h"
#include "tui/cluster.h"
#include "tui/message_box.h"
#include "tui/static_text.h"

using namespace tui;

namespace {

// Lets the user fill in one form and writes its values into many areas. RunGlobalAreaEditor picks
// the areas by row marks, EditAreasGlobally by group letters; both collect the input in a
// GlobalAreaValues and hand it to Apply once per chosen area. Apply marks the area as modified,
// and the callers then mark the list as a whole. No area is touched unless the dialog ended with
// cmOK. The order of the nine texts matters: box i stands for flag bit i in both dialogs.
const std::vector<std::string> kNineFlags = {"loesche SeenBy",
                                             "loesche Path",
                                             "Reset Echoscan Aka",
                                             "pr\x81"
                                             "fe Msg-Aka",
                                             "passiv",
                                             "import SeenBy",
                                             "import Path",
                                             "nicht in BBS export.",
                                             "Pflichtarea"};

// The texts of the dialog; each applies only when not empty.
struct GlobalAreaValues {
  std::string maxmsgs, minmsgs, daysold, writelevel, readlevel, aka, uplink, origin;
  char group = ' ';
  uint32_t set_mask = 0, clear_mask = 0;
};

// The number goes into v first, so a text that fails to convert leaves the old value in the field.
void SetWord(const std::string& text, uint16_t* field) {
  uint16_t v = 0;
  if (!text.empty() && STR2WORD(text, v)) *field = v;
}

// Parses into a local address, so a malformed text cannot leave a half-written one in the record.
void SetAddress(const std::string& text, FtnAddress* field) {
  if (text.empty()) return;
  FtnAddress a{};
  if (ADDRSTRTOADDR(text, a)) *field = a;
}

// The area counts as modified even when every value is empty. lowest_group is an exclusive bound
// for the new group: with '/' the character '0' is still stored, with '0' the first one accepted
// is '1'. The default ' ' lies below both and so keeps the old group.
void Apply(const GlobalAreaValues& v, Area* area, char lowest_group) {
  AreaRecord& r = area->mutable_record();
  area->set_modified(true);
  // The input field takes 255 characters, but the record gets at most 60.
  if (!v.origin.empty()) r.Origin = v.origin.substr(0, 60);
  if (v.group > lowest_group) r.Group = v.group;
  SetWord(v.maxmsgs, &r.Maxmsgs);
  SetWord(v.minmsgs, &r.Minmsgs);
  SetWord(v.daysold, &r.Daysold);
  SetWord(v.writelevel, &r.Writelevel);
  SetWord(v.readlevel, &r.ReadLevel);
  SetAddress(v.aka, &r.Mainaka);
  SetAddress(v.uplink, &r.Uplink);
  // The two masks share no bit, because one box yields one state, so the order of these calls does
  // not matter.
  if (v.set_mask != 0) area->SetFlag(v.set_mask, true);
  if (v.clear_mask != 0) area->SetFlag(v.clear_mask, false);
}

// Returns the field so that the caller can focus it. The dialog owns both views, while the field
// works on the caller's string, which therefore has to outlive the dialog.
StringField* Row(Dialog& d, int y, const char* label, int len, std::string* field, uint16_t help,
                 int x2 = 32) {
  d.Insert(std::make_unique<StaticText>(Rect(2, y, 20, y + 1), label));
  auto* f = d.Insert(std::make_unique<StringField>(Rect(20, y, x2, y + 1), len, field, len + 1));
  if (help != 0) f->set_help_ctx(help);
  return f;
}

// Without an application the dialog counts as cancelled, so the callers need no check of their
// own.
uint16_t RunModal(View* v) {
  Application* app = App();
  return app != nullptr ? app->ExecView(v) : cmCancel;
}

}  // namespace

// Broadcast 17002 of the area list: the marked rows.
void RunGlobalAreaEditor(AreaListDialog& list) {
  GlobalAreaValues v;
  uint16_t end = cmCancel;
  uint32_t states = 0;
  {
    Dialog d(Rect(1, 2, 80, 20), "Global-Area-Edit");
    auto* first = Row(d, 2, "max. Msg Anzahl", 10, &v.maxmsgs, 171);
    Row(d, 3, "min. Msg Anzahl", 10, &v.minmsgs, 172);
    Row(d, 4, "max. Msg-Alter", 10, &v.daysold, 94);
    d.Insert(std::make_unique<StaticText>(Rect(2, 5, 20, 6), "neue Gruppe"));
    d.Insert(std::make_unique<CharField>(Rect(20, 5, 23, 6), 1, &v.group))
        ->SetPicker(std::make_unique<GroupPicker>());
    Row(d, 6, "Area-WriteLevel", 8, &v.writelevel, 169);
    Row(d, 7, "Area-ReadLevel", 8, &v.readlevel, 170);
    Row(d, 8, "eigene Aka", 30, &v.aka, 77, 60);
    Row(d, 9, "Uplink", 30, &v.uplink, 168, 60);
    Row(d, 10, "Origin-Zeile", 255, &v.origin, 0, 60);
    auto* boxes = d.Insert(std::make_unique<MultiCheckBoxes>(Rect(4, 12, 60, 17), kNineFlags));
    d.Insert(std::make_unique<Button>(Rect(61, 13, 76, 15), "O~K~", cmOK, bfDefault));
    d.Insert(std::make_unique<Button>(Rect(61, 15, 76, 17), "~A~bbruch", cmCancel));
    first->Select();
    end = RunModal(&d);
    // The boxes belong to d, so their value has to be read before the block ends and destroys
    // them.
    states = boxes->value();
  }
  if (end != cmOK || list.areas() == nullptr) return;
  // Each box has two bits in states: 2 sets the flag, 1 clears it, 0 and 3 leave it alone. With
  // states = 9 (binary 1001) box 0 gives 1 and box 1 gives 2, so clear_mask becomes 1 and set_mask
  // becomes 2.
  for (int i = 0; i < 9; ++i) {
    const uint32_t s = (states >> (2 * i)) & 3;
    if (s == 2) v.set_mask |= 1u << i;
    if (s == 1) v.clear_mask |= 1u << i;
  }
  for (int i = 0; i < list.areas()->count(); ++i) {
    if (list.IsMarked(i)) Apply(v, list.areas()->At(i), '/');
  }
  list.areas()->set_modified(true);
}

void ConfigEditor::EditAreasGlobally() {
  if (area_list() == nullptr) return;
  GlobalAreaValues v;
  std::string groups, add, remove, uplink_link, marker;
  uint32_t flags = 0;
  uint16_t end = cmCancel;
  {
    Dialog d(Rect(1, 1, 80, 22), "Globale Area Einstellungen");
    d.set_help_ctx(183);
    d.Insert(std::make_unique<StaticText>(Rect(2, 1, 20, 2), "gilt f\x81r Gruppe"));
    auto* first = d.Insert(std::make_unique<StringField>(Rect(20, 1, 60, 2), 255, &groups, 256));
    first->SetPicker(std::make_unique<GroupPicker>());
    Row(d, 5, "max. Msg Anzahl", 10, &v.maxmsgs, 171);
    Row(d, 6, "min. Msg Anzahl", 10, &v.minmsgs, 172);
    Row(d, 7, "max. Msg-Alter", 10, &v.daysold, 94);
    d.Insert(std::make_unique<StaticText>(Rect(2, 8, 20, 9), "neue Gruppe"));
    d.Insert(std::make_unique<CharField>(Rect(20, 8, 23, 9), 1, &v.group))
        ->SetPicker(std::make_unique<GroupPicker>());
    Row(d, 9, "eigene Aka", 30, &v.aka, 77);
    Row(d, 10, "Area-WriteLevel", 8, &v.writelevel, 169);
    Row(d, 11, "Area-ReadLevel", 8, &v.readlevel, 170);
    Row(d, 12, "Origin-Zeile", 255, &v.origin, 0, 60);
    d.Insert(std::make_unique<StaticText>(Rect(40, 5, 58, 6), "Link hinzuf\x81gen"));
    d.Insert(std::make_unique<StringField>(Rect(58, 5, 78, 6), 255, &add, 256));
    d.Insert(std::make_unique<StaticText>(Rect(40, 7, 58, 8), "Link entfernen"));
    d.Insert(std::make_unique<StringField>(Rect(58, 7, 78, 8), 255, &remove, 256));
    d.Insert(std::make_unique<StaticText>(Rect(40, 9, 58, 10), "Uplink        "));
    d.Insert(std::make_unique<StringField>(Rect(58, 9, 78, 10), 255, &uplink_link, 256))
        ->set_help_ctx(184);
    auto* mark = d.Insert(std::make_unique<StringField>(Rect(2, 14, 5, 15), 1, &marker, 2));
    // A label: its hot letter X shows lit and jumps to the marker field.
    d.Insert(std::make_unique<Label>(Rect(6, 14, 60, 15),
                                     "<- ~X~ eintragen wenn Flags \x81"
                                     "bernommen werden sollen",
                                     mark));
    auto* boxes = d.Insert(std::make_unique<CheckBoxes>(Rect(4, 15, 60, 20), kNineFlags));
    d.Insert(std::make_unique<Button>(Rect(61, 16, 76, 18), "O~K~", cmOK, bfDefault));
    d.Insert(std::make_unique<Button>(Rect(61, 18, 76, 20), "~A~bbruch", cmCancel));
    first->Select();
    end = RunModal(&d);
    // These boxes use one bit each, not two as in the other dialog; the mask keeps the nine that
    // exist.
    flags = boxes->value() & 0x1FF;
  }
  if (end != cmOK) return;
  // Empty or unparsable text and zone 0 give null without a message; the box appears for a
  // well-formed address that no link has. Resolving before the loop shows it once per field
  // instead of once per area.
  auto configured = [this](const std::string& text) -> Link* {
    if (text.empty()) return nullptr;
    FtnAddress a{};
    if (!ADDRSTRTOADDR(text, a) || a.zone == 0) return nullptr;
    Link* link = FindLink(a);
    if (link == nullptr) {
      MessageBox("angegebener Link " + text + "\rnicht vorhanden", mfError | mfOKButton);
    }
    return link;
  };
  Link* to_add = configured(add);
  Link* to_remove = configured(remove);
  Link* up = configured(uplink_link);
  // This form has no row for v.uplink. The loop handles uplink_link itself, so Apply has to find
  // this one empty.
  v.uplink.clear();
  // A marker of blanks counts as not entered.
  const bool take_flags = marker.find_first_not_of(' ') != std::string::npos;
  for (Area* area : *area_list()) {
    const char g = area->record().Group;
    // Empty groups match no area, "*" matches all of them, even those with group 0. With "AC" an
    // area in C is edited and one in B is skipped.
    if (groups.empty() || (groups != "*" && (g == 0 || groups.find(g) == std::string::npos))) {
      continue;
    }
    Apply(v, area, '0');
    if (to_add != nullptr) (void)area->Connect(to_add, link_list());
    // Removal follows adding, so a link typed into both fields ends up removed. The uplink is
    // connected after that.
    if (to_remove != nullptr) (void)area->Disconnect(to_remove);
    if (!uplink_link.empty()) {
      SetAddress(uplink_link, &area->mutable_record().Uplink);
      if (up != nullptr) (void)area->Connect(up, link_list());
    }
    // Replaces the low nine bits as a block and keeps the higher ones: Flags 0x205 with flags
    // 0x003 gives 0x203. An unticked box therefore clears its flag, which is why this step depends
    // on the marker.
    if (take_flags) area->mutable_record().Flags = (area->record().Flags & ~0x1FFu) | flags;
  }
  area_list()->set_modified(true);
}
