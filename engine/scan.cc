// SCAN: exporting new local mail from the message bases (see scan.h).

#include "engine/scan.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/zllib.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/log_file.h"
#include "config/modes.h"
#include "config/text_file.h"
#include "config/tosser_base.h"
#include "engine/mail_processor.h"
#include "engine/toss_engine.h"
#include "msgstore/file_tools.h"
#include "msgstore/hudson_base.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"

namespace {

void Log(int16_t level, const std::string& text, uint16_t detail) {
  LogHook(level, text, detail);
}

// Open files counted for the Hudson base and for an area base.
constexpr uint16_t kHudsonFiles = 4;
constexpr uint16_t kAreaFiles = 5;
// 131072 bytes are 65536 words, as many entries as a 16-bit number can tell apart.
constexpr size_t kMaxWordFileBytes = 2 * 65536;

// Where the export step runs: the wording of its log lines, the padding of
// the tag, tearline and origin, and the counters differ.
enum class ExportVia { kHudsonPass, kRange, kEntry };

// Types other than echo and netmail are read as local mail. ForwardAsEchomail and ExportStep
// change the kind later where the message goes out as something else.
uint8_t KindOfAreaType(char typ) {
  switch (typ) {
    case kAreaEcho: return kKindEchomail;
    case kAreaNetmail: return kKindNetmail;
    default: return kKindLocal;
  }
}

// A netmail area needs no links, since its mail goes to the netmail folder and is routed from
// there.
bool HasLinksOrIsNetmail(const Area& area) {
  return area.links().count() > 0 || area.record().Typ == kAreaNetmail;
}

std::string Tid() { return g_program_name + " " + std::string(kProgramVersion); }

// Origin and MSGID of a message written here, before it goes out.
void FixSenderAddress(Area& area, MEMMSG& msg, ExportVia via) {
  const FtnAddress main = area.record().Mainaka;
  const FtnAddress orig = msg.header().OrigAddr;
  const bool has_msgid = !msg.GetKludge("\x01MSGID:").empty();
  // With this flag the area's main address replaces a differing one and the MSGID is made anew,
  // because it carries the sender's address. When the address is already right, just a missing
  // MSGID is added.
  if (area.TestFlag(AreaFlag::kCorrectAka)) {
    if (!SAMEADDR(orig, main)) {
      msg.SetOrigAddr(main);
      (void)msg.SetMsgId();
      if (g_debug) {
        // The literal is split because b and e are hex digits and would be read as part of the
        // escape.
        Log(0, via == ExportVia::kHudsonPass ? "Aka in gescannter Msg \x81" "berschrieben"
                                             : "Aka in gescannter Msg ueberschrieben", 1);
      }
    } else if (!has_msgid) {
      (void)msg.SetMsgId();
      if (g_debug && via != ExportVia::kHudsonPass) {
        Log(0, "lokale Msg ohne MsgID, ergaenzt", 1);
      }
    }
    return;
  }
  // Without the flag a sender address that is present stays as it is; zone 0 means there is none.
  // The address is set before the MSGID so that the ID can be built from it.
  if (orig.zone == 0) msg.SetOrigAddr(main);
  if (!has_msgid) (void)msg.SetMsgId();
}

void ForwardAsEchomail(MailProcessor& run, Area& area, MEMMSG& msg, bool with_origin) {
  msg.SetKind(kKindEchomail);
  msg.SetArea(area.GetAreaName());
  if (with_origin) (void)msg.AddTearlineAndOrigin(area.GetOrigin(), area.record().Mainaka);
  TossEngineOf(run).ForwardEchomail(nullptr, &msg, &area);
}

// What the export step did with one message.
enum class Exported {
  kYes,      // went out and was marked
  kNothing,  // needs nothing: scanned before, deleted, or a local area
  kFailed,   // should have gone out and did not: try again later
};

// One message of an area with its number.
Exported ExportStep(MailProcessor& run, MsgBase& base, Area& area, MEMMSG& msg,
                    uint32_t number, ExportVia via) {
  // The Scanned flag that this step stores at its end is what makes repeated and overlapping scans
  // harmless: a message that went out is skipped here.
  if (msg.IsDeletedOrScanned()) return Exported::kNothing;
  const std::string tag = area.GetAreaName();
  Log(0, LanguageText(272) + (via == ExportVia::kEntry ? tag : PAD(tag, 40)), 4);
  FixSenderAddress(area, msg, via);
  (void)msg.SetKludge("\x01TID:", Tid());
  // Forwarding sets the packet addresses in the header; the stored header
  // keeps the corrected origin.
  MsgHeader stored = msg.header();
  bool exported = false;
  switch (area.record().Typ) {
    case kAreaEcho:
      if (via == ExportVia::kEntry) ++run.counters().msgs_in;
      // The Hudson pass sends the text as it stands; the range and entry scans also add the tear
      // line and origin.
      ForwardAsEchomail(run, area, msg, via != ExportVia::kHudsonPass);
      Log(0, (via == ExportVia::kEntry ? "  - export Echomail " + tag + " von: "
                                       : std::string("  - export Echomail von: ")) +
                 msg.GetFromName(), 2);
      exported = true;
      break;
    case kAreaLocal:
    case kAreaBad:
    case kAreaDupe:
      // Nothing is stored for these types, so the address and control lines changed above live in
      // the working message alone.
      return Exported::kNothing;
    case kAreaNetmail:
      msg.SetKind(kKindNetmail);
      // Netmail is not sent here. ExportNetmail puts a copy into the netmail folder, and its
      // result decides whether the original is marked.
      exported = ExportNetmail(run, &msg, &area);
      if (exported && via == ExportVia::kEntry) ++run.counters().netmails;
      break;
    default:
      ForwardAsEchomail(run, area, msg, false);
      Log(0, "  - export Echomail von: " + msg.GetFromName(), 2);
      exported = true;
      break;
  }
  // The message stays unmarked, so the next scan finds it again, and callers working through a
  // list keep its entry.
  if (!exported) return Exported::kFailed;
  stored.Attributes |= MsgFlags::Scanned | MsgFlags::Sent;
  // A failure to mark is just logged. The message has gone out by now, so reporting kFailed would
  // make a list scan keep the entry and send it again.
  if (!base.UpdateHeader(number, stored)) {
    Log(-1, "Error: Msg " + std::to_string(number) + " in " + tag + " nicht markiert", 255);
  }
  return Exported::kYes;
}

// A working message, or null after logging why not.
std::unique_ptr<MEMMSG> WorkingMessage() {
  auto msg = std::make_unique<MEMMSG>(kMaxMsgBuffer);
  if (!msg->has_buffer() || msg->status() != 0) {
    Log(-1, LanguageText(31), 255);
    return nullptr;
  }
  return msg;
}

void CloseAllLinkPackets(MailProcessor& run) { (void)run.CloseLinkPackets(0, nullptr); }

// All Hudson boards share one message base, so it is opened once and SetBoard narrows it to one
// area after another.
void HudsonPass(MailProcessor& run) {
  std::unique_ptr<MsgBase> base = OpenMsgBase('H', run.settings().HMBPath, 0);
  if (base == nullptr) return;
  std::unique_ptr<MEMMSG> msg = WorkingMessage();
  if (msg == nullptr) {
    (void)CloseMsgBase(base);
    return;
  }
  g_open_file_count += kHudsonFiles;
  for (Area* area : *run.area_list()) {
    const AreaRecord& r = area->record();
    if (!HasLinksOrIsNetmail(*area) || r.Basetyp != 'H') continue;
    base->SetBoard(r.Nr);
    Log(0, "scanning..." + area->GetAreaName(), 2);
    for (base->SeekMsg(1); base->MsgFound(); base->NextMsg()) {
      // An unreadable message is passed over; continue still runs NextMsg, so the walk goes on.
      if (base->ReadMsg(msg.get()) != 0) continue;
      const uint32_t number = base->GetCurrentMsgNum();
      msg->SetKind(KindOfAreaType(r.Typ));
      (void)ExportStep(run, *base, *area, *msg, number, ExportVia::kHudsonPass);
    }
    // The packets are closed after each area, before the abort check, so that an abort leaves no
    // link packet open.
    CloseAllLinkPackets(run);
    if (run.abort_requested()) break;
  }
  (void)CloseMsgBase(base);
  g_open_file_count -= kHudsonFiles;
}

void OtherBasesPass(MailProcessor& run, const ScanSelection& selection) {
  for (Area* area : *run.area_list()) {
    const AreaRecord& r = area->record();
    // Hudson areas belong to HudsonPass, and areas of type P are not scanned at all.
    if (!HasLinksOrIsNetmail(*area) || r.Basetyp == 'P' || r.Basetyp == 'H') continue;
    if (r.Typ != kAreaEcho && r.Typ != kAreaNetmail) continue;
    if (!selection.Selects(r.Basetyp)) continue;
    // Starts at message 1 and takes at most 65535 messages of the area in one run.
    ScanAreaRange(run, area, 1, 65535);
    CloseAllLinkPackets(run);
    if (run.abort_requested()) break;
  }
}

// The full name of a list file in dir, found without regard to case.
std::string ListFile(const std::string& dir, std::string_view name) {
  // The two parts are joined as they are, so dir has to end with its separator.
  return dir + std::string(name);
}

void LogMissingList(const std::string& where) {
  if (g_debug) Log(0, LanguageText(10) + " " + where, 1);
}

// The whole list file; false when it could not be read.
bool ReadList(const std::string& file, std::string* bytes) {
  bytes->clear();
  const int64_t size = GetFileSize(file);
  // A negative size means the file could not be examined. A size of 0 is a valid, empty list.
  if (size < 0) return false;
  bytes->resize(static_cast<size_t>(size));
  size_t done = 0;
  // A short read counts as a failure, so that a partly read list is not taken for the whole one
  // and then erased.
  if (size > 0 && (ReadFileAt(file, bytes->data(), bytes->size(), 0, &done) != 0 ||
                   done != bytes->size())) {
    return false;
  }
  return true;
}

// Ends the work on a list: erased when every entry is done, else rewritten
// with the entries still to do. What the writer appended meanwhile stays.
void FinishList(const std::string& file, const std::string& read, const std::string& keep) {
  std::string now;
  std::string added;
  // Compares the file with what was read at the start. If "A" was read and the file now holds "A"
  // and "B", just "B" is added; if its beginning has changed, the whole new content is kept.
  if (ReadList(file, &now) && now != read) {
    added = now.compare(0, read.size(), read) == 0 && now.size() > read.size()
                ? now.substr(read.size())
                : now;  // rewritten meanwhile: keep it all
  }
  // The file goes away when nothing failed and nothing was appended.
  if (keep.empty() && added.empty()) {
    if (!EraseFile(file)) Log(-1, "Error: " + file + " nicht gel\x94scht", 4);
    return;
  }
  // Failed entries come first and those appended meanwhile follow, so the order of the list is
  // kept.
  if (WriteFileAtomic(file, keep + added) != 0) {
    Log(-1, "Error: " + file + " nicht geschrieben", 4);
  } else if (!keep.empty()) {
    Log(0, file + ": nicht exportierte Eintraege bleiben fuer den naechsten Scan", 4);
  }
}

// The lines of a text list, without their ends.
std::vector<std::string> ListLines(const std::string& bytes) {
  // Accepts CR, LF and CRLF as line ends. "A\r\n\r\nB" gives "A", an empty line and "B", so
  // callers must cope with empty lines.
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(at, end - at));
    at = end;
    if (at < bytes.size() && bytes[at] == '\r') ++at;
    if (at < bytes.size() && bytes[at] == '\n') ++at;
  }
  return lines;
}

// One line of ECHOMAIL.JAM or NETMAIL.JAM: a base path and a number. False
// when its message should have gone out and did not.
bool ScanJamListLine(MailProcessor& run, const std::string& raw, bool unknown_is_error) {
  static const CharSet kBlank = MakeCharSet(" ");
  // The path keeps its case: Linux names are found from it.
  const std::string line = TRIM(raw);
  const std::string path = EXTRACTWORD(1, line, kBlank);
  // True means the line is finished. Blank lines, bad numbers and unknown areas would fail again
  // on the next scan, so they are dropped from the list too.
  if (path.empty()) return true;
  int32_t n = 0;
  // The number is whatever follows the first word: "/bases/one 57" gives the path /bases/one and
  // 57.
  if (!STR2LONG(TRIM(line.substr(line.find(path) + path.size())), n)) return true;
  Area* area = TossEngineOf(run).FindAreaByPath(path);
  if (area == nullptr) {
    Log(unknown_is_error ? -1 : 0, "Area " + STUPCASE(path) + LanguageText(1001), 4);
    return true;
  }
  const AreaRecord& r = area->record();
  if (r.Basetyp != 'J' || (r.Typ != kAreaEcho && r.Typ != kAreaNetmail)) return true;
  // The range takes in one position on either side: 57 scans from 56 to 58. Neighbours that went
  // out before are skipped by ExportStep.
  return ScanAreaRangeChecked(run, area, n - 1, n + 1);
}

// Works through the lines of a list file; the lines keep_line keeps stay
// for the next scan. A list that could not be read whole is kept as it is.
void WorkList(const std::string& file, const std::string& shown_name,
              const std::function<bool(const std::string&)>& keep_line) {
  // A missing list is normal, as FinishList erases it once everything has been exported.
  if (!FileExists(file)) {
    LogMissingList(shown_name);
    return;
  }
  if (g_debug) Log(0, "Open " + file, 1);
  std::string bytes;
  if (!ReadList(file, &bytes)) {
    Log(-1, "Error: " + file + " nicht lesbar", 4);
    return;
  }
  std::string keep;
  for (const std::string& line : ListLines(bytes)) {
    // Kept lines get CRLF whatever line end they had when read.
    if (keep_line(line)) keep += line + "\r\n";
  }
  FinishList(file, bytes, keep);
}

void ScanJamList(MailProcessor& run, std::string_view name, bool echomail) {
  const std::string dir = run.settings().JamLog;
  Log(0, LanguageText(1000) + dir + std::string(name), 4);
  const std::string file = ListFile(dir, name);
  // The sign turns round here: ScanJamListLine returns true for a finished line, while keep_line
  // returns true for one to keep.
  WorkList(file, dir + std::string(name),
           [&](const std::string& line) { return !ScanJamListLine(run, line, echomail); });
}

void ScanEchoTossLog(MailProcessor& run) {
  const std::string file = run.settings().EchoTossLog;
  if (file.empty()) return;
  Log(0, LanguageText(1000) + file, 4);
  WorkList(file, file, [&](const std::string& line) {
    if (line.empty()) return false;
    Area* area = FindAreaByTag(line, &run);
    if (area == nullptr) {
      Log(0, "Area " + line + LanguageText(1001), 4);
      return false;
    }
    // The line stays when an echo or netmail area could not be exported in full. Areas of other
    // types are dropped without a scan.
    return (area->record().Typ == kAreaEcho || area->record().Typ == kAreaNetmail) &&
           !ScanAreaRangeChecked(run, area, 1, 134217727);
  });
}

void ScanEzycomExport(MailProcessor& run) {
  Area* first = nullptr;
  for (Area* a : *run.area_list()) {
    if (a->record().Basetyp == 'E') {
      first = a;
      break;
    }
  }
  // The export file lies beside the bases, and its directory is taken from the first Ezycom area.
  // Without such an area there is nowhere to look.
  if (first == nullptr) return;
  const std::string dir = JUSTPATHNAME(first->GetBasePath());
  const std::string file = ListFile(dir, "msgexprt.bbs");
  if (!FileExists(file)) {
    LogMissingList(dir + "msgexprt.bbs");
    return;
  }
  Log(0, "lese Ezycom-Export File", 4);
  const int64_t size = GetFileSize(file);
  // The file is a table with one byte per board, where a nonzero byte asks for a scan. The limit
  // keeps pos + 1 within 16 bits.
  for (int64_t pos = 0; pos < size && pos < 65535; ++pos) {
    uint8_t byte = 0;
    size_t done = 0;
    if (ReadFileAt(file, &byte, 1, pos, &done) != 0 || done != 1) break;
    if (byte == 0) continue;
    // Positions count from 0 and boards from 1, so the byte at position 4 stands for board 5.
    Area* area = TossEngineOf(run).FindAreaByBoard(static_cast<uint16_t>(pos + 1));
    // The byte stays set for the next scan when the board could not be
    // exported.
    if (area != nullptr &&
        (area->record().Typ == kAreaEcho || area->record().Typ == kAreaNetmail) &&
        !ScanAreaRangeChecked(run, area, 1, 2147483647)) {
      continue;
    }
    // The byte is cleared in place after the export, so boards not reached yet keep theirs if the
    // run stops. A byte whose board has no matching area is cleared too.
    const uint8_t zero = 0;
    if (WriteFileAt(file, &zero, 1, pos) != 0) break;
  }
}

// Exports the Hudson message of each 16-bit word of the list, then erases
// it or keeps the words still to do.
void ExportWordList(MailProcessor& run, MsgBase* base, const std::string& file) {
  std::string bytes;
  if (!ReadList(file, &bytes) || bytes.size() > kMaxWordFileBytes) {
    Log(-1, "Error: " + file + " nicht lesbar", 4);
    return;
  }
  std::string keep;
  // Words are stored low byte first: 0x34 0x12 is entry 0x1234, or 4660. A single byte left at the
  // end forms no word.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto lo = static_cast<uint8_t>(bytes[i]);
    const auto hi = static_cast<uint8_t>(bytes[i + 1]);
    if (!ExportHudsonEntry(run, base, static_cast<uint16_t>(lo | (hi << 8)))) {
      // The two bytes are copied unchanged, so a kept entry has the same form in the rewritten
      // list.
      keep += bytes.substr(i, 2);
    }
  }
  FinishList(file, bytes, keep);
}

}  // namespace

bool ScanSelection::Selects(char base_type) const {
  switch (base_type) {
    case 'J': return jam;
    case 'S': return squish;
    case 'N': return msg;
    case 'E': return ezycom;
    // Hudson ends here too, because ScanBases checks its switch separately and runs HudsonPass for
    // it.
    default: return false;
  }
}

ScanSelection ReadScanSwitches() {
  ScanSelection s;
  std::string value;
  // Both spellings of the switch are accepted.
  s.squish = GetParamOption("SQUISH", &value) || GetParamOption("Squisch", &value);
  s.hudson = GetParamOption("HMB", &value);
  s.jam = GetParamOption("JAM", &value);
  s.ezycom = GetParamOption("EZY", &value);
  s.msg = GetParamOption("MSG", &value);
  s.all = GetParamOption("ALL", &value);
  // Naming no base type selects them all. ALL is not a base type: it makes ScanBases walk the
  // bases even when the export lists are configured.
  if (!s.squish && !s.hudson && !s.jam && !s.ezycom && !s.msg) {
    s.squish = s.hudson = s.jam = s.ezycom = s.msg = true;
  }
  return s;
}

void ScanBases(MailProcessor& run, const ScanSelection& selection) {
  WriteLogEvent(run, kLogBefehl, {}, "SCAN");
  Log(0, LanguageText(271), 4);
  // The working message is made just as a test and freed at once, so a lack of memory is logged
  // before work starts.
  if (WorkingMessage() == nullptr || run.area_list() == nullptr) return;
  // The lists name what is new and spare the walk through whole bases. In this mode the switches
  // for single base types have no effect.
  if (run.TestOption(kOptUseEchomailBbs) && !selection.all) {
    ScanExportLists(run);
    CloseAllLinkPackets(run);
    return;
  }
  if (selection.hudson) HudsonPass(run);
  if (run.abort_requested()) return;
  if (!selection.HudsonOnly()) OtherBasesPass(run, selection);
}

void ScanAreaRange(MailProcessor& run, Area* area, int32_t first, int32_t last) {
  (void)ScanAreaRangeChecked(run, area, first, last);
}

// True means nothing is left to do, which includes a null area and one that is not exported at
// all. False tells the list scans to keep their entry.
bool ScanAreaRangeChecked(MailProcessor& run, Area* area, int32_t first, int32_t last) {
  if (area == nullptr) return true;
  const AreaRecord& r = area->record();
  if (!HasLinksOrIsNetmail(*area) || r.Basetyp == 'P') {
    CloseAllLinkPackets(run);
    return true;
  }
  // A base that cannot be opened counts as a failure, because its messages may still be waiting.
  std::unique_ptr<MsgBase> base = TossEngineOf(run).OpenAreaBase(area);
  if (base == nullptr) return false;
  std::unique_ptr<MEMMSG> msg = WorkingMessage();
  if (msg == nullptr) {
    (void)CloseMsgBase(base);
    return false;
  }
  bool ok = true;
  g_open_file_count += kAreaFiles;
  Log(0, "scanning..." + PAD(area->GetAreaName(), 40), 2);
  // The position counter runs in 64 bits so that a last of 2147483647
  // ends the walk instead of wrapping.
  int64_t counter = first;
  // The counter counts steps and not message numbers, so in a base with gaps the walk can go past
  // the number in last.
  for (base->SeekMsg(first < 1 ? 1 : static_cast<uint32_t>(first));
       base->MsgFound() && counter <= last; base->NextMsg(), ++counter) {
    msg->SetKind(KindOfAreaType(r.Typ));
    if (base->ReadMsg(msg.get()) != 0) {
      // One unreadable or failed message does not stop the walk, but it makes the whole range
      // count as unfinished. On the next try the messages that went out are skipped.
      ok = false;
      continue;
    }
    const uint32_t number = base->GetCurrentMsgNum();
    msg->SetKind(KindOfAreaType(r.Typ));
    if (ExportStep(run, *base, *area, *msg, number, ExportVia::kRange) == Exported::kFailed) {
      ok = false;
    }
  }
  (void)CloseMsgBase(base);
  g_open_file_count -= kAreaFiles;
  CloseAllLinkPackets(run);
  return ok;
}

bool ExportNetmail(MailProcessor& run, MEMMSG* msg, Area* area) {
  MsgBase* folder = run.netmail_base();
  if (folder == nullptr || msg == nullptr || area == nullptr) return false;
  // The work is done on a copy, so the new address, kind and flags do not reach the message that
  // ExportStep marks afterwards.
  std::unique_ptr<MEMMSG> copy = MEMMSG::InitCopy(msg);
  if (copy == nullptr || !copy->has_buffer() || copy->status() != 0) {
    Log(-1, LanguageText(31), 255);
    return false;
  }
  copy->SetKind(kKindNetmail);
  const FtnAddress main = area->record().Mainaka;
  FtnAddress orig = copy->header().OrigAddr;
  bool replaced = false;
  // A missing sender, or another address in the main address's zone, becomes the main address:
  // with main 2:240/5810, 2:240/9 is replaced. Otherwise SelectAka picks one of our addresses for
  // the destination, and the main address steps in if that fails.
  if (orig.zone == 0 || (orig.zone == main.zone && !SAMEADDR(orig, main))) {
    orig = main;
    replaced = true;
  } else if (!run.SelectAka(copy->header().DestAddr, &orig) || orig.zone == 0) {
    orig = main;
    replaced = true;
  }
  const std::string line = "  - export Netmail von: " + copy->GetFromName();
  Log(0, line, 2);
  copy->SetOrigAddr(orig);
  // This has to follow SetOrigAddr so that a new ID can carry the new address. An address chosen
  // by SelectAka does not by itself renew an existing ID.
  if (copy->GetKludge("\x01MSGID:").empty() || replaced) (void)copy->SetMsgId();
  copy->SetIntlKludge();
  (void)copy->SetKludge("\x01TID:", Tid());
  copy->SetFlag(MsgFlags::Local | MsgFlags::Private, true);
  // Sent has to be cleared, or ConvertNetmail would refuse the copy during PACK.
  copy->SetFlag(MsgFlags::Received | MsgFlags::Sent, false);
  copy->SetFlag(MsgFlags::KillSent, run.TestOption(kOptKillSentNm));
  // Success means that the copy lies in the netmail folder; it leaves the system with a later
  // PACK.
  const int16_t st = folder->WriteMsg(copy.get());
  Log(0, line, 2);
  if (st != 0) Log(-1, "Error: " + LanguageText(113), 255);
  return st == 0;
}

void ScanExportLists(MailProcessor& run) {
  Log(0, LanguageText(1000) + " ECHOMAIL.JAM/ECHOTOSS.LOG", 4);
  ScanHudson(run);
  ScanJamList(run, "ECHOMAIL.JAM", true);
  ScanJamList(run, "NETMAIL.JAM", false);
  ScanEchoTossLog(run);
  ScanEzycomExport(run);
}

void ScanHudson(MailProcessor& run) {
  const std::string dir = run.settings().HMBPath;
  std::unique_ptr<MsgBase> base;
  for (std::string_view name : {"ECHOMAIL.BBS", "NETMAIL.BBS"}) {
    const bool echo = name == "ECHOMAIL.BBS";
    if (echo) Log(0, LanguageText(1000) + dir + std::string(name), 4);
    const std::string file = ListFile(dir, name);
    if (!FileExists(file)) {
      LogMissingList(dir + std::string(name));
      continue;
    }
    // The base is opened when the first existing list is found and is then used for both, so
    // without lists it is not touched.
    if (base == nullptr) {
      base = OpenMsgBase('H', dir, 0);
      if (base == nullptr) {
        if (echo) {
          run.AddSysopNote("Error: Hudson Messagebase defekt");
          Log(-1, "Error: Hudson Messagebase defekt", 4);
        } else {
          Log(-1, "Error: Hudson Messagebase defekt", 4);
          run.AddSysopNote("Fatal-Error: Hudson Messagebase defekt");
        }
        // Neither this list nor the one after it has been changed at this point, so the entries
        // wait for the next scan.
        return;
      }
      g_open_file_count += kHudsonFiles;
    }
    ExportWordList(run, base.get(), file);
  }
  if (base != nullptr) {
    (void)CloseMsgBase(base);
    g_open_file_count -= kHudsonFiles;
  }
}

void ExportEchomail(MailProcessor& run, MsgBase* base, uint16_t entry) {
  (void)ExportHudsonEntry(run, base, entry);
}

bool ExportHudsonEntry(MailProcessor& run, MsgBase* base, uint16_t entry) {
  if (base == nullptr) return false;
  // Board 0 selects no single board, as the list numbers messages across the whole base.
  base->SetBoard(0);
  // Entries count from 0 and messages from 1. The cast comes before the addition, and entry 65535
  // gives 65536.
  base->SeekMsg(static_cast<uint32_t>(entry) + 1);
  // An entry without a message, or below one whose board has no area, counts as done and leaves
  // the list.
  if (!base->MsgFound()) return true;
  std::unique_ptr<MEMMSG> msg = WorkingMessage();
  if (msg == nullptr) return false;
  Log(0, LanguageText(270), 4);
  if (base->ReadMsg(msg.get()) != 0) return false;
  const uint32_t number = base->GetCurrentMsgNum();
  // The board is the message's own: the base's board selection stays 0
  // while the list is read.
  const uint16_t board = base->GetBaseType() == 'H'
                             ? static_cast<HudsonBase*>(base)->msg_header().Board
                             : base->GetBoard();
  Area* area = nullptr;
  for (Area* a : *run.area_list()) {
    if (a->record().Basetyp == 'H' && a->record().Nr == board) {
      area = a;
      break;
    }
  }
  if (area == nullptr) return true;
  msg->SetKind(KindOfAreaType(area->record().Typ));
  if (!HasLinksOrIsNetmail(*area)) return true;
  // A message that needed nothing counts as done just like an exported one; a failed one alone
  // keeps its word in the list.
  return ExportStep(run, *base, *area, *msg, number, ExportVia::kEntry) != Exported::kFailed;
}
