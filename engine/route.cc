// Netmail routing and PACK (see route.h).

#include "engine/route.h"

#include <memory>
#include <string>

#include "config/area.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/link.h"
#include "config/log_file.h"
#include "config/modes.h"
#include "config/outbound.h"
#include "config/text_file.h"
#include "config/tosser_base.h"
#include "engine/bounce.h"
#include "engine/mail_processor.h"
#include "engine/notices.h"
#include "engine/semaphores.h"
#include "engine/toss_engine.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"
#include "msgstore/pkt_base.h"
#include "msgstore/pkt_codec.h"

namespace {

void Log(int16_t level, const std::string& text, uint16_t detail) {
  LogHook(level, text, detail);
}

// The rules of the run object they were read for; read once per run.
struct RouteTable {
  // The owner is compared by address alone. FreeRouteRules therefore has to run when a run object
  // ends, or a later one created at the same address would inherit its rules.
  const MailProcessor* owner = nullptr;
  bool loaded = false;
  std::vector<RouteRule> rules;
};
RouteTable g_routes;

// Both bounds belong to the range.
bool Between(uint16_t v, uint16_t low, uint16_t high) { return v >= low && v <= high; }

std::string Replace(std::string s, char from, char to) {
  for (char& c : s) {
    if (c == from) c = to;
  }
  return s;
}

void LoadRouteRules(MailProcessor& run) {
  if (g_routes.owner != &run) g_routes = RouteTable{&run, false, {}};
  if (g_routes.loaded) return;
  const std::string file = run.config_dir() + std::string(kRouteFileName);
  std::vector<std::string> lines;
  // Without a readable route file the rule list stays empty, and RouteNetmail works with links,
  // boss nodes and the net host alone.
  if (!FileExists(file) || !ReadTextLines(file, &lines)) {
    if (g_debug) Log(-1, "Routefile " + file + " nicht vorhanden", 4);
    return;
  }
  if (g_debug) Log(0, "Read Route File: " + file, 1);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  g_routes.rules = ParseRouteRules(text);
  g_routes.loaded = true;
}

// Mail for 2:241/55 goes to 2:241/0 when that host is a link. For node 0 there is nothing left to
// try, as RouteNetmail has already looked up that address.
Link* HostFallback(MailProcessor& run, const FtnAddress& dest) {
  if (dest.node == 0) return nullptr;
  return run.FindLink(FtnAddress{dest.zone, dest.net, 0, 0});
}

}  // namespace

bool RouteRule::Matches(const FtnAddress& d) const {
  // The four parts are tested one by one, not as a single ordered number: zone 99, net 101 and
  // nodes 600 to 699 leave out 99:101/60 and 99:101/700.
  return Between(d.zone, lowest.zone, highest.zone) && Between(d.net, lowest.net, highest.net) &&
         Between(d.node, lowest.node, highest.node) &&
         Between(d.point, lowest.point, highest.point);
}

bool RouteRule::Exact() const {
  // The point is left out on purpose: 99:100/2000 is exact although it covers the points of that
  // node too.
  return lowest.zone == highest.zone && lowest.net == highest.net && lowest.node == highest.node;
}

std::vector<RouteRule> ParseRouteRules(std::string_view text) {
  static const CharSet kDelims = MakeCharSet(" ,");
  std::vector<RouteRule> rules;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    // For a last line without a newline this puts start behind the end of the text, which stops
    // the loop.
    start = end + 1;
    line = line.substr(0, line.find(';'));
    // Tabs and carriage returns become blanks, so they separate words like the delimiters of
    // EXTRACTWORD and CRLF files leave nothing behind at the line end.
    for (char& c : line) {
      if (static_cast<unsigned char>(c) < ' ') c = ' ';
    }
    line = TRIM(line);
    std::vector<std::string> words;
    // At most 254 words are taken; the bound also keeps the 8-bit counter from wrapping to 0.
    for (uint8_t n = 1; n < 255; ++n) {
      std::string w = EXTRACTWORD(n, line, kDelims);
      if (w.empty()) break;
      words.push_back(w);
    }
    // The first word is the link to route to. Without at least one pattern after it there is no
    // rule.
    if (words.size() < 2) continue;
    RouteRule base;
    (void)ADDRSTRTOADDR(words[0], base.route_to);
    for (size_t i = 1; i < words.size(); ++i) {
      RouteRule r = base;
      r.lowest = FtnAddress{0, 0, 0, 0};
      r.highest = FtnAddress{65535, 65535, 65535, 65535};
      (void)ADDRSTRTOADDR(Replace(words[i], '?', '0'), r.lowest);
      (void)ADDRSTRTOADDR(Replace(words[i], '?', '9'), r.highest);
      rules.push_back(r);
    }
  }
  return rules;
}

void FreeRouteRules(MailProcessor& run) {
  if (g_routes.owner == &run) g_routes = RouteTable{};
}

Link* RouteNetmail(MailProcessor& run, const FtnAddress& dest) {
  if (dest.zone == 0 || run.IsOwnAka(dest)) return nullptr;
  LoadRouteRules(run);
  const FtnAddress boss{dest.zone, dest.net, dest.node, 0};
  Link* link = run.FindLink(dest);
  // A point without a link entry of its own is served through its boss node: 2:240/2.7 uses the
  // link 2:240/2.
  if (link == nullptr && dest.point != 0) link = run.FindLink(boss);
  // A point of this system that is no link: no rule applies.
  if (link == nullptr && dest.point != 0 && run.IsOwnAka(boss)) return nullptr;
  // The first matching rule decides, so the order in the file matters and special rules belong
  // above general ones.
  for (const RouteRule& rule : g_routes.rules) {
    if (!rule.Matches(dest)) continue;
    // A wildcard must not redirect mail that already has a link: 2:* leaves 2:240/2 alone, while
    // an exact rule for 2:240/1 does send that link's mail elsewhere. The break also ends the
    // search, so exact rules further down are not reached.
    if (link != nullptr && !rule.Exact()) break;
    // This replaces a link found before, even by null when the rule's target is not a link; then
    // the host is tried below.
    link = run.FindLink(rule.route_to);
    if (link == nullptr) {
      Log(-1, "Fehler in Routinganweisung, Routeto existiert nicht (" +
                  ADDRTOADDRSTR(rule.route_to) + ")", 4);
    }
    break;
  }
  if (link == nullptr) link = HostFallback(run, dest);
  return link;
}

bool IsArcmailName(std::string_view name) {
  static constexpr std::string_view kDays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
  // The last dot counts, so a.b.fr9 qualifies. The length must be exactly three, which rules out
  // a.MO and a.mo12.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot - 1 != 3) return false;
  const std::string ext = STUPCASE(name.substr(dot + 1));
  if (ext.find_first_of("/\\") != std::string::npos) return false;
  bool day = false;
  for (std::string_view d : kDays) day = day || ext.substr(0, 2) == d;
  const char c = ext[2];
  return day && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'));
}

namespace {

// Hold before direct before crash: the sysop's "do not call" wins.
uint8_t FlavourOf(const MEMMSG& msg) {
  if (msg.TestFlag(MsgFlags::Hold)) return kFlavourHold;
  if (msg.TestFlag(MsgFlags::Direct)) return kFlavourDirect;
  if (msg.TestFlag(MsgFlags::Crash)) return kFlavourCrash;
  // Netmail without one of these flags has flavour 0, for which PacketExtension gives ".out".
  return 0;
}

std::string PacketExtension(uint8_t flavour) {
  switch (flavour) {
    case kFlavourHold: return ".hut";
    case kFlavourDirect: return ".dut";
    case kFlavourCrash: return ".cut";
    default: return ".out";
  }
}

bool AttachFiles(MailProcessor& run, const MEMMSG& msg, const FtnAddress& dest,
                 uint8_t flavour) {
  static const CharSet kBlank = MakeCharSet(" ");
  // The subject of a file attach is a list of file names separated by blanks. An empty subject
  // attaches nothing and still succeeds.
  const std::string subject = TRIM(msg.GetSubject());
  for (uint8_t n = 1; n < 255; ++n) {
    const std::string file = EXTRACTWORD(n, subject, kBlank);
    if (file.empty()) break;
    if (!run.WriteFlowFile(file, dest, flavour, kFlowKeep)) return false;
    if (g_debug) Log(0, "Binkleystyle Fattach erzeugt " + file, 1);
  }
  return true;
}

}  // namespace

bool ConvertNetmail(MailProcessor& run, Link* link, MEMMSG* msg) {
  // The Sent flag set at the end is checked here, so a second PACK does not write the same netmail
  // again.
  if (msg == nullptr || msg->TestFlag(MsgFlags::Sent)) return false;
  FtnAddress dest = msg->header().DestAddr;
  FtnAddress orig{};
  std::string password = " ";
  if (link != nullptr) {
    // With a link, the packet and its flow files are addressed to the link; the final destination
    // stays in the message header.
    dest = link->address();
    orig = link->OriginAka(&run);
    password = link->record().pktpwd;
  } else if (!run.SelectAka(dest, &orig) || orig.zone == 0) {
    (void)run.GetAka(1, &orig);
  }
  // The mailer may be sending this node's packet and flow files now: the
  // netmail then waits for the next PACK.
  NodeBusyFlag busy;
  if (!busy.Take(run, dest)) return false;
  const uint8_t flavour = FlavourOf(*msg);
  // The files are queued before the packet is written, so a failure here leaves the netmail unsent
  // and it can be tried again.
  if (msg->TestFlag(MsgFlags::FileAttach) && !AttachFiles(run, *msg, dest, flavour)) {
    return false;
  }
  // The name is built from net and node in hex plus the flavour: crash mail for 2:240/1 goes to
  // 00f00001.cut.
  const std::string name = run.OutboundName(dest, PacketExtension(flavour), true);
  std::unique_ptr<MsgBase> base = OpenOrCreateMsgBase('K', name, 0);
  auto* packet = dynamic_cast<PktBase*>(base.get());
  // The cast also gives null when no base could be opened, so this one test covers both cases.
  if (packet == nullptr) {
    // The literal is split because the f that follows is a hex digit and would be read as part of
    // the escape.
    Log(-1, "Error: Netmail-Packet " + name + " nicht ge\x94" "ffnet", 4);
    return false;
  }
  Log(0, "Netmail-convert to: " + ADDRTOADDRSTR(dest), 2);
  if (g_debug) Log(0, "       Output File: " + name, 1);
  packet->BuildPktHeader(kPktKindType2Plus, orig, dest, password, true);
  const bool written = packet->WriteMsg(msg) == 0;
  // The packet is closed even after a failed write. Sent needs both results, as data may still be
  // lost while closing.
  const bool closed = CloseMsgBase(base);
  if (!written || !closed) {
    Log(-1, "Error: Netmail nicht in " + name + " geschrieben", 4);
    return false;
  }
  msg->SetFlag(MsgFlags::Sent, true);
  return true;
}
