// The one-area editor "Area-Editor": works on a copy of the area, checks
// and corrects it on OK and takes it over only when every check passed.

#include <memory>
#include <string>
#include <vector>

#include "baselib/dates.h"
#include "baselib/log_hook.h"
#include "baselib/paths.h"
#include "cfgprog/area_dialogs.h"
#include "cfgprog/base_conversion.h"
#include "cfgprog/config_editor.h"
#include "cfgprog/group_dialogs.h"
#include "cfgprog/link_editor.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "msgstore/msg_factory.h"
#include "tui/application.h"
#include "tui/button.h"
#include "tui/cluster.h"
#include "tui/history.h"
#include "tui/message_box.h"
#include "tui/scroll_bar.h"
#include "tui/static_text.h"

using namespace tui;

namespace {

// A modal dialog edits a scratch copy of an area, and the result is checked and partly corrected
// before it reaches the real one. AreaEditorDialog loops over three steps: RunEditorOnce shows the
// copy, Validate checks it, and ChangeBaseType deals with the messages when the base type differs.
// A refusal shows the same copy again, so the operator's entries are kept. The original stays
// untouched until the loop ends, which lets ChangeBaseType still read the old location from it.
constexpr uint16_t kAkaHistory = 1;
constexpr uint16_t kUplinkHistory = 2;
// Ten bits for the ten check boxes of the dialog, lowest bit first. Bits above them are not shown
// and must survive an edit.
constexpr uint32_t kFlagBoxes = 0x3FF;
constexpr const char* kBaseTypes = "EPHJLNS*";

// Both lists are emptied first, so entries do not pile up from one editor call to the next.
// Without an editor they stay empty and addresses can only be typed.
void FillHistories(ConfigEditor* editor) {
  HistoryStore::Clear(kAkaHistory);
  HistoryStore::Clear(kUplinkHistory);
  if (editor == nullptr) return;
  // The store shows the newest first, so the lowest AKA is added last.
  for (int i = editor->AkaCount(); i >= 1; --i) {
    FtnAddress a{};
    if (editor->GetAka(i, &a)) HistoryStore::Add(kAkaHistory, ADDRTOADDRSTR(a));
  }
  if (editor->uplinks()) {
    const std::vector<Uplink>& ups = *editor->uplinks();
    // Walked backwards for the same reason as the AKAs: the first uplink is added last and is
    // shown first.
    for (auto it = ups.rbegin(); it != ups.rend(); ++it) {
      HistoryStore::Add(kUplinkHistory, ADDRTOADDRSTR(it->Aka));
    }
  }
}

void Text(Dialog& d, int x1, int y, int x2, const std::string& s) {
  d.Insert(std::make_unique<StaticText>(Rect(x1, y, x2, y + 1), s));
}

// Hands the field to the dialog and returns a plain pointer for attaching a validator, picker or
// history. The dialog owns the field, so the pointer is good only while the dialog lives. A help
// number of 0 leaves the help context unset.
template <typename Field>
Field* Put(Dialog& d, std::unique_ptr<Field> f, uint16_t help) {
  Field* p = d.Insert(std::move(f));
  if (help != 0) p->set_help_ctx(help);
  return p;
}

// Runs the dialog once over the copy; the command that ended it.
uint16_t RunEditorOnce(Area& copy, ConfigEditor* editor) {
  AreaRecord& r = copy.mutable_record();
  // The check boxes work on this local value instead of the record, so the hidden flag bits cannot
  // be touched by them.
  uint32_t flags = r.Flags & kFlagBoxes;
  uint16_t end = cmCancel;
  {
    Dialog d(Rect(0, 0, 80, 23), "Area-Editor");
    d.set_help_ctx(132);
    Text(d, 2, 1, 20, "AreaName");
    // The fields are bound to the record of the copy. They are inserted in the order in which Tab
    // visits them, so moving one changes the keyboard path that the scripted tests count on.
    auto* first = d.Insert(std::make_unique<StringField>(Rect(20, 1, 60, 2), 60, &r.AreaName, 61));
    first->SetValidator(std::make_unique<UpperCaseValidator>());
    Text(d, 2, 2, 20, "Area-Beschreibung");
    d.Insert(std::make_unique<StringField>(Rect(20, 2, 60, 3), 60, &r.Desc, 61));
    Text(d, 2, 3, 20, "MsgBase-Pfad");
    d.Insert(std::make_unique<StringField>(Rect(20, 3, 60, 4), 79, &r.Path, 80));
    Text(d, 2, 4, 20, "AreaNummer");
    Put(d, std::make_unique<WordField>(Rect(20, 4, 29, 5), 5, &r.Nr), 167);
    Text(d, 2, 5, 20, "Message-Basetyp");
    Put(d, std::make_unique<CharField>(Rect(20, 5, 23, 6), 1, &r.Basetyp), 155)
        ->SetValidator(std::make_unique<UpperCaseValidator>());
    Text(d, 2, 6, 20, "Area-Typ");
    Put(d, std::make_unique<CharField>(Rect(20, 6, 23, 7), 1, &r.Typ), 166)
        ->SetValidator(std::make_unique<UpperCaseValidator>());
    Text(d, 2, 7, 20, "Gruppe");
    Put(d, std::make_unique<CharField>(Rect(20, 7, 23, 8), 1, &r.Group), 98)
        ->SetPicker(std::make_unique<GroupPicker>());
    Text(d, 35, 4, 50, "Area-WriteLevel");
    Put(d, std::make_unique<WordField>(Rect(51, 4, 60, 5), 5, &r.Writelevel), 169);
    Text(d, 35, 5, 50, "Area-ReadLevel");
    Put(d, std::make_unique<WordField>(Rect(51, 5, 60, 6), 5, &r.ReadLevel), 170);
    Text(d, 35, 6, 50, "max. Msg Anzahl");
    Put(d, std::make_unique<WordField>(Rect(51, 6, 60, 7), 5, &r.Maxmsgs), 171);
    Text(d, 35, 7, 50, "min. Msg Anzahl");
    Put(d, std::make_unique<WordField>(Rect(51, 7, 60, 8), 5, &r.Minmsgs), 172);
    Text(d, 35, 8, 50, "max. Msg Alter");
    Put(d, std::make_unique<WordField>(Rect(51, 8, 60, 9), 5, &r.Daysold), 94);
    Text(d, 2, 10, 18, "eigene Aka");
    auto* aka = Put(d, std::make_unique<AddressField>(Rect(21, 10, 47, 11), &r.Mainaka), 77);
    d.Insert(std::make_unique<History>(Rect(18, 10, 21, 11), aka, kAkaHistory));
    Text(d, 2, 11, 18, "Uplink");
    auto* up = Put(d, std::make_unique<AddressField>(Rect(21, 11, 47, 12), &r.Uplink), 168);
    d.Insert(std::make_unique<History>(Rect(18, 11, 21, 12), up, kUplinkHistory));
    Text(d, 2, 12, 20, "Origin-Zeile");
    d.Insert(std::make_unique<StringField>(Rect(20, 12, 60, 13), 60, &r.Origin, 61));
    Text(d, 2, 13, 20, "Rule-Datei");
    Put(d, std::make_unique<StringField>(Rect(20, 13, 60, 14), 79, &r.RuleFile, 80), 182);
    auto* boxes = d.Insert(std::make_unique<CheckBoxes>(
        Rect(2, 16, 60, 21),
        std::vector<std::string>{"loesche SeenBy", "loesche Path", "Reset Echoscan Aka",
                                 "pr\x81"
                                 "fe Msg-Aka",
                                 "passiv", "import SeenBy", "import Path", "nicht in BBS export.",
                                 "Pflichtarea", "Read Only Area"}));
    boxes->set_help_ctx(17);
    boxes->set_value(flags);
    d.Insert(std::make_unique<Label>(Rect(2, 15, 20, 16), "~F~lags", boxes));
    // Both 0 and -1 stand for no message received and must not be turned into a date.
    const bool no_traffic = r.LastMsgRcvd == 0 || r.LastMsgRcvd == -1;
    Text(d, 3, 21, 43,
         no_traffic ? "Last Traffic: none" : "Last Traffic: " + DATETOSTRING(r.LastMsgRcvd));
    auto* bar = d.Insert(std::make_unique<ScrollBar>(Rect(77, 2, 78, 17)));
    // The view works on the links of the copy, so deleting a link here reaches the real area only
    // after OK and passed checks.
    auto* links = d.Insert(std::make_unique<LinkListView>(Rect(61, 2, 77, 17), bar, &copy.links(),
                                                          editor, ListEditor::kDelete));
    links->set_variant(1);
    links->set_help_ctx(95);
    d.Insert(std::make_unique<Label>(Rect(61, 1, 78, 2), "~L~inks", links));
    d.Insert(std::make_unique<Button>(Rect(61, 18, 78, 20), "O~K~", cmOK, bfDefault));
    d.Insert(std::make_unique<Button>(Rect(61, 20, 78, 22), "~a~bbrechen", cmCancel));
    // Selected after all insertions, so the dialog starts in the name field.
    first->Select();
    Application* app = App();
    // Without an application nothing can be shown; reporting a cancel makes the caller leave its
    // loop instead of running it forever.
    end = app != nullptr ? app->ExecView(&d) : cmCancel;
    // Read inside the block, because the check boxes are destroyed together with the dialog.
    flags = boxes->value() & kFlagBoxes;
  }
  // Replaces the ten visible bits and keeps the rest. With Flags 0x441 the boxes start at 0x041;
  // clearing the first gives 0x040, and the record ends with 0x440.
  r.Flags = (r.Flags & ~kFlagBoxes) | flags;
  return end;
}

void Error(const std::string& text) { MessageBox(text, mfError | mfOKButton); }

// Brings base type and path into the form the later steps expect, changing the record in place,
// and tests the number for Hudson. Most failures do not return early, so one pass can show several
// boxes. It must run before Validate opens the base, which uses the corrected path.
bool CheckPathAndType(AreaRecord& r) {
  bool ok = true;
  r.Basetyp = static_cast<char>(std::toupper(static_cast<unsigned char>(r.Basetyp)));
  if (r.Basetyp == 0 || std::string_view(kBaseTypes).find(r.Basetyp) == std::string_view::npos) {
    Error("Messagebase-Typen H=Hudson J=Jam N=Netmail*.MSG S=Squish P=Passtrough E=EzyCom L=HTML");
    ok = false;
  }
  // These types take a base file name without extension. A single trailing separator is dropped,
  // since the path must end in a name.
  if (r.Basetyp == 'J' || r.Basetyp == 'S') {
    if (JUSTFILENAME(r.Path).find('.') != std::string::npos) {
      Error("Im Dateinamen ist kein \".\" zul\x84ssig");
      ok = false;
    } else if (r.Path.size() < 3) {
      ok = false;
    } else if (r.Path.back() == '\\' || r.Path.back() == '/') {
      r.Path.pop_back();
    }
  } else if (r.Basetyp == 'L' || r.Basetyp == 'N') {
    if (r.Path.size() < 3) {
      ok = false;
    } else {
      while (!r.Path.empty() && static_cast<unsigned char>(r.Path.back()) <= 32) r.Path.pop_back();
      if (!r.Path.empty() && r.Path.back() != '\\' && r.Path.back() != '/') {
        // Keeps the path with its added separator within the 79 characters of the field.
        if (r.Path.size() >= 79) r.Path.resize(78);
        r.Path += '\\';
      }
    }
  }
  // Types E, H and P can do without a path of their own; the others need one.
  if (r.Basetyp != 'E' && r.Basetyp != 'H' && r.Basetyp != 'P' && r.Path.empty()) {
    Error("kein Pfad zur Messagbase angegeben");
    ok = false;
  }
  if (r.Basetyp == 'H' && (r.Nr < 1 || r.Nr > 200)) {
    Error("in Hudson-MsgBase muss Areanummer zwischen 1 - 200 liegen");
    ok = false;
  }
  return ok;
}

// A tag the engine could never match, or one another area holds already,
// would make two areas of one name in the area file.
bool CheckTag(const std::string& tag, const Area* original, ConfigEditor* editor) {
  if (tag.empty()) {
    Error("kein AreaName angegeben");
    return false;
  }
  for (char c : tag) {
    const auto u = static_cast<unsigned char>(c);
    // Allowed are the printable ASCII characters without the blank, minus a few with a meaning in
    // the file: an area is written as a section such as [FIDO.TEST], so a bracket in the tag would
    // break its header. "NEU ECHO" is refused for the blank, and umlauts for lying above 0x7E.
    if (u < 0x21 || u > 0x7E || std::string_view("[]=;,\"").find(c) != std::string_view::npos) {
      Error("unzul\x84ssiges Zeichen im AreaName");
      return false;
    }
  }
  if (editor != nullptr && editor->area_list() != nullptr) {
    for (const Area* other : *editor->area_list()) {
      // The area being edited is left out, otherwise keeping its own name would count as a
      // duplicate.
      if (other != original && other->GetAreaName() == tag) {
        Error("Area " + tag + " ist bereits vorhanden");
        return false;
      }
    }
  }
  return true;
}

// Every check runs; false when one of them refuses the copy.
bool Validate(Area& copy, const Area* original, ConfigEditor* editor) {
  AreaRecord& r = copy.mutable_record();
  bool ok = CheckTag(r.AreaName, original, editor);
  // The call stands left of the &&, so it runs even after a bad tag and its corrections are not
  // skipped.
  ok = CheckPathAndType(r) && ok;
  // Number 0 means unnumbered and may be shared. Any other number must be unique, and each holder
  // is named in its own box.
  if (r.Nr != 0 && editor != nullptr && editor->area_list() != nullptr) {
    for (const Area* other : *editor->area_list()) {
      if (other == original || other->record().Nr != r.Nr) continue;
      Error("Areanummer ist bereits vergeben\rf\x81r " + other->GetAreaName());
      ok = false;
    }
  }
  // Reading may not need a higher level than writing. Write level 5 with read level 10 is
  // corrected to 5 and 5.
  if (r.Writelevel < r.ReadLevel) {
    Error("Lese-Level ist h\x94her als Schreib-Level\rsetze Lese-Level = Schreib-Level");
    r.ReadLevel = r.Writelevel;
  }
  // A minimum above the maximum is reset rather than refused: maximum 50 with minimum 80 leaves
  // minimum 0.
  if (r.Maxmsgs < r.Minmsgs) {
    Error(
        "min. Msg Anzahl ist gr\xE1\xE1"
        "er als max. Msg Anzahl");
    r.Minmsgs = 0;
  }
  if (r.Uplink.zone != 0 && copy.links().FindByAddress(r.Uplink) == nullptr) {
    Error("Uplink nicht in List angeschlossener Links enthalten");
  }
  // The base is touched only when nothing was refused, so no files are created for a bad path or
  // number. Declining to create them still accepts the area; only a failed creation refuses it.
  if (ok && r.Basetyp != 'P') {
    std::unique_ptr<MsgBase> base = OpenMsgBase(r.Basetyp, copy.GetBasePath(), r.Nr);
    if (base == nullptr && MessageBox("Area-Dateien nicht gefunden\rjetzt erstellen ?",
                                      mfConfirmation | mfYesButton | mfNoButton) == cmYes) {
      base = OpenOrCreateAreaBase({r.Basetyp, copy.GetBasePath(), r.Nr});
      if (base == nullptr) {
        Error("Area-Dateien lassen sich nich erstellen");
        ok = false;
      }
    }
    if (base != nullptr) (void)CloseMsgBase(base);
  }
  return ok;
}

// A new base type: the messages move into a base of the new kind, or the
// old base is erased when the operator asks for it. False keeps the
// dialog open: the conversion failed and nothing was changed.
bool ChangeBaseType(const Area& area, char old_base, const Area& copy, ConfigEditor* editor) {
  // The new location comes from the copy and the old one from the untouched area, so this must run
  // before the copy is taken over.
  const char new_base = copy.record().Basetyp;
  // Nothing has to move when there was no type before (zero or a blank sorts below '!'), when the
  // type is the same, or when either side is 'P'.
  if (old_base < '!' || old_base == new_base || old_base == 'P' || new_base == 'P') return true;
  // Only an area of the list owns its base: a new area or a copy being
  // made still shares the path of the area it came from.
  if (editor == nullptr || editor->area_list() == nullptr ||
      editor->area_list()->IndexOf(&area) < 0) {
    return true;
  }
  const BaseLocation from{old_base, area.GetBasePath(), area.record().Nr};
  const BaseLocation to{new_base, copy.GetBasePath(), copy.record().Nr};
  const std::string name = copy.GetAreaName();
  if (MessageBox("Base-Format ge\x84ndert, sollen vorhandene Msgs konvertiert werden",
                 mfConfirmation | mfYesButton | mfNoButton) == cmYes) {
    const BaseConversion c = ConvertMsgBase(from, to);
    if (!c.ok) {
      LogHook(-1, "Konvertierung von " + name + " fehlgeschlagen: " + c.reason, 4);
      Error("Konvertierung fehlgeschlagen\r" + c.reason);
      return false;
    }
    LogHook(0, name + ": " + std::to_string(c.copied) + " Msgs konvertiert", 4);
    return true;
  }
  // Reached only after the operator declined the conversion. An old base that cannot be erased is
  // logged and does not hold up the edit.
  if (MessageBox("Base-Format ge\x84ndert, alte Msgbase l\x94schen",
                 mfConfirmation | mfYesButton | mfNoButton) == cmYes &&
      !EraseAreaBase(from)) {
    LogHook(-1, "alte Msgbase von " + name + " nicht gefunden", 4);
  }
  return true;
}

}  // namespace

uint16_t AreaEditorDialog(Area* area, ConfigEditor* editor) {
  if (area == nullptr) {
    Error("neue Area konnte nicht erstellt werden");
    return 0;
  }
  LinkList* global = editor != nullptr ? editor->link_list() : nullptr;
  // The scratch area gets the whole record but shares the link pointers: the links are the same
  // objects, only the list of them is separate.
  Area copy(area->record().Statdate);
  copy.mutable_record() = area->record();
  for (Link* link : area->links()) (void)copy.links().Insert(link);
  FillHistories(editor);
  const char old_base = area->record().Basetyp;
  for (;;) {
    if (RunEditorOnce(copy, editor) == cmCancel) return cmCancel;
    // The conversion comes last because it changes files; once it has succeeded, no further check
    // can send the operator back into the dialog.
    if (Validate(copy, area, editor) && ChangeBaseType(*area, old_base, copy, editor)) break;
  }
  const AreaRecord taken = copy.record();
  {
    // Name and number go through their setters so the list indexes follow.
    AreaRecord& r = area->mutable_record();
    // Assigning the record overwrites name and number as well, so the old values are put back
    // first. The setters then see the change from old to new, for instance from FIDO.TEST to
    // NEU.ECHO.
    const std::string old_name = r.AreaName;
    const uint16_t old_nr = r.Nr;
    r = taken;
    r.AreaName = old_name;
    r.Nr = old_nr;
    area->SetAreaName(taken.AreaName);
    area->SetNr(taken.Nr);
  }
  area->links().RemoveAll();
  for (Link* link : copy.links()) {
    // Connect is tried first, with the global link list. Without that list, or when Connect
    // refuses, the link is inserted directly so that it is not lost from the area.
    if (global == nullptr || !area->Connect(link, global)) (void)area->links().Insert(link);
  }
  copy.links().RemoveAll();
  area->set_modified(true);
  return cmOK;
}
