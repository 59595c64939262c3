// The packets of one inbound pass: open each, decide who sent it and
// whether we take it, toss it or put it aside under a new extension.

#include "config/language_table.h"
#include "config/link.h"
#include "config/log_file.h"
#include "config/modes.h"
#include "config/tosser_base.h"
#include "engine/mail_processor.h"
#include "engine/notices.h"
#include "engine/status_screen.h"
#include "engine/toss_engine.h"
#include "msgstore/pkt_base.h"
#include "msgstore/record_collection.h"
#include "platform/file_lock.h"

namespace {

void Log(int16_t level, const std::string& text, uint16_t detail) {
  LogHook(level, text, detail);
}

// Stops at 0, so an unpaired call cannot drive the count negative.
void LowerOpenFiles() {
  if (g_open_file_count > 0) --g_open_file_count;
}

std::string PacketDate(const PktBase& packet) {
  const DateTimeRec dt = packet.GetPktDateTime();
  return DATETOSTRING(DMYTODATE(dt.day, dt.month, dt.year));
}

// "von: <orig>-> an: <dest>[  Filename: <name>] erstellt: <date>".
std::string HeaderText(const PktBase& packet, bool with_file_name) {
  std::string text = "von: " + ADDRTOADDRSTR(packet.GetOrigAddr()) +
                     "-> an: " + ADDRTOADDRSTR(packet.GetDestAddr());
  if (with_file_name) text += "  Filename: " + JUSTFILENAME(packet.path());
  return text + " erstellt: " + PacketDate(packet);
}

// The sender of local packets: one of our own, allowed everything.
std::unique_ptr<Link> MakeLocalSender(TosserBase& run) {
  // Flags, level and group let this sender pass for any area; 65535 is the highest 16-bit level.
  // The address set here is only a start value, since TossPktList replaces it with the origin of
  // each packet.
  auto sender = std::make_unique<Link>();
  LinkRecord& r = sender->mutable_record();
  FtnAddress aka{};
  (void)run.GetAka(1, &aka);
  sender->SetAddress(aka);
  r.flags = LinkFlag::kActive | LinkFlag::kAutocreate;
  r.level = 65535;
  r.group = "*";
  r.sysop = "lokaler Absender";
  return sender;
}

// Renames the packet; logs when no free name was left.
void RenameAside(PktBase& packet, const std::string& extension) {
  // Taken before the rename, so the log names the packet as it was found.
  const std::string name = packet.path();
  if (packet.RenameWithExtension(extension) != 0) {
    Log(-1, "PKT " + name + " nicht umbenannt (." + extension + ")", 255);
  }
}

}  // namespace

// A limit of 0 means none. The limit itself is still allowed: with 10 minutes, 600 seconds return
// false and 601 return true.
bool TimeLimitReached(int64_t elapsed_seconds, uint16_t max_minutes) {
  return max_minutes > 0 && elapsed_seconds > static_cast<int64_t>(max_minutes) * 60;
}

int64_t TossEngine::ElapsedSeconds() { return run_.elapsed_seconds(); }

// Checks destination, sender and password in this order and stops at the first failure, so a
// packet gets one reason. Each failure is written to the log and noted for the sysop. A null
// packet counts as fine.
int16_t TossEngine::CheckPktHeader(PktBase* packet, Link* sender) {
  if (packet == nullptr) return kPktHeaderOk;
  const FtnAddress orig = packet->GetOrigAddr();
  if (!run_.IsOwnAka(packet->GetDestAddr())) {
    const std::string text = HeaderText(*packet, false);
    WriteLogEvent(run_, kLogPktDestErr, {}, text);
    AddSysopNote("BadPkt: nicht an uns " + text);
    // A packet for a foreign address is reported back only when its sender is a known link.
    if (sender != nullptr) ReportErrorToLink(orig, NoticeCode::kPktDestAka, text);
    return kPktHeaderNotForUs;
  }
  if (sender == nullptr) {
    WriteLogEvent(run_, kLogPktOrigErr, {}, "");
    const std::string text = HeaderText(*packet, true);
    ReportErrorToLink(orig, NoticeCode::kPktOrigAka, text);
    AddSysopNote("BadPkt: unbekannter Link " + text);
    return kPktHeaderUnknownLink;
  }
  // The password matters only for links with the check flag; the comparison itself is left to the
  // link.
  if (sender->TestFlag(LinkFlag::kCheckPktPwd) &&
      !sender->PacketPasswordMatches(packet->GetPassword())) {
    LogSubject subject;
    subject.has_link = true;
    subject.link_address = ADDRTOADDRSTR(sender->address());
    subject.link_dupes = sender->dupe_count();
    WriteLogEvent(run_, kLogPktPwdError, subject, "");
    ReportErrorToLink(orig, NoticeCode::kPktPwdErr, "");
    AddSysopNote("falsches PKT-Passwort von " + ADDRTOADDRSTR(sender->address()));
    return kPktHeaderBadPassword;
  }
  return kPktHeaderOk;
}

// Decides what becomes of a packet that was not tossed. Renaming takes it out of the *.pkt files
// while its content is kept: DST for a wrong address, PWD for a wrong password, XXX for a read
// error, BAD for the rest. Header codes and MsgStatus values share this switch, so their numbers
// must stay distinct.
void TossEngine::DisposeRefusedPacket(PktBase& packet, int16_t code, Link* sender) {
  const std::string name = packet.path();
  switch (code) {
    case kPktHeaderNotForUs:
    case kPktHeaderUnknownLink:
      RenameAside(packet, "DST");
      Log(-1, LanguageText(104), 4);
      AddSysopNote(LanguageText(104));
      return;
    case kPktHeaderBadPassword:
      RenameAside(packet, "PWD");
      Log(-1, LanguageText(105), 4);
      AddSysopNote(LanguageText(105));
      return;
    // Neither renamed nor erased, so a later pass finds it under the same name.
    case MsgStatus::kOpenFailed:
      Log(-1, "PKT " + name + " nicht zu oeffnen", 255);
      if (g_debug) Log(0, "Openerror " + name, 1);
      return;
    case MsgStatus::kReadError:
      if (g_debug) Log(0, "Readerror " + name + " " + LanguageText(109), 1);
      RenameAside(packet, "XXX");
      return;
    // The one case in which the file is deleted instead of put aside.
    case MsgStatus::kShortPacket:
      if (g_debug) Log(0, "0-Byte-PKT erase " + name, 1);
      if (packet.Erase() != 0) Log(-1, "PKT " + name + " nicht zu loeschen", 255);
      return;
    case MsgStatus::kMissingOrLocked:
      if (g_debug) Log(0, "Zugriff gesperrt (Share) " + name, 1);
      return;
    // Takes all other codes, among them kNotType2, for which the packet was opened.
    default: {
      std::string text = LanguageText(106);
      if (sender != nullptr) text += " from " + ADDRTOADDRSTR(sender->address());
      RenameAside(packet, "BAD");
      Log(-1, text, 4);
      AddSysopNote(LanguageText(106));
      return;
    }
  }
}

// Only sets the abort mark; TossPktList looks at it after the current packet, so no packet is cut
// off in the middle.
bool TossEngine::TimeLimitPassed() {
  if (!TimeLimitReached(ElapsedSeconds(), run_.settings().MaxTime)) return false;
  run_.set_abort(true);
  Log(0, LanguageText(34), 1);
  return true;
}

// Takes the packets one by one: lock, open, find the sender, then toss or dispose. list_kind 1 and
// above means local packets, whose sender is always accepted; 0 looks the sender up and checks the
// header; below 0 the sender is looked up but no header is refused. Packets that are locked or
// gone are passed over.
void TossEngine::TossPktList(int16_t list_kind, const SortedStringCollection* list) {
  if (list == nullptr || list->count() == 0) return;
  PktBase packet;
  std::unique_ptr<Link> local_sender;
  // Made once and used for all packets of the list, with a new address each time.
  if (list_kind >= 1) local_sender = MakeLocalSender(run_);
  UpdateStatus(StatusField::kPacketTotal, list->count());
  for (int32_t i = 0; i < list->count(); ++i) {
    const std::string& name = (*list)[i];
    // A copy for each packet, because an unknown sender lowers it to -1 and the next packet must
    // start from list_kind again.
    int16_t kind = list_kind;
    Link* sender = nullptr;
    UpdateStatus(StatusField::kPacketIndex, i);
    // Held until the packet is erased or renamed: a second zlm on the same
    // inbound skips it, and one another program still writes stays put.
    zelmor::platform::HeldFileLock hold;
    const zelmor::platform::HoldResult held = hold.Take(name);
    if (held == zelmor::platform::HoldResult::kLocked) {
      Log(0, "PKT " + name + " von anderem Programm gesperrt, bleibt liegen", 1);
      continue;
    }
    if (held == zelmor::platform::HoldResult::kGone) {
      if (g_debug) Log(0, "PKT " + name + " nicht mehr vorhanden", 1);
      continue;
    }
    packet.SetPath(name);
    int16_t code = packet.Open();
    // A packet of another type is open as well, although it will be refused, so it counts as an
    // open file and is counted down at the end.
    const bool open = code == MsgStatus::kOk || code == MsgStatus::kNotType2;
    if (open) {
      ++g_open_file_count;
      if (g_debug) Log(0, "PKT open  " + name, 1);
    }
    if (code == MsgStatus::kOk) {
      const FtnAddress orig = packet.GetOrigAddr();
      UpdateStatus(StatusField::kPacketName, std::string_view(name));
      UpdateStatus(StatusField::kPacketOrigin, orig);
      UpdateStatus(StatusField::kPacketDest, packet.GetDestAddr());
      if (kind >= 1) {
        local_sender->SetAddress(orig);
        sender = local_sender.get();
      } else if (kind == 0) {
        sender = run_.FindLink(orig);
        if (run_.TestOption(kOptStrictAkaCheck) || sender != nullptr) {
          code = CheckPktHeader(&packet, sender);
        }
      } else {
        sender = run_.FindLink(orig);
        // A link with a packet password has its rights only with it.
        if (sender != nullptr && !sender->record().pktpwd.empty() &&
            !sender->PacketPasswordMatches(packet.GetPassword())) {
          // A wrong password does not refuse the packet here; without a sender it is tossed like
          // one from an unknown link.
          sender = nullptr;
        }
      }
      if (sender == nullptr) {
        kind = -1;
        code = kPktHeaderOk;
      }
    }
    // A local packet still has the code from Open at this point, so kOk and kPktHeaderOk must be
    // the same number.
    if (code == kPktHeaderOk) {
      if (g_debug) {
        Log(0, sender != nullptr ? "toss PKT from " + ADDRTOADDRSTR(sender->address())
                                 : std::string("toss PKT from ? unknown ?"),
            1);
      }
      TossPacket(kind, sender, packet);
    } else {
      DisposeRefusedPacket(packet, code, sender);
    }
    // Comes after tossing or disposal for every packet that got its lock, opened or not; the two
    // skips above have opened nothing.
    packet.Close();
    if (open) LowerOpenFiles();
    (void)TimeLimitPassed();
    PollEscapeKey(run_);  // a packet may log nothing that would read the key
    // Asked after a packet is finished, so the remaining ones keep their names and wait for the
    // next run.
    if (run_.abort_requested()) {
      Log(1, "Abbruchbedingung erfuellt", 4);
      break;
    }
  }
  (void)AppendToLocalTossBuffer(nullptr);
}
