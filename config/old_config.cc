/*
 * Copies the keyword lines of an OptionStore into GlobalSettings. ApplyOldConfig wraps the store
 * in an OldReader and runs it over tables that pair a key with a member pointer or an option bit;
 * keys with rules of their own are handled one by one. Later steps may read or replace what
 * earlier ones stored, so the order of the calls and of the directory rows counts. Option bits are
 * set here but never cleared.
 */
#include "config/old_config.h"

#include "baselib/zllib.h"
#include "config/modes.h"
#include "msgstore/file_tools.h"
#include "msgstore/option_store.h"

namespace {

using S = GlobalSettings;

// What a directory field gets when its key is missing: its old value, nothing, or the config
// directory.
enum class Absent { kUnchanged, kEmpty, kConfigDir };

struct DirKey {
  const char* key;
  std::string S::*field;
  Absent absent;
};

// Directory keys before the netmail folder, in the order they are applied.
constexpr DirKey kDirKeys[] = {
    {"Mailboxdir", &S::MailboxPath, Absent::kEmpty},
    {"Mailerdir", &S::MailerPath, Absent::kEmpty},
    {"workdir", &S::WorkPath, Absent::kConfigDir},
    {"inbounddir", &S::Inbound, Absent::kEmpty},
    {"tmpinbounddir", &S::TmpInbound, Absent::kEmpty},
    {"outbounddir", &S::Outbound, Absent::kUnchanged},
    {"tmpoutbounddir", &S::TmpOutbound, Absent::kEmpty},
    {"unsecinbounddir", &S::UnsecInbound, Absent::kEmpty},
    {"secpktdir", &S::LocalInbound, Absent::kEmpty},
    {"localinbound", &S::LocalInbound, Absent::kUnchanged},
};

// Must be applied before JamLog is set, which falls back to the HMBPath stored here.
constexpr DirKey kLaterDirKeys[] = {
    {"hmbdir", &S::HMBPath, Absent::kEmpty},
    {"ezymsgbasedir", &S::EzyMsgBase, Absent::kEmpty},
    {"SemaphoreDir", &S::SemaphorePath, Absent::kConfigDir},
    {"Logpath", &S::LogPath, Absent::kConfigDir},
};

struct FlagKey {
  const char* key;
  uint32_t mask;
};

constexpr FlagKey kFirstFlags[] = {
    {"pathdupe", kOptPathDupeCheck}, {"crcdupe", kOptCrcDupeCheck},
    {"seenbydupe", kOptSeenByDupeCheck}, {"KillDupes", kOptKillDupes},
    {"twopasstoss", kOptTwoPassToss}, {"kill0bytenm", kOptKill0ByteNm},
    {"KillSentNM", kOptKillSentNm},
};
constexpr FlagKey kLaterFlags[] = {
    {"BounceBadDestNM", kOptBounceBadDestNm},
    {"HandleFattachNM", kOptHandleFattachNm},
    {"StrictAkaCheck", kOptStrictAkaCheck},
    {"PickAliasMsg", kOptPickAliasMsg},
    {"SayErrDirect", kOptSayErrDirect},
    {"NoInfoMsg", kOptNoInfoMsg},
    {"UseEchomailBBS", kOptUseEchomailBbs},
};

// Keeps references to the store and the directory name, so both must outlive the reader; it lives
// within one ApplyOldConfig call.
class OldReader {
 public:
  OldReader(const OptionStore& store, const std::string& config_dir, S* s)
      : store_(store), config_dir_(config_dir), s_(s) {}

  bool Get(const char* key, std::string* value) const {
    return store_.Lookup(key, *value);
  }

  void Dirs(std::span<const DirKey> keys) const {
    for (const DirKey& k : keys) {
      std::string v;
      if (Get(k.key, &v)) {
        s_->*k.field = NormalizeDirectory(v);
      } else if (k.absent == Absent::kEmpty) {
        (s_->*k.field).clear();
      } else if (k.absent == Absent::kConfigDir) {
        // Taken over without NormalizeDirectory, since config_dir already ends with a separator.
        s_->*k.field = config_dir_;
      }
    }
  }

  void Flags(std::span<const FlagKey> keys) const {
    std::string v;
    for (const FlagKey& k : keys) {
      if (Get(k.key, &v)) s_->OptionFlags |= k.mask;
    }
  }

  // A value above 0 and below floor becomes floor; above ceiling, ceiling.
  void Limit(const char* key, int32_t S::*field, int32_t floor,
             int32_t ceiling) const {
    std::string v;
    int32_t n = 0;
    if (!Get(key, &v) || !STR2LONG(v, n)) return;
    // A bound of 0 switches its check off. With floor 100000 a value of 5000 becomes 100000, while
    // 0 and negative numbers stay as they are.
    if (floor > 0 && n > 0 && n < floor) n = floor;
    if (ceiling > 0 && n > ceiling) n = ceiling;
    s_->*field = n;
  }

  void Word(const char* key, uint16_t S::*field) const {
    std::string v;
    uint16_t n = 0;
    if (Get(key, &v) && STR2WORD(v, n)) s_->*field = n;
  }

  // A present key: the number (0 when it is none), raised to min.
  void WordAtLeast(const char* key, uint16_t S::*field, uint16_t min) const {
    std::string v;
    if (!Get(key, &v)) return;
    uint16_t n = 0;
    // The raise applies to converted numbers alone: with min 5 both "2" and "0" give 5, but a word
    // that is no number gives 0.
    if (STR2WORD(v, n) && n < min) n = min;
    s_->*field = n;
  }

 private:
  const OptionStore& store_;
  const std::string& config_dir_;
  S* s_;
};

void ApplyFiles(const OldReader& r, const std::string& config_dir, S* s) {
  std::string v;
  if (r.Get("msgdir", &v)) {
    s->NetmailPath = NormalizeDirectory(v);
    s->NetmailBaseType = 'N';
  }
  r.Dirs(kLaterDirKeys);
  s->EchoTossLog = r.Get("echotosslog", &v) ? v : config_dir + "ECHOTOSS.LOG";
  // Unlike the two logs around it, jamlog names a directory. Its fallback is empty when hmbdir was
  // missing too.
  s->JamLog = r.Get("jamlog", &v) ? NormalizeDirectory(v) : s->HMBPath;
  s->ImportLog = r.Get("importlog", &v) ? v : config_dir + "import.log";
}

void ApplyNumbers(const OldReader& r, const std::function<void()>& debug,
                  S* s) {
  std::string v;
  r.Limit("MaxPktSize", &S::MaxPktSize, 100000, 0);
  r.Limit("Maxzipsize", &S::MaxZipSize, 64000, 0);
  r.Limit("MinDiskSpace", &S::MinDiskSpace, 0, 200000000);
  r.Word("MaxFilesOpen", &S::MaxFilesOpen);
  r.Word("LogLevel", &S::LogLevel);
  // Debug and NoZip are assigned, not just switched on: a missing key turns them off.
  s->Debug = r.Get("Debug", &v);
  // An empty function tests false, so a caller may pass none.
  if (s->Debug && debug) debug();
  s->NoZip = r.Get("NoZip", &v);
  uint16_t days = 0;
  if (r.Get("DupeDays", &v) && STR2WORD(v, days)) {
    // Short periods drop to 0 instead of rising to the minimum: 14 gives 0, 15 stays 15.
    s->DupeDays = days < 15 ? 0 : days;
  }
  r.WordAtLeast("MaxTime", &S::MaxTime, 5);
  r.WordAtLeast("HoldDays", &S::HoldDays, 3);
}

}  // namespace

void ApplyOldConfig(const OptionStore& store, const std::string& config_dir,
                    const std::function<void()>& switch_debug, S* s) {
  OldReader r(store, config_dir, s);
  std::string v;
  if (r.Get("MultiLine", &v)) s->OptionFlags |= kOptMultiline;
  if (r.Get("mailer", &v)) {
    // An unknown word keeps the old MailerType; only a missing key selects the attach family.
    if (auto code = MailerTypeFromWord(v)) s->MailerType = *code;
  } else {
    s->MailerType = kMailerFamilyAttach;
  }
  if (r.Get("mailbox", &v)) {
    if (auto code = MailboxTypeFromWord(v, false)) s->MailboxType = *code;
  }
  // Both secpktdir and localinbound fill LocalInbound. The latter comes second and changes nothing
  // when absent, so it wins if present and otherwise leaves the value of secpktdir.
  r.Dirs(kDirKeys);
  ApplyFiles(r, config_dir, s);
  r.Flags(kFirstFlags);
  // This bit belongs to AreaMgrFlags, so it cannot be a row of the flag tables, whose masks go
  // into OptionFlags.
  if (r.Get("KillAreaMgrNM", &v)) s->AreaMgrFlags |= kMgrKillAreaMgrReq;
  r.Flags(kLaterFlags);
  ApplyNumbers(r, switch_debug, s);
}
