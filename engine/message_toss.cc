// The messages of one accepted packet: netmail, good echomail, bad mail
// and duplicates, and what becomes of the packet afterwards.

#include "config/area.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/log_file.h"
#include "config/modes.h"
#include "config/tosser_base.h"
#include "engine/mail_processor.h"
#include "engine/notices.h"
#include "engine/toss_engine.h"
#include "dupedb/zlmlib.h"
#include "msgstore/control_lines.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "msgstore/pkt_base.h"

namespace {

// Attributes that mean something only on the system that set them.
constexpr uint32_t kInboundClearedFlags = 0x1 | 0x2 | 0x8 | 0x10 | 0x20 | 0x80 | 0x100 |
                                          0x200 | 0x400 | 0x4000 | 0x8000 | 0x40000;

void Log(int16_t level, const std::string& text, uint16_t detail) {
  LogHook(level, text, detail);
}

// Statuses without a text here return an empty view, and PacketErrorCode then writes no note for
// them.
std::string_view PacketErrorText(int16_t status) {
  switch (status) {
    case MsgStatus::kReadError: return "Dos Datei-Lesefehler";
    case MsgStatus::kWriteError: return "Dos Datei-Schreibfehler";
    case MsgStatus::kCreateFailed: return "Dos Datei-Erstellen-Fehler";
    case MsgStatus::kDataAfterEnd: return "Daten nach logischem Ende des Packets";
    case MsgStatus::kNotType2: return "Kein FTS Typ 2 Packet";
    default: return {};
  }
}

}  // namespace

// Checks both outbound directories before the packet is read. A directory that is not configured
// is skipped, so with neither set the answer is true.
bool TossEngine::EnoughDiskSpace() {
  const GlobalSettings& s = run_.settings();
  for (const std::string* dir : {&s.Outbound, &s.TmpOutbound}) {
    if (dir->empty()) continue;
    if (DiskFreeForPath(*dir) < s.MinDiskSpace) {
      Log(-1, LanguageText(9) + *dir, 255);
      return false;
    }
  }
  return true;
}

// The result is kTossBad whatever the status, so TossOneMessage files the message as bad mail.
// What differs is the status left behind: only data after the logical end is cleared here, while
// another error stays set and makes DisposePacket rename the packet to *.BAD.
uint16_t TossEngine::PacketErrorCode(PacketState& st, MEMMSG* msg) {
  const int16_t status = st.packet->status();
  const std::string_view text = PacketErrorText(status);
  if (!text.empty()) {
    const std::string note = std::string(text) + " in PKT " + st.packet->path();
    AddSysopNote(note);
    if (g_debug) Log(-1, note, 1);
  }
  // Text after the logical end is reported to the known link, or to the packet's origin address
  // when there is none. Clearing both statuses lets the loop go on and lets DisposePacket erase
  // the packet if nothing else fails.
  if (status == MsgStatus::kDataAfterEnd) {
    const FtnAddress to = st.sender != nullptr ? st.sender->address()
                                               : st.packet->GetOrigAddr();
    std::string first(msg->text());
    if (!first.empty() && first[0] == '\r') first.erase(0, 1);
    ReportErrorToLink(to, NoticeCode::kTxtNachEom, QuoteFromMessage(first));
    st.packet->ClearStatus();
    msg->ClearStatus();
  }
  return kTossBad;
}

// A failed import only sets write_failed, and the caller returns at once: netmail does not go to
// the bad area, the packet is kept instead.
uint16_t TossEngine::TossNetmailStep(PacketState& st, MEMMSG* msg) {
  if (!ImportNetmail(st.kind, st.sender, msg)) st.write_failed = true;
  UpdateStatus(StatusField::kNetmails, ++run_.counters().netmails);
  ++st.netmails;
  // The limit is tested after the import, so the netmail that exceeds it is already handled. With
  // a limit of 10, the eleventh one is still imported, then the loop stops and the packet is
  // refused.
  if (st.sender == nullptr && st.kind < 0 && st.netmails > kMaxUnsecureNetmails) {
    AddSysopNote(LanguageText(107) + " " + st.packet->path() + " " + LanguageText(109));
    st.stop = true;
    return kTossNetmail | kTossRefused;
  }
  return kTossNetmail;
}

// Only informs, the message is tossed either way. The caller must pass a known sender, which
// BadMsgCheck has ensured on the one path that leads here. Example: origin zone 2 in an area whose
// Mainaka is in zone 1 gets a notice, provided the origin is one of our links. Note that the flag
// tested belongs to the packet's sender, while the notice goes to the origin.
void TossEngine::CheckEchoAka(PacketState& st, MEMMSG* msg, Area* area) {
  const FtnAddress orig = msg->header().OrigAddr;
  const FtnAddress main = area->record().Mainaka;
  if (!area->TestFlag(AreaFlag::kCheckAka) || !st.sender->TestFlag(LinkFlag::kSendErrMsg) ||
      orig.zone == 0 || main.zone == 0 || orig.zone == main.zone ||
      run_.FindLink(orig) == nullptr) {
    return;
  }
  ReportErrorToLink(orig, NoticeCode::kEchoAkaErr,
                    area->GetAreaName() + " benutze Aka " + ADDRTOADDRSTR(orig));
}

// True means that the mail was first tossed from our own system. False leaves the link in origin,
// or null when the line is absent, unreadable or names no link; BadMsgCheck turns that null down
// again.
bool TossEngine::RetossOrigin(MEMMSG* msg, Link** origin) {
  *origin = nullptr;
  const std::string text = TRIM(msg->GetKludge(kBadSenderKludge));
  FtnAddress from{};
  if (text.empty() || !PARSEADDR(text, FtnAddress{}, from)) return false;
  if (run_.IsOwnAka(from)) return true;
  *origin = run_.FindLink(from);
  return false;
}

void TossEngine::RecordBadSender(MEMMSG* msg, const FtnAddress* from) {
  // A line of that name from outside would lend the message other rights.
  msg->DeleteAllLinesWith(kBadSenderKludge);
  if (from != nullptr) (void)msg->SetKludge(kBadSenderKludge, ADDRTOADDRSTR(*from));
}

// Must run before MoveToBadArea, because the bad area gets a copy and the line has to be in it.
// Local mail is recorded under our first AKA, which RetossOrigin later recognises as our own.
void TossEngine::NoteBadSender(const PacketState& st, MEMMSG* msg) {
  // Mail of the BAD command keeps the sender of its first toss.
  if (st.retoss) return;
  FtnAddress from{};
  if (st.kind >= 1) {
    (void)run_.GetAka(1, &from);
  } else if (st.sender != nullptr) {
    from = st.sender->address();
  } else {
    RecordBadSender(msg, nullptr);  // unknown: stays bad
    return;
  }
  RecordBadSender(msg, &from);
}

// Decides in a fixed order: usable tag, permission, duplicate, then forwarding and storing.
// Permission depends on where the packet came from: retossed mail uses the recorded sender,
// inbound mail (kind below 1) the packet's link, and other local mail needs nothing more than an
// existing or newly created area.
uint16_t TossEngine::TossEchomailStep(PacketState& st, MEMMSG* msg) {
  const std::string tag = msg->GetArea();
  Area* area = nullptr;
  // Tested before the tag is used to look up or create an area. The rejected tag is quoted for the
  // note.
  if (!IsAcceptableAreaTag(tag)) {
    AddSysopNote(LanguageText(110) + " (" + QuoteFromMessage(tag) + ")");
    return kTossBad;
  }
  area = FindAreaByTag(tag, &run_);
  Link* from = st.sender;
  if (st.retoss) {
    // Mail back from the bad area passes the checks of its first toss,
    // with the rights of the link that sent it then.
    Link* origin = nullptr;
    if (RetossOrigin(msg, &origin)) {
      // Our own mail skips the access and duplicate checks, but still needs an area that exists,
      // is not passive and accepts the message's age.
      if (area == nullptr || area->TestFlag(AreaFlag::kPassive) || TooOld(msg, area)) {
        AddSysopNote(LanguageText(110) + " (" + tag + ")");
        return kTossBad;
      }
    } else {
      // BadMsgCheck has to come first in this condition, since it may create the area and set the
      // pointer that the second half tests.
      if (BadMsgCheck(origin, area, msg) || area == nullptr) return kTossBad;
      if (IsDupe(origin, msg, area) != kNoDupe) {
        msg->DeleteAllLinesWith(kBadSenderKludge);
        if (!MoveToDupeArea(msg)) st.write_failed = true;
        return kTossDupe;
      }
      from = origin;
    }
    // The recorded sender is for the retoss alone. It has to go before forwarding, or it would
    // travel on to the links.
    msg->DeleteAllLinesWith(kBadSenderKludge);
  } else if (st.kind < 1) {
    if (BadMsgCheck(st.sender, area, msg) || area == nullptr) return kTossBad;
  } else if (area == nullptr) {
    area = AutocreateArea(tag, st.sender);
    if (area == nullptr) {
      AddSysopNote(LanguageText(110) + " (" + tag + ")");
      return kTossBad;
    }
  }
  // Duplicates are looked for only after BadMsgCheck has accepted the message, so rejected mail is
  // not tested and the sender is known to be non-null from here on.
  if (st.kind < 1) {
    if (IsDupe(st.sender, msg, area) != kNoDupe) {
      if (!MoveToDupeArea(msg)) st.write_failed = true;
      return kTossDupe;
    }
    CheckEchoAka(st, msg, area);
  }
  // Inbound mail in an area with a single link is not forwarded. Local and retossed mail goes to
  // ForwardEchomail whatever the number of links.
  if (st.kind >= 1 || area->links().count() > 1) {
    const FtnAddress orig = msg->header().OrigAddr;
    const FtnAddress dest = msg->header().DestAddr;
    ForwardEchomail(from, msg, area);
    if (forward_failed_) st.write_failed = true;
    // Both addresses are put back, so that the stored message and the alias copy carry those it
    // arrived with, whatever forwarding did to the header.
    msg->SetOrigAddr(orig);
    msg->SetDestAddr(dest);
  }
  AreaRecord& r = area->mutable_record();
  ++r.Flow;
  ++r.Todayflow;
  if (!StoreEchomail(msg, area)) st.write_failed = true;
  if (run_.TestOption(kOptPickAliasMsg) && IsAliasName(msg->GetToName())) {
    (void)run_.CloseLinkPackets(0, nullptr);
    CopyAliasMsg(area, msg);
  }
  return kTossGood;
}

// Handles one message and returns kToss bits, which TossPacket collects for the whole packet. The
// packet's error status is looked at first, before the message's kind is relied on.
uint16_t TossEngine::TossOneMessage(PacketState& st, MEMMSG* msg) {
  msg->SetFlag(kInboundClearedFlags, false);
  ++run_.counters().msgs_in;
  uint16_t code = kTossGood;
  if (st.packet->status() != 0) {
    code = PacketErrorCode(st, msg);
  } else if (msg->header().Kind == kKindNetmail) {
    return TossNetmailStep(st, msg);
  } else if (st.sender == nullptr && st.kind < 0) {
    AddSysopNote(LanguageText(108) + " " + st.packet->path() + " " + LanguageText(109));
    st.stop = true;
    return kTossRefused;
  } else {
    code = TossEchomailStep(st, msg);
  }
  // A message that can't be filed as bad mail sets write_failed, so the packet survives as its
  // only place.
  if (code == kTossBad) {
    NoteBadSender(st, msg);
    if (!MoveToBadArea(msg)) st.write_failed = true;
  }
  return code;
}

// Three outcomes, tested in this order: a refused packet becomes *.XXX, an incompletely processed
// one *.BAD, and only a fully handled one is erased. Refusal wins even if a write failed too.
void TossEngine::DisposePacket(PacketState& st) {
  PktBase& packet = *st.packet;
  const std::string name = packet.path();
  if ((st.code & kTossRefused) != 0) {
    if (packet.RenameWithExtension("XXX") != 0) {
      Log(-1, "PKT " + name + " nicht umbenannt (.XXX)", 255);
    }
    Log(-1, LanguageText(108) + " " + LanguageText(109), 2);
    Log(1, LanguageText(111), 4);
    return;
  }
  if (st.write_failed || packet.damaged() || packet.status() != 0) {
    // Some message of it is in none of the places it belongs: keep it.
    Log(-1, "PKT " + name + " nicht vollstaendig verarbeitet -> *.BAD", 255);
    if (packet.RenameWithExtension("BAD") != 0) {
      Log(-1, "PKT " + name + " nicht umbenannt (.BAD)", 255);
    }
    return;
  }
  if (packet.Erase() != 0) Log(-1, "PKT " + name + " nicht zu loeschen", 255);
}

// Runs a packet from the first checks to its disposal. Lack of disk space or of a message buffer
// returns before anything is read, so the packet keeps its name and place. One buffer serves all
// messages in turn, hence nothing may hold on to its contents from one message to the next.
void TossEngine::TossPacket(int16_t kind, Link* sender, PktBase& packet) {
  if (!EnoughDiskSpace()) return;
  auto msg = std::make_unique<MEMMSG>();
  if (!msg->has_buffer() || msg->status() != 0) {
    Log(-1, LanguageText(31), 255);
    return;
  }
  if (sender != nullptr && run_.link_list() != nullptr) {
    run_.link_list()->RaiseCapability(sender->address(), packet.GetPktKind());
    run_.link_list()->UpdateLastInDate(sender->address(), TODAY());
  }
  PacketState st;
  st.kind = kind;
  st.sender = sender;
  st.packet = &packet;
  // The password counts only together with a kind of 1 or more, so a packet from another inbound
  // can't claim to be a retoss by carrying it.
  st.retoss = kind >= 1 && packet.GetPassword() == kRetossPassword;
  while (!st.stop && packet.ReadNextMsg(msg.get()) == 0) {
    st.code |= TossOneMessage(st, msg.get());
    // Closes the link packets once the limit is reached: with MaxFilesOpen at 20, as soon as 20
    // files are open. Zero switches this off.
    if (run_.settings().MaxFilesOpen > 0 &&
        g_open_file_count >= run_.settings().MaxFilesOpen) {
      (void)run_.CloseLinkPackets(0, nullptr);
    }
  }
  // The closing call without a message can fail as well. It has to precede DisposePacket, which
  // would otherwise erase a packet whose mail was not stored.
  if (!StoreEchomail(nullptr, nullptr)) st.write_failed = true;
  (void)run_.CloseLinkPackets(0, nullptr);
  msg.reset();
  DisposePacket(st);
}

// --- bad mail ---

bool TossEngine::TooOld(MEMMSG* msg, Area* area) {
  const uint16_t days = run_.settings().DupeDays;
  const DateTimeRec& d = msg->header().DateWritten;
  if (days == 0 || d.day == 0 || d.month == 0 || d.year <= 1900) return false;
  DateTimeRec now{};
  GETACTDATETIME16(now);
  // An approximate day number with 30-day months, good enough for an age limit. From 31 December
  // to 1 January it counts 5 days: 365 + 30 + 1 against 360 + 31. Dates in the future give a
  // negative age and pass, as do messages without a usable date and all messages when DupeDays is
  // 0.
  const int32_t today = now.year * 365 + now.month * 30 + now.day;
  const int32_t written = d.year * 365 + d.month * 30 + d.day;
  if (today - written <= days) return false;
  if (g_debug && area != nullptr) {
    Log(0, "BadMsg: Msg fuer " + area->GetAreaName() + " uralt", 1);
  }
  WriteLogEvent(run_, kLogComment, {}, "Badmsg: Msgdatum zu alt");
  return true;
}

// Turns an inactive area into a working echo: flag and type first, then the base files, then the
// links. A link joins only if it has kAutoconnect, is in the area's group and reaches its
// ReadLevel.
void TossEngine::ActivateArea(Area* area) {
  area->SetFlag(AreaFlag::kPassive, false);
  area->mutable_record().Typ = kAreaEcho;
  area->set_modified(true);
  if (g_debug) {
    AddSysopNote("BadMsgChk: " + area->GetAreaName() + " setze Area aktiv und auf Typ=Echo");
  }
  CreateBaseFiles(area);
  if (run_.link_list() == nullptr) return;
  const std::string group(1, area->record().Group);
  for (Link* l : *run_.link_list()) {
    if (l->TestFlag(LinkFlag::kAutoconnect) && l->InGroups(group) &&
        l->record().level >= area->record().ReadLevel) {
      (void)area->Connect(l, run_.link_list());
    }
  }
}

// True means bad. The area pointer is passed by reference because an unknown tag may create the
// area, and it can still be null when the result is true. Age comes first, so old mail neither
// creates nor activates an area.
bool TossEngine::BadMsgCheck(Link* sender, Area*& area, MEMMSG* msg) {
  const std::string tag = msg->GetArea();
  if (TooOld(msg, area)) return true;
  if (sender == nullptr) {
    if (g_debug) Log(-1, LanguageText(140), 1);
    WriteLogEvent(run_, kLogComment, {}, "Badmsg: Pkt Absender unbekannt");
    return true;
  }
  if (area == nullptr) {
    area = AutocreateArea(tag, sender);
    if (area == nullptr) {
      AddSysopNote(LanguageText(110) + " (" + tag + ")");
      WriteLogEvent(run_, kLogComment, {}, "Badmsg: Area unbekannt " + tag);
      return true;
    }
  }
  // Has to precede the passive test: activation clears the passive flag, so the post that wakes
  // the area is not rejected by it.
  if (area->record().Typ == kAreaInactive) {
    if (g_debug) Log(0, "BadMsgChk: " + tag + " setze Area aktiv und auf Typ=Echo", 1);
    ActivateArea(area);
  }
  if (area->TestFlag(AreaFlag::kPassive)) {
    if (g_debug) {
      AddSysopNote("BadMsg: Area " + tag + " ist passiv");
      Log(0, "BadMsg: Area " + tag + " ist passiv", 1);
    }
    WriteLogEvent(run_, kLogComment, {}, "Badmsg: Area passiv " + tag);
    return true;
  }
  if (CheckLinkAccess(sender, area)) return false;
  const LinkRecord& l = sender->record();
  const AreaRecord& a = area->record();
  // Never admit a post by connecting when the area is read-only for the
  // link or its level does not reach the read level.
  const bool may_connect = l.level >= a.Writelevel && l.level >= a.ReadLevel &&
                           sender->InGroups(std::string(1, a.Group)) &&
                           !area->TestFlag(AreaFlag::kReadOnly) &&
                           !sender->TestFlag(LinkFlag::kReadOnly);
  // The last chance for a link without write access. Example: level 50 with Writelevel 40 and
  // ReadLevel 60 does not connect, and the message is bad.
  if (may_connect && area->Connect(sender, run_.link_list())) {
    const std::string who = ADDRTOADDRSTR(sender->address());
    Log(0, "Area " + tag + " Autoconnect Link " + who, 4);
    if (g_debug) AddSysopNote("BadMsg: " + who + " autoconnected " + tag);
    return false;
  }
  if (g_debug) AddSysopNote("BadMsg: Level/bestellt nicht passend fuer Area " + tag);
  return true;
}

// CheckWriteAccess answers 0 for access granted. A positive value doubles as the notice code sent
// to the link, a negative one refuses silently.
bool TossEngine::CheckLinkAccess(Link* link, Area* area) {
  if (link == nullptr || area == nullptr) return false;
  const int16_t r = area->CheckWriteAccess(link);
  if (r == 0) return true;
  if (r > 0) {
    ReportErrorToLink(link->address(), static_cast<uint16_t>(r), area->GetAreaName());
  }
  return false;
}

// --- duplicates ---

bool TossEngine::PathNamesOwnAka(MEMMSG* msg, bool sender_is_point) {
  std::string_view text = msg->text();
  constexpr std::string_view kPath = "\x01PATH:";
  size_t at = text.find(kPath);
  // The marker counts only at the start of the text or right after a carriage return, so a PATH
  // quoted inside a line is passed over.
  while (at != std::string_view::npos && at > 0 && text[at - 1] != '\r') {
    at = text.find(kPath, at + 1);
  }
  // PATH entries hold net and node only. The zone has to come from the message's destination
  // before they can be compared with our AKAs.
  const uint16_t zone = msg->header().DestAddr.zone;
  while (at != std::string_view::npos && text.substr(at).starts_with(kPath)) {
    size_t end = text.find('\r', at);
    if (end == std::string_view::npos) end = text.size();
    int matches = 0;
    for (const NetNode& nn : ParseNetNodeList(text.substr(at, end - at))) {
      const FtnAddress a{zone, nn.net, nn.node, 0};
      if (!run_.IsOwnAka(a)) continue;
      // One own address proves a loop, except for mail from one of our points: there our node may
      // appear once legitimately, so two matches within a line are needed.
      if (!sender_is_point || ++matches >= 2) return true;
    }
    at = end < text.size() ? end + 1 : std::string_view::npos;
    if (at != std::string_view::npos && at < text.size() && text[at] == '\n') ++at;
  }
  return false;
}

// The PATH test comes first, and the CRC test runs only if it found nothing. Either hit is counted
// once for the sender.
int16_t TossEngine::IsDupe(Link* sender, MEMMSG* msg, Area* area) {
  bool sender_is_point = false;
  if (sender != nullptr) {
    // With the point number removed, 2:240/5810.3 becomes 2:240/5810. If that is one of our AKAs,
    // the sender is our point.
    FtnAddress boss = sender->address();
    boss.point = 0;
    sender_is_point = run_.IsOwnAka(boss);
  }
  int16_t result = kNoDupe;
  if (run_.TestOption(kOptPathDupeCheck) && PathNamesOwnAka(msg, sender_is_point)) {
    result = kPathDupe;
    Log(0, LanguageText(132), 2);
  }
  if (result == kNoDupe && area != nullptr && run_.TestOption(kOptCrcDupeCheck) &&
      CrcDupeCheck(msg, area->GetAreaName())) {
    result = kCrcDupe;
    Log(0, LanguageText(131), 2);
  }
  if (result != kNoDupe && sender != nullptr) sender->add_dupe();
  return result;
}

bool CrcDupeCheck(MEMMSG* msg, std::string_view area_tag) {
  if (msg == nullptr) return false;
  const std::string tail = msg->GetFromName();
  std::string head;
  const std::string msgid = msg->GetKludge("\x01MSGID:");
  if (!msgid.empty()) {
    // MSGID plus subject identify the message. The PATH is not part of the key, so the same
    // message arriving by another route still matches.
    head = msgid + msg->GetSubject();
  } else {
    head = msg->GetSubject();
    std::string_view text = msg->text();
    size_t pos = 0;
    // Without a MSGID, up to three pieces of at most 80 characters stand in for it. A line of 200
    // characters uses all three, as 80, 80 and 40.
    for (int read = 0; read < 3 && pos < text.size(); ++read) {
      size_t n = 0;
      while (n < 80 && pos + n < text.size() && text[pos + n] != '\r') ++n;
      head.append(text.substr(pos, n));
      pos += n;
      if (pos < text.size() && text[pos] == '\r') ++pos;
    }
    // A subject of 30 characters and three full pieces make 270, cut to 255 here.
    if (head.size() > 255) head.resize(255);
  }
  return DLLCRCDUPECHECK(area_tag, tail, head);
}

// The first area of type kAreaBad is remembered. While none is found, each call searches the list
// again.
Area* TossEngine::GetBadArea() {
  if (bad_area_ == nullptr && run_.area_list() != nullptr) {
    for (Area* a : *run_.area_list()) {
      if (a->record().Typ == kAreaBad) {
        bad_area_ = a;
        break;
      }
    }
  }
  return bad_area_;
}

Area* TossEngine::GetDupeArea() {
  if (dupe_area_ == nullptr && run_.area_list() != nullptr) {
    for (Area* a : *run_.area_list()) {
      if (a->record().Typ == kAreaDupe) {
        dupe_area_ = a;
        break;
      }
    }
  }
  return dupe_area_;
}

// Changes the message itself, its flags and its ORIGAREA line, which keeps the tag the echomail
// was written for. The result is that of the write, not of the closing null call.
bool TossEngine::FileIntoArea(Area* area, MEMMSG* msg) {
  msg->SetFlag(MsgFlags::Local | MsgFlags::Received | MsgFlags::Sent | MsgFlags::Scanned,
               false);
  const std::string tag = msg->GetArea();
  if (msg->header().Kind == kKindEchomail && !tag.empty()) {
    (void)msg->SetKludge("\x01ORIGAREA:", tag);
  }
  const bool ok = area->WriteMessage(msg);
  (void)area->WriteMessage(nullptr);
  if (!ok) Log(-1, "Error: Msg nicht ins Area " + area->GetAreaName() + " geschrieben", 255);
  return ok;
}

// True means the packet no longer needs to keep the message. That includes duplicates dropped by
// option or for want of a dupe area, unlike MoveToBadArea, which returns false without its area.
bool TossEngine::MoveToDupeArea(MEMMSG* msg) {
  UpdateStatus(StatusField::kDupes, ++run_.counters().dupes);
  if (run_.TestOption(kOptKillDupes)) {
    if (g_debug) Log(0, LanguageText(133), 1);
    return true;
  }
  Area* dupes = GetDupeArea();
  if (dupes == nullptr) {
    AddSysopNote(LanguageText(30));
    return true;
  }
  return FileIntoArea(dupes, msg);
}

bool TossEngine::MoveToBadArea(MEMMSG* msg) {
  UpdateStatus(StatusField::kBad, ++run_.counters().bad);
  if (run_.TestOption(kOptKillBadMails)) {
    if (g_debug) Log(0, "Badmsg gel\x94scht -> Kill Badmsg Flag", 1);
    return true;
  }
  Area* bad = GetBadArea();
  if (bad == nullptr) {
    // Without a bad area the message has nowhere to go: the packet keeps it.
    AddSysopNote("kein Badarea angelegt");
    return false;
  }
  // Filing alters flags and control lines, so a copy goes to the bad area and the caller's message
  // stays as it was.
  std::unique_ptr<MEMMSG> copy = MEMMSG::InitCopy(msg);
  if (copy == nullptr || !copy->has_buffer()) {
    Log(-1, LanguageText(31), 255);
    return false;
  }
  return FileIntoArea(bad, copy.get());
}
