// Good echomail: forwarded to the other links of its area, then stored in
// the area's base, or in the local toss packet that TOSSII files later.

#include "config/area.h"
#include "config/link.h"
#include "config/modes.h"
#include "config/tosser_base.h"
#include "engine/mail_processor.h"
#include "engine/toss_engine.h"
#include "engine/tosser.h"
#include "msgstore/file_tools.h"
#include "msgstore/jam_base.h"
#include "msgstore/mem_msg.h"
#include "msgstore/pkt_base.h"

namespace {

// Names "localpkt.000" to "localpkt.fff".
constexpr int kLocalPacketNames = 4096;

void Log(int16_t level, const std::string& text, uint16_t detail) {
  LogHook(level, text, detail);
}

// True when opening extra more files would exceed the limit; reaching it exactly is allowed. With
// a limit of 20 and extra 2, 18 open files pass and 19 do not.
bool OverBudget(const TosserBase& run, uint16_t extra) {
  return g_open_file_count + extra > run.settings().MaxFilesOpen;
}

// A batch of JAM appends that failed when its base was closed: the packet
// is then not wholly stored.
bool g_batch_failed = false;

// Only ever sets the flag, so a failure noticed at one message stays known until the packet's
// final call of StoreEchomail clears it.
void NoteBatchFailure() {
  if (JamBase::TakeWriteFailure()) g_batch_failed = true;
}

// Drops the first of four hex digits, so n must stay below 4096: 26 is "001A", then "01A", and
// gives "localpkt.01a".
std::string LocalPacketName(const std::string& dir, int n) {
  return dir + "localpkt." + STLOCASE(HEXW(static_cast<uint16_t>(n)).substr(1));
}

}  // namespace

// Adds our SEEN-BY and PATH to msg itself, then puts it into the packet of each link that
// qualifies. There is no return value: forward_failed_ is true afterwards if at least one link
// could not be served, and the remaining links are still tried. A null message or area leaves it
// false.
void TossEngine::ForwardEchomail(Link* sender, MEMMSG* msg, Area* area) {
  forward_failed_ = false;
  if (area == nullptr || msg == nullptr) return;
  area->MarkSeenBy(msg, sender);
  // With this flag the whole path goes, and our own address is not added either.
  if (area->TestFlag(AreaFlag::kKillPath)) {
    msg->DeleteAllLinesWith("\x01PATH:");
  } else {
    FtnAddress own{};
    const FtnAddress main = area->record().Mainaka;
    // Our address in the path is the area's own one if set, else the one matching the sender, else
    // our first. A message without a sender skips the middle step.
    if (main.zone != 0) {
      own = main;
    } else if (sender == nullptr || !run_.SelectAka(sender->address(), &own) ||
               own.zone == 0) {
      (void)run_.GetAka(1, &own);
    }
    msg->AddPath(own);
  }
  const bool seenby_check = run_.TestOption(kOptSeenByDupeCheck);
  for (Link* l : area->links()) {
    if (!l->TestFlag(LinkFlag::kActive)) continue;
    if (seenby_check && !l->send()) {
      if (g_debug) {
        Log(0, "Chk-SeenBy-Dupe: Msg nicht an " + ADDRTOADDRSTR(l->address()) +
                   " gesendet :" + area->GetAreaName(), 1);
      }
      continue;
    }
    // The link that sent the message never gets it back, even when the SEEN-BY check is switched
    // off.
    if (sender != nullptr && SAMEADDR(l->address(), sender->address())) continue;
    if (g_debug) {
      Log(1, "output for " + area->GetAreaName() + " to " + ADDRTOADDRSTR(l->address()), 1);
    }
    if (l->AddToPacket(msg, FtnAddress{})) {
      ++run_.counters().msgs_out;
    } else {
      forward_failed_ = true;
      Log(-1, "Error: Msg aus " + area->GetAreaName() + " nicht an " +
                  ADDRTOADDRSTR(l->address()) + " weitergeleitet", 255);
    }
  }
}

// A call with a null argument ends a packet: it closes the bases and tells whether everything
// since the last such call was written. For a message, true means that it was accepted by the base
// or the local packet; batched appends can still fail at closing, so only the final call settles
// it. The message is changed in place, so ForwardEchomail has to run first.
bool TossEngine::StoreEchomail(MEMMSG* msg, Area* area) {
  if (msg == nullptr || area == nullptr) {
    (void)run_.CloseAreaBases(0, nullptr);
    // Has to follow the closing, because that is when the batched appends reach the files.
    NoteBatchFailure();
    const bool all_written = !g_batch_failed;
    if (!all_written) Log(-1, "Error: Msgs einer Area-Base nicht geschrieben", 255);
    g_batch_failed = false;
    return all_written;
  }
  UpdateStatus(StatusField::kArea, static_cast<const Area*>(area));
  area->mutable_record().LastMsgRcvd = TODAY();
  // Areas of this type store nothing, yet the message counts as handled and the date of the last
  // message is updated.
  if (area->record().Basetyp == 'P') return true;
  // Taken before any line is deleted, so the second pass still finds the AREA, SEEN-BY and PATH
  // lines.
  if (run_.TestOption(kOptTwoPassToss)) return AppendToLocalTossBuffer(msg);
  if (OverBudget(run_, kFilesPerBase)) (void)run_.CloseAreaBases(0, area);
  // Remembered before its line is deleted, because the fallback to the local packet has to restore
  // it.
  const std::string tag = msg->GetArea();
  if (!tag.empty()) msg->DeleteLineWith("AREA:");
  if (!area->TestFlag(AreaFlag::kImportSeenBy)) msg->DeleteAllLinesWith("SEEN-BY:");
  if (!area->TestFlag(AreaFlag::kImportPath)) msg->DeleteAllLinesWith("\x01PATH:");
  msg->SetFlag(MsgFlags::Scanned, true);
  msg->SetFlag(MsgFlags::Received, false);
  msg->SetReplyTo(0);
  msg->SetFirstReply(0);
  // The echomail of one packet goes into each JAM base under one lock and
  // reaches the files when the packet's bases are closed; descriptors of
  // closed bases are kept within half the open-file budget.
  JamBase::SetHandleCacheLimit(run_.settings().MaxFilesOpen / 2 / 3);
  // The switch is shared by all JAM bases, so it is on only for this one write and other writers
  // are not batched.
  JamBase::SetBatchAppends(true);
  bool stored = area->WriteMessage(msg);
  JamBase::SetBatchAppends(false);
  NoteBatchFailure();
  if (!stored) {
    Log(-1, "Error: beim schreiben in " + area->GetAreaName() + " -> LocalPKT", 255);
    (void)area->WriteMessage(nullptr);
    (void)run_.CloseAreaBases(0, nullptr);
    // TOSSII files it as echomail again only with its "AREA:" line.
    msg->SetArea(tag.empty() ? area->GetAreaName() : tag);
    stored = AppendToLocalTossBuffer(msg);
  } else {
    // The echomail bit is set only for a message that went into its base, not for one diverted to
    // the local packet.
    g_errorlevel |= kErrorlevelEchomail;
    if (area->record().Basetyp == 'E') (void)area->WriteMessage(nullptr);
  }
  if (OverBudget(run_, kFilesPerBase)) (void)run_.CloseAreaBases(0, nullptr);
  // Closing for the file budget also writes out batched appends. A failure here is kept for the
  // final call and does not change this message's result.
  NoteBatchFailure();
  return stored;
}

// The name comes back with an empty packet already created under it, which is opened here for
// appending. The packet counts as one open file until AppendToLocalTossBuffer closes it.
bool TossEngine::OpenLocalTossPacket() {
  // Makes room in two steps: link packets are closed first, and area bases only if that was not
  // enough.
  if (OverBudget(run_, 2)) {
    (void)run_.CloseLinkPackets(2, nullptr);
    if (OverBudget(run_, 2)) (void)run_.CloseAreaBases(2, nullptr);
  }
  const std::string name = MakeLocalPktName();
  auto packet = std::make_unique<PktBase>();
  if (!name.empty()) {
    packet->SetPath(name);
    if (packet->Open() != 0) packet.reset();
  } else {
    packet.reset();
  }
  if (packet == nullptr) {
    Log(-1, "schwerer Fehler: lokales Msg Buffer File konnte nicht erstellt werden", 255);
    return false;
  }
  local_packet_ = std::move(packet);
  ++g_open_file_count;
  return true;
}

// The packet is opened with the first message and stays open for the following ones. A null
// message closes it and returns true, even when none was open.
bool TossEngine::AppendToLocalTossBuffer(MEMMSG* msg) {
  if (msg == nullptr) {
    if (local_packet_ != nullptr) {
      (void)local_packet_->Close();
      local_packet_.reset();
      if (g_open_file_count > 0) --g_open_file_count;
    }
    return true;
  }
  if (local_packet_ == nullptr && !OpenLocalTossPacket()) return false;
  if (local_packet_->WriteMsg(msg) != 0) {
    Log(-1, "Error: schreiben in local-Tossfile fehlgeschlagen", 255);
    return false;
  }
  return true;
}

// Takes the lowest free number, so gaps are filled: with 000 and 002 present it returns 001. The
// file is created at once, which reserves the name. An empty result means that creation failed or
// all names are in use.
std::string TossEngine::MakeLocalPktName() {
  const std::string dir = run_.settings().WorkPath;
  for (int n = 0; n < kLocalPacketNames; ++n) {
    const std::string name = LocalPacketName(dir, n);
    if (FileExists(name)) continue;
    PktBase packet;
    packet.BuildPktHeader(kPktKindType2Plus, FtnAddress{}, FtnAddress{}, "", false);
    packet.SetPath(name);
    // A failed creation ends the search instead of trying the next number.
    if (packet.Create(0, 0) != 0) return {};
    if (packet.Close() != 0) return {};
    return name;
  }
  Log(-1, "Error: alle Namen localpkt.000 bis localpkt.fff in " + dir + " belegt", 255);
  return {};
}
