// The pop-up menus of the area list: marking areas by a field, and the
// actions on the focused area (connecting links, renumbering).

#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "baselib/dates.h"
#include "baselib/log_hook.h"
#include "baselib/text.h"
#include "cfgprog/area_dialogs.h"
#include "cfgprog/config_editor.h"
#include "config/area.h"
#include "config/area_list.h"
#include "cfgprog/link_editor.h"
#include "config/groups.h"
#include "config/link.h"
#include "config/link_list.h"
#include "tui/application.h"
#include "tui/menu.h"
#include "tui/message_box.h"

using namespace tui;

namespace {

// MarkAreasMenu's choices count up from kGroup, so kBase is 18202 and kOneLink 18208. The actions
// start at 18221, which leaves room to append rules here.
enum : uint16_t { kGroup = 18201, kBase, kType, kRead, kWrite, kMax, kNoTraffic, kOneLink };
enum : uint16_t { kConnect = 18221, kRenumber };

// A number the operator typed; false marks nothing.
bool AskNumber(const char* title, const char* label, uint16_t* n) {
  std::string text = "10";
  if (InputBox(title, label, &text, 5) != cmOK) return false;
  return STR2WORD(text, *n);
}

// An empty input counts as a cancel. On true *c is already in upper case, so a typed 'e' finds
// areas whose Typ is 'E'; on false it is left as it was.
bool AskLetter(const char* title, const char* label, char* c) {
  std::string text;
  if (InputBox(title, label, &text, 1) != cmOK || text.empty()) return false;
  *c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return true;
}

}  // namespace

// Picks one rule, then marks the areas that satisfy it; earlier marks stay. areas() must not be
// null, which the Alt+T branch of HandleEvent checks first. The result tells the caller to redraw:
// false when no rule came about or the list is empty, but true even if no area matched.
bool AreaListDialog::MarkAreasMenu() {
  const uint16_t choice = ExecPopupMenu(
      Rect(20, 2, 60, 20),
      {Item("Area~g~ruppe", kGroup, 0, 150), Item("~B~asetyp", kBase, 0, 150),
       Item("~T~yp", kType, 0, 150), Item("~R~eadlevel", kRead, 0, 150),
       Item("~W~ritelevel", kWrite, 0, 150), Item("~M~ax Msgs", kMax, 0, 150),
       Item("~0~ Traffik", kNoTraffic, 0, 150), Item("0 ~L~ink Echos", kOneLink, 0, 150)});
  // The lambdas hold the locals below by reference, so rule must not outlive this call. Cases
  // without a usable rule return early, so it is set by the time the loop calls it.
  std::function<bool(const Area&)> rule;
  std::string groups = "*";
  char letter = 0;
  uint16_t n = 0;
  const DayNumber today = TODAY();
  switch (choice) {
    case kGroup:
      if (InputBox("Gruppe markieren", "Gruppe(n)", &groups, 58) != cmOK) return false;
      // "*" (the default) stands for every group, as in the other group inputs.
      rule = [&](const Area& a) {
        // The input is a set of group letters: "AC" marks the areas of group A and of group C. An
        // area without a group (0) is matched by "*" alone.
        return groups == "*" ||
               (a.record().Group != 0 && groups.find(a.record().Group) != std::string::npos);
      };
      break;
    case kBase:
      if (!AskLetter("Basetyp markieren", "Basetyp", &letter)) return false;
      rule = [&](const Area& a) { return a.record().Basetyp == letter; };
      break;
    case kType:
      if (!AskLetter("Areas mit Typ markieren", "Typ", &letter)) return false;
      rule = [&](const Area& a) { return a.record().Typ == letter; };
      break;
    case kRead:
      if (!AskNumber("Areas mit Readlevel markieren", "Readlevel", &n)) return false;
      rule = [&](const Area& a) { return a.record().ReadLevel == n; };
      break;
    case kWrite:
      if (!AskNumber("Areas mit Writelevel markieren", "Writelevel", &n)) return false;
      rule = [&](const Area& a) { return a.record().Writelevel == n; };
      break;
    case kMax:
      if (!AskNumber("Areas mit MaxMsgs-Wert markieren", "Max Msgs", &n)) return false;
      rule = [&](const Area& a) { return a.record().Maxmsgs == n; };
      break;
    case kNoTraffic:
      rule = [&](const Area& a) {
        // With today at 1000, a Statdate of 997 qualifies and 998 does not.
        return a.record().Typ == 'E' && a.record().Flow == 0 && a.record().Statdate < today - 2;
      };
      break;
    case kOneLink:
      rule = [](const Area& a) {
        return (a.record().Typ == 'E' || a.record().Typ == '*') && a.links().count() <= 1;
      };
      break;
    default:
      return false;
  }
  bool looked = false;
  for (int i = 0; i < areas()->count() && i < kMaxMarks; ++i) {
    looked = true;
    // ToggleMark flips, so an area already marked is passed over or it would lose its mark.
    if (!IsMarked(i) && rule(*areas()->At(i))) ToggleMark(i);
  }
  return looked;
}

void AreaListDialog::AreaActionMenu() {
  const uint16_t choice = ExecPopupMenu(
      Rect(30, 4, 60, 8),
      {Item("Link ~a~nklemmen", kConnect, 0, 130), Item("~R~enumber Areas", kRenumber, 0, 131)});
  if (choice == kRenumber) {
    RenumberAreas();
  } else if (choice == kConnect) {
    ConnectLinks();
  }
}

void AreaListDialog::ConnectLinks() {
  Area* area = FocusedArea();
  if (area == nullptr || editor_ == nullptr) return;
  LinkList* all = editor_->link_list();
  const std::optional<std::vector<Link*>> chosen =
      LinkListDialog(35, 4, "Connect Links", all, ListEditor::kViewOnly, editor_);
  // A cancelled dialog (no value) and an empty choice end alike, with a notice and nothing
  // changed.
  if (!chosen || chosen->empty()) {
    if (Application* app = App()) {
      app->desktop()->Insert(std::make_unique<MessageWindow>("kein LINK hinzugef\x81gt"))
          ->CloseAfter(5000);
    }
    return;
  }
  int connected = 0;
  for (Link* link : *chosen) {
    if (area->Connect(link, all)) ++connected;
  }
  // Links that Connect turned down are not counted. If none was accepted, nothing is flagged as
  // modified and the message reports 0.
  if (connected > 0) {
    area->set_modified(true);
    if (areas() != nullptr) areas()->set_modified(true);
    set_modified(true);
  }
  MessageBox(std::to_string(connected) + " Links angeklemmt", mfInformation | mfOKButton);
}

void AreaListDialog::RenumberAreas() {
  ConfigEditor* editor = editor_;
  if (areas() == nullptr || editor == nullptr) return;
  editor->LoadGroups();
  if (editor->groups() == std::nullopt || editor->groups()->size() == 0) return;
  // Numbers are handed out in list order, so this sort decides which area of a group gets which
  // number.
  areas()->SortBy(kAreaSortTag);
  for (const AreaGroup& g : editor->groups()->items()) {
    if (g.StartArea == 0) continue;
    uint16_t n = g.StartArea;
    for (Area* a : areas()->items()) {
      const AreaRecord& r = a->record();
      // Skipped areas use up no number, because the continue also passes over ++n.
      if (r.Nr == 0 || r.Group != g.Tag || r.Basetyp == 'E' || r.Basetyp == 'H') continue;
      if (n != r.Nr) {
        // A number held by another area is swapped, not given twice. With StartArea 100 and two
        // areas numbered 105 and 100, the first takes 100 and the second gets 105 for the moment;
        // on its own turn it moves to 101.
        Area* holder = FindAreaByNumber(n, editor);
        const uint16_t old = r.Nr;
        if (holder != nullptr && holder != a) {
          holder->SetNr(old);
          holder->set_modified(true);
        }
        a->SetNr(n);
        a->set_modified(true);
        areas()->set_modified(true);
      }
      ++n;
    }
    DrawView();
  }
}
