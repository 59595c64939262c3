// RELINK requests, area orders forwarded to an uplink, and the look-up in
// an uplink's area-list file.

#include "engine/relink.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "config/area.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/text_file.h"
#include "engine/mail_processor.h"
#include "engine/toss_engine.h"
#include "engine/tosser.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"

namespace {

// Size of one request's buffer; longer area lists are spread over several requests.
constexpr uint32_t kRelinkBuffer = 40000;
constexpr size_t kMaxDescription = 80;
constexpr size_t kMaxTag = 60;

std::string Version() { return g_program_name + " v" + std::string(kProgramVersion); }

// Clears the message and fills in a fresh header. It runs again for each follow-up request, so
// every one has its own message ID. The subject carries the link's manager password.
void StartRelinkRequest(MailProcessor& run, Link& link, MEMMSG& m) {
  m.Clear(kKindNetmail);
  m.SetFlag(MsgFlags::Local | MsgFlags::Private, true);
  m.SetOrigAddr(link.OriginAka(&run));
  m.SetDestAddr(link.address());
  m.SetToName("AREAMGR");
  m.SetFromName(run.sysop_name());
  m.SetSubject(link.record().mgrpwd);
  (void)m.SetMsgId();
  m.SetIntlKludge();
  (void)m.SetKludge("\x01PID:", Version());
}

// Adds the closing "---" and stores the message in the netmail base. The netmail bit of
// g_errorlevel is set only when the write succeeded.
bool WriteRequest(MailProcessor& run, Link& link, MEMMSG& m) {
  (void)m.AppendLine("---");
  if (run.netmail_base()->WriteMsg(&m) != 0) {
    LogHook(-1, "Error: " + LanguageText(113), 255);
    return false;
  }
  g_errorlevel |= kErrorlevelNetmail;
  LogHook(0, "Relink Msg an " + ADDRTOADDRSTR(link.address()), 2);
  return true;
}

// Tells whether the link should get a line for this area. Passive areas, areas without links and
// all types but echo are left out. With uplink_areas_only the link must be the area's uplink,
// otherwise being connected is enough.
bool Reordered(Area& area, Link& link, bool uplink_areas_only) {
  const AreaRecord& r = area.record();
  if (area.links().empty() || area.TestFlag(AreaFlag::kPassive) || r.Typ != kAreaEcho) {
    return false;
  }
  // Compares objects, not addresses, so link must be the very object the area refers to.
  if (uplink_areas_only) return area.FindUplinkLink() == &link;
  return area.links().FindByAddress(link.address()) != nullptr;
}

// Room kept for the closing "---" line.
constexpr size_t kClosingRoom = 8;

// Collects a "+AREA" line for each matching area and returns true when at least one request was
// written. A link without matching areas gets no message.
bool RelinkOneLink(MailProcessor& run, Link& link, bool uplink_areas_only) {
  MEMMSG m(kRelinkBuffer);
  if (!m.has_buffer()) {
    LogHook(-1, LanguageText(31), 255);
    return false;
  }
  StartRelinkRequest(run, link, m);
  bool wrote = false;
  int lines = 0;
  for (Area* a : *run.area_list()) {
    if (!Reordered(*a, link, uplink_areas_only)) continue;
    const std::string line = "+" + a->record().AreaName;
    // A full request goes out and the next one takes the rest, so that no
    // area is left out.
    if (lines > 0 && m.capacity() - m.text_length() < line.size() + 1 + kClosingRoom) {
      // The call stands left of the || so that it also runs when an earlier request was already
      // written.
      wrote = WriteRequest(run, link, m) || wrote;
      StartRelinkRequest(run, link, m);
      lines = 0;
    }
    // Only lines that found room are counted, so a request without any area line is not sent.
    if (m.AppendLine(line)) ++lines;
  }
  if (lines > 0) wrote = WriteRequest(run, link, m) || wrote;
  return wrote;
}

}  // namespace

bool RelinkAreas(MailProcessor& run, bool uplink_areas_only) {
  if (run.link_list() == nullptr || run.area_list() == nullptr || run.netmail_base() == nullptr) {
    return false;
  }
  LogHook(0, "Relink Areas", 4);
  bool wrote = false;
  for (Link* l : *run.link_list()) {
    // Checked between links, so the requests to one link are always gone through as a whole.
    if (run.abort_requested()) break;
    wrote = RelinkOneLink(run, *l, uplink_areas_only) || wrote;
  }
  LogHook(0, "Relink Areas beendet", 4);
  return wrote;
}

// Returns false only when the list could be read and does not hold the tag. No file name, a
// missing file or an unreadable one return true, so the area can still be ordered. The tag must
// come in upper case, because only the word from the list is converted.
bool ScanAreaListe(MailProcessor& run, const std::string& file, std::string_view tag,
                   std::string* description) {
  description->clear();
  if (file.empty()) return true;
  // The configuration directory comes first; if the file is not there, the name is tried as it was
  // given.
  std::string path = run.config_dir() + file;
  if (!FileExists(path)) path = file;
  if (!FileExists(path)) {
    std::string note = "Arealistfile " + LanguageText(1001) + ": " + file;
    if (note.size() > 80) note.resize(80);
    run.AddSysopNote(note);
    LogHook(-1, note, 4);
    return true;
  }
  std::vector<std::string> lines;
  if (!ReadTextLines(path, &lines)) {
    LogHook(-1, "ScanAreaListe: File-Openerror " + path, 1);
    return true;
  }
  LogHook(1, "  suche in " + path + " nach Area " + std::string(tag), 1);
  const CharSet blank = MakeCharSet(" ");
  for (const std::string& raw : lines) {
    // Everything from ";" on is dropped. "R23.TEST  Test area ; old" becomes "R23.TEST  Test
    // area", which gives the word "R23.TEST" and the description "Test area".
    const std::string line = TRIM(std::string_view(raw).substr(0, raw.find(';')));
    const std::string word = EXTRACTWORD(1, line, blank);
    if (word.empty() || STUPCASE(word) != tag) continue;
    // A line with the tag alone is a match too and leaves the description empty.
    if (line.size() > word.size()) {
      std::string d = TRIM(std::string_view(line).substr(word.size()));
      if (d.size() > kMaxDescription) d.resize(kMaxDescription);
      *description = d;
    }
    return true;
  }
  return false;
}

namespace {

// Builds the area record from the uplink's defaults; the caller owns it. It starts inactive and
// passive, so RELINK passes over it as long as that stays so.
std::unique_ptr<Area> NewUplinkArea(MailProcessor& run, const Uplink& u, Link& uplink_link,
                                    const std::string& tag, const std::string& desc) {
  auto area = std::make_unique<Area>();
  area->SetAreaName(tag.substr(0, kMaxTag));
  AreaRecord& r = area->mutable_record();
  // The list may supply up to 80 characters, of which 60 are kept; without a description the date
  // of the order stands in.
  r.Desc = desc.empty() ? "bestellt am " + DATETOSTRING(TODAY()) : desc.substr(0, 60);
  r.Group = u.Group;
  r.Typ = kAreaInactive;
  r.Basetyp = 'P';
  r.Flags |= AreaFlag::kPassive | AreaFlag::kExcludeBbs;
  run.LoadGroups();
  const AreaGroup* g = run.groups() ? run.groups()->Find(u.Group) : nullptr;
  // A group with a start area above 0 takes back the BBS exclusion set just before.
  if (g != nullptr && g->StartArea > 0) r.Flags &= ~AreaFlag::kExcludeBbs;
  FtnAddress aka{};
  // Without a suitable AKA the record keeps its preset main address.
  if (run.SelectAka(uplink_link.address(), &aka)) r.Mainaka = aka;
  r.ReadLevel = u.ReadLevel;
  r.Writelevel = u.WriteLevel;
  r.Maxmsgs = u.AreaMaxMsgs;
  r.Daysold = u.AreaDaysOld;
  r.Uplink = u.Aka;
  area->set_modified(true);
  return area;
}

// Orders the tag from the uplink's area manager by netmail. Name and password come from the
// configuration, and the program itself is the sender.
void WriteUplinkRequest(MailProcessor& run, const Uplink& u, Link& uplink_link,
                        const std::string& tag) {
  // The nothrow form gives a null pointer instead of an exception, so lack of memory ends in a log
  // line.
  std::unique_ptr<MEMMSG> m(new (std::nothrow) MEMMSG(kMaxMsgBuffer));
  if (m == nullptr || !m->has_buffer() || m->status() != 0) {
    LogHook(-1, LanguageText(31), 255);
    return;
  }
  m->Clear(kKindNetmail);
  m->SetFlag(MsgFlags::Local | MsgFlags::Private, true);
  m->SetOrigAddr(uplink_link.OriginAka(&run));
  m->SetDestAddr(uplink_link.address());
  m->SetFromName(Version());
  m->SetToName(u.Mgr);
  m->SetSubject(uplink_link.record().mgrpwd);
  (void)m->SetMsgId();
  m->SetIntlKludge();
  (void)m->AppendLine(tag);
  (void)m->AppendLine("\r---");
  if (run.netmail_base()->WriteMsg(m.get()) != 0) {
    LogHook(-1, "Error: " + LanguageText(113), 255);
    return;
  }
  g_errorlevel |= kErrorlevelNetmail;
}

// Connects the uplink and the requester first, then each autoconnect link that is in the area's
// group and has at least its read level. Without a link list only the first two are connected.
void ConnectNewArea(MailProcessor& run, Area& area, Link& uplink_link, Link& requester) {
  LinkList* links = run.link_list();
  (void)area.Connect(&uplink_link, links);
  (void)area.Connect(&requester, links);
  if (links == nullptr) return;
  const std::string group(1, area.record().Group);
  for (Link* l : *links) {
    // The uplink and the requester can turn up here again, so Connect has to cope with a link it
    // already holds.
    if (l->TestFlag(LinkFlag::kAutoconnect) && l->InGroups(group) &&
        l->record().level >= area.record().ReadLevel) {
      (void)area.Connect(l, links);
    }
  }
}

}  // namespace

// Takes the first uplink that fits, orders the area there and returns the new area, which then
// belongs to the area list. A null pointer means that nothing was created.
Area* ForwardRequestToUplink(MailProcessor& run, Link* link, std::string_view tag_in) {
  if (run.netmail_base() == nullptr || link == nullptr || !link->TestFlag(LinkFlag::kForwardMgr) ||
      run.area_list() == nullptr) {
    return nullptr;
  }
  // ScanAreaListe compares against upper case, so the tag is converted here.
  const std::string tag = STUPCASE(TRIM(tag_in));
  if (tag.empty() || !IsAcceptableAreaTag(tag)) return nullptr;
  if (!FileExists(run.config_dir() + "zlmuplnk.ini")) {
    if (g_debug) LogHook(0, "keine Uplinkdaten konfiguriert", 1);
    return nullptr;
  }
  run.LoadUplinks();
  if (!run.uplinks() || run.uplinks()->empty()) return nullptr;
  // The copy keeps u valid, whatever the calls in the loop do to the run's own list.
  const std::vector<Uplink> uplinks = *run.uplinks();
  for (const Uplink& u : uplinks) {
    // Entries with zone 0 are skipped; the others serve only requesters of their own zone.
    if (u.Zone == 0 || u.Zone != link->address().zone) continue;
    // The requester needs the rights the new area will have: its group and its read level.
    if (!link->InGroups(std::string(1, u.Group)) || link->record().level < u.ReadLevel) continue;
    Link* uplink_link = run.FindLink(u.Aka);
    if (uplink_link == nullptr) continue;
    std::string desc;
    if (!ScanAreaListe(run, u.EchoListFile, tag, &desc)) continue;
    std::unique_ptr<Area> area = NewUplinkArea(run, u, *uplink_link, tag, desc);
    WriteUplinkRequest(run, u, *uplink_link, tag);
    // The pointer is kept because the unique_ptr gives the area up later. Until Insert succeeds
    // the unique_ptr owns it and frees it on the early return; afterwards the list does, and
    // release prevents a second delete.
    Area* made = area.get();
    if (!run.area_list()->Insert(made)) {
      LogHook(-1, "Area " + tag + " nicht in die Area-Liste", 255);
      return nullptr;
    }
    (void)area.release();
    run.area_list()->set_modified(true);
    ConnectNewArea(run, *made, *uplink_link, *link);
    return made;
  }
  return nullptr;
}
