// Areas made on the fly for echomail of a tag we do not carry yet.

#include "config/area.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/tosser_base.h"
#include "engine/mail_processor.h"
#include "engine/notices.h"
#include "engine/relink.h"
#include "engine/toss_engine.h"
#include "msgstore/mem_msg.h"

namespace {

void Log(int16_t level, const std::string& text, uint16_t detail) {
  LogHook(level, text, detail);
}

// Gives the first uplink with this address, or null. The pointer leads into the run's own list and
// must not outlive it.
const Uplink* UplinkOf(TosserBase& run, const FtnAddress& address) {
  run.LoadUplinks();
  if (!run.uplinks()) return nullptr;
  for (const Uplink& u : *run.uplinks()) {
    if (SAMEADDR(u.Aka, address)) return &u;
  }
  return nullptr;
}

// Group and ReadLevel set here decide later which base the area gets and which links hear of it.
void TakeUplinkDefaults(Area* area, const Uplink& u) {
  AreaRecord& r = area->mutable_record();
  r.Group = u.Group;
  r.ReadLevel = u.ReadLevel;
  r.Writelevel = u.WriteLevel;
  r.Maxmsgs = u.AreaMaxMsgs;
  r.Daysold = u.AreaDaysOld;
  r.Uplink = u.Aka;
}

// The netmail that tells a link about a new area of its group.
void WriteNewAreaInfo(TosserBase& run, Link* link, Area* area) {
  MsgBase* folder = run.netmail_base();
  // Without a netmail folder the notice is dropped silently; the area itself is not affected.
  if (folder == nullptr) return;
  if (g_debug) Log(0, "Autocreate: write Newarea Info to " + ADDRTOADDRSTR(link->address()), 1);
  MEMMSG msg;
  msg.Clear(kKindNetmail);
  msg.SetFlag(MsgFlags::Local | MsgFlags::Private, true);
  msg.SetDestAddr(link->address());
  msg.SetToName(link->GetSysop());
  msg.SetOrigAddr(link->OriginAka(&run));
  msg.SetFromName(g_program_name);
  msg.SetSubject(LanguageText(2810));
  (void)msg.SetMsgId();
  msg.SetIntlKludge();
  (void)msg.SetKludge("\x01PID:", g_program_name + " v" + std::string(kProgramVersion));
  const AreaRecord& r = area->record();
  for (const std::string& line :
       {LanguageText(2811) + run.GetGroupDesc(r.Group), r.AreaName + "  " + r.Desc,
        std::string(" "), std::string("---")}) {
    (void)msg.AppendLine(line);
  }
  if (folder->WriteMsg(&msg) != 0) Log(-1, "Error: " + LanguageText(113), 255);
}

}  // namespace

// Returns the new area, which the area list owns, or null if none was made. Null also covers a tag
// that already has an area, where the sender is at most connected to it.
Area* TossEngine::AutocreateArea(std::string_view tag, Link* sender) {
  if (sender == nullptr || tag.empty() || run_.area_list() == nullptr) return nullptr;
  if (g_debug) Log(0, LanguageText(2800), 1);
  const std::string who = ADDRTOADDRSTR(sender->address());
  if (Area* existing = FindAreaByTag(tag, &run_)) {
    if (g_debug) Log(0, LanguageText(2801), 1);
    // This comes before the permission check, so a link without the autocreate flag can still join
    // an existing area if its level reaches the write level.
    if (sender->record().level >= existing->record().Writelevel) {
      (void)existing->Connect(sender, run_.link_list());
    }
    return nullptr;
  }
  if (!sender->TestFlag(LinkFlag::kAutocreate)) {
    AddSysopNote("BadMsg: Link " + who + " keine Autocreate-Berechtigung");
    ReportErrorToLink(sender->address(), NoticeCode::kAreaCreate, tag);
    return nullptr;
  }
  auto area = std::make_unique<Area>();
  area->SetAreaName(STUPCASE(tag).substr(0, 60));
  AreaRecord& r = area->mutable_record();
  // The area starts as type P and keeps it unless CreateBaseFiles finds a base for it.
  r.Basetyp = 'P';
  r.Typ = kAreaEcho;
  r.Desc.clear();
  r.Flags |= AreaFlag::kExcludeBbs;
  FtnAddress aka{};
  if (run_.SelectAka(sender->address(), &aka)) r.Mainaka = aka;
  area->set_modified(true);
  AddSysopNote("Autocreate Area: " + r.AreaName);
  if (area->Connect(sender, run_.link_list())) {
    Log(0, "Autocreate Area: " + r.AreaName + " by " + who, 4);
  }
  // Kept because release() empties the unique_ptr. Until Insert succeeds the area is still owned
  // here, so the failure path frees it.
  Area* made = area.get();
  if (!run_.area_list()->Insert(made)) {
    Log(-1, "Autocreate Area: " + r.AreaName + " nicht in die Area-Liste", 255);
    return nullptr;
  }
  (void)area.release();
  run_.area_list()->set_modified(true);
  const Uplink* uplink = UplinkOf(run_, sender->address());
  // Without an uplink entry the area stays type P, and no other links are connected or told.
  if (uplink == nullptr) {
    if (g_debug) Log(0, LanguageText(2808), 1);
    return made;
  }
  // Must precede CreateBaseFiles, which returns at once for an area without a group.
  TakeUplinkDefaults(made, *uplink);
  if (!uplink->EchoListFile.empty()) {
    std::string desc;
    (void)ScanAreaListe(run_, uplink->EchoListFile, made->GetAreaName(), &desc);
    // The same limit of 60 characters as for the area name.
    if (desc.size() > 60) desc.resize(60);
    if (!desc.empty()) made->mutable_record().Desc = desc;
  }
  CreateBaseFiles(made);
  if (run_.link_list() == nullptr) return made;
  const std::string group(1, made->record().Group);
  for (Link* l : *run_.link_list()) {
    // A link must be in the group, reach the read level and be active, both for connecting and for
    // the notice.
    if (!l->InGroups(group) || l->record().level < made->record().ReadLevel ||
        !l->TestFlag(LinkFlag::kActive)) {
      continue;
    }
    if (l->TestFlag(LinkFlag::kAutoconnect)) {
      if (g_debug) {
        Log(0, "Autocreate: connect " + ADDRTOADDRSTR(l->address()) + " to Area " +
                   made->GetAreaName(), 1);
      }
      (void)made->Connect(l, run_.link_list());
    }
    // Independent of autoconnect: a link can be told of the area without being connected. The
    // notice comes last, so it carries the final group and description.
    if (l->TestFlag(LinkFlag::kNewAreaInfo)) WriteNewAreaInfo(run_, l, made);
  }
  return made;
}
