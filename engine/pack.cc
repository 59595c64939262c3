/*
 * Bundles the packets waiting in the outbound directories for the links they are addressed to, and
 * clears out empty old bundles. PackOutbound closes open packets, collects the packet files,
 * assigns them to links by the destination in their headers and runs PackArcmail for each link
 * whose busy flag it gets. The archiving itself comes back through the hooks set by
 * InstallPackerHooks: CallPacker runs the external program, checks that the archive grew and only
 * then erases the packets. CleanOutbound works apart from this and needs no earlier call.
 */
#include "engine/pack.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <set>

#include "baselib/zllib.h"
#include "config/arcmail_bundles.h"
#include "config/language_table.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/outbound.h"
#include "config/packer_defs.h"
#include "config/settings.h"
#include "config/text_file.h"
#include "config/tosser_base.h"
#include "engine/semaphores.h"
#include "engine/tosser.h"
#include "engine/unpack.h"
#include "msgstore/archiver_kind.h"
#include "msgstore/file_tools.h"
#include "msgstore/pkt_base.h"
#include "platform/dir_scan.h"
#include "platform/file_ops.h"
#include "platform/path_map.h"
#include "platform/same_path.h"

namespace pf = zelmor::platform;

namespace {

void Log(int16_t level, const std::string& text, uint16_t detail) { LogHook(level, text, detail); }

// Splits a native path into its directory and its name.
void SplitPath(const std::string& native, std::string* dir, std::string* name) {
  size_t slash = native.rfind('/');
  if (slash == std::string::npos) {
    dir->clear();
    *name = native;
    return;
  }
  *dir = slash == 0 ? "/" : native.substr(0, slash);
  *name = native.substr(slash + 1);
}

// The log is closed while the external program runs and reopened only if it was open before. The
// debug lines must stay outside that span: the first before SuspendLog, the last after ResumeLog.
int16_t RunPacker(TosserBase& run, const std::vector<std::string>& argv, const std::string& dir) {
  if (g_debug) Log(0, "PKT start packing: " + JoinArgv(argv), 2);
  const bool was_open = run.log_file().is_open();
  if (was_open) {
    if (g_debug) Log(0, "  Close Logfile", 1);
    run.SuspendLog();
  }
  int16_t code = RunExternal(argv, dir);
  if (was_open) {
    run.ResumeLog();
    if (g_debug) Log(0, "  Logfile reopened", 1);
  }
  return code;
}

// With is_list, files is a text file naming one packet per line; the packets go, the list itself
// stays.
void ErasePacked(const std::string& files, bool is_list) {
  if (!is_list) {
    (void)EraseFile(files);
    return;
  }
  std::vector<std::string> lines;
  if (!ReadTextLines(files, &lines)) return;
  for (const std::string& line : lines) {
    if (!TRIM(line).empty()) (void)EraseFile(line);
  }
}

int16_t HookedCallPacker(TosserBase& run, int kind, const std::string& archive,
                         const std::string& files, bool is_list) {
  return CallPacker(run, kind, archive, files, is_list);
}

// Or-ed in, so that bits set earlier in the errorlevel survive.
void BundleMade() { g_errorlevel |= kErrorlevelBundle; }

// Packet names repeat from day to day; zip replaces a member of the same
// name, which would silently drop a packet still waiting in the bundle. Such
// a packet gets a name the bundle does not hold yet. False when none is free.
bool GiveNameFreeInBundle(const std::string& archive, const std::string& dir, std::string* name) {
  // The other archive kinds are not looked into and keep the packet's name.
  if (DetectArchiver(archive) != ArchiverKind::kZip) return true;
  const std::vector<std::string> members = ZipMemberNames(archive);
  std::set<std::string> taken(members.begin(), members.end());
  if (taken.count(STUPCASE(*name)) == 0) return true;
  const size_t dot = name->rfind('.');
  const std::string stem = name->substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name->substr(dot);
  uint32_t value = 0;
  // A stem of eight hex digits is counted up from its own value: 0a1b2cff.pkt tries 0a1b2d00.pkt
  // first. Any other stem starts at 00000001. The length check also keeps stoul within 32 bits,
  // and ++value wraps from ffffffff to 0.
  bool ok = stem.size() == 8;
  for (char c : stem) ok = ok && std::isxdigit(static_cast<unsigned char>(c));
  if (ok) value = static_cast<uint32_t>(std::stoul(stem, nullptr, 16));
  for (int tries = 0; tries < 4096; ++tries) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", ++value);
    const std::string candidate = buf + ext;
    if (taken.count(STUPCASE(candidate)) != 0) continue;
    // A candidate free in the bundle can still exist in the directory; the rename then fails and
    // the next number is tried. On success name changes too, since the caller must pack and erase
    // under the new one.
    if (RenameFileIfFree(dir + "/" + *name, dir + "/" + candidate)) {
      Log(0, "Packet " + *name + " umbenannt in " + candidate + " (Name im Archiv belegt)", 2);
      *name = candidate;
      return true;
    }
  }
  Log(-1, "Error: kein freier Packetname in " + archive, 4);
  return false;
}

}  // namespace

// Returns 0, the exit code of the packer, kExtNoProgram or kExtNotGrown. The packets are erased
// only on 0, so after a failure they are still there for another run.
int16_t CallPacker(TosserBase& run, int kind, const std::string& archive, const std::string& files,
                   bool is_list) {
  if (g_debug) Log(0, "Prepare call: external packer", 1);
  if (kind <= 0) return kExtNoProgram;
  std::string dir, name;
  SplitPath(NativePathOf(files), &dir, &name);
  // Run in the files' directory with the bare name, so that no archiver
  // stores a path; the archive is named by its full native path.
  if (!pf::IsDirectory(dir)) {
    dir.clear();
  } else if (!is_list && !GiveNameFreeInBundle(NativePathOf(archive), dir, &name)) {
    run.set_status(kStatusUnzipError);
    return kExtNotGrown;
  }
  // Built after GiveNameFreeInBundle, which may have renamed the file; from here on files can be
  // the old name.
  std::string packet = dir.empty() ? NativePathOf(files) : dir + "/" + name;
  std::string second = dir.empty() ? packet : name;
  const std::string native_archive = NativePathOf(archive);
  PackerArgv command = BuildPackerArgv(kind, native_archive, second, is_list, true,
                                       PackerTablesOf(run), run.settings().PackerPath);
  if (command.empty()) {
    Log(-1, "kein Compression Programm konfiguriert", 255);
    return kExtNoProgram;
  }
  std::vector<std::string> argv = command.words;
  if (!command.program.empty()) argv[0] = command.program;
  // An exit code of 0 is not enough to erase mail. An archive of 1000 bytes that still has 1000
  // afterwards counts as failed, as does one that is missing.
  const int64_t before = GetFileSize(archive);
  int16_t code = RunPacker(run, argv, dir);
  if (code != 0) {
    run.set_status(kStatusUnzipError);
    return code;
  }
  const int64_t after = GetFileSize(archive);
  if (after <= 0 || after <= before) {
    Log(-1, "Error: Archiv " + archive + " fehlt oder ist nicht gewachsen", 4);
    run.set_status(kStatusUnzipError);
    return kExtNotGrown;
  }
  ErasePacked(is_list ? files : packet, is_list);
  if (g_debug) Log(0, "Packing successfull", 1);
  return 0;
}

// Must run before PackArcmail, which reaches the packer through these pointers; PackOutbound
// therefore calls it first.
void InstallPackerHooks() { SetArcmailHooks(&HookedCallPacker, &BundleMade); }

std::vector<std::string> OutboundPacketFiles(const TosserBase& run) {
  // The set sorts the paths and keeps each one once when both settings name the same directory.
  std::set<std::string> names;
  for (const std::string* dir : {&run.settings().Outbound, &run.settings().TmpOutbound}) {
    if (dir->empty()) continue;
    const std::string from = NormalizeDirectory(*dir);
    pf::ScanResult scan = pf::ScanDirectory(from + "*.pkt", 0);
    for (const pf::DirEntry& e : scan.entries) {
      if ((e.attr & pf::kAttrDirectory) == 0 && e.name.size() > 3) {
        names.insert(from + e.name);
      }
    }
  }
  return {names.begin(), names.end()};
}

namespace {

// Hands each packet to every link of its destination.
void AssignPackets(const std::vector<std::string>& packets,
                   const std::vector<ArcmailLinkPort*>& links) {
  for (const std::string& name : packets) {
    PktBase pkt;
    pkt.SetPath(name);
    if (pkt.Open() != 0) {
      Log(-1, "Openerror: " + name, 4);
      continue;
    }
    // The header alone decides. The packet is closed again before any packer runs, and one whose
    // destination matches no link is assigned to nobody and stays where it is.
    const FtnAddress dest = pkt.GetDestAddr();
    (void)pkt.Close();
    for (ArcmailLinkPort* link : links) {
      if (SAMEADDR(link->address(), dest)) link->AddPacketToPack(name);
    }
  }
}

}  // namespace

bool PackOutbound(TosserBase& run, const std::vector<ArcmailLinkPort*>& links) {
  InstallPackerHooks();
  (void)run.CloseLinkPackets(0, nullptr);
  (void)run.CloseAreaBases(0, nullptr);
  // The scan takes every packet file in the directories, so the packets of this run had to be
  // closed first, or half-written ones would be bundled.
  const std::vector<std::string> packets = OutboundPacketFiles(run);
  if (packets.empty()) {
    if (g_debug) Log(0, "  Nothing to pack", 4);
    return false;
  }
  if (g_debug) {
    Log(0, "Start packing pkt file(s) (" + std::to_string(packets.size()) + ")", 4);
  }
  AssignPackets(packets, links);
  bool packed = false;
  const uint16_t family = run.GetMailerFamily();
  for (ArcmailLinkPort* link : links) {
    std::vector<std::string>* list = link->packets_to_pack();
    if (list == nullptr || list->empty()) continue;
    // The node's busy flag is ours while its bundle and flow file are
    // written; when the mailer holds it, the packets wait for the next run.
    NodeBusyFlag busy;
    // The flag belongs to one pass of the loop, so one node at a time is held.
    if (!busy.Take(run, link->address())) continue;
    const std::string dir = OutboundPath(run, *link, family, run.settings().Outbound);
    if (dir.empty()) continue;
    PackResult r = PackArcmail(run, *link, dir);
    if (r == PackResult::kPacked || r == PackResult::kPartly) packed = true;
  }
  // One rescan after all links; a partly packed link counts, since it has new mail in the outbound
  // too.
  if (packed) CreateRescanFlags(&run);
  return packed;
}

bool PackOutbound(TosserBase& run) {
  std::vector<LinkArcmailPort> ports;
  if (LinkList* list = run.link_list()) {
    ports.reserve(static_cast<size_t>(list->count()));
    for (Link* link : *list) ports.emplace_back(*link);
  }
  std::vector<ArcmailLinkPort*> links;
  // Pointers are taken only after ports is complete, because a growing vector would move its
  // elements. ports must outlive the call below.
  for (LinkArcmailPort& p : ports) links.push_back(&p);
  return PackOutbound(run, links);
}

namespace {

// Calendar day in local time; tm_mon counts from 0 and tm_year from 1900, so 0 and 125 become
// January 2025.
DayNumber DayOf(int64_t mtime) {
  std::time_t t = static_cast<std::time_t>(mtime);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DMYTODATE(static_cast<uint16_t>(tm.tm_mday), static_cast<uint16_t>(tm.tm_mon + 1),
                   static_cast<uint16_t>(tm.tm_year + 1900));
}

void CleanDirectory(const std::string& dir) {
  static constexpr const char* kDays[] = {"su", "mo", "tu", "we", "th", "fr", "sa"};
  const std::string from = NormalizeDirectory(dir);
  if (g_debug) Log(0, LanguageText(201) + " " + from, 4);
  const DayNumber today = TODAY();
  for (const char* day : kDays) {
    // Matches extensions of a weekday and one more character, such as .mo0 or .fr3.
    pf::ScanResult scan = pf::ScanDirectory(from + "*." + day + "?", 0);
    for (const pf::DirEntry& e : scan.entries) {
      if ((e.attr & pf::kAttrDirectory) != 0 || e.size != 0) continue;
      // Compared by day and not by age: an empty bundle from 23:59 yesterday goes just after
      // midnight, one from this morning stays.
      if (DayOf(e.mtime) < today) (void)EraseFile(from + e.name);
    }
  }
}

}  // namespace

void CleanOutbound(TosserBase& run) {
  Log(0, LanguageText(201), 4);
  const std::string& outbound = run.settings().Outbound;
  std::vector<std::string> dirs;
  if (!outbound.empty()) dirs.push_back(outbound);
  if (run.GetMailerFamily() == kMailerFamilyFlow) {
    for (int i = 1; i <= run.AkaCount(); ++i) {
      FtnAddress aka{};
      if (!run.GetAka(i, &aka)) break;
      // The flow family may have a directory of its own for an aka. The extension "xxx" only
      // completes a file name that is cut off again.
      std::string dir = JUSTPATHNAME(run.OutboundName(aka, "xxx", false));
      if (dir.empty()) continue;
      dir = NormalizeDirectory(dir);
      // The first entry is the setting as written, not normalized, so SamePath and not a string
      // comparison keeps a directory from being cleaned twice.
      const bool seen = std::any_of(dirs.begin(), dirs.end(), [&](const std::string& d) {
        return zelmor::platform::SamePath(d, dir);
      });
      if (!seen) dirs.push_back(dir);
    }
  }
  for (const std::string& dir : dirs) {
    if (DirExists(dir)) CleanDirectory(dir);
  }
}
