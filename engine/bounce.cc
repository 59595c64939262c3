// The bounce of an undeliverable netmail (see bounce.h).

#include "engine/bounce.h"

#include <memory>
#include <string>
#include <vector>

#include "baselib/zllib.h"
#include "config/language_table.h"
#include "config/link.h"
#include "config/modes.h"
#include "engine/mail_processor.h"
#include "msgstore/mem_msg.h"

namespace {

// An undeliverable netmail is turned into a new local one addressed to its sender. BounceNetmail
// works on a copy, strips the old control lines, lets InsertExplanation put its text in front of
// the body, and then rewrites names, addresses and flags from the untouched header of the
// original. Stripping has to come first, because the new MSGID, PID and INTL lines would otherwise
// be lost with the old ones. A PACK is requested only once the folder has accepted the message.
void Log(int16_t level, const std::string& text, uint16_t detail) {
  LogHook(level, text, detail);
}

// The explanation in front of the bounced text, in order.
void InsertExplanation(MEMMSG& bounce, const Link* link, const MsgHeader& bounced) {
  std::vector<std::string> lines = {LanguageText(124), LanguageText(125)};
  // Without a link, or with an active one, the explanation gives no cause and goes straight on to
  // the addressee.
  if (link != nullptr && !link->TestFlag(LinkFlag::kActive)) {
    lines.push_back(LanguageText(126) + " (" + ADDRTOADDRSTR(link->address()) + ")");
  }
  lines.push_back(LanguageText(127));
  lines.push_back("> an:    " + bounced.ToName + "    " + ADDRTOADDRSTR(bounced.DestAddr));
  lines.push_back(">");
  lines.push_back(LanguageText(128));
  lines.push_back(LanguageText(129));
  (void)bounce.SeekBodyStart();
  // Stops at the first line that cannot be inserted, so the explanation may be cut short but has
  // no gaps; the bounce is still sent.
  for (const std::string& line : lines) {
    if (!bounce.InsertLine(line)) break;
  }
}

}  // namespace

bool BounceNetmail(MailProcessor& run, Link* link, const MEMMSG* msg) {
  MsgBase* folder = run.netmail_base();
  if (msg == nullptr || folder == nullptr) return false;
  std::unique_ptr<MEMMSG> bounce = MEMMSG::InitCopy(msg);
  if (bounce == nullptr) return false;
  // A copy can exist without a usable text buffer; that is logged, while a missing copy above
  // returns silently.
  if (!bounce->has_buffer() || bounce->status() != 0) {
    Log(-1, LanguageText(31), 255);
    return false;
  }
  bounce->StripControlLines();
  const MsgHeader bounced = msg->header();
  const std::string text = "bounce Netmail from " + ADDRTOADDRSTR(bounced.OrigAddr) + "  to " +
                           ADDRTOADDRSTR(bounced.DestAddr) + "  zurueckan " +
                           ADDRTOADDRSTR(bounced.OrigAddr);
  // Log line and sysop note come before the write, so they remain even if the folder then refuses
  // the bounce.
  Log(0, text, 4);
  run.AddSysopNote(text);
  InsertExplanation(*bounce, link, bounced);

  bounce->SetFromName(g_program_name + " v" + std::string(kProgramVersion));
  bounce->SetToName(bounced.FromName);
  bounce->SetDestAddr(bounced.OrigAddr);
  FtnAddress orig{};
  // The sender's address selects which of our addresses signs; if none fits or its zone is 0, our
  // first address is used.
  if (!run.SelectAka(bounced.OrigAddr, &orig) || orig.zone == 0) (void)run.GetAka(1, &orig);
  bounce->SetOrigAddr(orig);
  // A bounce carries no files and asks for none; it is a new message of
  // ours, so nothing may mark it as already sent or as passing through.
  bounce->SetFlag(MsgFlags::FileAttach | MsgFlags::FileRequest | MsgFlags::Sent |
                      MsgFlags::Received | MsgFlags::InTransit,
                  false);
  (void)bounce->SetMsgId();
  (void)bounce->SetKludge("\x01PID:", g_program_name + " v" + std::string(kProgramVersion));
  // Needs the final addresses, so it follows SetDestAddr and SetOrigAddr.
  bounce->SetIntlKludge();
  bounce->SetFlag(MsgFlags::Local | MsgFlags::Private, true);
  // Sets or clears the flag by the option, so the value copied from the bounced netmail never
  // carries over.
  bounce->SetFlag(MsgFlags::KillSent, run.TestOption(kOptKillSentNm));
  if (folder->WriteMsg(bounce.get()) != 0) {
    Log(-1, "Error: " + LanguageText(113), 255);
    return false;
  }
  run.AddMode(kModePack);
  return true;
}
