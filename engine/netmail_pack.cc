// PACK: the unsent netmail of the netmail folder goes to the links it is
// routed to, or into netmail packets of the outbound (see route.h).

#include <memory>
#include <string>

#include "config/area.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/link.h"
#include "config/log_file.h"
#include "config/modes.h"
#include "config/tosser_base.h"
#include "engine/bounce.h"
#include "engine/mail_processor.h"
#include "engine/notices.h"
#include "engine/route.h"
#include "engine/toss_engine.h"
#include "msgstore/mem_msg.h"

namespace {

void Log(int16_t level, const std::string& text, uint16_t detail) {
  LogHook(level, text, detail);
}

// More Via lines of ours toward a link than this after the first: the
// message circles between systems.
constexpr int kMaxVisits = 3;

// What PACK decided for one netmail.
struct PackPlan {
  // While this is false PackOne sends nothing and does not look at pack or link.
  bool handled = false;
  // Implies a link: Decide clears this before it drops the link, so PackOne can dereference link.
  // Handled without pack means ConvertNetmail, in the flow mailer family.
  bool pack = false;
  Link* link = nullptr;
};

// Starts from the route and narrows it by the message flags. A default PackPlan means that nothing
// is sent, though AfterVisit still sees the netmail.
PackPlan Decide(MailProcessor& run, MsgBase& folder, MEMMSG& msg) {
  PackPlan p;
  const MsgHeader& h = msg.header();
  if (folder.status() != 0 || msg.TestFlag(MsgFlags::Sent | MsgFlags::Deleted) ||
      run.IsOwnAka(h.DestAddr) || h.DestAddr.zone == 0) {
    return p;
  }
  p.link = RouteNetmail(run, h.DestAddr);
  p.pack = p.link != nullptr;
  // Worked out before the Crash, Direct and attach steps drop the link, so a Crash netmail routed
  // over another system stays handled with a null link: it gets no Via line and is not packed for
  // that system.
  p.handled = p.link != nullptr || msg.TestFlag(MsgFlags::Local);
  if (p.link != nullptr && (msg.TestFlag(MsgFlags::Received) ||
                            !msg.TestFlag(MsgFlags::Local | MsgFlags::InTransit))) {
    return PackPlan{};
  }
  if (msg.TestFlag(MsgFlags::FileRequest)) return PackPlan{};
  const bool link_is_dest = p.link != nullptr && SAMEADDR(p.link->address(), h.DestAddr);
  if (msg.TestFlag(MsgFlags::Crash | MsgFlags::Direct)) {
    p.pack = false;
    if (!link_is_dest) p.link = nullptr;
  }
  if (msg.TestFlag(MsgFlags::FileAttach)) {
    p.pack = false;
    const uint16_t family = run.GetMailerFamily();
    // An attach is not packed for a link in any case; with handled false it is not converted
    // either.
    if (family == kMailerFamilyAttach ||
        (family == kMailerFamilyFlow && !run.TestOption(kOptHandleFattachNm))) {
      p.handled = false;
    }
    if (!link_is_dest) p.link = nullptr;
  }
  // A link without the matching flag stays in the plan and only loses pack, so ConvertNetmail
  // still learns of it.
  if (p.link != nullptr && p.pack) {
    p.pack = p.link->TestFlag(msg.TestFlag(MsgFlags::Hold) ? LinkFlag::kPackHoldNet
                                                           : LinkFlag::kPackNetmail);
  }
  return p;
}

// Occurrences of text after its first one.
int FurtherOccurrences(MEMMSG& msg, const std::string& text) {
  // FindText sets the position FindNextText goes on from, and its own hit is not counted: three
  // occurrences give 2.
  if (!msg.FindText(text)) return 0;
  int n = 0;
  while (msg.FindNextText(text)) ++n;
  return n;
}

// Packs the message for its link; true when it left (packet or bad area).
bool PackForLink(MailProcessor& run, MEMMSG& msg, Link& link) {
  if (g_debug) {
    Log(0, "      check PingPong-Route ", 1);
    Log(0, "check VIA Lines of Netmail", 1);
  }
  const MsgHeader& h = msg.header();
  // PackOne has added the Via line of this visit before the call. Four matching lines give 3 and
  // the netmail is still packed; five give 4, over kMaxVisits, and it takes the path to the bad
  // area.
  const int seen = FurtherOccurrences(msg, "\x01Via " + ADDRTOADDRSTR(link.OriginAka(&run)));
  if (seen <= kMaxVisits) {
    if (link.AddToPacket(&msg, FtnAddress{})) return true;
    Log(-1, "Error: Netmail an " + ADDRTOADDRSTR(h.DestAddr) + " nicht an " +
                ADDRTOADDRSTR(link.address()) + " gepackt", 255);
    // With false PackOne leaves Sent unset and the stored header as it was, so a later PACK finds
    // the netmail again.
    return false;
  }
  TossEngine& engine = TossEngineOf(run);
  engine.ReportErrorToLink(link.address(), NoticeCode::kMsgRouting,
                           "von: " + h.FromName + " (" + ADDRTOADDRSTR(h.OrigAddr) + ")  an: " +
                               h.ToName + " (" + ADDRTOADDRSTR(h.DestAddr) + ")");
  Log(0, "... " + std::to_string(seen) + "x hier gewesen", 1);
  if (g_debug) Log(0, "eigene Aka mehr als 3x in VIA gefunden", 1);
  (void)BounceNetmail(run, &link, &msg);
  (void)msg.SeekBodyStart();
  (void)msg.InsertLine(LanguageText(121));
  // The line from LanguageText(121) goes in after BounceNetmail has run, so it is there for the
  // bad area. True counts as sent in PackOne, which takes the netmail out of further PACK runs.
  return engine.MoveToBadArea(&msg);
}

void CopyToSentArea(MailProcessor& run, MEMMSG& msg) {
  const std::string& tag = run.settings().SentArea;
  Area* area = FindAreaByTag(tag, &run);
  if (area == nullptr) {
    Log(-1, LanguageText(211) + tag, 4);
    return;
  }
  msg.SetKind(kKindNetmail);
  if (!area->WriteMessage(&msg)) Log(-1, "Error: Netmail nicht in " + tag + " kopiert", 4);
  (void)area->WriteMessage(nullptr);
}

// Deletes what was sent (kill/sent), or keeps it flagged sent.
void AfterVisit(MailProcessor& run, MsgBase& folder, MEMMSG& msg, uint32_t number,
                bool sent_now) {
  if (run.TestOption(kOptKillSentNm) || msg.TestFlag(MsgFlags::KillSent)) {
    // PackOne calls here for unhandled netmail too, so one flagged Sent before this run is deleted
    // as well when kill/sent applies.
    if (!msg.TestFlag(MsgFlags::Sent) || msg.TestFlag(MsgFlags::Deleted)) return;
    if (run.TestOption(kOptCopySentNetmail) && msg.TestFlag(MsgFlags::Local) &&
        !run.settings().SentArea.empty()) {
      CopyToSentArea(run, msg);
    }
    // A failed delete falls through to the header update, so that a netmail packed in this run is
    // at least stored as sent.
    if (folder.DeleteMsg(number)) return;
  }
  if (sent_now) (void)folder.UpdateHeader(number, msg.header());
}

void PackOne(MailProcessor& run, MsgBase& folder, MEMMSG& msg, uint32_t number) {
  const PackPlan plan = Decide(run, folder, msg);
  bool sent_now = false;
  if (plan.handled) {
    const MsgHeader& h = msg.header();
    std::string text = "pack Netmail from " + ADDRTOADDRSTR(h.OrigAddr) + "  to " +
                       ADDRTOADDRSTR(h.DestAddr);
    if (plan.link != nullptr) {
      text += "  via " + ADDRTOADDRSTR(plan.link->address());
      (void)msg.AddViaLine(plan.link->OriginAka(&run),
                           g_program_name + " " + std::string(kProgramVersion));
    }
    if (!plan.pack) {
      if (run.GetMailerFamily() == kMailerFamilyFlow) {
        sent_now = ConvertNetmail(run, plan.link, &msg);
      }
    } else {
      Log(0, text, 4);
      sent_now = PackForLink(run, msg, *plan.link);
      if (sent_now) msg.SetFlag(MsgFlags::Sent, true);
    }
  }
  AfterVisit(run, folder, msg, number, sent_now);
}

}  // namespace

void PackNetmail(MailProcessor& run) {
  WriteLogEvent(run, kLogBefehl, {}, "PACK");
  MsgBase* folder = run.netmail_base();
  if (folder == nullptr) {
    Log(-1, LanguageText(11), 4);
    return;
  }
  auto msg = std::make_unique<MEMMSG>(kMaxMsgBuffer);
  if (!msg->has_buffer() || msg->status() != 0) {
    Log(-1, LanguageText(31), 255);
    return;
  }
  Log(0, LanguageText(203), 0);
  for (folder->SeekMsg(1); folder->MsgFound();) {
    folder->ClearStatus();
    (void)folder->ReadMsg(msg.get());
    msg->SetKind(kKindNetmail);
    // Taken before PackOne, which may delete the message; the loop goes on from this number and
    // not from the folder's position.
    const uint32_t number = folder->GetCurrentMsgNum();
    PackOne(run, *folder, *msg, number);
    folder->SeekMsg(number + 1);
  }
  (void)run.CloseLinkPackets(0, nullptr);
  Log(0, LanguageText(204), 0);
}
