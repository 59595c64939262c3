// The bulk operations of the area menus: removing echoes without traffic
// or without downlinks, filling descriptions and rule-file names from
// text lists, and the dialogs in front of the AREAS.BBS and Squish
// imports. Everything changes the lists in memory; the area file is
// written by the usual save.

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "baselib/dates.h"
#include "baselib/log_hook.h"
#include "baselib/text.h"
#include "cfgprog/area_dialogs.h"
#include "cfgprog/config_editor.h"
#include "cfgprog/group_dialogs.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/groups.h"
#include "config/language_table.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/uplinks.h"
#include "config/modes.h"
#include "engine/notices.h"
#include "engine/relink.h"
#include "msgstore/file_tools.h"
#include "msgstore/msg_factory.h"
#include "platform/path_map.h"
#include "tui/message_box.h"

using namespace tui;

namespace {

// Two loops walk the area list and offer qualifying areas for removal one by one: the links are
// told, then the area leaves the list. Two further passes read a text file and fill one field of
// the matching areas, and two dialogs confirm a file before handing it to an import function.
// Nearly every pass is limited to the groups chosen at its start, tested by InGroups. Changes end
// with the list marked as modified, and the removal loops must take what they need from an area
// before RemoveArea.
constexpr uint16_t kNoticeAreaRemoved = NoticeCode::kAreaIsDown;

void Log(int16_t level, const std::string& text) { LogHook(level, text, 4); }

// "*" matches every area only when it is the whole string, including areas whose Group is 0.
// Otherwise the string is a set of letters, compared with case: "AC" matches groups A and C but
// not B, and an area without a group matches no such set.
bool InGroups(const Area& a, const std::string& groups) {
  const char g = a.record().Group;
  return groups == "*" || (g != 0 && groups.find(g) != std::string::npos);
}

// Basetyp 'P' areas have no local base to mention. The trailing \r breaks the line inside the
// message box, so the caller can append the link count directly.
std::string LocalPart(const Area& a) {
  return a.record().Basetyp != 'P' ? "lokal vorhanden\r" : "";
}

// The area-manager request that drops the area at the link.
void SendRemoval(ConfigEditor& editor, Link* link, const std::string& tag) {
  // For FIDO.TEST the request reads "-FIDO.TEST". A failure is only logged, so the removal goes on
  // with the other links and the area itself.
  if (!link->SendNetmail(editor.sysop_name(), "Areamgr", link->record().mgrpwd, "-" + tag)) {
    Log(-1, "Abmeldung nicht geschrieben: " + ADDRTOADDRSTR(link->address()));
  }
}

// Queues the notice for the link, as the engine records its notices.
void RecordNotice(ConfigEditor& editor, Link* link, const std::string& tag) {
  // Links that do not take error notices are skipped, as are those with zone 0, which have no
  // usable address.
  if (!link->TestFlag(LinkFlag::kSendErrMsg) || link->address().zone == 0) return;
  if (!AppendNoticeLine(editor.config_dir(),
                        FormatNoticeLine(kNoticeAreaRemoved, link->address(), tag))) {
    Log(-1, "Notiz f\x81r " + ADDRTOADDRSTR(link->address()) + " nicht geschrieben");
    return;
  }
  // The mode is added only after a line was really written; the early return above keeps a failed
  // notice from requesting it.
  if (editor.TestOption(kOptSayErrDirect)) editor.AddMode(kModeSayErr);
}

// Removes one area in the way that fits the ownership of the list: an owning list frees it, a
// referring list only drops its entry. After the call the pointer must not be used, nor any
// reference to the area's record or links.
void RemoveArea(AreaList* areas, Area* area) {
  if (areas->owns_items()) {
    areas->Free(area);
  } else {
    areas->Remove(area);
  }
  areas->set_modified(true);
}

// Asks for the file to import and whether to change the configuration
// with it; false when the user declines or the file is missing (logged).
bool AskImportFile(const std::string& title, const std::string& label, std::string* file) {
  // *file goes in as the proposed name and comes back as the operator's entry, so the caller
  // imports the name that was checked here.
  if (InputBox(title, label, file, 64) != cmOK) return false;
  if (!FileExists(*file)) {
    Log(-1, "Datei nicht gefunden :" + *file);
    return false;
  }
  return MessageBox("Bestehende Config ver\x84ndern ? ", mfWarning | mfOKButton | mfNoButton) ==
         cmOK;
}

void NothingFound() {
  MessageBox("kein entsprechende Area gefunden", mfConfirmation | mfOKButton);
}

}  // namespace

// Offers echo areas that have had no flow for more than two days. Yes removes the area, No keeps
// it, and any other answer ends the whole pass, leaving earlier removals in place.
void ConfigEditor::RemoveQuietAreas() {
  std::string groups = "*";
  if (InputBox("abklemmen/l\x94schen von Echos ohne Mailaufkommen", "f\x81r Gruppen ", &groups,
               64) != cmOK ||
      groups.empty() || area_list() == nullptr) {
    return;
  }
  AreaList* areas = area_list();
  const DayNumber today = TODAY();
  int found = 0;
  // The index moves on only when an area stays. After a removal the next area has moved into the
  // same position, and advancing would skip it.
  for (int i = 0; i < areas->count();) {
    Area* a = areas->At(i);
    const AreaRecord& r = a->record();
    // The age limit is strict: with today = 1000, a Statdate of 998 is passed over, while 997 is
    // offered and shown as 3 days down.
    if (r.Typ != 'E' || !InGroups(*a, groups) || r.Flow != 0 || r.Statdate >= today - 2) {
      ++i;
      continue;
    }
    ++found;
    const int links = a->links().count();
    // With no link to tell and no local base, such an area stays without a question, though it
    // counts as found.
    if (links == 0 && r.Basetyp == 'P') {
      ++i;
      continue;
    }
    const std::string name = a->GetAreaName();
    const uint16_t answer =
        MessageBox(name + "  " + LocalPart(*a) + std::to_string(links) +
                       "x angemeldet, l\x94schen ?\r[" + std::to_string(today - r.Statdate) +
                       " Tage down]",
                   mfConfirmation | mfYesNoCancel);
    if (answer == cmNo) {
      ++i;
      continue;
    }
    if (answer != cmYes) return;
    // The links are told while the area still exists, because the loop runs over the area's own
    // link list.
    for (Link* link : a->links()) {
      SendRemoval(*this, link, name);
      RecordNotice(*this, link, name);
    }
    RemoveArea(areas, a);
  }
  if (found == 0) NothingFound();
}

// Offers areas with at most one link that nobody seems to need. It shares the index rule and the
// three answers of RemoveQuietAreas, but also erases the message base of a removed area.
void ConfigEditor::RemoveUnorderedAreas() {
  const std::string groups = SelectAreaGroups(10, 2, 0, "*");
  if (groups.empty() || area_list() == nullptr) return;
  AreaList* areas = area_list();
  int found = 0;
  for (int i = 0; i < areas->count();) {
    Area* a = areas->At(i);
    const AreaRecord& r = a->record();
    const int links = a->links().count();
    if ((r.Typ != 'E' && r.Typ != '*') || !InGroups(*a, groups) || links > 1) {
      ++i;
      continue;
    }
    Link* uplink = a->FindUplinkLink();
    // One condition is enough: base type 'P'; type '*' without links; an uplink address for which
    // no link is found; or type '*' whose single link is the uplink itself. An 'E' area with a
    // local base whose only link is its uplink meets none of them and stays.
    const bool offered = r.Basetyp == 'P' || (links == 0 && r.Typ == '*') ||
                         (r.Uplink.zone > 0 && uplink == nullptr) ||
                         (links == 1 && r.Typ == '*' && uplink != nullptr &&
                          uplink == a->links().At(0));
    if (!offered) {
      ++i;
      continue;
    }
    ++found;
    const std::string name = a->GetAreaName();
    const uint16_t answer = MessageBox(
        name + "  " + LocalPart(*a) + std::to_string(links) + "x bestellt, l\x94schen ?",
        mfConfirmation | mfYesNoCancel);
    if (answer == cmNo) {
      ++i;
      continue;
    }
    if (answer != cmYes) return;
    if (r.Basetyp != 'P') {
      // Path and number come from the area, so the base is erased before RemoveArea. A null base
      // means there is nothing to erase, and the removal continues.
      std::unique_ptr<MsgBase> base = OpenMsgBase(r.Basetyp, a->GetBasePath(), r.Nr);
      if (base != nullptr) {
        (void)base->Erase();
        (void)DisposeMsgBase(base);
      }
    }
    for (Link* link : a->links()) {
      SendRemoval(*this, link, name);
      // The uplink gets only the request to stop sending; the notice that the area is gone is for
      // the downlinks.
      if (link != uplink) RecordNotice(*this, link, name);
    }
    RemoveArea(areas, a);
  }
  if (found == 0) NothingFound();
}

void ConfigEditor::ImportAreaDescriptions() {
  const std::string groups = SelectAreaGroups(10, 2, 0, "*");
  if (groups.empty()) {
    Log(0, "keine Area Gruppe ausgew\x84hlt");
    return;
  }
  std::string file;
  // For a single group the echo list of the first uplink with that group and a file name is
  // proposed. With "*" or several groups no uplink can be singled out, so the field starts empty.
  if (groups.size() == 1 && groups != "*") {
    LoadUplinks();
    if (uplinks()) {
      for (const Uplink& u : *uplinks()) {
        if (u.Group == groups[0] && !u.EchoListFile.empty()) {
          file = u.EchoListFile;
          break;
        }
      }
    }
  }
  // Repeats until an existing file is named; cancelling the input is the way out.
  for (;;) {
    if (InputBox("Import Areabeschreibung", "Arealist-File", &file, 64) != cmOK) return;
    if (FileExists(file)) break;
    MessageBox("Datei " + file + LanguageText(1001), mfError | mfOKButton);
  }
  const bool overwrite = MessageBox("Bestehende Beschreibungen ueberschreiben ?",
                                    mfConfirmation | mfYesButton | mfNoButton) == cmYes;
  if (area_list() == nullptr) return;
  for (Area* a : *area_list()) {
    // Without permission to overwrite, only empty descriptions are filled. Anything but Yes counts
    // as no permission.
    if (!InGroups(*a, groups) || (!a->record().Desc.empty() && !overwrite)) continue;
    std::string desc;
    if (!ScanAreaListe(*this, file, a->GetAreaName(), &desc)) continue;
    desc = TRIM(desc);
    if (desc.empty()) continue;
    // Cut to 60 characters, the width of the description field in the area editor. An entry that
    // is blank after trimming never replaces a description.
    a->mutable_record().Desc = desc.substr(0, 60);
    a->set_modified(true);
    area_list()->set_modified(true);
  }
}

void ConfigEditor::ImportRuleFileNames() {
  const std::string groups = SelectAreaGroups(10, 2, 0, "*");
  if (groups.empty()) {
    Log(0, "keine Gruppe ausgew\x84hlt");
    return;
  }
  LoadGroups();
  const char tag = groups[0];
  // The group is looked up anew at each use, so no pointer is held across the dialogs. It may be
  // null, which every caller checks. Only the first chosen letter supplies the defaults, while the
  // import itself covers all chosen groups.
  auto group = [this, tag]() -> AreaGroup* {
    GroupList* list = mutable_groups();
    const AreaGroup* g = list != nullptr ? list->Find(tag) : nullptr;
    return const_cast<AreaGroup*>(g);
  };
  std::string rule_dir = group() != nullptr ? group()->RulePath : "";
  std::string list_file = group() != nullptr ? group()->RuleListFile : "";
  if (InputBox("Import AreaRuleFilenamen", "Rulelist-File", &list_file, 64) != cmOK) return;
  if (!FileExists(list_file)) {
    MessageBox("Rule-Liste: " + list_file + "\r" + LanguageText(1001), mfError | mfOKButton);
    return;
  }
  if (AreaGroup* g = group()) g->RuleListDate = static_cast<int32_t>(GetFileTime(list_file));
  if (InputBox("Import AreaRuleFiles", "Ruleverzeichnis", &rule_dir, 64) != cmOK) return;
  rule_dir = NormalizeDirectory(TRIMTRAIL(rule_dir));
  const uint16_t format =
      MessageBox("    Rulelistformat\rYES=: AREATAG FILENAME\r NO=: FILENAME AREATAG",
                 mfConfirmation | mfYesNoCancel);
  if (format != cmYes && format != cmNo) return;
  const AreaGroup* g = group();
  const bool bare = g != nullptr && !g->RulePath.empty() && STUPCASE(g->RulePath) == STUPCASE(rule_dir);
  std::ifstream in(zelmor::platform::MapPath(list_file).native, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // The file is opened in binary mode, so lines ending in CR LF still carry the CR, which would
    // otherwise stick to the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> w = LineWords(line);
    // A line needs a tag and a file name; words after the second are ignored.
    if (w.size() < 2) continue;
    const std::string& area_tag = format == cmYes ? w[0] : w[1];
    const std::string& name = format == cmYes ? w[1] : w[0];
    Area* a = FindAreaByTag(STUPCASE(area_tag), this);
    if (a == nullptr || !InGroups(*a, groups)) continue;
    // The file must exist under the entered directory before an area refers to it, whichever form
    // of the name is stored afterwards.
    if (!FileExists(rule_dir + name)) {
      Log(-1, "Rulefile " + name + " nicht vorhanden");
      continue;
    }
    const std::string stored = bare ? name : rule_dir + name;
    a->mutable_record().RuleFile = stored.substr(0, 79);
    a->set_modified(true);
    if (area_list() != nullptr) area_list()->set_modified(true);
    Log(0, a->GetAreaName() + " Rulefile " + stored);
  }
}

// Proposes the configured file name, or AREAS.BBS when none is set. The warning that existing data
// is overwritten is logged before the question, and nothing is imported unless AskImportFile
// returns true.
void ConfigEditor::ImportAreasBbsDialog() {
  Log(0, "Import Areas.BBS");
  Log(0, " liest Areas.BBS mit Downlinks in den Tosser ein");
  Log(0, " !! alle bestehenden Area-Daten werden ueberschrieben");
  std::string file = settings().AreasBBS.empty() ? "AREAS.BBS" : settings().AreasBBS;
  if (!AskImportFile("Areas.bbs einlesen", "Pfad+Name", &file)) return;
  ImportAreasBbs(file, this);
  Log(0, "Import AREAS.BBS complete");
}

// Works like the AREAS.BBS dialog with its own default name. The log also tells the operator that
// the links must exist beforehand.
void ConfigEditor::ImportSquishCfgDialog() {
  Log(0, "Import Squish Cfg");
  Log(0, "Import SquishCFG liest Squishconfig mit Downlinks in den Tosser ein");
  Log(0, "   !! alle bestehenden Areadaten gleichen Namens werden ueberschrieben");
  Log(0, "   !! Links m\x81ssen bereits vorhanden sein");
  std::string file = settings().SquishCfg.empty() ? "SQUISH.CFG" : settings().SquishCfg;
  if (!AskImportFile("Squish Area Cfg importieren", "Pfad+Dateiname", &file)) return;
  ImportSquishAreas(file, this);
  Log(0, "Import Squish Cfg complete");
}
