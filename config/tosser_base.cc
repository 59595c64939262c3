/*
 * Carries a run object from start-up to shutdown: it finds the directories, reads the settings,
 * takes the lock, opens the log, loads the data files through their compiled caches and checks the
 * paths. Start() drives these steps in a fixed order, since each relies on earlier ones, and
 * status_ carries a failure to the caller. Messages go through LogHook to ConsoleLogHook, which
 * finds the run through g_current_instance and also turns ESC into an abort. Done() saves modified
 * lists, then gives back the lock and closes the log.
 */
#include "config/tosser_base.h"

#include <cstdlib>
#include <ctime>

#include "baselib/zllib.h"
#include "config/area_link_files.h"
#include "config/area_list.h"
#include "config/console_text.h"
#include "config/error_report.h"
#include "config/language_table.h"
#include "config/link_list.h"
#include "config/lock_file.h"
#include "config/text_file.h"
#include "config/modes.h"
#include "dupedb/zlmlib.h"
#include "msgstore/file_tools.h"
#include "msgstore/ini_file.h"
#include "msgstore/msg_factory.h"
#include "msgstore/msg_log.h"
#include "msgstore/msgid_serial_file.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/file_ops.h"
#include "platform/path_map.h"
#include "platform/same_path.h"

TosserBase* g_current_instance = nullptr;
uint16_t g_open_file_count = 0;
bool g_debug = false;
std::string g_program_name = "Zelmor";

namespace {

void Log(int16_t level, const std::string& text, uint16_t detail) {
  LogHook(level, text, detail);
}

bool DebugOn() { return g_debug; }

void IniLog(int level, const std::string& text) {
  LogHook(static_cast<int16_t>(level), text, 4);
}

// Falls back to the stored form when the path cannot be mapped. An empty result stays empty
// instead of turning into "/", the root directory.
std::string NativeDirectory(const std::string& stored) {
  zelmor::platform::MappedPath m = zelmor::platform::MapPath(stored);
  std::string dir = m.error == 0 ? m.native : stored;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

void InitTosserBaseUnit() {
  static bool initialised = false;
  // Runs its body once per process. A repeat would clear g_current_instance and the open file
  // count under a live run object.
  if (initialised) return;
  initialised = true;
  InstallErrorReport();
  LogHook = &ConsoleLogHook;
  // Hands over a function, not the value, so a later change of g_debug is seen.
  SetMsgDebugQuery(&DebugOn);
  g_current_instance = nullptr;
  g_open_file_count = 0;
  g_debug = false;
  SetErrorReportProgram(g_program_name, kProgramVersion);
}

void WriteLogEvent(TosserBase& run, uint16_t code, const LogSubject& subject,
                   std::string_view text) {
  if (!run.log_file().is_open()) return;
  LogEventContext c;
  c.status = run.status();
  c.log_level = run.settings().LogLevel;
  c.open_files = g_open_file_count;
  const RunCounters& n = run.counters();
  c.msgs_in = n.msgs_in;
  c.msgs_out = n.msgs_out;
  c.netmails = n.netmails;
  c.dupes = n.dupes;
  c.bad = n.bad;
  // The per-link figures are gathered for the statistics event alone; other events leave c.links
  // untouched.
  if (code == kLogStatistik) c.links = run.LinkRunFigures();
  c.program_name = g_program_name;
  c.program_version = std::string(kProgramVersion);
  run.log_file().WriteLines(FormatLogEvent(code, subject, text, LocalNow(), c));
}

void ConsoleLogHook(int16_t level, std::string_view text, uint16_t detail) {
  // The screen gets the line even before a run object is registered; the log file and the ESC
  // check need one.
  WriteConsoleLine(text);
  TosserBase* run = g_current_instance;
  if (run == nullptr) return;
  if (run->log_file().is_open()) {
    uint16_t event =
        LogEventForLine(level, detail, g_debug, run->settings().LogLevel);
    // Event 0 means that this level and detail do not belong in the log file.
    if (event != 0) WriteLogEvent(*run, event, {}, text);
  }
  // ESC is polled here, so a key press takes effect at the next logged line. Clearing the modes
  // drops the commands still pending.
  if (run->EscPressed()) {
    run->set_abort(true);
    run->ClearModes();
    // Written straight to the console, because a call through LogHook would enter this hook again.
    WriteConsoleLine("TOSS User interrupted (ESC)");
  }
}

void EndProgramNow(int exit_code) {
  TosserBase* run = g_current_instance;
  // Uses the lock registered by LockFile through SetEmergencyLock, so it does not depend on
  // g_current_instance being set.
  ReleaseEmergencyLock();
  if (run != nullptr && run->log_file().is_open()) run->log_file().Close();
  // _Exit runs no destructors and flushes no stdio buffers, so pending output must be written out
  // here.
  std::fflush(stdout);
  std::_Exit(exit_code);
}

// --- construction and start-up ---

TosserBase::TosserBase(uint16_t flags) : flags_(flags) {
  // Everything else is zero by its initialiser; only the size defaults.
  settings_.MaxPktSize = kDefaultMaxPktSize;
  settings_.MaxZipSize = kDefaultMaxZipSize;
  settings_.MinDiskSpace = kDefaultMinDiskSpace;
}

TosserBase::~TosserBase() {
  // By now the derived part is gone, so overrides of Done can no longer run; the qualified call
  // makes that plain.
  if (!done_) TosserBase::Done();
}

void TosserBase::Start() {
  if (started_) return;
  started_ = true;
  InitTosserBaseUnit();
  // InitTosserBaseUnit clears the flag only the first time, so a later run object resets it here,
  // unless another one is still registered. It must precede StartUp, where the settings and
  // switches may turn it on.
  if (g_current_instance == nullptr) g_debug = false;
  StartUp();
}

void TosserBase::StartUp() {
  SetDirectories();
  LoadSettings();
  // Needs the loaded settings: kOptMultiline decides whether a lock is taken at all.
  if (!quiet() && !LockFile(true)) status_ = kStatusLockHeld;
  // Leaves with no log open and g_current_instance unset, whether the settings or the lock failed.
  if (status_ != 0) return;
  ReadSwitches();
  OpenLogFile();
  // From here on ConsoleLogHook also reaches the log file and the ESC check.
  g_current_instance = this;
  keyboard_ = std::make_unique<zelmor::platform::KeyboardPoller>();
  if (!CheckLibraryVersions()) return;
  if (LoadDataFiles() != 0) {
    // A missing language file ends even a quiet start; other data file failures end only a normal
    // one.
    if (status_ == kStatusNoLanguageFile) {
      Log(-1, "Programm abgebrochen", 255);
      return;
    }
    if (!quiet()) {
      Log(-1, "Programm abgebrochen", 255);
      status_ = kStatusFatal;
      return;
    }
  }
  RaiseHandleLimit();
  if (!quiet()) CheckPathSetup();
}

void TosserBase::SetDirectories() {
  std::string cwd;
  // On failure start_dir_ stays empty, and Done then does not change the directory back.
  if (zelmor::platform::GetCurrentDirectory(&cwd) == 0) start_dir_ = cwd;
  program_dir_ = zelmor::platform::OwnExecutableDirectory();
  std::string env = GetEnvironmentValue("ZELMOR");
  config_dir_ = env.empty() ? program_dir_ : NormalizeDirectory(env);
  SetLanguageDirectory(program_dir_);
  SetErrorReportDirectory(NativeDirectory(config_dir_));
  // Every program of the system draws its MSGID serials from this file.
  SetMsgIdSerialFile(NativeDirectory(config_dir_) + "zlmmsgid.dat");
}

void TosserBase::ReadSwitches() {
  std::string value;
  // Runs after LoadSettings: Debug can only turn the flag on, while NoZip replaces the value from
  // the settings either way.
  if (GetParamOption("Debug", &value)) g_debug = true;
  settings_.NoZip = GetParamOption("NoZip", &value);
}

namespace {
int32_t (*g_zllib_version)() = &ZLGETDLLVERSION;
int (*g_zlmlib_version)() = &ZLMGETDLLVERSION;
}  // namespace

void SetLibraryVersionSources(int32_t (*zllib)(), int (*zlmlib)()) {
  g_zllib_version = zllib != nullptr ? zllib : &ZLGETDLLVERSION;
  g_zlmlib_version = zlmlib != nullptr ? zlmlib : &ZLMGETDLLVERSION;
}

bool TosserBase::CheckLibraryVersions() {
  int32_t v = g_zllib_version();
  if (v < kZllibMinVersion) {
    Log(-1, "Wrong library version ZLLIB.DLL", 255);
    status_ = kStatusFatal;
    return false;
  }
  if (g_debug) Log(0, "ZLLIB.DLL  Version " + std::to_string(v), 1);
  v = g_zlmlib_version();
  if (v < kZllibMinVersion) {
    Log(-1, "Wrong library version ZLMLIB.DLL", 255);
    status_ = kStatusFatal;
    return false;
  }
  if (g_debug) Log(0, "ZLMLIB.DLL Version " + std::to_string(v), 1);
  return true;
}

void TosserBase::RaiseHandleLimit() {
  // Values up to 15 leave the limit alone; 16 is the first that raises it. A refusal is logged but
  // does not change status_.
  if (settings_.MaxFilesOpen <= 15) return;
  if (!SetMaxFileHandles(settings_.MaxFilesOpen)) {
    Log(-1, "Dos-Fehler: bei MaxFiles Parameter", 4);
  }
}

bool TosserBase::EscPressed() {
  // The poller exists only between StartUp and Done, hence the null test first.
  return keyboard_ != nullptr && keyboard_->active() && keyboard_->EscPressed();
}

// --- shutdown ---

void TosserBase::Done() {
  if (done_) return;
  // Set before the work, so a nested or second call returns at once.
  done_ = true;
  if (netmail_base_ != nullptr) (void)CloseMsgBase(netmail_base_);
  // Comes before the lock is released, so the files are written under it, and while the log can
  // still record messages.
  SaveAndFreeLists();
  aliases_.clear();
  uplinks_.reset();
  groups_.reset();
  akas_.clear();
  (void)LockFile(false);
  if (!start_dir_.empty()) (void)zelmor::platform::SetCurrentDirectory(start_dir_);
  FreeLanguageTable();
  // Unregistered before the poller and the log go away, so a late message reaches only the screen.
  if (g_current_instance == this) g_current_instance = nullptr;
  keyboard_.reset();
  if (log_.is_open()) {
    log_.Close();
    if (g_open_file_count > 0) --g_open_file_count;
    SetErrorReportLogFd(-1);
  }
}

// Areas first: they refer to the links.
void TosserBase::SaveAndFreeLists() {
  if (area_list_ != nullptr) {
    // The INI file is written before the cache, since CompileNeeded judges the cache against it at
    // the next start. All saving must precede the delete.
    if (area_list_->IsModified()) {
      (void)area_list_->SaveIni(config_dir_ + "zlmarea.ini");
      SaveAreaCache();
      AutoExport();
    }
    delete area_list_;
    area_list_ = nullptr;
  }
  if (link_list_ != nullptr) {
    if (link_list_->IsModified()) {
      (void)link_list_->SaveIni(config_dir_ + "zlmlink.ini");
      (void)link_list_->SaveCache(config_dir_ + "zlmlink.zlm");
    }
    delete link_list_;
    link_list_ = nullptr;
  }
}

// --- data files ---

int16_t TosserBase::CompileNeeded(const std::string& source,
                                  const std::string& compiled) {
  // Forced compilation wins over every other test, so 1 is returned even when the source is
  // missing.
  if (force_compile_) {
    if (g_debug) Log(0, "compile (all) " + source, 1);
    return 1;
  }
  if (!FileExists(source)) {
    if (g_debug) Log(0, "compile source file not found: " + source, 1);
    return -1;
  }
  if (!FileExists(compiled)) {
    if (g_debug) Log(0, "compiled data file not found " + compiled, 1);
    return 1;
  }
  // A cache compiled from an INI file also records the size it was built from.
  const bool sized = STUPCASE(JUSTEXTENSION(source)) == "INI";
  if (CacheIsStale(source, compiled, sized)) {
    if (g_debug) Log(0, "compile (file date) " + source, 1);
    return 1;
  }
  unsigned char head[14] = {};
  size_t done = 0;
  // A cache that cannot be read or is shorter than 14 bytes is compiled anew, not reported as an
  // error.
  if (ReadFileHead(compiled, head, sizeof head, &done) != 0 || done < sizeof head) {
    return 1;
  }
  // Bytes 10 and 11 form a low-byte-first word that must be 14: 0x0E 0x00 gives 14 and passes,
  // 0x0E 0x01 gives 270 and forces a compile.
  if ((head[10] | (head[11] << 8)) != 14) {
    if (g_debug) Log(0, "compile (datalevel) " + source, 1);
    return 1;
  }
  return 0;
}

void TosserBase::LoadLanguage() {
  const std::string source = program_dir_ + "zlmlng.cfg";
  switch (CompileNeeded(source, program_dir_ + "zlmlng.zlm")) {
    case 0:
      (void)LanguageText(1);
      break;
    case 1:
      Log(0, "compile zlmlng.cfg", 2);
      CompileLanguageFile(source);
      break;
    default:
      // Unlike links and areas, the language source is not rebuilt from its cache: without it the
      // start fails even if zlmlng.zlm exists.
      Log(-1, "Sprachdatei " + source + " nicht gefunden", 4);
      status_ = kStatusNoLanguageFile;
      break;
  }
}

void TosserBase::LoadLinks() {
  const std::string ini = config_dir_ + "zlmlink.ini";
  const std::string cache = config_dir_ + "zlmlink.zlm";
  switch (CompileNeeded(ini, cache)) {
    case 0:
      (void)LoadLinkCache();
      break;
    case 1:
      Log(0, LanguageText(1004) + "zlmlink.ini", 2);
      LoadLinkIni();
      if (link_list_ != nullptr) (void)link_list_->SaveCache(cache);
      break;
    default:
      // With the INI file gone, the cache becomes the source and the INI file is written back from
      // it. If both are missing, nothing is logged and status_ stays as it was.
      if (LoadLinkCache()) {
        Log(0, "rekonstruiere zlmlink.ini", 2);
        if (link_list_ != nullptr) (void)link_list_->SaveIni(ini);
      } else if (FileExists(cache)) {
        Log(-1, "Fehler beim rekonstruieren von zlmlink.zlm", 4);
      }
      break;
  }
}

void TosserBase::LoadAreas() {
  const std::string ini = config_dir_ + "zlmarea.ini";
  const std::string cache = config_dir_ + "zlmarea.zlm";
  switch (CompileNeeded(ini, cache)) {
    case 0:
      (void)LoadAreaCache(link_list_);
      break;
    case 1:
      Log(0, LanguageText(1004) + "zlmarea.ini", 2);
      // The links must already be loaded, as both area loaders are handed link_list_.
      LoadAreaIni(link_list_);
      SaveAreaCache();
      break;
    default:
      if (LoadAreaCache(link_list_)) {
        Log(0, "rekonstruiere zlmarea.ini", 2);
        if (area_list_ != nullptr) (void)area_list_->SaveIni(ini);
      } else if (FileExists(cache)) {
        Log(-1, "Fehler beim rekonstruieren von zlmarea.zlm", 4);
        Log(-1, "wenn aktuelle ZLMAREA.INI existiert zlmarea.zlm l\x94schen", 4);
      }
      break;
  }
}

int16_t TosserBase::LoadDataFiles() {
  // The language comes first because later steps log with its texts; links come before areas,
  // which refer to them.
  LoadLanguage();
  LoadGroups();
  LoadLinks();
  LoadAreas();
  LoadUplinks();
  if (FileExists(config_dir_ + "zlmzip.ini")) {
    LoadPackers();
  } else {
    DefaultPackers();
  }
  // Hands back the shared status word, so a failure set by any step above ends up here.
  return status_;
}

// --- modes and options ---

void TosserBase::AddMode(uint32_t bits) {
  // The debug request is a switch, not a command: it sets g_debug and never enters mode_.
  if (bits & kModeDebugRequest) {
    g_debug = true;
    bits &= ~kModeDebugRequest;
  }
  mode_ |= bits;
}

uint32_t TosserBase::TakeMode() {
  // Takes one pending command per call and removes it, so repeated calls work through the set
  // until 0 comes back.
  uint32_t bit = LowestTakeableBit(mode_);
  if (bit != 0) ClearMode(bit);
  return bit;
}

void TosserBase::ClearMode(uint32_t bits) { mode_ &= ~bits; }

void TosserBase::ClearModes() { mode_ = 0; }

bool TosserBase::TestOption(uint32_t mask) {
  // One matching bit is enough: flags 0x4 with mask 0x6 give true.
  return (settings_.OptionFlags & mask) != 0;
}

void TosserBase::SetOption(uint32_t mask, bool on) {
  settings_.OptionFlags =
      on ? (settings_.OptionFlags | mask) : (settings_.OptionFlags & ~mask);
}

bool TosserBase::TestAreaMgrOption(uint32_t mask) {
  return (settings_.AreaMgrFlags & mask) != 0;
}

void TosserBase::SetAreaMgrOption(uint32_t mask, bool on) {
  settings_.AreaMgrFlags =
      on ? (settings_.AreaMgrFlags | mask) : (settings_.AreaMgrFlags & ~mask);
}

// --- lock file and directory check ---

bool TosserBase::LockFile(bool take) {
  const std::string path = config_dir_ + "zelmor.bsy";
  if (!take) {
    // Whatever the option says now: a lock this run holds is given back.
    if (!lock_) return !TestOption(kOptMultiline);
    // The stamp kept from taking the lock goes along to identify it. Afterwards the emergency
    // entry is cleared, so EndProgramNow does not try to release it again.
    bool released = ReleaseLockFile(path, *lock_);
    lock_.reset();
    ClearEmergencyLock();
    return released;
  }
  // Without the option no lock file is made and lock_ stays empty, yet the call counts as a
  // success.
  if (!TestOption(kOptMultiline)) return true;
  LockStamp stamp;
  int error = 0;
  switch (TakeLockFile(path, std::time(nullptr), &stamp, &error)) {
    case LockTake::kTaken:
      lock_ = stamp;
      // Registered at once, so that an abrupt end through EndProgramNow can still remove the file.
      SetEmergencyLock(zelmor::platform::MapPath(path).native, stamp);
      return true;
    case LockTake::kStaleRemoved:
      if (g_debug) Log(0, "Lock: old zelmor.bsy detected -> deleted", 1);
      return false;
    case LockTake::kError:
      Log(-1, "Lock: " + path + " nicht anlegbar - " + DosErrorText(error), 4);
      return false;
    case LockTake::kHeld:
      return false;
  }
  return false;
}

void TosserBase::CheckDirectoryClashes() {
  const GlobalSettings& s = settings_;
  // The members refer to the strings in settings_ without copying them; text is the message number
  // for LanguageText.
  struct Clash {
    const std::string& first;
    const std::string& second;
    int text;
  };
  const Clash clashes[] = {
      {s.TmpOutbound, s.WorkPath, 25},  {s.Inbound, s.Outbound, 14},
      {s.Inbound, s.TmpOutbound, 15},   {s.Inbound, s.WorkPath, 13},
      {s.UnsecInbound, s.Outbound, 17}, {s.UnsecInbound, s.TmpOutbound, 18},
      {s.UnsecInbound, s.WorkPath, 16}, {s.LocalInbound, s.Outbound, 20},
      {s.LocalInbound, s.TmpOutbound, 21}, {s.LocalInbound, s.WorkPath, 19},
      {s.TmpInbound, s.Outbound, 23},   {s.TmpInbound, s.TmpOutbound, 24},
  };
  for (const Clash& c : clashes) {
    // An unset directory clashes with nothing. The loop goes on after a hit, so each clashing pair
    // is logged in one run.
    if (!c.first.empty() && !c.second.empty() && zelmor::platform::SamePath(c.first, c.second)) {
      Log(-1, LanguageText(c.text), 4);
      status_ = kStatusPathError;
    }
  }
  // A local inbound shared with another inbound is only logged; status_ keeps its value.
  if (!s.LocalInbound.empty() && zelmor::platform::SamePath(s.LocalInbound, s.Inbound)) {
    Log(-1, "LocalInbound identisch mit Inbound", 2);
  }
  if (!s.LocalInbound.empty() && zelmor::platform::SamePath(s.LocalInbound, s.UnsecInbound)) {
    Log(-1, "LocalInbound identisch mit UnsecureInboung", 2);
  }
}

void TosserBase::CheckPathSetup() {
  if (g_debug) Log(0, "Check Path Setup", 1);
  // Starts afresh, so the check can be repeated after the settings change. Later failures
  // overwrite earlier ones: a missing work path sets -17, a netmail base that fails to open then
  // makes it -5.
  status_ = kStatusOk;
  if (!DirExists(settings_.WorkPath)) {
    Log(-1, LanguageText(12) + " -> " + settings_.WorkPath, 4);
    status_ = kStatusPathError;
  }
  std::unique_ptr<MsgBase> base =
      OpenMsgBase(settings_.NetmailBaseType, settings_.NetmailPath, 0);
  if (base == nullptr) {
    Log(-1, LanguageText(11) + " -> " + settings_.NetmailPath, 4);
    status_ = kStatusNoNetmailFolder;
  } else {
    // The old base is closed only once the new one is open; if opening fails, the old one stays in
    // use.
    if (netmail_base_ != nullptr) (void)CloseMsgBase(netmail_base_);
    netmail_base_ = std::move(base);
    netmail_base_->SetDefaultZone(settings_.DefaultZone);
  }
  CheckDirectoryClashes();
  if (g_debug && status_ == kStatusOk) Log(0, "Check Path Setup = OK", 1);
}

// Keeps bits 8 and 9 only: 0x123 gives 0x100.
uint16_t TosserBase::GetMailerFamily() { return settings_.MailerType & 0x300; }

// --- settings ---

void TosserBase::ReadAkaSection(const IniFile& ini) {
  std::string value = ini.ReadString("ZLMAKA", "MainAka", "");
  if (value.empty()) {
    (void)ini.ReadNth("ZLMAKA", "Aka", 1, value);
    if (!value.empty()) Log(-1, "No Mainaka Statement in ZELMOR.INI", 4);
  }
  if (value.empty()) {
    // The old address file is consulted only when the INI file names neither a MainAka nor an Aka.
    LoadOldAkaFile();
    return;
  }
  FtnAddress main{};
  (void)PARSEADDR(value, FtnAddress{}, main);
  // The parse result is ignored; main starts zeroed, so zone 0 marks an unusable address, and
  // akas_ is left unchanged.
  if (main.zone == 0) return;
  // Replaces the whole list and puts the main address at index 0, where SaveSettings expects it.
  akas_.assign(1, main);
  for (int32_t n = 1; n <= 31999; ++n) {
    std::string aka;
    // Entries are numbered from 1 and the first missing one ends the loop; a malformed one is
    // logged and skipped.
    if (!ini.ReadNth("ZLMAKA", "Aka", n, aka)) break;
    FtnAddress a{};
    (void)PARSEADDR(aka, FtnAddress{}, a);
    if (a.zone > 0) {
      akas_.push_back(a);
    } else {
      Log(-1, "Fehler in zelmor.ini Line: " + aka, 4);
    }
  }
}

void TosserBase::LoadSettings() {
  if (config_dir_.empty() || program_dir_.empty()) {
    status_ = kStatusFatal;
    return;
  }
  const std::string ini_name = config_dir_ + "zelmor.ini";
  // Conversion happens only when the new file is absent and the old one present. The converted
  // settings are saved at once, so the next start finds an INI file.
  if (!FileExists(ini_name) && FileExists(config_dir_ + "zelmor.cfg")) {
    ConvertOldConfig();
    SaveSettings();
    return;
  }
  if (g_debug) Log(0, "read " + ini_name, 1);
  IniFile ini = IniFile::Load(ini_name, &IniLog);
  ReadAkaSection(ini);
  // The callback lets the settings reader turn on debugging without knowing the global flag.
  SettingsReadContext context{config_dir_, [] { g_debug = true; }};
  ApplySettingsIni(ini, context, &settings_, &export_def_);
}

void TosserBase::SaveSettings() {
  Log(0, LanguageText(1002) + "zelmor.ini", 1);
  IniFile ini = IniFile::Init(config_dir_ + "zelmor.ini", &IniLog);
  if (!akas_.empty()) {
    ini.WriteString("ZLMAKA", "MainAka", ADDRTOADDRSTR(akas_[0]));
    // Mirrors ReadAkaSection: three addresses become one MainAka and two Aka entries, in list
    // order.
    for (size_t i = 1; i < akas_.size(); ++i) {
      ini.AddString("ZLMAKA", "Aka", ADDRTOADDRSTR(akas_[i]));
    }
  }
  WriteSettingsIni(settings_, export_def_, &ini);
  (void)ini.Done();
}

void TosserBase::SuspendLog() {
  if (!log_.is_open()) return;
  log_.Close();
  // The count and the descriptor held by the error report must follow each open and close of the
  // log, here as in ResumeLog, OpenLogFile and Done.
  if (g_open_file_count > 0) --g_open_file_count;
  SetErrorReportLogFd(-1);
}

void TosserBase::ResumeLog() {
  if (log_.is_open()) return;
  bool existed = false;
  int64_t mtime = 0;
  if (log_.Open(settings_.LogPath + "ZELMOR.LOG", &existed, &mtime)) {
    ++g_open_file_count;
    SetErrorReportLogFd(log_.fd());
  }
}

void TosserBase::OpenLogFile() {
  if (log_.is_open()) return;
  std::tm now = LocalNow();
  bool existed = false;
  int64_t mtime = 0;
  // A log that cannot be opened does not stop the run; WriteLogEvent then drops its events.
  if (!log_.Open(settings_.LogPath + "ZELMOR.LOG", &existed, &mtime)) return;
  ++g_open_file_count;
  SetErrorReportLogFd(log_.fd());
  if (existed) {
    std::time_t t = static_cast<std::time_t>(mtime);
    std::tm file_tm{};
    // Local time on both sides, so that the day changes at local midnight.
    localtime_r(&t, &file_tm);
    if (file_tm.tm_mday != now.tm_mday) AddMode(kModeDailyStats);
  }
  // Calls WriteLogEvent directly, as StartUp registers g_current_instance only after this method
  // returns.
  WriteLogEvent(*this, kLogBegin, {}, "");
}
