/*
 * Copies received netmail for the system's own addresses from the netmail folder into a BBS
 * netmail area. ImportMailbox walks the open folder by message number with one reused message;
 * Importable filters, and ImportOne picks the area through FindNetmailAreaFor, writes the copy and
 * then deletes or marks the original. The Sent flag on a kept original stops a later run from
 * importing it again.
 */
#include "engine/mailbox_import.h"

#include <memory>
#include <new>
#include <string>

#include "config/area.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/modes.h"
#include "engine/area_manager.h"
#include "engine/mail_processor.h"
#include "engine/toss_engine.h"
#include "msgstore/mem_msg.h"
#include "platform/same_path.h"

namespace {

constexpr int kFullMatch = 4;

bool IsNetmailArea(const Area& area) {
  return area.record().Typ == kAreaNetmail && area.record().Basetyp != 'P';
}

// Counts agreeing parts from the left and stops at the first difference: 2:240/5810 against
// 2:240/99 scores 2, even though the points agree.
int MatchScore(const FtnAddress& aka, const FtnAddress& a) {
  int score = 0;
  if (aka.zone != a.zone) return score;
  ++score;
  if (aka.net != a.net) return score;
  ++score;
  if (aka.node != a.node) return score;
  ++score;
  if (aka.point == a.point) ++score;
  return score;
}

bool AnyNetmailArea(MailProcessor& run) {
  if (run.area_list() == nullptr) return false;
  for (Area* a : *run.area_list()) {
    if (IsNetmailArea(*a)) return true;
  }
  return false;
}

// By the file named, not the text: "./netmail" and "netmail/" are one.
bool SamePath(std::string_view a, std::string_view b) {
  return zelmor::platform::SamePath(TRIM(a), TRIM(b));
}

// Any one of the three flags rules a message out. Area manager requests and mail to alias names
// stay in the folder unmarked.
bool Importable(MailProcessor& run, MEMMSG& msg) {
  if (msg.TestFlag(MsgFlags::Sent | MsgFlags::Local | MsgFlags::Deleted)) return false;
  if (!run.IsOwnAka(msg.header().DestAddr)) return false;
  const std::string to = msg.GetToName();
  return !IsAreamgrName(to) && !TossEngineOf(run).IsAliasName(to);
}

// False when the command must end.
bool ImportOne(MailProcessor& run, MsgBase& folder, MEMMSG& msg, uint32_t number) {
  Area* area = FindNetmailAreaFor(run, msg.header().DestAddr);
  if (area == nullptr) return true;
  // Importing the folder into itself would import the copy again, forever.
  if (SamePath(area->GetBasePath(), folder.path()) ||
      SamePath(area->GetBasePath(), run.settings().NetmailPath)) {
    LogHook(-1, LanguageText(301), 255);
    return false;
  }
  MsgHeader& h = msg.header();
  LogHook(0,
          "import NM from " + h.FromName + " (" + ADDRTOADDRSTR(h.OrigAddr) + ")  to " + h.ToName,
          2);
  msg.SetKind(kKindNetmail);
  msg.SetFlag(MsgFlags::Local | MsgFlags::Received, false);
  msg.SetFlag(MsgFlags::Scanned | MsgFlags::Private, true);
  const bool written = area->WriteMessage(&msg);
  (void)area->WriteMessage(nullptr);
  // The original is neither deleted nor marked, so a later run tries it again.
  if (!written) {
    LogHook(-1,
            "Error: Netmail " + std::to_string(number) + " nicht ins Area " + area->GetAreaName(),
            255);
    return true;
  }
  if (run.TestOption(kOptKillSentNm)) {
    (void)folder.DeleteMsg(number);
  } else {
    // h is the header already changed for the copy, so the original takes over Scanned and Private
    // as well as Sent.
    h.Attributes |= MsgFlags::Sent;
    if (!folder.UpdateHeader(number, h)) {
      LogHook(-1, "Error: Netmail " + std::to_string(number) + " nicht als gesendet markiert", 255);
    }
  }
  return true;
}

}  // namespace

Area* FindNetmailAreaFor(MailProcessor& run, const FtnAddress& address) {
  if (run.area_list() == nullptr) return nullptr;
  Area* best = nullptr;
  int best_score = -1;
  for (Area* a : *run.area_list()) {
    if (!IsNetmailArea(*a)) continue;
    const int score = MatchScore(a->record().Mainaka, address);
    // Strictly greater, so the first area wins a tie. Score 0 counts too: an address in a foreign
    // zone still gets the first netmail area.
    if (best == nullptr || score > best_score) {
      best = a;
      best_score = score;
    }
    if (score == kFullMatch) break;
  }
  return best;
}

void ImportMailbox(MailProcessor& run) {
  MsgBase* folder = run.netmail_base();
  if (folder == nullptr) return;
  WriteLogEvent(run, kLogBefehl, {}, "IMPORT");
  // Checked once up front, as ImportOne passes over a message without an area silently.
  if (!AnyNetmailArea(run)) {
    LogHook(-1, LanguageText(300), 255);
    return;
  }
  std::unique_ptr<MEMMSG> msg(new (std::nothrow) MEMMSG(kMaxMsgBuffer));
  if (msg == nullptr || msg->status() != 0 || !msg->has_buffer()) {
    LogHook(-1, LanguageText(31), 255);
    return;
  }
  for (folder->SeekMsg(1); folder->MsgFound() && !run.abort_requested();) {
    const uint32_t number = folder->GetCurrentMsgNum();
    if (folder->ReadMsg(msg.get()) == 0 && Importable(run, *msg) &&
        !ImportOne(run, *folder, *msg, number)) {
      break;
    }
    // Goes on from the saved number, because deleting or updating in ImportOne may have moved the
    // folder's position.
    folder->SeekMsg(number + 1);
  }
}
