// The two postings: an echomail as a packet into the local inbound, a
// netmail into the netmail folder (to one address or to the links of
// groups).

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "config/area.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/tosser_base.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_base.h"
#include "msgstore/pkt_base.h"
#include "platform/file.h"
#include "platform/path_map.h"
#include "tools/poster.h"

namespace {

// The address lines each copy of a group netmail gets anew; FMPT too, as
// the origin may change from copy to copy.
constexpr std::string_view kCopyKludges[] = {"\x01INTL", "\x01MSGID:", "\x01TOPT",
                                             "\x01"
                                             "FMPT"};

// Room kept free after the text for the control lines added later (MSGID,
// INTL, FMPT, TOPT of every copy), so that a long text never pushes them
// out.
constexpr size_t kControlLineReserve = 256;
// Bytes of the text file read at most: enough to fill the message buffer
// even when every line is empty.
constexpr size_t kTextReadLimit = 4 * size_t{kMaxMsgBuffer};

// The run object of one posting: the current one, or one made here that
// ends with this holder.
class PostingRun {
 public:
  // False (logged) when there is no usable run object.
  bool Acquire(bool need_netmail) {
    run_ = g_current_instance;
    if (run_ == nullptr) {
      made_.reset(new (std::nothrow) TosserBase(0));
      if (made_ == nullptr) {
        LogHook(-1, "Zelmor konnte nicht initialisiert werden", 255);
        return false;
      }
      made_->Start();
      run_ = made_.get();
    }
    if (run_->status() != kStatusOk || (need_netmail && run_->netmail_base() == nullptr)) {
      LogHook(-1, "Zelmor Initialisierungsfehler", 255);
      made_.reset();
      run_ = nullptr;
      return false;
    }
    return true;
  }
  TosserBase& run() { return *run_; }

 private:
  RunObjectPtr<TosserBase> made_;
  TosserBase* run_ = nullptr;
};

// The first bytes of a text file; false when it cannot be read. *more is
// set when the file holds more than the limit.
bool ReadTextHead(const std::string& name, std::string* text, bool* more) {
  zelmor::platform::File file;
  if (file.Open(name, zelmor::platform::OpenMode::kReadOnly) != 0) return false;
  text->clear();
  char buf[8192];
  size_t done = 0;
  int err = 0;
  while (text->size() <= kTextReadLimit && (err = file.Read(buf, sizeof buf, &done)) == 0 &&
         done > 0) {
    text->append(buf, done);
  }
  (void)file.Close();
  if (err != 0) return false;
  *more = text->size() > kTextReadLimit;
  if (*more) text->resize(kTextReadLimit);
  return true;
}

// A DOS text file ends at Ctrl-Z; a NUL would end the message text early.
std::string CleanText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    if (c == '\x1a') break;
    if (c != '\0') out += c;
  }
  return out;
}

// Appends the lines of text, keeping `reserve` bytes free; true when the
// text had to be cut.
bool AppendLines(MEMMSG& msg, std::string_view text, size_t reserve) {
  const size_t limit = msg.capacity() > reserve ? msg.capacity() - reserve : 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    const size_t used = msg.text_length() + 1;  // with the line's CR
    const size_t room = limit > used ? limit - used : 0;
    if (line.size() > room) {
      if (room > 0) (void)msg.PutLine(line.substr(0, room));
      return true;
    }
    (void)msg.PutLine(line);
  }
  return false;
}

std::string TearLine() { return "\r--- " + g_program_name + " v" + std::string(kProgramVersion); }

// The text file and the tear line (and the origin line, when not empty).
bool AddBody(MEMMSG& msg, const std::string& input_file, const std::string& origin) {
  std::string raw;
  bool more = false;
  if (!ReadTextHead(input_file, &raw, &more)) {
    LogHook(-1, "Input-File <" + input_file + "> nicht lesbar", 4);
    return false;
  }
  const std::string tear = TearLine();
  const size_t reserve = tear.size() + 1 + origin.size() + 1 + kControlLineReserve;
  msg.SetCursor(msg.text_length());
  if (AppendLines(msg, CleanText(raw), reserve) || more) {
    LogHook(0, "Input-File <" + input_file + "> zu gro\xe1, Text gek\x81rzt", 4);
  }
  (void)msg.PutLine(tear);
  if (!origin.empty()) (void)msg.PutLine(origin);
  return true;
}

std::unique_ptr<MEMMSG> NewMessage() {
  std::unique_ptr<MEMMSG> msg(new (std::nothrow) MEMMSG());
  if (msg == nullptr || !msg->has_buffer()) {
    LogHook(-1, "ZLMPost: kein Speicher f\x81r die Nachricht", 255);
    return nullptr;
  }
  return msg;
}

void SetProgramId(MEMMSG& msg) {
  (void)msg.SetKludge(
      "\x01"
      "PID:",
      g_program_name + " " + std::string(kProgramVersion));
}

// Never send from 0:0/0: without an own address in the zone, AKA 1.
FtnAddress OwnAkaFor(TosserBase& run, const FtnAddress& dest) {
  FtnAddress aka{};
  if (!run.SelectAka(dest, &aka) || aka.zone == 0) (void)run.GetAka(1, &aka);
  return aka;
}

FtnAddress AreaAka(TosserBase& run, const Area& area) {
  FtnAddress aka = area.record().Mainaka;
  if (aka.zone == 0) (void)run.GetAka(1, &aka);
  return aka;
}

bool HasOrigin(const FtnAddress& orig) {
  if (orig.zone != 0) return true;
  LogHook(-1, "ZLMPost: keine eigene Adresse, keine Msg erstellt", 255);
  return false;
}

// The packet goes into the inbound whole or not at all.
void WriteLocalPacket(TosserBase& run, MEMMSG& msg, const FtnAddress& orig) {
  PktBase pkt;
  std::string name;
  if (pkt.CreateNewPkt(name, kPktKindType2Plus, run.settings().LocalInbound, orig, orig, "") != 0 ||
      name.empty()) {
    LogHook(-1, "ZLMPost: Packet nicht erstellt in " + run.settings().LocalInbound, 255);
    (void)pkt.Close();
    if (!name.empty()) (void)EraseFile(name);
    return;
  }
  const int16_t written = pkt.WriteMsg(&msg);
  const int16_t closed = pkt.Close();
  if (written != 0 || closed != 0) {
    (void)EraseFile(name);
    LogHook(-1,
            "ZLMPost: Packet " + name + " nicht geschrieben, Status " +
                std::to_string(written != 0 ? written : closed),
            255);
    return;
  }
  LogHook(0, "lokales Echomail Packet erstellt " + name, 2);
}

bool StoreNetmail(MsgBase& base, MEMMSG& msg) {
  const int16_t status = base.WriteMsg(&msg);
  if (status != 0) {
    LogHook(-1,
            "ZLMPost: Netmail an " + ADDRTOADDRSTR(msg.GetDestAddr()) +
                " nicht geschrieben, Status " + std::to_string(status),
            255);
    return false;
  }
  LogHook(0, "post Netmail to " + ADDRTOADDRSTR(msg.GetDestAddr()), 4);
  return true;
}

// One copy per link of the groups, each with its own address lines and
// MSGID.
void PostToGroups(TosserBase& run, MEMMSG& msg, const PosterParams& p) {
  LinkList* links = run.link_list();
  if (links == nullptr) return;
  for (Link* link : *links) {
    if (!link->InGroups(p.Recipients)) continue;
    const FtnAddress dest = link->address();
    const FtnAddress orig = AddressGiven(p.OrigAddr) ? p.OrigAddr : OwnAkaFor(run, dest);
    if (!HasOrigin(orig)) return;
    const std::string sysop = link->GetSysop();
    msg.SetToName(sysop.empty() ? "Sysop" : sysop);
    for (std::string_view kludge : kCopyKludges) {
      (void)msg.DeleteLineWith(kludge);
    }
    msg.SetOrigAddr(orig);
    msg.SetDestAddr(dest);
    msg.SetIntlKludge();
    (void)msg.SetMsgId();
    if (!StoreNetmail(*run.netmail_base(), msg)) return;
  }
}

// The file of an attach as the mailer on this machine reads it.
std::string AttachSubject(const std::string& subject) {
  zelmor::platform::MappedPath mapped = zelmor::platform::MapPath(subject);
  return mapped.error == 0 && !mapped.native.empty() ? mapped.native : subject;
}

}  // namespace

void PostEchomail(PosterParams p) {
  if (p.IsNetmail) {
    LogHook(-1, "ZLMPost: Netmail kann nicht als Echomail gesendet werden", 0);
    return;
  }
  const std::string tag = TRIM(p.Target);
  if (tag.empty()) {
    LogHook(-1, "ZLMPost: kein Ziel Area angegeben", 4);
    return;
  }
  LogHook(0, "ZLMPost: Start post Echomail", 0);
  PostingRun holder;
  if (!holder.Acquire(false)) return;
  TosserBase& run = holder.run();
  Area* area = FindAreaByTag(tag, &run);
  if (area == nullptr) {
    LogHook(-1, "Ziel-Area <" + p.Target + "> im Zelmor-AreaSetup nicht vorhanden", 255);
    return;
  }
  // Without a local inbound the packet would land where no TOSS looks.
  if (run.settings().LocalInbound.empty()) {
    LogHook(-1, "ZLMPost: kein LocalInbound eingestellt, kein Echomail erstellt", 255);
    return;
  }
  const FtnAddress area_aka = AreaAka(run, *area);
  if (!AddressGiven(p.OrigAddr)) p.OrigAddr = area_aka;
  if (!HasOrigin(p.OrigAddr)) return;
  std::unique_ptr<MEMMSG> msg = NewMessage();
  if (msg == nullptr) return;
  msg->Clear(kKindEchomail);
  msg->SetFromName(p.FromName);
  msg->SetOrigAddr(p.OrigAddr);
  msg->SetToName(p.ToName);
  msg->SetDestAddr(p.DestAddr);
  msg->SetSubject(p.Subject);
  msg->SetArea(tag);
  (void)msg->SetMsgId();
  SetProgramId(*msg);
  msg->SetFlag(MsgFlags::Local, true);
  // The origin line names the address the message comes from, as the
  // packet and the MSGID do.
  const std::string origin =
      " * Origin: " + area->GetOrigin() + " (" + ADDRTOADDRSTR(p.OrigAddr) + ")";
  if (!AddBody(*msg, p.InputFile, origin)) return;
  WriteLocalPacket(run, *msg, p.OrigAddr);
}

void PostNetmail(PosterParams p) {
  if (!p.IsNetmail) {
    LogHook(-1, "ZLMPost: Msg nicht als Netmail declariert", 0);
    return;
  }
  LogHook(0, "ZLMPost: Start post Netmail", 0);
  PostingRun holder;
  if (!holder.Acquire(true)) return;
  TosserBase& run = holder.run();
  const bool to_one = AddressGiven(p.DestAddr) && p.Recipients.empty();
  if (!to_one && p.Recipients.empty()) {
    LogHook(-1, "Keine Msg erstellt: keine Gruppe angegeben", 4);
    return;
  }
  const FtnAddress orig = AddressGiven(p.OrigAddr) ? p.OrigAddr : OwnAkaFor(run, p.DestAddr);
  if (!HasOrigin(orig)) return;
  std::unique_ptr<MEMMSG> msg = NewMessage();
  if (msg == nullptr) return;
  msg->Clear(kKindNetmail);
  msg->SetFromName(p.FromName);
  msg->SetOrigAddr(orig);
  msg->SetDestAddr(p.DestAddr);
  msg->SetToName(p.ToName == "All" ? std::string("Sysop") : p.ToName);
  msg->SetSubject(p.FileAttach ? AttachSubject(p.Subject) : p.Subject);
  (void)msg->SetMsgId();
  SetProgramId(*msg);
  msg->SetIntlKludge();
  msg->SetFlag(MsgFlags::Local | MsgFlags::Private, true);
  if (p.FileAttach) msg->SetFlag(MsgFlags::FileAttach | MsgFlags::Direct, true);
  if (!AddBody(*msg, p.InputFile, "")) return;
  if (to_one) {
    (void)StoreNetmail(*run.netmail_base(), *msg);
  } else {
    PostToGroups(run, *msg, p);
  }
}
