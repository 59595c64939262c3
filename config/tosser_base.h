#pragma once

// TosserBase: the base class of every program's run object. It holds the
// settings, the directories, the own addresses, aliases, groups and uplinks,
// the log file and the set of pending commands, and offers the virtual
// operations through which the rest of the suite reaches them.
//
// Construction is two-phase. A virtual call made from a base-class
// constructor never reaches an override, so the constructor only zeroes the
// object and sets the defaults; the owner calls Start() right after
// construction, and Start() runs the whole start-up through the virtual
// operations of the most derived class (MakeRunObject does both). Likewise
// the owner calls Done() before destruction (RunObjectDeleter does); the
// destructor only runs TosserBase::Done() when nobody did.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/address.h"
#include "config/groups.h"
#include "config/lock_file.h"
#include "config/log_file.h"
#include "config/packer_defs.h"
#include "config/settings.h"
#include "config/uplinks.h"

class Area;
class IniFile;
class AreaList;
class Link;
class LinkList;
class MsgBase;

namespace zelmor::platform {
class KeyboardPoller;
}

// Status words of the run object.
inline constexpr int16_t kStatusOk = 0;
inline constexpr int16_t kStatusFatal = -999;
inline constexpr int16_t kStatusLockHeld = -777;
inline constexpr int16_t kStatusUnzipError = -19;
inline constexpr int16_t kStatusPathError = -17;
inline constexpr int16_t kStatusNoNetmailFolder = -5;
inline constexpr int16_t kStatusNoLanguageFile = -1;

// Flag word of the constructor: no lock file, no directory check, and a
// failed data file does not end the start.
inline constexpr uint16_t kQuietStart = 0x10;

inline constexpr std::string_view kProgramVersion = "2.50";
inline constexpr int kMaxAliases = 100;

struct RunCounters {
  int32_t msgs_out = 0;  // exported or forwarded
  int32_t msgs_in = 0;   // tossed
  int32_t dupes = 0;
  int32_t netmails = 0;
  int32_t bad = 0;
};

struct Alias {
  std::string name;    // upper case
  std::string target;  // an area tag, empty when none
};

class TosserBase;

// Module-wide state: the run object that exists (null otherwise; set by
// Start once the log is open, cleared by Done), the count of files held
// open, the debug flag and the program name ("Zelmor"; ZLMCFG sets its own).
extern TosserBase* g_current_instance;
extern uint16_t g_open_file_count;
extern bool g_debug;
extern std::string g_program_name;

// Module start-up: installs the console log hook and the run-time error
// report. Idempotent; Start() calls it too.
void InitTosserBaseUnit();

// The console log hook: screen, log file (by level) and ESC.
void ConsoleLogHook(int16_t level, std::string_view text, uint16_t detail);

// Writes one event into the run object's log file (nothing when it is not
// open). Link and area events take their names from the subject.
void WriteLogEvent(TosserBase& run, uint16_t code, const LogSubject& subject,
                   std::string_view text);

// Test seam: where the library versions come from (null: the libraries).
void SetLibraryVersionSources(int32_t (*zllib)(), int (*zlmlib)());

// Ends the program at once (language loader, console break): releases the
// lock file of the current run object and closes its log first.
[[noreturn]] void EndProgramNow(int exit_code);

class TosserBase {
 public:
  explicit TosserBase(uint16_t flags);
  virtual ~TosserBase();
  TosserBase(const TosserBase&) = delete;
  TosserBase& operator=(const TosserBase&) = delete;

  // The start-up: directories, settings, lock, switches, log, library
  // versions, data files, handle limit, directory check. Call once, right
  // after construction; test status() afterwards.
  void Start();

  // --- virtual operations, in the order of the run object's table ---
  // Shutdown; idempotent. Derived classes do their part, then call this.
  virtual void Done();
  // 1 compile, 0 up to date, -1 source missing.
  virtual int16_t CompileNeeded(const std::string& source,
                                const std::string& compiled);
  virtual void OpenLogFile();
  virtual int16_t LoadDataFiles();
  virtual void AddMode(uint32_t bits);
  virtual uint32_t TakeMode();
  virtual void ClearMode(uint32_t bits);
  virtual void ClearModes();
  virtual bool LockFile(bool take);
  virtual void CheckPathSetup();
  virtual uint16_t GetMailerFamily();
  virtual void SaveSettings();
  virtual void LoadSettings();
  virtual void DefaultPackers();
  virtual void LoadPackers();
  virtual void SavePackers();
  virtual void LoadLinkIni();
  virtual bool LoadLinkCache();
  virtual void LoadAreaIni(LinkList* links);
  virtual bool LoadAreaCache(LinkList* links);
  virtual void SaveAreaCache();
  virtual void LoadOldAkaFile();
  virtual void LoadAliases();
  virtual void SaveAliases();
  virtual void LoadOldUplinkFile();
  virtual void LoadUplinks();
  virtual void SaveUplinks();
  virtual void LoadGroups();
  virtual void SaveGroups();
  virtual bool ExportAreasBbs(AreaList* areas, const std::string& file_name);
  virtual bool ExportTimEdConfig(AreaList* areas, const std::string& file_name);
  virtual bool ExportGoldEdConfig(AreaList* areas, const std::string& file_name);
  virtual bool ExportGoldEd25Config(AreaList* areas,
                                    const std::string& file_name);
  virtual bool ExportSquishConfig(AreaList* areas, const std::string& file_name);
  virtual void AutoExport();
  virtual bool WriteFlowFile(const std::string& file_name,
                             const FtnAddress& address, uint8_t flavour,
                             uint8_t prefix_mode);
  virtual std::string OutboundName(const FtnAddress& address,
                                   std::string_view extension, bool make_dirs);
  virtual bool TextFileContains(const std::string& file_name,
                                std::string_view text);
  virtual bool ArcmailAttachNetmail(const std::string& file_name,
                                    std::string_view to_name,
                                    const FtnAddress& dest,
                                    const FtnAddress& orig, uint8_t flavour);
  virtual std::string BuildCommandForArchive(const std::string& archive,
                                             const std::string& second,
                                             bool use_list, bool is_add);
  virtual bool SelectAka(const FtnAddress& dest, FtnAddress* result);
  virtual Link* FindLink(const FtnAddress& address);
  virtual int16_t CloseLinkPackets(int16_t n, Link* keep);
  virtual int16_t CloseAreaBases(int16_t budget, Area* keep);
  virtual bool TestOption(uint32_t mask);
  virtual void SetOption(uint32_t mask, bool on);
  virtual bool TestAreaMgrOption(uint32_t mask);
  virtual void SetAreaMgrOption(uint32_t mask, bool on);
  virtual std::string GetGroupDesc(char letter);
  virtual bool GetAka(int i, FtnAddress* address);
  virtual bool AddAka(const FtnAddress& address);
  virtual int AkaCount();
  virtual bool IsOwnAka(const FtnAddress& address);
  virtual int AliasCount();
  virtual std::string AliasName(int i);
  virtual std::string AliasTarget(int i);
  virtual void LookupAlias(std::string_view name, std::string* target);
  virtual bool AddAlias(std::string_view name, std::string_view target);
  virtual void ConvertOldConfig();

  // --- state ---
  GlobalSettings& settings() { return settings_; }
  const GlobalSettings& settings() const { return settings_; }
  ExportDefinition& export_definition() { return export_def_; }
  int16_t status() const { return status_; }
  void set_status(int16_t status) { status_ = status; }
  uint16_t flags() const { return flags_; }
  bool quiet() const { return (flags_ & kQuietStart) != 0; }
  const std::string& config_dir() const { return config_dir_; }
  const std::string& start_dir() const { return start_dir_; }
  const std::string& program_dir() const { return program_dir_; }
  uint32_t mode() const { return mode_; }
  bool abort_requested() const { return abort_; }
  void set_abort(bool abort) { abort_ = abort; }
  bool force_compile() const { return force_compile_; }
  void set_force_compile(bool on) { force_compile_ = on; }
  RunCounters& counters() { return counters_; }
  const RunCounters& counters() const { return counters_; }
  const std::string& sysop_name() const { return sysop_name_; }
  void set_sysop_name(std::string name) { sysop_name_ = std::move(name); }
  LogFile& log_file() { return log_; }
  const std::vector<FtnAddress>& akas() const { return akas_; }
  const std::vector<Alias>& aliases() const { return aliases_; }
  const std::optional<GroupList>& groups() const { return groups_; }
  const std::optional<std::vector<Uplink>>& uplinks() const { return uplinks_; }
  std::vector<Uplink>* mutable_uplinks() { return uplinks_ ? &*uplinks_ : nullptr; }
  GroupList* mutable_groups() { return groups_ ? &*groups_ : nullptr; }
  MsgBase* netmail_base() { return netmail_base_.get(); }
  AreaList* area_list() { return area_list_; }
  LinkList* link_list() { return link_list_; }
  bool done() const { return done_; }
  // The archiver commands of "zlmzip.ini" (one set per run object).
  PackerTables& packer_tables() const { return packer_tables_; }

  // Per-link figures for the STATISTIK event; none until links exist.
  virtual std::vector<LinkRunFigure> LinkRunFigures();

  // True when ESC was typed since the last call (only on a terminal).
  bool EscPressed();
  // The log is closed around external programs and reopened afterwards,
  // without a new BEGIN line.
  void SuspendLog();
  void ResumeLog();

 protected:
  // The start-up steps; derived classes extend them and call this first.
  virtual void StartUp();
  std::unique_ptr<MsgBase>& netmail_base_slot() { return netmail_base_; }
  // Start directory, program directory and configuration directory.
  void SetDirectories();

 private:
  void ReadSwitches();
  bool CheckLibraryVersions();
  void RaiseHandleLimit();
  void LoadLanguage();
  void LoadLinks();
  void LoadAreas();
  void ReadAkaSection(const IniFile& ini);
  // Whether an area of the tag exists (the alias targets); false without
  // an area list.
  bool AreaTagExists(std::string_view tag);
  void CheckDirectoryClashes();
  void SaveAndFreeLists();

  GlobalSettings settings_;
  uint16_t flags_ = 0;
  int16_t status_ = 0;
  std::string config_dir_;
  std::string start_dir_;
  std::string program_dir_;
  ExportDefinition export_def_;
  mutable PackerTables packer_tables_;
  std::vector<FtnAddress> akas_;
  // Owned; null until loaded. Saved (when modified) and freed by Done.
  AreaList* area_list_ = nullptr;
  LinkList* link_list_ = nullptr;
  std::optional<std::vector<Uplink>> uplinks_;
  std::optional<GroupList> groups_;
  std::unique_ptr<MsgBase> netmail_base_;
  LogFile log_;
  std::optional<LockStamp> lock_;
  bool force_compile_ = false;
  bool abort_ = false;
  RunCounters counters_;
  uint32_t mode_ = 0;
  std::vector<Alias> aliases_;
  std::string sysop_name_;
  std::unique_ptr<zelmor::platform::KeyboardPoller> keyboard_;
  bool started_ = false;
  bool done_ = false;
};

// Calls Done() before deleting, so that the shutdown reaches overrides.
struct RunObjectDeleter {
  void operator()(TosserBase* run) const {
    run->Done();
    delete run;
  }
};
template <typename T>
using RunObjectPtr = std::unique_ptr<T, RunObjectDeleter>;

// Constructs a run object and runs its start-up.
template <typename T>
RunObjectPtr<T> MakeRunObject(uint16_t flags) {
  RunObjectPtr<T> run(new T(flags));
  run->Start();
  return run;
}
