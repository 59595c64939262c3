// Changing many links at once: "globales Link-Setup" (one value for all
// links of some groups) and the "Global-Link-Editor" (chosen fields and
// flags into every marked link of a list).

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "baselib/address.h"
#include "baselib/text.h"
#include "cfgprog/config_editor.h"
#include "cfgprog/link_editor.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "tui/application.h"
#include "tui/button.h"
#include "tui/cluster.h"
#include "tui/menu.h"
#include "tui/message_box.h"
#include "tui/static_text.h"

using namespace tui;

namespace {

// Longest group string that adding letters may produce; the group field of the dialog below has
// the same limit.
constexpr size_t kGroupLength = 15;

// The cast is needed because isalnum is undefined for negative values, which a plain char can have
// for umlauts.
bool IsGroupLetter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// Asks for everything first and changes links only afterwards. A cancelled box or a refused value
// returns before the loop, so no link is left half changed.
void ConfigEditor::EditLinksGlobally() {
  enum : uint16_t { kLevel = 18301, kAka, kAddGroup, kDropGroup, kAddEcho };
  const uint16_t choice = ExecPopupMenu(
      Rect(20, 2, 60, 20),
      {Item("~L~evel", kLevel, 0, 82), Item("~A~bsenderAka", kAka, 0, 82),
       Item("~N~eue Gruppe", kAddGroup, 0, 82), Item("~L~\x94sche Gruppe", kDropGroup, 0, 82),
       Item("~E~cho hinzuf\x81gen", kAddEcho, 0, 82)});
  // 0 means that nothing was chosen from the menu.
  if (choice == 0 || link_list() == nullptr) return;
  std::string groups = "*";
  if (InputBox("globales Link-Setup", "gilt f\x81r Links mit Gruppe", &groups, 10) != cmOK) return;
  std::string text;
  uint16_t level = 0;
  FtnAddress aka{};
  std::string letters;
  Area* echo = nullptr;
  switch (choice) {
    case kLevel:
      if (InputBox("Link-Level global setzen", "neuer Level", &text, 5) != cmOK) return;
      // A text that is no number must not set every level to 0.
      if (!STR2WORD(TRIM(text), level)) return;
      break;
    case kAka:
      if (InputBox("AbsenderAka global setzen", "neu Aka", &text, 25) != cmOK) return;
      (void)PARSEADDR(TRIM(text), FtnAddress{}, aka);
      break;
    case kAddGroup:
      if (InputBox("global Gruppe hinzuf\x81gen", "neue Gruppen", &text, 5) != cmOK) return;
      // Drops separators and keeps the case: "A, b" becomes "Ab".
      std::copy_if(text.begin(), text.end(), std::back_inserter(letters), IsGroupLetter);
      if (letters.empty()) return;
      break;
    case kDropGroup:
      if (InputBox("global Gruppe l\x94schen", "zu l\x94schende Gruppe", &text, 1) != cmOK) return;
      // One letter per run, because the loop below removes only letters[0].
      if (text.empty() || !IsGroupLetter(text[0])) return;
      letters = text.substr(0, 1);
      break;
    case kAddEcho:
      if (InputBox("global Echo hinzuf\x81gen", "Echo-Area", &text, 80) != cmOK) return;
      // The tag is trimmed and put in capitals before the search. The area must be found here,
      // since the loop uses the pointer without a further check.
      echo = FindAreaByTag(STUPCASE(TRIM(text)), this);
      if (echo == nullptr) {
        MessageBox("Area " + TRIM(text) + " nicht vorhanden", mfError | mfOKButton);
        return;
      }
      break;
    default:
      return;
  }
  for (Link* l : *link_list()) {
    // The groups are tested before this link is changed, so a letter added or removed in this run
    // does not affect which links are chosen.
    if (!l->InGroups(groups)) continue;
    LinkRecord& r = l->mutable_record();
    switch (choice) {
      case kLevel:
        r.level = level;
        break;
      case kAka:
        r.useaka = aka;
        break;
      case kAddGroup:
        for (char c : letters) {
          // Letters already present are skipped and a full group takes no more: "AB" with the
          // letters "BC" becomes "ABC".
          if (r.group.find(c) == std::string::npos && r.group.size() < kGroupLength) r.group += c;
        }
        break;
      case kDropGroup:
        if (const size_t at = r.group.find(letters[0]); at != std::string::npos) r.group.erase(at, 1);
        break;
      case kAddEcho:
        (void)echo->Connect(l, link_list());
        // The connection belongs to the area, so the area list has to be marked as well as the
        // link list.
        if (area_list() != nullptr) area_list()->set_modified(true);
        break;
      default:
        break;
    }
    // Set for each link in the groups, even if it already had the value.
    l->set_modified(true);
    link_list()->set_modified(true);
  }
}

namespace {

// What the dialog asks for: empty or zero leaves the field alone; each
// box 0 keep, 1 clear, 2 set.
struct GlobalLinkChange {
  // Zone 0 stands for no address and keeps the link's own.
  FtnAddress useaka{};
  uint16_t level = 0;
  std::string group;
  char packer = 0;
  // Kept as text so that an empty field, which changes nothing, differs from a typed "0", which
  // sets the limit to 0.
  std::string max_pkt, max_arc;
  // The index is the bit number of the link flag.
  int flags[15] = {};
  int echo[3] = {};
  int reply[3] = {};
};

void Label(Dialog& d, int row, const char* text) {
  d.Insert(std::make_unique<StaticText>(Rect(2, row, 18, row + 1), text));
}

// The address, level, group and packer fields are bound to c; the two size fields and the boxes
// are read back by hand after the dialog has ended, also after Cancel. The caller therefore has to
// look at the result before it uses c.
uint16_t RunGlobalLinkDialog(GlobalLinkChange& c) {
  Dialog d(Rect(1, 1, 78, 23), "Global-Link-Editor");
  Label(d, 1, "AbsenderAka");
  auto* first = d.Insert(std::make_unique<AddressField>(Rect(20, 1, 46, 2), &c.useaka));
  first->set_help_ctx(75);
  Label(d, 2, "Level");
  d.Insert(std::make_unique<WordField>(Rect(20, 2, 27, 3), 5, &c.level));
  Label(d, 3, "Gruppe");
  d.Insert(std::make_unique<StringField>(Rect(20, 3, 37, 4), 15, &c.group, 16));
  Label(d, 4, "Packer");
  auto* packer = d.Insert(std::make_unique<CharField>(Rect(20, 4, 23, 5), 1, &c.packer));
  packer->SetValidator(std::make_unique<UpperCaseValidator>());
  packer->set_help_ctx(148);
  Label(d, 5, "max. Packet Size");
  auto* pkt = d.Insert(std::make_unique<InputLine>(Rect(20, 5, 32, 6), 10));
  pkt->set_help_ctx(177);
  Label(d, 6, "max. Archiv Size");
  auto* arc = d.Insert(std::make_unique<InputLine>(Rect(20, 6, 32, 7), 10));
  arc->set_help_ctx(178);
  // The dialog owns the boxes; these pointers serve to read the states and are valid only while d
  // exists.
  MultiCheckBoxes* flags[3];
  for (int col = 0; col < 3; ++col) {
    const std::vector<std::string> names = LinkFlagColumn(col);
    const int x = 2 + col * 25;
    // The columns start at 2, 27 and 52, each five rows high for the five names of LinkFlagColumn.
    flags[col] = d.Insert(std::make_unique<MultiCheckBoxes>(Rect(x, 12, x + 25, 17), names));
  }
  const std::vector<std::string> flavours{"Hold", "Direct", "Crash"};
  d.Insert(std::make_unique<StaticText>(Rect(52, 2, 72, 3), "Echo-Packet Status"));
  auto* echo = d.Insert(std::make_unique<MultiCheckBoxes>(Rect(52, 3, 72, 6), flavours));
  d.Insert(std::make_unique<StaticText>(Rect(52, 7, 72, 8), "Antwortmsg Status"));
  auto* reply = d.Insert(std::make_unique<MultiCheckBoxes>(Rect(52, 8, 72, 11), flavours));
  d.Insert(std::make_unique<Button>(Rect(3, 18, 16, 20), "O~K~", cmOK, bfDefault));
  d.Insert(std::make_unique<Button>(Rect(18, 18, 31, 20), "~a~bbrechen", cmCancel));
  first->Select();
  Application* app = App();
  // Without an application nothing can be shown; cmCancel then makes the caller leave the links
  // alone.
  const uint16_t end = app != nullptr ? app->ExecView(&d) : cmCancel;
  c.max_pkt = TRIM(pkt->text());
  c.max_arc = TRIM(arc->text());
  // Five boxes to a column: flag 7 is row 2 of column 1.
  for (int i = 0; i < 15; ++i) c.flags[i] = flags[i / 5]->state(i % 5);
  for (int i = 0; i < 3; ++i) {
    c.echo[i] = echo->state(i);
    c.reply[i] = reply->state(i);
  }
  return end;
}

// One nibble of FlowStatus: Hold 1, Direct 2, Crash 4.
uint8_t ApplyFlavours(uint8_t nibble, const int states[3]) {
  // State 0 leaves a bit as it is. Nibble 5 (Hold and Crash) with the states 1, 2, 0 loses Hold,
  // gains Direct and keeps Crash, which gives 6.
  for (int i = 0; i < 3; ++i) {
    const uint8_t bit = static_cast<uint8_t>(1u << i);
    if (states[i] == 2) nibble |= bit;
    if (states[i] == 1) nibble &= static_cast<uint8_t>(~bit);
  }
  return nibble;
}

}  // namespace

// Collects one set of changes and applies it to each marked link. Fields left empty or zero and
// boxes in state 0 keep what the link has, so links with different settings can be changed
// together.
void GlobalLinkEditor(LinkListView& view) {
  GlobalLinkChange c;
  uint16_t end;
  // The bound fields take what was typed when the dialog closes; only OK
  // and Cancel end it.
  do {
    end = RunGlobalLinkDialog(c);
  } while (end != cmOK && end != cmCancel);
  if (end != cmOK) return;
  int32_t max_pkt = 0, max_arc = 0;
  // An empty text or one that is no number leaves the limit of every link alone.
  const bool set_pkt = !c.max_pkt.empty() && STR2LONG(c.max_pkt, max_pkt);
  const bool set_arc = !c.max_arc.empty() && STR2LONG(c.max_arc, max_arc);
  LinkList* links = view.links();
  bool changed = false;
  // Marks exist only for the first kMaxMarks rows, so a longer list is not searched beyond them.
  for (int i = 0; i < std::min(links->count(), ListEditor::kMaxMarks); ++i) {
    if (!view.IsMarked(i)) continue;
    Link* l = links->At(i);
    LinkRecord& r = l->mutable_record();
    if (c.useaka.zone != 0) r.useaka = c.useaka;
    // 0 means keep, so this dialog cannot set level 0; the level choice of EditLinksGlobally can.
    if (c.level != 0) r.level = c.level;
    // Replaces the whole group string, unlike the group choices of EditLinksGlobally, which add or
    // remove letters.
    if (!c.group.empty()) r.group = c.group;
    if (c.packer > '0') r.packer = c.packer;
    if (set_pkt) r.MaxPktSize = max_pkt;
    if (set_arc) r.MaxZipSize = max_arc;
    for (int f = 0; f < 15; ++f) {
      // Box 7 belongs to the flag 1 << 7 = 128; state 2 sets it and state 1 clears it.
      if (c.flags[f] != 0) l->SetFlag(1u << f, c.flags[f] == 2);
    }
    // The low nibble holds the echo packet status and the high one the reply status. With 0x21 and
    // Crash set for echo, the low nibble 1 becomes 5 and the result is 0x25.
    const uint8_t echo = ApplyFlavours(r.FlowStatus & 0x0F, c.echo);
    const uint8_t reply = ApplyFlavours((r.FlowStatus >> 4) & 0x0F, c.reply);
    r.FlowStatus = static_cast<uint8_t>(echo | (reply << 4));
    l->set_modified(true);
    changed = true;
  }
  // Without a marked link the list keeps its state, even after OK.
  if (changed) view.set_modified(true);
}
