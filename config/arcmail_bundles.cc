/*
 * Packs a link's finished packets into an ARCmail bundle and tells the mailer about a new one.
 * PackArcmail drives the work: FindArcmailFile picks the name, asking CanAppendArcmail about each
 * existing file it meets, then the packer hook runs and the packed names leave the link's list. A
 * bundle counts as waiting if the flow file or the netmail folder still mentions it, depending on
 * the mailer family. The hooks are shared by the whole program, and SetArcmailHooks must have set
 * the packer before PackArcmail can pack.
 */
#include "config/arcmail_bundles.h"

#include <algorithm>
#include <ctime>

#include "baselib/zllib.h"
#include "config/language_table.h"
#include "config/link.h"
#include "config/log_file.h"
#include "config/outbound.h"
#include "config/packer_defs.h"
#include "config/settings.h"
#include "config/text_file.h"
#include "config/tosser_base.h"
#include "msgstore/archiver_kind.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_base.h"
#include "platform/file_ops.h"
#include "platform/same_path.h"

namespace {

// Indexed by the weekday number with Sunday as 0. HasArcmailExtension searches the same table, so
// names made here are recognised there.
constexpr std::string_view kWeekdays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// CallPackerFor calls this without a test; PackArcmail returns before that while it is null.
PackerCallFn g_call_packer = nullptr;
BundleMadeFn g_bundle_made = nullptr;

void Log(int16_t level, const std::string& text, uint16_t detail) { LogHook(level, text, detail); }

// Links with kLinkFillArcMail get "MO0" on every day, so the extension does not start a new bundle
// daily. A weekday above 6 takes the same way out and so cannot index past the table. The final 0
// is the digit that FindArcmailFile counts up.
std::string Extension(const ArcmailLinkPort& link) {
  uint16_t weekday = GETACTWEEKDAY();
  if ((link.link_flags() & kLinkFillArcMail) != 0 || weekday > 6) return "MO0";
  return std::string(kWeekdays[weekday]) + "0";
}

// Builds one type character and four 4-digit hex words, 17 characters, and squeezes out zeros. For
// 2:240/5 on day 17, "600050011" + "00F00002" shrinks to "60511F002" after the pairs and to
// "6511F002" after one single zero. The loops stop at 9 and 8 and substr cuts what is left over,
// so the result has exactly 8 characters, which FindArcmailFile relies on.
std::string ClockBaseName(const ArcmailLinkPort& link) {
  DateTimeRec now{};
  GETACTDATETIME16(now);
  const FtnAddress a = link.address();
  std::string s = a.point != 0 ? "1" : a.node != 0 ? "6" : "B";
  s += HEXW(a.point != 0 ? a.point : a.node);
  // With kLinkFillArcMail the month replaces the day, so the name stays the same for a whole
  // month.
  s += HEXW((link.link_flags() & kLinkFillArcMail) != 0 ? now.month : now.day);
  s += HEXW(a.net);
  s += HEXW(a.zone);
  for (size_t at; s.size() > 9 && (at = s.find("00")) != std::string::npos;) {
    s.erase(at, 2);
  }
  for (size_t at; s.size() > 8 && (at = s.find('0')) != std::string::npos;) {
    s.erase(at, 1);
  }
  return s.substr(0, 8);
}

// One step of a name character: 0..9, then a..z (or A..Z), then 0 again.
char NextNameChar(char c) {
  if (c == '9') return 'a';
  if (c == 'z' || c == 'Z') return '0';
  return static_cast<char>(c + 1);
}

// The local calendar day of the file's modification time. tm_mon counts from 0 and tm_year from
// 1900, hence the corrections. CanAppendArcmail skips the hold check when the time cannot be read.
DayNumber FileDay(const std::string& name) {
  int64_t mtime = 0;
  if (zelmor::platform::GetFileTime(name, &mtime) != 0) return kInvalidDay;
  std::time_t t = static_cast<std::time_t>(mtime);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DMYTODATE(static_cast<uint16_t>(tm.tm_mday), static_cast<uint16_t>(tm.tm_mon + 1),
                   static_cast<uint16_t>(tm.tm_year + 1900));
}

// Clears kLinkActive, which CanAppendArcmail tests before calling, so the event and the netmail
// are not repeated for each further old bundle while the link stays on hold.
void PutOnHold(TosserBase& run, ArcmailLinkPort& link) {
  const std::string address = ADDRTOADDRSTR(link.address());
  LogSubject subject;
  subject.has_link = true;
  subject.link_address = address;
  WriteLogEvent(run, kLogOldArcm, subject, "");
  link.SetLinkFlag(kLinkActive, false);
  Log(0, "old Arcmail " + address + " = HOLD", 2);
  link.SendNetmail("", "", "Wichtige Mitteilung", LanguageText(3012));
}

bool IsWaiting(TosserBase& run, ArcmailLinkPort& link, const std::string& name) {
  if (run.GetMailerFamily() == kMailerFamilyFlow) {
    return FlowFileContains(run, link, name);
  }
  return HasArcmailAttach(run, link, name);
}

// Tries the link's own sender address, then the AKA matching the destination, then the first AKA
// of the list. The result is still zero if there is none.
FtnAddress SendingAka(TosserBase& run, const ArcmailLinkPort& link) {
  FtnAddress aka = link.useaka();
  if (aka.zone != 0) return aka;
  if (run.SelectAka(link.address(), &aka)) return aka;
  FtnAddress first{};
  (void)run.GetAka(1, &first);
  return first;
}

// Used for new bundles; one that is appended to has already been found in the flow file or the
// netmail folder by IsWaiting.
bool Announce(TosserBase& run, ArcmailLinkPort& link, const std::string& bundle) {
  if (run.GetMailerFamily() == kMailerFamilyFlow) {
    return run.WriteFlowFile(bundle, link.address(), link.arcmail_status(), kFlowTruncate);
  }
  return run.ArcmailAttachNetmail(bundle, link.sysop(), link.address(), SendingAka(run, link),
                                  link.arcmail_status());
}

// The list file of several packets; false when it could not be written.
bool WritePackList(TosserBase& run, const std::vector<std::string>& packets,
                   std::string* list_name) {
  *list_name = run.config_dir() + "packlst.zlm";
  std::string text;
  for (const std::string& p : packets) text += NativePathOf(p) + "\n";
  return WriteFileAtomic(*list_name, text) == 0;
}

// Runs the packer over the packets; returns how many are in the bundle
// (the packer erased those). *list_failed: the list file could not be
// written and no packer ran.
size_t CallPackerFor(TosserBase& run, int kind, const std::string& bundle,
                     const std::vector<std::string>& packets, bool* list_failed) {
  const PackerDef* def = PackerTablesOf(run).Dos(kind);
  *list_failed = false;
  // A single packet is passed by its own name even if the archiver can read list files.
  if (packets.size() > 1 && def != nullptr && !def->ListSign.empty()) {
    std::string list;
    if (!WritePackList(run, packets, &list)) {
      *list_failed = true;
      return 0;
    }
    // One return code covers the whole list, so a failure counts as nothing packed and all packets
    // stay in the link's list.
    return g_call_packer(run, kind, bundle, list, true) == 0 ? packets.size() : 0;
  }
  // Without a list sign each packet is added by a call of its own.
  size_t packed = 0;
  for (const std::string& p : packets) {
    // Stopping at the first failure makes the count a prefix of the list. PackArcmail depends on
    // that when it erases the packed names from the front.
    if (g_call_packer(run, kind, bundle, p, false) != 0) break;
    ++packed;
  }
  return packed;
}

}  // namespace

void SimpleArcmailLink::AddPacketToPack(const std::string& name) {
  has_packets_ = true;
  if (std::find(packets_.begin(), packets_.end(), name) == packets_.end()) {
    packets_.push_back(name);
  }
}

FtnAddress LinkArcmailPort::address() const { return link_.record().Address; }
FtnAddress LinkArcmailPort::useaka() const { return link_.record().useaka; }
std::string LinkArcmailPort::sysop() const { return link_.record().sysop; }
char LinkArcmailPort::packer() const { return link_.record().packer; }
int32_t LinkArcmailPort::max_zip_size() const { return link_.record().MaxZipSize; }
uint32_t LinkArcmailPort::link_flags() const { return link_.record().flags; }
uint8_t LinkArcmailPort::arcmail_status() const {
  // Only the low four bits are the status: 0x23 gives 3.
  return static_cast<uint8_t>(link_.record().FlowStatus & 0x0F);
}
void LinkArcmailPort::SetLinkFlag(uint32_t mask, bool on) { link_.SetFlag(mask, on); }
void LinkArcmailPort::SendNetmail(std::string_view from, std::string_view to,
                                  std::string_view subject, std::string_view text) {
  (void)link_.SendNetmail(from, to, subject, text);
}
std::vector<std::string>* LinkArcmailPort::packets_to_pack() {
  // The Link's list exists even when empty, so an empty one is reported as null to keep the port's
  // contract.
  return link_.packets_to_pack().empty() ? nullptr : &link_.packets_to_pack();
}
void LinkArcmailPort::AddPacketToPack(const std::string& name) {
  std::vector<std::string>& list = link_.packets_to_pack();
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}
void LinkArcmailPort::ClearPacketsToPack() { link_.packets_to_pack().clear(); }

// Null is allowed for both: without a packer PackArcmail returns kFailed, without the second hook
// it just skips that call.
void SetArcmailHooks(PackerCallFn call_packer, BundleMadeFn bundle_made) {
  g_call_packer = call_packer;
  g_bundle_made = bundle_made;
}

bool HasArcmailExtension(std::string_view name) {
  std::string base = JUSTFILENAME(name);
  size_t dot = base.rfind('.');
  // Exactly three characters must follow the last dot, which also makes ext[2] below valid.
  // "6511f002.we0" passes with "WE" and "0".
  if (dot == std::string::npos || base.size() - dot - 1 != 3) return false;
  std::string ext = STUPCASE(base.substr(dot + 1));
  if (std::find(std::begin(kWeekdays), std::end(kWeekdays), ext.substr(0, 2)) ==
      std::end(kWeekdays)) {
    return false;
  }
  char c = ext[2];
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

std::string MakeArcmailName(const ArcmailLinkPort& link) {
  std::string base;
  if ((link.link_flags() & kLinkArcMail060) != 0) {
    const FtnAddress a = link.address(), u = link.useaka();
    // The differences wrap to 16 bits so that each fills four hex digits. Own address 2:240/1 and
    // link 2:240/5 give 0000 and 1 - 5 = FFFC, thus "0000fffc". For a point its number replaces
    // the node difference.
    base = HEXW(static_cast<uint16_t>(u.net - a.net)) +
           HEXW(a.point != 0 ? a.point : static_cast<uint16_t>(u.node - a.node));
    (void)TODAY();  // the extension is today's weekday
  } else {
    base = ClockBaseName(link);
  }
  return STLOCASE(base + "." + Extension(link));
}

std::string FindArcmailFile(TosserBase& run, ArcmailLinkPort& link, std::string_view dir,
                            bool* is_new) {
  std::string name = NormalizeDirectory(dir) + MakeArcmailName(link);
  *is_new = true;
  if (!FileExists(name)) return name;
  if (CanAppendArcmail(run, link, name)) {
    *is_new = false;
    return name;
  }
  // The search first counts the last digit up to 9, then steps one base character and restarts at
  // 0, moving from the last base character to the first. After 6511f002.we9 comes 6511f003.we0,
  // and after 6511f003.we9 comes 6511f013.we0.
  const size_t base_start = name.size() - 12;  // 8 + "." + 3
  // p is the distance from the end of the name; 4 skips the extension and the dot and so hits the
  // last base character.
  size_t p = 4;
  for (;;) {
    if (name.back() < '9') {
      ++name.back();
    } else {
      // Each of the 8 base characters is stepped once, so the search ends after at most 9 + 8 * 10
      // = 89 further names. The empty result makes PackArcmail leave the packets waiting.
      if (p > name.size() - 1 - base_start) return {};
      char& c = name[name.size() - 1 - p];
      c = NextNameChar(c);
      name.back() = '0';
      ++p;
    }
    if (!FileExists(name)) return name;
    if (CanAppendArcmail(run, link, name)) {
      *is_new = false;
      return name;
    }
  }
}

bool CanAppendArcmail(TosserBase& run, ArcmailLinkPort& link, const std::string& name) {
  const int64_t size = GetFileSize(name);
  if (size < 0) return false;
  // 0 means it can be appended to, 1 that it is full or of another archiver, 2 that it is empty.
  // State 1 does not return at once, because a full bundle that still waits must also count for
  // the hold check.
  int state = size == 0 ? 2 : 0;
  int64_t limit = link.max_zip_size() > 0         ? link.max_zip_size()
                  : run.settings().MaxZipSize > 0 ? run.settings().MaxZipSize
                                                  : 0;
  // The link's limit goes before the general one, and 0 means no limit. A bundle of exactly the
  // limit is already full.
  if (state == 0 && limit > 0 && size >= limit) state = 1;
  if (state == 0) {
    ArchiverKind kind = ArchiverIndexOfLetter(link.packer());
    if (kind == ArchiverKind::kUnknown || DetectArchiver(name) != kind) state = 1;
  }
  if (state == 2) return false;
  if (!IsWaiting(run, link, name)) return false;
  const uint16_t hold_days = run.settings().HoldDays;
  if (hold_days > 0 && (link.link_flags() & kLinkActive) != 0) {
    DayNumber day = FileDay(name);
    // With 7 hold days a bundle of day 100 is still accepted on day 107 and puts the link on hold
    // from day 108. The hold does not change the answer: the bundle can still be appended to.
    if (day != kInvalidDay && day + hold_days < TODAY()) PutOnHold(run, link);
  }
  return state == 0;
}

// Scans the whole netmail folder for each bundle asked about. Without a netmail base or a message
// buffer the answer is false, and FindArcmailFile then goes on to another name.
bool HasArcmailAttach(TosserBase& run, const ArcmailLinkPort& link, const std::string& name) {
  MsgBase* base = run.netmail_base();
  if (base == nullptr) return false;
  MEMMSG msg;
  if (!msg.has_buffer()) return false;
  const std::string stored = STUPCASE(name);
  const std::string native = STUPCASE(NativePathOf(name));
  const FtnAddress dest = link.address();
  for (base->SeekMsg(1); base->MsgFound(); base->NextMsg()) {
    if (base->ReadMsg(&msg) != 0) continue;
    const MsgHeader& h = msg.header();
    if ((h.Attributes & MsgFlags::Sent) != 0) continue;
    if ((h.Attributes & MsgFlags::FileAttach) == 0) continue;
    if (!SAMEADDR(h.DestAddr, dest) || STUPCASE(h.FromName) != "ARCMAIL") continue;
    const std::string subject = STUPCASE(h.Subject);
    // The subject may hold the name in native or in stored form; SamePath catches other spellings
    // of the same file.
    if (subject == native || subject == stored ||
        zelmor::platform::SamePath(TRIM(h.Subject), name)) {
      return true;
    }
  }
  return false;
}

// Looks just in the flow file for the link's current status, the same status Announce passes when
// it enters a bundle.
bool FlowFileContains(TosserBase& run, const ArcmailLinkPort& link, const std::string& name) {
  const std::string flow =
      run.OutboundName(link.address(), FlowFileExtension(link.arcmail_status()), true);
  if (flow.empty()) return false;
  // The lines hold native paths (see WriteFlowFile).
  return FlowFileHasText(flow, NativePathOf(name));
}

std::string OutboundPath(TosserBase& run, const ArcmailLinkPort& link, uint16_t family,
                         std::string_view outbound) {
  if (family != kMailerFamilyFlow) return NormalizeDirectory(outbound);
  // The extension "xxx" is a dummy: the file name is dropped and its directory kept.
  std::string dir = JUSTPATHNAME(run.OutboundName(link.address(), "xxx", true));
  if (dir.empty()) return {};
  return NormalizeDirectory(dir);
}

PackResult PackArcmail(TosserBase& run, ArcmailLinkPort& link, std::string_view dir) {
  std::vector<std::string>* list = link.packets_to_pack();
  if (list == nullptr || list->empty()) return PackResult::kNothing;
  const std::string address = ADDRTOADDRSTR(link.address());
  const char letter = link.packer();
  // A link without a packer is a normal case and is logged in debug mode only, whereas an unknown
  // letter below is always logged.
  if (letter == ' ' || letter == '\0') {
    if (g_debug) Log(0, "No packer defined " + address, 1);
    return PackResult::kNothing;
  }
  const ArchiverKind kind = ArchiverIndexOfLetter(letter);
  if (kind == ArchiverKind::kUnknown) {
    Log(-1, std::string("Packer \"") + letter + "\" undefined " + address, 4);
    return PackResult::kNothing;
  }
  bool is_new = false;
  const std::string bundle = FindArcmailFile(run, link, dir, &is_new);
  if (bundle.empty()) {
    Log(-1, "konnte keinen Dateinamen fuer das Mailarchiv ermitteln", 1);
    return PackResult::kNothing;
  }
  Log(0, "erstelle ArcMail to " + address + " per " + ArchiverName(kind), 2);
  if (g_call_packer == nullptr) return PackResult::kFailed;
  // A copy, because the link's list is cleared or shortened below while the original count is
  // still needed for the result.
  const std::vector<std::string> packets = *list;
  bool list_failed = false;
  const size_t packed = CallPackerFor(run, static_cast<int>(kind), bundle, packets, &list_failed);
  if (packed > 0) {
    // The packets are in the bundle now; one the mailer never learns of
    // would wait unseen, so say so.
    if (is_new && !Announce(run, link, bundle)) {
      // The text is split after \x81 because the b that follows would otherwise be read as a
      // further hex digit of the escape.
      Log(-1,
          "Error: ARCmail " + bundle +
              " nicht an den Mailer \x81"
              "bergeben",
          4);
    }
    if (packed == packets.size()) {
      link.ClearPacketsToPack();
    } else {
      // The packed packets are the first ones of the list, so 2 of 5 packed leaves the last 3 for
      // the next run.
      list->erase(list->begin(), list->begin() + static_cast<ptrdiff_t>(packed));
    }
    if (g_bundle_made != nullptr) g_bundle_made();
  }
  if (packed == packets.size()) return PackResult::kPacked;
  // No packer ran in this case, so the message about a packing error is left out.
  if (list_failed) return PackResult::kFailed;
  Log(-1, "  Dos Fehler beim Packen von " + bundle + " aufgetreten", 4);
  return packed > 0 ? PackResult::kPartly : PackResult::kFailed;
}
