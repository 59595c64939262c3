#include "cfgprog/base_conversion.h"

#include <map>
#include <memory>
#include <vector>

#include "msgstore/file_tools.h"
#include "msgstore/html_base.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_base.h"
#include "msgstore/msg_factory.h"

namespace {

struct Copied {
  uint32_t old_number = 0;
  uint32_t reply_to = 0;
  uint32_t first_reply = 0;
  std::string text;
};

std::unique_ptr<MsgBase> Open(const BaseLocation& at) {
  return OpenMsgBase(at.letter, at.path, at.board);
}

uint32_t CountMessages(MsgBase& base) {
  uint32_t n = 0;
  for (base.SeekMsg(1); base.MsgFound(); base.NextMsg()) ++n;
  return n;
}

// Everything in the target is ours (it was empty before): delete it, and
// the files too when we made them.
void TakeBack(const BaseLocation& to, bool existed) {
  std::unique_ptr<MsgBase> base = Open(to);
  if (base == nullptr) return;
  std::vector<uint32_t> numbers;
  for (base->SeekMsg(1); base->MsgFound(); base->NextMsg()) {
    numbers.push_back(base->GetCurrentMsgNum());
  }
  for (uint32_t n : numbers) (void)base->DeleteMsg(n);
  if (!existed) (void)base->Erase();
  (void)CloseMsgBase(base);
}

BaseConversion Fail(std::string reason) {
  BaseConversion r;
  r.reason = std::move(reason);
  return r;
}

bool IsHtml(char letter) { return letter == 'L' || letter == 'l'; }

// Whether any file of this kind's own exists for the base.
bool OwnFilesExist(const BaseLocation& at, MsgBase& base) {
  std::vector<const char*> exts;
  switch (at.letter) {
    case 'J':
    case 'j':
      exts = {".jhr", ".jdt", ".jdx", ".jlr"};
      break;
    case 'S':
    case 's':
      exts = {".sqd", ".sqi", ".sql"};
      break;
    default:
      return base.AnyFileExists();
  }
  for (const char* ext : exts) {
    if (FileExists(at.path + ext)) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<MsgBase> OpenOrCreateAreaBase(const BaseLocation& at, bool* existed) {
  MsgBaseMade made = MakeMsgBase(at.letter, at.path);
  if (!made.base) return nullptr;
  made.base->SetBoard(at.board);
  const bool complete = made.base->Exists();
  const bool any = complete || OwnFilesExist(at, *made.base);
  if (existed != nullptr) *existed = any;
  if (complete) return made.base->Open() == 0 ? std::move(made.base) : nullptr;
  // Creating over a base that exists in part would wipe what is there.
  if (any) return nullptr;
  if (made.base->Create(0, 0) != 0) return nullptr;
  return std::move(made.base);
}

BaseConversion ConvertMsgBase(const BaseLocation& from, const BaseLocation& to) {
  // Pages for a browser: what reads back is the page, not the message.
  if (IsHtml(from.letter)) return Fail("aus HTML-Seiten lassen sich keine Msgs lesen");
  std::unique_ptr<MsgBase> src = Open(from);
  bool existed = false;
  std::unique_ptr<MsgBase> dst = src != nullptr ? OpenOrCreateAreaBase(to, &existed) : nullptr;
  if (src == nullptr || dst == nullptr) {
    if (dst != nullptr) (void)CloseMsgBase(dst);
    if (src != nullptr) (void)CloseMsgBase(src);
    return Fail("min. eine Base lie\xE1 sich nicht \x94" "ffnen");
  }
  if (existed && CountMessages(*dst) > 0) {
    (void)CloseMsgBase(dst);
    (void)CloseMsgBase(src);
    return Fail("neue Base enth\x84lt bereits Msgs");
  }
  std::vector<Copied> copied;
  std::string failure;
  {
    MEMMSG msg;
    for (src->SeekMsg(1); src->MsgFound(); src->NextMsg()) {
      Copied c;
      c.old_number = src->GetCurrentMsgNum();
      if (src->ReadMsg(&msg) != 0) {
        failure = "Lesefehler bei Msg " + std::to_string(c.old_number);
        break;
      }
      c.reply_to = msg.header().ReplyTo;
      c.first_reply = msg.header().FirstReply;
      // A page base keeps the message as its page: that is what reads back.
      c.text = IsHtml(to.letter) ? HtmlBase::BuildPage(&msg) : std::string(msg.text());
      // Numbers of the old base mean nothing in the new one.
      msg.header().ReplyTo = 0;
      msg.header().FirstReply = 0;
      if (dst->WriteMsg(&msg) != 0) {
        failure = "Schreibfehler bei Msg " + std::to_string(c.old_number);
        break;
      }
      copied.push_back(std::move(c));
    }
  }
  if (failure.empty() && CloseMsgBase(dst) == false) failure = "neue Base nicht geschlossen";
  if (dst != nullptr) (void)CloseMsgBase(dst);
  // What the new base holds, read back from its files.
  std::map<uint32_t, uint32_t> renumbered;
  std::vector<uint32_t> new_numbers;
  if (failure.empty()) {
    dst = Open(to);
    if (dst == nullptr) {
      failure = "neue Base nicht lesbar";
    } else {
      MEMMSG msg;
      size_t k = 0;
      for (dst->SeekMsg(1); dst->MsgFound() && failure.empty(); dst->NextMsg(), ++k) {
        if (k >= copied.size() || dst->ReadMsg(&msg) != 0 || msg.text() != copied[k].text) {
          failure = "Msg " + std::to_string(k + 1) + " weicht ab";
          break;
        }
        renumbered[copied[k].old_number] = dst->GetCurrentMsgNum();
        new_numbers.push_back(dst->GetCurrentMsgNum());
      }
      if (failure.empty() && k != copied.size()) {
        failure = std::to_string(k) + " von " + std::to_string(copied.size()) + " Msgs kopiert";
      }
    }
  }
  if (!failure.empty()) {
    if (dst != nullptr) (void)CloseMsgBase(dst);
    (void)CloseMsgBase(src);
    TakeBack(to, existed);
    return Fail(failure);
  }
  // The reply chain, as far as both ends were copied.
  MEMMSG msg;
  for (size_t k = 0; k < copied.size(); ++k) {
    const auto reply = renumbered.find(copied[k].reply_to);
    const auto first = renumbered.find(copied[k].first_reply);
    if (reply == renumbered.end() && first == renumbered.end()) continue;
    dst->SeekMsg(new_numbers[k]);
    if (!dst->MsgFound() || dst->GetCurrentMsgNum() != new_numbers[k]) continue;
    dst->ReadHeader(&msg);
    MsgHeader h = msg.header();
    if (reply != renumbered.end()) h.ReplyTo = reply->second;
    if (first != renumbered.end()) h.FirstReply = first->second;
    (void)dst->UpdateHeader(new_numbers[k], h);
  }
  (void)CloseMsgBase(dst);
  // Only now the old messages go. A Hudson base holds every board, so
  // only this board's messages are deleted there.
  if (from.letter == 'H' || from.letter == 'h') {
    for (const Copied& c : copied) (void)src->DeleteMsg(c.old_number);
  } else {
    (void)src->Erase();
  }
  (void)CloseMsgBase(src);
  BaseConversion r;
  r.ok = true;
  r.copied = static_cast<uint32_t>(copied.size());
  return r;
}

bool EraseAreaBase(const BaseLocation& at) {
  std::unique_ptr<MsgBase> base = Open(at);
  if (base == nullptr) return false;
  if (at.letter == 'H' || at.letter == 'h') {
    std::vector<uint32_t> numbers;
    for (base->SeekMsg(1); base->MsgFound(); base->NextMsg()) {
      numbers.push_back(base->GetCurrentMsgNum());
    }
    for (uint32_t n : numbers) (void)base->DeleteMsg(n);
  } else {
    (void)base->Erase();
  }
  (void)CloseMsgBase(base);
  return true;
}
