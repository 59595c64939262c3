// Area requests of the area manager: ordering and cancelling areas, by tag,
// by pattern or all at once, rescans and the rule file of a new area.

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "config/area.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "config/text_file.h"
#include "engine/area_manager.h"
#include "engine/mail_processor.h"
#include "engine/relink.h"
#include "engine/toss_engine.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"

namespace {

// Carries out orders for areas: it connects or disconnects the link of the running request, one
// tag at a time, by pattern or for all areas. The pattern and all-area methods only choose tags
// from a copy of the area list and leave the work and the answers to ConnectArea and
// DisconnectArea. ConnectArea may also ask an uplink for an unknown area, send the rule file and
// start a rescan. Rescanned messages and rule files go into the link's packet, while answers go
// through AddReplyLine into the open reply. ParseRescanOptions has to run before ConnectArea,
// which reads the settings it leaves.
constexpr size_t kPaddedTagWidth = 40;
constexpr size_t kSeenByWidth = 75;

const CharSet kBlankComma = MakeCharSet(" ,");

std::string Version() { return g_program_name + " v" + std::string(kProgramVersion); }

// The areas of the list as they are now; the requests may change the list.
std::vector<Area*> AreasNow(MailProcessor& run) {
  AreaList* areas = run.area_list();
  return areas == nullptr ? std::vector<Area*>() : areas->items();
}

int32_t NumberOfOption(std::string_view word) {
  // "R=50" and "R:50" give 50; "R" and "R=" give -1, and the caller decides what a missing number
  // means.
  const size_t at = word.find_first_of(":=");
  if (at == std::string_view::npos) return -1;
  const std::string rest = TRIM(word.substr(at + 1));
  return rest.empty() ? -1 : STR2DWORD(rest);
}

}  // namespace

std::string PaddedTag(std::string_view tag) {
  // "FOO" becomes 41 characters: the tag, a blank, 36 dots and a blank. A tag of 45 characters is
  // not cut and gets no dots, just the two blanks.
  std::string s(tag);
  s += ' ';
  while (s.size() < kPaddedTagWidth) s += '.';
  return s + ' ';
}

bool IsOrderableKind(const Area& area) {
  switch (area.record().Typ) {
    case kAreaNetmail:
    case kAreaLocal:
    case kAreaBad:
    case kAreaDupe:
      return false;
    // A new area type can be ordered by links unless it is added to the cases above.
    default:
      return true;
  }
}

bool AreaManager::Connected(Area& area) const {
  return link_ != nullptr && area.links().FindByAddress(link_->address()) != nullptr;
}

// The conditions ConnectArea also checks, but without an answer. ConnectAllAreas and
// ConnectAreaPattern filter with it, so that the reply is not filled with refusals for areas the
// link did not name.
bool AreaManager::Orderable(const Area& area) const {
  if (link_ == nullptr || !IsOrderableKind(area)) return false;
  const AreaRecord& r = area.record();
  return link_->InGroups(std::string(1, r.Group)) && r.ReadLevel <= link_->record().level;
}

void AreaManager::ConnectArea(std::string_view tag_in) {
  if (link_ == nullptr) return;
  const std::string tag(tag_in);
  // A tag from outside must be fit to be a tag here (and at the uplink).
  if (!IsAcceptableAreaTag(tag)) {
    Event("requested Area");
    // The tag is still raw text from the message here, so it goes through QuoteFromMessage before
    // it is put into the reply.
    AddReplyLine(PaddedTag(QuoteFromMessage(tag)) + LanguageText(2909));
    return;
  }
  Area* area = FindAreaByTag(tag, &run_);
  // Remembered before the next line clears the pointer. A netmail, local, bad or dupe area is
  // answered like an unknown one, but its tag must not be forwarded to an uplink, because the area
  // does exist here.
  const bool exists = area != nullptr;
  if (area != nullptr && !IsOrderableKind(*area)) area = nullptr;
  Event("requested Area", area);
  if (area == nullptr) {
    if (!exists && link_->TestFlag(LinkFlag::kForwardMgr)) {
      const bool asked = ForwardRequestToUplink(run_, link_, tag) != nullptr;
      AddReplyLine(PaddedTag(tag) + LanguageText(asked ? 2910 : 2911));
    } else {
      AddReplyLine(PaddedTag(tag) + LanguageText(2909));
    }
    return;
  }
  const AreaRecord& r = area->record();
  if (!link_->InGroups(std::string(1, r.Group))) {
    AddReplyLine(LanguageText(2892) + tag + LanguageText(2893) + std::string(1, r.Group) +
                 LanguageText(2894));
    return;
  }
  if (r.ReadLevel > link_->record().level) {
    AddReplyLine(LanguageText(2913) + tag + LanguageText(2914));
    return;
  }
  // The order of the branches decides the answer: no new connection, passive area, then read-only
  // or full access. The rule file goes out only in the last case, so neither a repeated order nor
  // a passive area brings it.
  if (!area->Connect(link_, run_.link_list())) {
    AddReplyLine(PaddedTag(r.AreaName) + LanguageText(2908));
  } else if (area->TestFlag(AreaFlag::kPassive)) {
    AddReplyLine(PaddedTag(r.AreaName) + LanguageText(2912));
  } else {
    // A link of level 30 in an area with write level 50 may read but not write and gets text 2907.
    // The read-only flag of the area has the same effect at every level.
    const bool read_only =
        r.Writelevel > link_->record().level || area->TestFlag(AreaFlag::kReadOnly);
    AddReplyLine(PaddedTag(r.AreaName) + LanguageText(read_only ? 2907 : 2906));
    if (r.Basetyp == 'P') AddReplyLine(std::string(40, ' ') + " kein Rescan moeglich");
    SendRuleFile(area, link_);
  }
  // Only an area the link now has is rescanned.
  if (rescan_count_ >= 0 && Connected(*area)) RescanArea(area, link_, rescan_count_, days_);
}

void AreaManager::DisconnectArea(std::string_view tag_in, bool answer_not_connected) {
  if (link_ == nullptr) return;
  const std::string tag(tag_in);
  Area* area = FindAreaByTag(tag, &run_);
  if (area != nullptr && !IsOrderableKind(*area)) area = nullptr;
  Event("disconnect request for area", area);
  if (area == nullptr) {
    AddReplyLine("Area " + tag + " " + LanguageText(2917));
    return;
  }
  // Checked ahead of the connection, so a mandatory area is answered with text 2918 whether the
  // link has it or not.
  if (area->TestFlag(AreaFlag::kMandatory)) {
    AddReplyLine("Area " + tag + " " + LanguageText(2918));
    return;
  }
  // The bulk methods pass false for answer_not_connected, which keeps areas without a connection
  // out of the reply.
  if (Connected(*area) && area->Disconnect(link_)) {
    AddReplyLine(PaddedTag(area->record().AreaName) + LanguageText(2915));
  } else if (answer_not_connected) {
    AddReplyLine("Area " + area->record().AreaName + " " + LanguageText(2916));
  }
}

void AreaManager::ConnectAllAreas() {
  // Walks over a copy of the pointers, as connecting may change the list. With a rescan count set
  // by %RESCAN, each area connected here is rescanned too.
  for (Area* a : AreasNow(run_)) {
    if (run_.abort_requested()) break;
    if (Orderable(*a)) ConnectArea(a->record().AreaName);
  }
}

void AreaManager::DisconnectAllAreas() {
  for (Area* a : AreasNow(run_)) {
    if (run_.abort_requested()) break;
    // Areas of other kinds are no business of the area manager.
    if (!IsOrderableKind(*a)) continue;
    // Mandatory areas are passed on as well, so that the reply tells the link why they stay.
    if (Connected(*a) || a->TestFlag(AreaFlag::kMandatory)) {
      DisconnectArea(a->record().AreaName, false);
    }
  }
}

void AreaManager::ConnectAreaPattern(std::string_view pattern) {
  const size_t star = pattern.find('*');
  if (star == std::string_view::npos) {
    ConnectArea(pattern);
    return;
  }
  // A star at the end asks for a beginning: "FOO*" leaves "FOO" and takes FOOBAR. Otherwise the
  // text has to close the tag: "*BAR" finds BAR in FOO.BAR at 4, and 4 + 3 is its length 7. Only
  // areas of this system are compared, so a pattern does not reach an uplink, and one without a
  // match adds no line.
  const bool prefix = star + 1 == pattern.size();
  const std::string rest =
      std::string(pattern.substr(0, star)) + std::string(pattern.substr(star + 1));
  if (rest.empty()) {
    ConnectAllAreas();
    return;
  }
  for (Area* a : AreasNow(run_)) {
    if (run_.abort_requested()) break;
    if (!Orderable(*a)) continue;
    const std::string& tag = a->record().AreaName;
    bool match = false;
    if (prefix) {
      match = tag.starts_with(rest);
    } else {
      const size_t at = tag.find(rest);
      match = at != std::string::npos && at + rest.size() == tag.size();
    }
    if (match) ConnectArea(tag);
  }
}

void AreaManager::DisconnectAreaPattern(std::string_view pattern_in) {
  // The tags are compared with case, so the pattern is brought to upper case first. Without a star
  // it is a plain tag, and a missing connection is then answered.
  const std::string pattern = STUPCASE(pattern_in);
  const size_t star = pattern.find('*');
  if (star == std::string::npos) {
    DisconnectArea(pattern, true);
    return;
  }
  const bool prefix = star + 1 == pattern.size();
  const std::string rest = pattern.substr(0, star) + pattern.substr(star + 1);
  if (rest.empty()) {
    DisconnectAllAreas();
    return;
  }
  for (Area* a : AreasNow(run_)) {
    if (run_.abort_requested()) break;
    if (!IsOrderableKind(*a)) continue;
    const std::string& tag = a->record().AreaName;
    if (tag.empty()) continue;
    const bool match = prefix ? tag.starts_with(rest) : tag.find(rest, 1) != std::string::npos;
    if (match && (Connected(*a) || a->TestFlag(AreaFlag::kMandatory))) {
      DisconnectArea(tag, false);
    }
  }
}

bool AreaManager::ParseRescanOptions(std::string_view text) {
  bool rescan = false;
  // Word 1 is the tag; the options may come in either order. "FOO /R=50 D=7" sets the count to 50
  // and the days to 7 and returns true.
  for (uint8_t i = 2; i <= 3; ++i) {
    std::string word = TRIM(EXTRACTWORD(i, text, kBlankComma));
    if (!word.empty() && (word[0] == '/' || word[0] == '-')) word.erase(0, 1);
    if (word.empty()) continue;
    // Clearing bit 0x20 turns an ASCII letter into upper case. Only this first letter decides, so
    // "RESCAN=20" works like "R=20".
    const char c = static_cast<char>(word[0] & ~0x20);
    if (c == 'R') {
      const int32_t n = NumberOfOption(word);
      // R without a number becomes 0, a rescan from the first message. D without a number changes
      // nothing, and D alone does not start a rescan.
      rescan_count_ = n < 0 ? 0 : n;
      rescan = true;
    } else if (c == 'D') {
      const int32_t n = NumberOfOption(word);
      if (n >= 0) days_ = n;
    }
  }
  return rescan;
}

namespace {

// Hudson numbers are not dense: step back `count` messages from the end.
void SeekHudsonStart(MsgBase& base, int32_t count) {
  base.SeekMsg(base.GetHighMsgNum());
  base.PrevMsg();
  for (int32_t c = 0; base.MsgFound() && c <= count; ++c) base.PrevMsg();
  // Stepping back ran past the first message, so the rescan starts at the lowest one.
  if (!base.MsgFound()) {
    base.SeekMsg(base.GetLowMsgNum());
  } else {
    base.NextMsg();
  }
}

void SeekRescanStart(MsgBase& base, char base_type, int32_t count) {
  if (count == 0) {
    base.SeekMsg(1);
  } else if (base_type == 'H') {
    SeekHudsonStart(base, count);
  } else {
    const uint32_t high = base.GetHighMsgNum();
    const uint32_t n = static_cast<uint32_t>(count);
    // Counts by message number: with 120 as the highest and a count of 50 it starts at 70, and
    // gaps make the result smaller. With 30 as the highest the unsigned difference would wrap
    // around, so it starts at 1.
    base.SeekMsg(high > n ? high - n : 1);
  }
}

bool OlderThan(const MEMMSG& msg, int32_t days) {
  // Both -1 and 0 mean no age limit. With 7 days, a message processed exactly 7 days ago is still
  // sent and one of 8 days is not.
  if (days <= 0) return false;
  const DateTimeRec& d = msg.header().DateProcessed;
  return DMYTODATE(d.day, d.month, d.year) < TODAY() - days;
}

}  // namespace

void AreaManager::RescanArea(Area* area, Link* link, int32_t count, int32_t days) {
  if (area == nullptr || link == nullptr || count < 0) return;
  // Only echo areas, and only to a link that has the area.
  if (!IsOrderableKind(*area) || area->links().FindByAddress(link->address()) == nullptr) return;
  Event("%RESCAN", area);
  const AreaRecord& r = area->record();
  if (r.Basetyp == 'P') {
    AddReplyLine(std::string(41, ' ') + LanguageText(2890));
    return;
  }
  std::unique_ptr<MsgBase> base = TossEngineOf(run_).OpenAreaBase(area);
  if (base == nullptr) return;
  // Raised only after the base was opened and lowered again after it is closed. A failed message
  // buffer therefore must not return early, or the count would stay too high and the base would
  // miss its close.
  g_open_file_count = static_cast<uint16_t>(g_open_file_count + kFilesPerBase);
  std::unique_ptr<MEMMSG> msg(new (std::nothrow) MEMMSG(kMaxMsgBuffer));
  if (msg == nullptr || msg->status() != 0 || !msg->has_buffer()) {
    LogHook(-1, LanguageText(31), 255);
  } else {
    SeekRescanStart(*base, r.Basetyp, count);
    if (base->MsgFound()) {
      LogHook(0, "Areamgr: rescan " + r.AreaName, 4);
      const std::string main_aka = ADDRTOADDRSTR(r.Mainaka);
      while (base->MsgFound() && !run_.abort_requested()) {
        const uint32_t n = base->GetCurrentMsgNum();
        if (base->ReadMsg(msg.get()) == 0 && !msg->TestFlag(MsgFlags::Deleted) &&
            !OlderThan(*msg, days)) {
          // Echomail is addressed anew from the link's AKA to the link; messages of kind netmail
          // keep their own addresses. The changes are made in memory only and are not written back
          // to the base.
          if (msg->header().Kind != kKindNetmail) {
            msg->SetKind(kKindEchomail);
            msg->SetOrigAddr(link->OriginAka(&run_));
            msg->SetDestAddr(link->address());
          }
          msg->SetArea(r.AreaName);
          (void)msg->SetKludge("\x01RESCANNED", main_aka);
          if (msg->AddSeenBy(link->address())) msg->RewrapSeenBy(kSeenByWidth);
          (void)link->AddToPacket(msg.get(), r.Mainaka);
        }
        // Goes by number from n, so skipped, deleted and unreadable messages move the loop on as
        // well.
        base->SeekMsg(n + 1);
      }
      (void)link->ClosePacket();
      // The answer comes only if a starting message was found; for an empty base the reply gets no
      // line.
      AddReplyLine(LanguageText(2889));
      if (g_debug) LogHook(0, "Areamgr %Rescan " + r.AreaName, 1);
    }
  }
  (void)CloseMsgBase(base);
  // Stops at 0, since the 16-bit counter would otherwise wrap to a very high value.
  g_open_file_count = static_cast<uint16_t>(
      g_open_file_count >= kFilesPerBase ? g_open_file_count - kFilesPerBase : 0);
}

namespace {

// The rule file of an area: its own name, else in the rule path of its
// group. "" when there is none.
std::string RuleFileOf(MailProcessor& run, const AreaRecord& r) {
  if (FileExists(r.RuleFile)) return r.RuleFile;
  run.LoadGroups();
  const AreaGroup* g = run.groups() ? run.groups()->Find(r.Group) : nullptr;
  if (g == nullptr) return {};
  // The path and the name are joined as they are, so RulePath has to end with a separator. Whether
  // the file exists is left to the caller to check.
  return g->RulePath + r.RuleFile;
}

}  // namespace

void AreaManager::SendRuleFile(Area* area, Link* link) {
  if (!run_.TestAreaMgrOption(kMgrSendStartMsg) || area == nullptr || link == nullptr) return;
  const AreaRecord& r = area->record();
  if (r.RuleFile.empty()) return;
  // The link that feeds this area gets no rule file from here.
  if (area->FindUplinkLink() == link) {
    LogHook(0, "Rulefile nicht gesendet, da Node = Uplink", 1);
    return;
  }
  const std::string file = RuleFileOf(run_, r);
  if (file.empty()) {
    LogHook(0, "no rulefile msg sent " + r.AreaName, 1);
    return;
  }
  std::vector<std::string> lines;
  if (!FileExists(file) || !ReadTextLines(file, &lines)) {
    LogHook(-1, "RuleFile " + LanguageText(1001) + file, 4);
    return;
  }
  std::unique_ptr<MEMMSG> msg(new (std::nothrow) MEMMSG(kMaxMsgBuffer));
  if (msg == nullptr) return;
  if (msg->status() != 0 || !msg->has_buffer()) {
    LogHook(-1, LanguageText(31), 255);
    return;
  }
  // Built as echomail of the area but put only into this link's packet. It is not stored in the
  // message base, so other links do not see it.
  msg->Clear(kKindEchomail);
  msg->SetOrigAddr(r.Mainaka);
  msg->SetFromName(g_program_name);
  msg->SetToName("All");
  msg->SetSubject("Area-Rule / Startmsg");
  msg->SetArea(r.AreaName);
  (void)msg->SetMsgId();
  (void)msg->SetKludge("\x01PID:", Version());
  for (const std::string& l : lines) (void)msg->AppendLine(l);
  (void)msg->AppendLine("");
  (void)msg->AppendLine("\r--- " + g_program_name + " " + std::string(kProgramVersion));
  if (!r.Origin.empty()) {
    (void)msg->AppendLine(" * Origin: " + r.Origin + " (" + ADDRTOADDRSTR(r.Mainaka) + ")");
  }
  // The seen-by lines are wrapped again only when the link's address was really added.
  if (msg->AddSeenBy(link->address())) msg->RewrapSeenBy(kSeenByWidth);
  (void)link->AddToPacket(msg.get(), r.Mainaka);
  (void)link->ClosePacket();
  // Filled by hand instead of through Event, which logs under kLogAreaMgr and takes its link from
  // link_; here the link is the parameter and the class is kLogSendRule.
  LogSubject s;
  s.has_link = true;
  s.link_address = ADDRTOADDRSTR(link->address());
  s.has_area = true;
  s.area_name = r.AreaName;
  WriteLogEvent(run_, kLogSendRule, s, file);
  LogHook(0, "Send rulefile msg " + r.AreaName + " an " + ADDRTOADDRSTR(link->address()), 4);
}
