/*
 * Moves the settings record between memory and INI text. On reading, the table rows name a
 * section, a key and a target field, and one routine parses and bounds each value; keys that need
 * more than that are handled by small functions run between the table passes. The order of
 * sections matters, because later keys may override what earlier ones stored. On writing, separate
 * code emits the keys in its own spelling and order, mostly leaving out empty or zero values, so a
 * value that is not written comes back as whatever the reader gives a missing key.
 */
#include "config/settings.h"

#include <array>

#include "baselib/text.h"
#include "config/modes.h"
#include "msgstore/file_tools.h"
#include "msgstore/ini_file.h"

namespace {

using S = GlobalSettings;
using P = SettingParser;

// These helpers fill SettingRow by position, so their argument order must follow the order of its
// members. Each sets just the field pointer its parser uses and leaves the others null.
constexpr SettingRow Path(std::string_view key, SettingParser parser,
                          std::string GlobalSettings::*field) {
  return {"ZLMPATH", key, parser, field, nullptr, nullptr, 0, 0, 0, 0};
}
constexpr SettingRow Opt(std::string_view section, std::string_view key,
                         SettingParser parser, uint32_t mask) {
  return {section, key, parser, nullptr, nullptr, nullptr, 0, 0, 0, mask};
}
// A min or max of 0 means no bound. The fallback is fixed at 0 here and in Word, so a number key
// missing from the file stores 0 over any default set beforehand.
constexpr SettingRow Long(std::string_view section, std::string_view key,
                          int32_t GlobalSettings::*field, int32_t min = 0,
                          int32_t max = 0) {
  return {section, key, P::kNumber, nullptr, field, nullptr, min, max, 0, 0};
}
constexpr SettingRow Word(std::string_view section, std::string_view key,
                          uint16_t GlobalSettings::*field) {
  return {section, key, P::kNumber, nullptr, nullptr, field, 0, 0, 0, 0};
}

// Read in this order; the special keys of each section are handled beside
// the table (mailer and BBS words, the netmail folder, MSGDIR, IMPORTLOG,
// DEBUG, NOZIP, AREAMGRMSGFROM, the export definition).
constexpr SettingRow kRows[] = {
    Path("WORKPATH", P::kDirectoryOrConfig, &S::WorkPath),
    Path("INBOUND", P::kDirectory, &S::Inbound),
    Path("TMPINBOUND", P::kDirectory, &S::TmpInbound),
    Path("OUTBOUND", P::kDirectory, &S::Outbound),
    Path("TMPOUTBOUND", P::kDirectory, &S::TmpOutbound),
    Path("UNSECINBOUND", P::kDirectory, &S::UnsecInbound),
    Path("LOCALINBOUND", P::kDirectory, &S::LocalInbound),
    Path("HMBPATH", P::kDirectory, &S::HMBPath),
    Path("EZYMSGBASE", P::kDirectory, &S::EzyMsgBase),
    Path("SEMAPHOREPATH", P::kDirectoryOrConfig, &S::SemaphorePath),
    Path("LOGPATH", P::kDirectoryOrConfig, &S::LogPath),
    Path("ECHOTOSSLOG", P::kText, &S::EchoTossLog),
    Path("JAMLOG", P::kDirectory, &S::JamLog),
    Path("AREASBBS", P::kText, &S::AreasBBS),
    Path("TIMEDCFG", P::kText, &S::TimEdCfg),
    Path("GOLDEDCFG", P::kText, &S::GoldEdCfg),
    Path("SQUISHCFG", P::kText, &S::SquishCfg),

    Opt("ZLMFLAGS", "MULTILINE", P::kOption, kOptMultiline),
    Opt("ZLMFLAGS", "PATHDUPECHECK", P::kOption, kOptPathDupeCheck),
    Opt("ZLMFLAGS", "CRCDUPECHECK", P::kOption, kOptCrcDupeCheck),
    Opt("ZLMFLAGS", "SEENBYDUPECHECK", P::kOption, kOptSeenByDupeCheck),
    Opt("ZLMFLAGS", "KILLDUPES", P::kOption, kOptKillDupes),
    Opt("ZLMFLAGS", "KILLBADMAILS", P::kOption, kOptKillBadMails),
    Opt("ZLMFLAGS", "TWOPASSTOSS", P::kOption, kOptTwoPassToss),
    Opt("ZLMFLAGS", "KILL0BYTENM", P::kOption, kOptKill0ByteNm),
    Opt("ZLMFLAGS", "KILLSENTNM", P::kOption, kOptKillSentNm),
    Opt("ZLMFLAGS", "KILLAREAMGRNM", P::kAreaMgrOption, kMgrKillAreaMgrReq | kMgrKillAreaMgrMsg),
    Opt("ZLMFLAGS", "BOUNCEBADDESTNM", P::kOption, kOptBounceBadDestNm),
    Opt("ZLMFLAGS", "HANDLEFATTACHNM", P::kOption, kOptHandleFattachNm),
    Opt("ZLMFLAGS", "STRICTAKACHECK", P::kOption, kOptStrictAkaCheck),
    Opt("ZLMFLAGS", "PICKALIASMSG", P::kOption, kOptPickAliasMsg),
    Opt("ZLMFLAGS", "SAYERRDIRECT", P::kOption, kOptSayErrDirect),
    Opt("ZLMFLAGS", "RETURNRECEIPT", P::kOption, kOptReturnReceipt),
    Opt("ZLMFLAGS", "NOINFOMSG", P::kOption, kOptNoInfoMsg),
    Opt("ZLMFLAGS", "USEECHOMAILBBS", P::kOption, kOptUseEchomailBbs),
    Opt("ZLMFLAGS", "AUTOEXPORTAREASBBS", P::kOption, kOptAutoExportAreasBbs),
    Opt("ZLMFLAGS", "AUTOEXPORTTIMEDCFG", P::kOption, kOptAutoExportTimEdCfg),
    Opt("ZLMFLAGS", "AUTOEXPORTGOLDEDCFG", P::kOption, kOptAutoExportGoldEdCfg),
    Opt("ZLMFLAGS", "AUTOEXPORTSQUISHCFG", P::kOption, kOptAutoExportSquishCfg),
    Opt("ZLMFLAGS", "COPYSENTNETMAIL", P::kOption, kOptCopySentNetmail),
    Opt("ZLMFLAGS", "UNZIPUNSECUREINBOUND", P::kOption, kOptUnzipUnsecureInbound),
    Word("ZLMFLAGS", "LOGLEVEL", &S::LogLevel),

    Long("ZLMLIMITS", "MAXMSGSIZE", &S::MaxMsgSize),
    Long("ZLMLIMITS", "MAXPKTSIZE", &S::MaxPktSize, 100000),
    Long("ZLMLIMITS", "MAXZIPSIZE", &S::MaxZipSize, 64000),
    Long("ZLMLIMITS", "MINDISKSPACE", &S::MinDiskSpace, 0, 200000000),
    Word("ZLMLIMITS", "MAXFILESOPEN", &S::MaxFilesOpen),
    Word("ZLMLIMITS", "DUPEDAYS", &S::DupeDays),
    Long("ZLMLIMITS", "DUPEMAXSAVEDAYS", &S::DupeMaxSaveDays),
    Long("ZLMLIMITS", "DUPEMAXSAVEMSGS", &S::DupeMaxSaveMsgs),
    Word("ZLMLIMITS", "MAXTIME", &S::MaxTime),
    Word("ZLMLIMITS", "HOLDDAYS", &S::HoldDays),

    Opt("AREAMGR", "KILLAREAMGRREQ", P::kAreaMgrOption, kMgrKillAreaMgrReq),
    Opt("AREAMGR", "KILLAREAMGRMSG", P::kAreaMgrOption, kMgrKillAreaMgrMsg),
    Opt("AREAMGR", "SENDSTARTMSG", P::kAreaMgrOption, kMgrSendStartMsg),
};

// One spelling and its code. Several entries may share a code in the tables used for reading,
// while the tables used for writing hold one spelling per code.
struct WordEntry {
  std::string_view word;
  uint16_t code;
};

// Words must be upper case here, since the lookup folds its input but not the table. The high byte
// of a code is the outbound style: TMAIL is 0x102 and TMAIL_BINKLEYMODE is 0x205, so the two
// differ in style as well as in number.
constexpr WordEntry kMailerWords[] = {
    {"FD", 0x100},   {"FRONTDOOR", 0x100}, {"IM", 0x101},
    {"INTERMAIL", 0x101}, {"TMAIL", 0x102}, {"BT", 0x202},
    {"BINKLEY", 0x202}, {"MC", 0x203},  {"MCMAIL", 0x203},
    {"XEN", 0x204},  {"XENIA", 0x204},  {"TMAIL_BINKLEYMODE", 0x205},
};
// Each word, once upper-cased, must also stand in kMailerWords, or a written file would not read
// back: 0x204 is written as "Xenia" and found again as XENIA.
constexpr WordEntry kMailerWritten[] = {
    {"Frontdoor", 0x100}, {"InterMail", 0x101}, {"TMail", 0x102},
    {"BINKLEY", 0x202},   {"McMail", 0x203},    {"Xenia", 0x204},
    {"TMail_Binkleymode", 0x205},
};
// Code 11 is the one that MailboxTypeFromWord can be told to refuse, so a change of that number
// must be made there too.
constexpr WordEntry kMailboxWords[] = {
    {"RA", 1},      {"REMOTE_ACCESS", 1}, {"PB", 2},       {"PROBOARD", 2},
    {"PB_212", 3},  {"EZYCOM", 4},        {"MAXIMUS", 5},  {"RA250", 6},
    {"RA_250", 6},  {"EZY_120", 7},       {"EZY_148", 8},  {"PB_215", 9},
    {"CONCORD", 10}, {"TELEGARD310", 11}, {"DMS40", 12},
};
constexpr WordEntry kMailboxWritten[] = {
    {"REMOTE_ACCESS", 1}, {"PROBOARD", 2}, {"PB_212", 3},  {"EZYCOM", 4},
    {"MAXIMUS", 5},       {"RA250", 6},    {"EZY_120", 7}, {"EZY_148", 8},
    {"PB_215", 9},        {"CONCORD", 10}, {"TELEGARD310", 11},
    {"DMS40", 12},
};

// Limits a value to max characters; shorter text comes back whole.
std::string Cut(std::string_view text, size_t max) {
  return std::string(text.substr(0, max));
}

// The mask may hold several bits, which are then set or cleared together; bits outside it keep
// their state.
void SetBits(uint32_t* set, uint32_t mask, bool on) {
  *set = on ? (*set | mask) : (*set & ~mask);
}

// The text parsers use row.text without a null check, so a row with one of those parsers must
// carry a text field. Missing and empty keys look the same here, because both arrive as an empty
// string.
void ApplyRow(const IniFile& ini, const SettingRow& row,
              const SettingsReadContext& context, GlobalSettings* s) {
  std::string value = ini.ReadString(row.section, row.key, "");
  switch (row.parser) {
    case P::kDirectory:
      if (!value.empty()) s->*row.text = NormalizeDirectory(value);
      break;
    case P::kDirectoryOrConfig:
      // Unlike kDirectory, this assigns in either case, so an earlier value of the field never
      // survives a read.
      s->*row.text =
          value.empty() ? context.config_dir : NormalizeDirectory(value);
      break;
    case P::kText:
      if (!value.empty()) s->*row.text = Cut(value, 255);
      break;
    case P::kNumber: {
      // Text that is no number is treated like a missing key, so "12abc" stores 0 rather than 12.
      int32_t n = ParseLong(value).value_or(row.fallback);
      // The lower bound spares zero and negative values: with min 100000, 50000 becomes 100000,
      // while 0 and -5 pass unchanged. The upper bound has no such exception.
      if (row.min > 0 && n > 0 && n < row.min) n = row.min;
      if (row.max > 0 && n > row.max) n = row.max;
      if (row.number != nullptr) s->*row.number = n;
      // The cast keeps the low 16 bits, so 1234567 is stored as 54919. The bounds are applied
      // before it, on the 32-bit value.
      if (row.word != nullptr) s->*row.word = static_cast<uint16_t>(n);
      break;
    }
    case P::kOption:
      // Only the exact text "1" sets the bits. Other text such as "yes" or "0" clears them, and an
      // empty value leaves them as they were.
      if (!value.empty()) SetBits(&s->OptionFlags, row.mask, value == "1");
      break;
    case P::kAreaMgrOption:
      if (!value.empty()) SetBits(&s->AreaMgrFlags, row.mask, value == "1");
      break;
  }
}

// Scans the whole table and applies the matching rows in table order. The section name is compared
// exactly, so it must be spelled as in kRows; an unknown name does nothing.
void ApplySection(const IniFile& ini, std::string_view section,
                  const SettingsReadContext& context, GlobalSettings* s) {
  for (const SettingRow& row : kRows) {
    if (row.section == section) ApplyRow(ini, row, context, s);
  }
}

// Each key is optional and leaves its field alone when empty. PATH is stored as written, without a
// trailing separator being added, because it is not passed through NormalizeDirectory.
void ApplyNetmailFolder(const IniFile& ini, GlobalSettings* s) {
  std::string v = ini.ReadString("NETMAILFOLDER", "BASETYP", "");
  // Only the first character counts, and its case is kept.
  if (!v.empty()) s->NetmailBaseType = v[0];
  v = ini.ReadString("NETMAILFOLDER", "PATH", "");
  if (!v.empty()) s->NetmailPath = Cut(v, 255);
  v = ini.ReadString("NETMAILFOLDER", "DEFAULTZONE", "");
  if (!v.empty()) {
    // A zone that does not parse keeps the previous one, unlike the number rows of the table,
    // which fall back to 0.
    if (auto n = ParseLong(v)) s->DefaultZone = static_cast<uint16_t>(*n);
  }
  v = ini.ReadString("NETMAILFOLDER", "SENTAREA", "");
  if (!v.empty()) s->SentArea = Cut(STUPCASE(v), 60);
}

void ApplyPathSpecials(const IniFile& ini, const SettingsReadContext& context,
                       GlobalSettings* s) {
  // MSGDIR is the older key; read after NETMAILFOLDER, it wins.
  std::string v = ini.ReadString("ZLMPATH", "MSGDIR", "");
  if (!v.empty()) {
    s->NetmailPath = NormalizeDirectory(v);
    // The base type has to change along with the path, or a BASETYP read earlier from
    // NETMAILFOLDER would be paired with the MSGDIR folder.
    s->NetmailBaseType = 'N';
  }
  v = ini.ReadString("ZLMPATH", "IMPORTLOG", "");
  // The file name is appended directly, which relies on config_dir ending in its separator. A
  // missing key replaces any earlier ImportLog with this default.
  s->ImportLog = v.empty() ? context.config_dir + "import.log" : Cut(v, 255);
}

void ApplyFlagSpecials(const IniFile& ini, const SettingsReadContext& context,
                       GlobalSettings* s) {
  // Any non-empty DEBUG value switches debug on, "0" included.
  std::string v = ini.ReadString("ZLMFLAGS", "DEBUG", "");
  // Assigned on every read, so a missing key turns the field off again. The callback runs only in
  // the on case and may be left empty by the caller.
  s->Debug = !v.empty();
  if (s->Debug && context.switch_debug) context.switch_debug();
  v = ini.ReadString("ZLMFLAGS", "NOZIP", "");
  if (!v.empty()) s->NoZip = (v == "1");
}

// TEMPLATE decides whether the definition exists. Without it the caller's definition stays
// untouched; with it all three fields are replaced, even by an empty name or file name.
void ApplyExportDefinition(const IniFile& ini, ExportDefinition* def) {
  std::string tmpl = ini.ReadString("AREAEXPORTDEF1", "TEMPLATE", "");
  if (tmpl.empty()) return;
  def->template_text = Cut(tmpl, 255);
  def->name = Cut(ini.ReadString("AREAEXPORTDEF1", "NAME", ""), 255);
  def->file_name = Cut(ini.ReadString("AREAEXPORTDEF1", "FILENAME", ""), 255);
}

}  // namespace

std::span<const SettingRow> SettingRows() { return kRows; }

// Keeps "no number" apart from a real 0, so each caller can choose between a fallback and the old
// value.
std::optional<int32_t> ParseLong(std::string_view text) {
  int32_t value = 0;
  if (!STR2LONG(text, value)) return std::nullopt;
  return value;
}

std::optional<uint16_t> MailerTypeFromWord(std::string_view word) {
  std::string up = STUPCASE(word);
  for (const WordEntry& e : kMailerWords) {
    if (e.word == up) return e.code;
  }
  return std::nullopt;
}

std::optional<uint16_t> MailboxTypeFromWord(std::string_view word,
                                            bool accept_telegard) {
  std::string up = STUPCASE(word);
  for (const WordEntry& e : kMailboxWords) {
    // With accept_telegard false the entry is passed over and the search ends in nullopt, just as
    // for an unknown word.
    if (e.word == up && (accept_telegard || e.code != 11)) return e.code;
  }
  return std::nullopt;
}

std::string MailerTypeWord(uint16_t code) {
  for (const WordEntry& e : kMailerWritten) {
    if (e.code == code) return std::string(e.word);
  }
  return {};
}

std::string MailboxTypeWord(uint16_t code) {
  for (const WordEntry& e : kMailboxWritten) {
    if (e.code == code) return std::string(e.word);
  }
  return {};
}

// The section order is part of the behaviour. NETMAILFOLDER comes before ZLMPATH so that MSGDIR
// can override it, and ZLMFLAGS comes before AREAMGR so that KILLAREAMGRREQ and KILLAREAMGRMSG can
// refine the two bits that KILLAREAMGRNM sets at once. Fields are changed in place, so values
// already in the record matter wherever a missing key means unchanged.
void ApplySettingsIni(const IniFile& ini, const SettingsReadContext& context,
                      GlobalSettings* s, ExportDefinition* export_def) {
  std::string v = ini.ReadString("MAILER", "MAILER", "");
  if (!v.empty()) {
    // An unknown word keeps the type that was set before.
    if (auto code = MailerTypeFromWord(v)) s->MailerType = *code;
  }
  v = ini.ReadString("MAILER", "MAILERPATH", "");
  if (!v.empty()) s->MailerPath = NormalizeDirectory(v);

  ApplyNetmailFolder(ini, s);

  v = ini.ReadString("MAILBOX", "MAILBOX", "");
  if (!v.empty()) {
    if (auto code = MailboxTypeFromWord(v)) s->MailboxType = *code;
  }
  v = ini.ReadString("MAILBOX", "MAILBOXPATH", "");
  if (!v.empty()) s->MailboxPath = NormalizeDirectory(v);

  ApplySection(ini, "ZLMPATH", context, s);
  ApplyPathSpecials(ini, context, s);
  ApplySection(ini, "ZLMFLAGS", context, s);
  ApplyFlagSpecials(ini, context, s);
  ApplySection(ini, "ZLMLIMITS", context, s);
  ApplySection(ini, "AREAMGR", context, s);
  // Assigned without a check for empty, so a missing key clears the name.
  s->AreaMgrMsgFrom = Cut(ini.ReadString("AREAMGR", "AREAMGRMSGFROM", ""), 60);
  ApplyExportDefinition(ini, export_def);
}

namespace {

// Normalises again on the way out, so a directory set in memory without its trailing separator is
// still written with one. An empty directory gets no key; for WorkPath, LogPath and SemaphorePath
// the next read then gives the configuration directory.
void WriteDir(IniFile* ini, std::string_view section, std::string_view key,
              const std::string& value) {
  if (!value.empty()) ini->WriteString(section, key, NormalizeDirectory(value));
}

void WriteText(IniFile* ini, std::string_view section, std::string_view key,
               const std::string& value) {
  if (!value.empty()) ini->WriteString(section, key, value);
}

// Pairs the spelling used in the file with its bit in OptionFlags.
struct FlagKey {
  std::string_view key;
  uint32_t mask;
};

// Written spelling and order of the flag section.
constexpr FlagKey kWrittenFlags[] = {
    {"Multiline", kOptMultiline},
    {"TwoPassToss", kOptTwoPassToss},
    {"PathDupeCheck", kOptPathDupeCheck},
    {"SeenByDupeCheck", kOptSeenByDupeCheck},
    {"CRCDupeCheck", kOptCrcDupeCheck},
    {"KillDupes", kOptKillDupes},
    {"KillBadMails", kOptKillBadMails},
    {"Kill0ByteNM", kOptKill0ByteNm},
    {"KillSentNM", kOptKillSentNm},
    {"BounceBadDestNM", kOptBounceBadDestNm},
    {"HandleFAttachNM", kOptHandleFattachNm},
    {"StrictAkaCheck", kOptStrictAkaCheck},
    {"UseEchoMailBBS", kOptUseEchomailBbs},
    {"PickAliasMsg", kOptPickAliasMsg},
    {"NoInfoMsg", kOptNoInfoMsg},
    {"SayErrDirect", kOptSayErrDirect},
    {"ReturnReceipt", kOptReturnReceipt},
    {"AutoExportAreasBBS", kOptAutoExportAreasBbs},
    {"AutoExportTimEdCfg", kOptAutoExportTimEdCfg},
    {"AutoExportGoldEdCfg", kOptAutoExportGoldEdCfg},
    {"AutoExportSquishCfg", kOptAutoExportSquishCfg},
    {"CopySentNetmail", kOptCopySentNetmail},
    {"UnZipUnsecureInbound", kOptUnzipUnsecureInbound},
};

void WritePaths(const GlobalSettings& s, IniFile* ini) {
  const char* p = "ZLMPATH";
  WriteDir(ini, p, "WorkPath", s.WorkPath);
  WriteDir(ini, p, "UnSecInBound", s.UnsecInbound);
  WriteDir(ini, p, "InBound", s.Inbound);
  WriteDir(ini, p, "LocalInbound", s.LocalInbound);
  WriteDir(ini, p, "TmpInbound", s.TmpInbound);
  WriteDir(ini, p, "OutBound", s.Outbound);
  WriteDir(ini, p, "TmpOutBound", s.TmpOutbound);
  WriteDir(ini, p, "HMBPath", s.HMBPath);
  WriteDir(ini, p, "EzyMsgBase", s.EzyMsgBase);
  WriteDir(ini, p, "JAMLOG", s.JamLog);
  WriteText(ini, p, "ECHOTOSSLOG", s.EchoTossLog);
  WriteText(ini, p, "IMPORTLOG", s.ImportLog);
  WriteDir(ini, p, "SemaphorePath", s.SemaphorePath);
  WriteDir(ini, p, "LogPath", s.LogPath);
  WriteText(ini, p, "AreasBBS", s.AreasBBS);
  WriteText(ini, p, "TimEdCfg", s.TimEdCfg);
  WriteText(ini, p, "GoldEdCfg", s.GoldEdCfg);
  WriteText(ini, p, "SquishCfg", s.SquishCfg);
}

void WriteNetmailMailerMailbox(const GlobalSettings& s, IniFile* ini) {
  // The section is written when there is a visible base type or a path. The cast to unsigned keeps
  // characters above 127 from comparing as negative where char is signed.
  if (static_cast<unsigned char>(s.NetmailBaseType) > ' ' ||
      !s.NetmailPath.empty()) {
    ini->WriteChar("NETMAILFOLDER", "BaseTyp", s.NetmailBaseType);
    ini->WriteString("NETMAILFOLDER", "Path", s.NetmailPath);
    if (s.DefaultZone > 0) {
      ini->WriteLong("NETMAILFOLDER", "DefaultZone", s.DefaultZone);
    }
    ini->WriteString("NETMAILFOLDER", "SentArea", s.SentArea);
  }
  // A code without a word, such as 0, gets no MAILER key, and the next read leaves the type as it
  // finds it.
  std::string mailer = MailerTypeWord(s.MailerType);
  if (!mailer.empty()) ini->WriteString("MAILER", "MAILER", mailer);
  WriteDir(ini, "MAILER", "MailerPath", s.MailerPath);
  ini->WriteString("MAILBOX", "MAILBOX", MailboxTypeWord(s.MailboxType));
  WriteDir(ini, "MAILBOX", "MailBoxPath", s.MailboxPath);
}

void WriteFlagsAndLimits(const GlobalSettings& s, IniFile* ini) {
  if (s.LogLevel > 0) ini->WriteLong("ZLMFLAGS", "Loglevel", s.LogLevel);
  for (const FlagKey& f : kWrittenFlags) {
    // Only set flags are written. A cleared flag is expressed by the missing key, which reads as
    // off only if the record starts with that bit clear.
    if (s.OptionFlags & f.mask) ini->WriteString("ZLMFLAGS", f.key, "1");
  }
  // Must be left out entirely when off, because the reader takes any non-empty value as on.
  if (s.Debug) ini->WriteString("ZLMFLAGS", "Debug", "1");
  const char* l = "ZLMLIMITS";
  if (s.DupeDays > 0) ini->WriteLong(l, "DupeDays", s.DupeDays);
  if (s.DupeMaxSaveDays > 0) ini->WriteLong(l, "DupeMaxSaveDays", s.DupeMaxSaveDays);
  if (s.DupeMaxSaveMsgs > 0) ini->WriteLong(l, "DupeMaxSaveMsgs", s.DupeMaxSaveMsgs);
  if (s.MaxTime > 0) ini->WriteLong(l, "MaxTime", s.MaxTime);
  // These four sizes are written even when 0. Reading applies the bounds again, so a MaxPktSize of
  // 50000 is written as such and comes back as 100000.
  ini->WriteLong(l, "MaxMsgSize", s.MaxMsgSize);
  ini->WriteLong(l, "MaxPktSize", s.MaxPktSize);
  ini->WriteLong(l, "MaxZipSize", s.MaxZipSize);
  ini->WriteLong(l, "MinDiskSpace", s.MinDiskSpace);
  // Values up to 12 are not written and therefore read back as 0, not as the number held here.
  if (s.MaxFilesOpen > 12) ini->WriteLong(l, "MaxFilesOpen", s.MaxFilesOpen);
  if (s.HoldDays > 0) ini->WriteLong(l, "HoldDays", s.HoldDays);
}

}  // namespace

// Expects content without older keys, since switched-off flags and empty values are skipped rather
// than removed.
void WriteSettingsIni(const GlobalSettings& s, const ExportDefinition& def,
                      IniFile* ini) {
  WritePaths(s, ini);
  WriteNetmailMailerMailbox(s, ini);
  WriteFlagsAndLimits(s, ini);
  WriteText(ini, "AREAMGR", "AreaMgrMsgFrom", s.AreaMgrMsgFrom);
  // The two kill bits are written as separate keys here; the combined KILLAREAMGRNM is only read.
  if (s.AreaMgrFlags & kMgrKillAreaMgrMsg) {
    ini->WriteString("AREAMGR", "KillAreaMgrMsg", "1");
  }
  if (s.AreaMgrFlags & kMgrKillAreaMgrReq) {
    ini->WriteString("AREAMGR", "KillAreaMgrReq", "1");
  }
  if (s.AreaMgrFlags & kMgrSendStartMsg) {
    ini->WriteString("AREAMGR", "SendStartMsg", "1");
  }
  // Uses the same test as the reader: without a template the whole section is left out.
  if (!def.template_text.empty()) {
    ini->WriteString("AREAEXPORTDEF1", "Name", def.name);
    ini->WriteString("AREAEXPORTDEF1", "FileName", def.file_name);
    ini->WriteString("AREAEXPORTDEF1", "Template", def.template_text);
  }
}
