#include "engine/unpack.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "baselib/zllib.h"
#include "config/arcmail_bundles.h"
#include "config/language_table.h"
#include "config/log_file.h"
#include "config/modes.h"
#include "config/outbound.h"
#include "config/packer_defs.h"
#include "config/tosser_base.h"
#include "msgstore/file_tools.h"
#include "platform/dir_scan.h"
#include "platform/dos_error.h"
#include "platform/file_lock.h"
#include "platform/file_ops.h"
#include "platform/path_map.h"
#include "platform/process.h"

namespace fs = std::filesystem;
namespace pf = zelmor::platform;

namespace {

void Log(int16_t level, const std::string& text, uint16_t detail) { LogHook(level, text, detail); }

std::string WithoutTrailingSeparator(std::string dir) {
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return dir;
}

// A work directory of our own below dir: "zlx" and eight hex digits, made
// exclusively so that two lines never share one. Empty when none could be
// made.
std::string MakeWorkDirectory(const std::string& native_dir) {
  static uint32_t counter = 0;
  const uint32_t seed =
      static_cast<uint32_t>(getpid()) * 65536u ^ static_cast<uint32_t>(std::time(nullptr));
  for (int i = 0; i < 64; ++i) {
    std::string dir = native_dir + "/zlx" + STLOCASE(HEXL(seed + counter++));
    std::error_code ec;
    if (fs::create_directory(dir, ec) && !ec) return dir;
  }
  return {};
}

// Archive members become inbound files only with plain names.
bool SafeMemberName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name[0] == '.') return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c > 0x7E || c == '/' || c == '\\') return false;
  }
  return true;
}

struct Member {
  std::string path;  // native, in the work directory
  std::string name;
};

// The plain files the archiver left in work/x; false (with the offending
// entry named) when anything else is there: a link, a directory, a device,
// a name that is not plain, or an entry beside x in work.
bool CollectMembers(const std::string& work, const std::string& extract_dir,
                    std::vector<Member>* members, std::string* offender) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(work, ec)) {
    if (e.path().string() != extract_dir) {
      *offender = e.path().filename().string();
      return false;
    }
  }
  for (const fs::directory_entry& e : fs::directory_iterator(extract_dir, ec)) {
    const std::string name = e.path().filename().string();
    fs::file_status st = e.symlink_status(ec);
    if (ec || !fs::is_regular_file(st) || !SafeMemberName(name)) {
      *offender = name;
      return false;
    }
    members->push_back({e.path().string(), name});
  }
  if (ec) {
    *offender = extract_dir;
    return false;
  }
  return true;
}

// Moves a member into dir without replacing anything: its own name when
// free, else a free name of eight hex digits with its extension.
bool MoveMember(const Member& m, const std::string& native_dir, std::string* moved) {
  std::string target = native_dir + "/" + m.name;
  if (pf::RenameNoReplace(m.path, target) == 0) {
    *moved = target;
    return true;
  }
  const std::string ext = JUSTEXTENSION(m.name);
  const uint32_t seed = STRCRC(m.name) ^ static_cast<uint32_t>(std::time(nullptr));
  for (uint32_t i = 0; i < 4096; ++i) {
    target = native_dir + "/" + STLOCASE(HEXL(seed + i)) + (ext.empty() ? "" : "." + ext);
    int rc = pf::RenameNoReplace(m.path, target);
    if (rc == 0) {
      Log(0, "  " + m.name + " -> " + target, 2);
      *moved = target;
      return true;
    }
    if (rc != pf::kDosFileExists) return false;
  }
  return false;
}

// Takes the extracted members into the target; a code for CallUnpacker.
// *stranded: a member could not be moved and is still in the work
// directory (the only copy once others were moved).
int16_t AdoptMembers(const std::string& bundle, const std::string& work,
                     const std::string& extract_dir, const std::string& native_dir,
                     bool* stranded) {
  *stranded = false;
  std::vector<Member> members;
  std::string offender;
  if (!CollectMembers(work, extract_dir, &members, &offender)) {
    Log(-1, "Error: " + bundle + ": Eintrag " + offender + " im Archiv abgewiesen", 4);
    return kExtRejected;
  }
  for (const Member& m : members) {
    std::string moved;
    if (!MoveMember(m, native_dir, &moved)) {
      *stranded = true;
      Log(-1, "Error: " + m.name + " aus " + bundle + " nicht verschoben (" + work + ")", 4);
      return kExtRejected;
    }
  }
  return 0;
}

// Removes the work directory unless a member could not be moved out of it.
void RemoveWorkDirectory(const std::string& work, bool keep) {
  if (keep) return;
  std::error_code ec;
  fs::remove_all(work, ec);  // links are removed, never followed
}

}  // namespace

int16_t RunExternal(const std::vector<std::string>& argv, std::string_view working_dir) {
  pf::RunResult r = pf::RunProgram(argv, working_dir);
  const int sum = r.error + r.exit_code;
  if (sum == 0) return 0;
  Log(-1, "Error: Befehl " + JoinArgv(argv), 4);
  if (r.error != 0) {
    Log(-1, "  Dos-Error: " + std::to_string(r.error) + " " + DosErrorText(r.error), 4);
  }
  if (r.exit_code != 0) Log(-1, "  Program-ExitCode: " + std::to_string(r.exit_code), 4);
  return static_cast<int16_t>(sum);
}

namespace {

// The archiver run itself, with the log closed around it.
int16_t RunUnpacker(TosserBase& run, const std::string& bundle, const PackerArgv& command,
                    const std::string& extract_dir) {
  std::vector<std::string> argv = command.words;
  if (!command.program.empty()) argv[0] = command.program;
  if (g_debug) {
    Log(0, JoinArgv(argv), 4);
  } else {
    WriteLogEvent(run, kLogEntpacke, {}, argv[0] + " " + bundle);
  }
  const bool was_open = run.log_file().is_open();
  if (was_open) {
    if (g_debug) Log(0, "  Close Logfile", 1);
    run.SuspendLog();
  }
  int16_t code = RunExternal(argv, extract_dir);
  if (was_open) {
    run.ResumeLog();
    if (g_debug) Log(0, "  Logfile reopened", 1);
  }
  return code;
}

}  // namespace

int16_t CallUnpacker(TosserBase* run, const std::string& bundle, const std::string& target) {
  if (g_debug) Log(0, "Prepare call: external un-packer", 1);
  if (run == nullptr) return kExtNoProgram;
  const std::string dir = target.empty() ? JUSTPATHNAME(bundle) : WithoutTrailingSeparator(target);
  pf::MappedPath mapped_dir = pf::MapPath(dir);
  const std::string native_bundle = NativePathOf(bundle);
  // Run in the work directory: the extract target is "." there.
  PackerArgv command = BuildArgvForArchive(*run, native_bundle, "", false, false);
  if (command.empty()) {
    Log(-1, "unbekannter Packer fuer " + bundle, 4);
    run->set_status(kStatusUnzipError);
    return kExtNoUnpacker;
  }
  std::string work;
  if (mapped_dir.error == 0 && pf::IsDirectory(mapped_dir.native)) {
    work = MakeWorkDirectory(mapped_dir.native);
  }
  const std::string extract_dir = work.empty() ? std::string() : work + "/x";
  std::error_code ec;
  if (work.empty() || !fs::create_directory(extract_dir, ec)) {
    Log(-1, "Error: kein Arbeitsverzeichnis in " + dir, 4);
    RemoveWorkDirectory(work, false);
    run->set_status(kStatusUnzipError);
    return static_cast<int16_t>(pf::kDosCannotMake);
  }
  int16_t code = RunUnpacker(*run, bundle, command, extract_dir);
  bool stranded = false;
  if (code == 0) {
    code = AdoptMembers(bundle, work, extract_dir, mapped_dir.native, &stranded);
  }
  RemoveWorkDirectory(work, stranded);
  if (code == 0 && !EraseFile(bundle)) code = kExtNotErased;
  if (code != 0) {
    run->set_status(kStatusUnzipError);
  } else if (g_debug) {
    Log(0, "Unpacking successfull", 1);
  }
  return code;
}

std::string RenameBundleToErr(const std::string& bundle) {
  std::string ext = "err";
  for (int i = -1; i < 10; ++i) {
    if (i >= 0) ext = "er" + std::to_string(i);
    const std::string target = FORCEEXTENSION(bundle, ext);
    int rc = pf::RenameNoReplace(bundle, target);
    if (rc == 0) return target;
    if (rc != pf::kDosFileExists) break;
  }
  Log(-1, "Error: " + bundle + " nicht umbenannt", 4);
  return {};
}

namespace {

// True when the drive of dir has at least MinDiskSpace bytes free.
bool EnoughSpace(const TosserBase& run, const std::string& dir) {
  if (dir.empty()) return true;
  uint64_t free_bytes = 0;
  if (pf::DiskFree(dir, &free_bytes) != 0) free_bytes = 0;
  const int32_t min = run.settings().MinDiskSpace;
  return min <= 0 || free_bytes >= static_cast<uint64_t>(min);
}

// Unpacks every bundle of dir into target; returns how many there were.
int UnpackDirectory(TosserBase& run, const std::string& dir, const std::string& target) {
  int count = 0;
  const std::string from = NormalizeDirectory(dir);
  pf::ScanResult scan = pf::ScanDirectory(from + "*.*", 0);
  for (const pf::DirEntry& e : scan.entries) {
    if ((e.attr & pf::kAttrDirectory) != 0 || !HasArcmailExtension(e.name)) continue;
    ++count;
    const std::string bundle = from + e.name;
    // A bundle another program still writes (or another zlm unpacks) waits
    // for the next run; ours stays locked until it is unpacked and erased.
    pf::HeldFileLock hold;
    const pf::HoldResult held = hold.Take(bundle);
    if (held == pf::HoldResult::kLocked) {
      Log(0, "ARCmail " + bundle + " von anderem Programm gesperrt, bleibt liegen", 1);
      continue;
    }
    if (held == pf::HoldResult::kGone) continue;
    if (CallUnpacker(&run, bundle, target) == 0) continue;
    std::string renamed = RenameBundleToErr(bundle);
    Log(-1, LanguageText(33) + (renamed.empty() ? bundle : renamed), 255);
  }
  return count;
}

}  // namespace

void UnpackInbound(TosserBase& run) {
  (void)run.CloseLinkPackets(0, nullptr);
  (void)run.CloseAreaBases(0, nullptr);
  Log(0, "Unpack incoming ARCmail", 0);
  const GlobalSettings& s = run.settings();
  if (!s.TmpInbound.empty()) {
    if (!EnoughSpace(run, s.TmpInbound)) {
      Log(-1, LanguageText(9) + "- ARCMail nicht entpackt", 255);
      return;
    }
  } else if (!EnoughSpace(run, s.Inbound)) {
    Log(-1, LanguageText(9) + " ARCMail nicht entpackt", 255);
    return;
  }
  struct Pass {
    const std::string& dir;
    const std::string& target;
    bool on;
  };
  const Pass passes[] = {
      {s.Inbound, s.TmpInbound.empty() ? s.Inbound : s.TmpInbound, true},
      {s.LocalInbound, s.LocalInbound, true},
      {s.UnsecInbound, s.UnsecInbound, run.TestOption(kOptUnzipUnsecureInbound)},
  };
  int count = 0;
  for (const Pass& p : passes) {
    if (p.on && !p.dir.empty()) count += UnpackDirectory(run, p.dir, p.target);
  }
  if (g_debug && count == 0) Log(0, "  Nothing to unpack", 4);
}
