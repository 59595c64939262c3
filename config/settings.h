#pragma once

// The settings record of the run object and the reading and writing of the
// main INI file "zelmor.ini". Directories are kept with a trailing "\" in
// the form the sysop wrote them (DOS or Linux paths); they are mapped to
// native paths only where a file is opened.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class IniFile;

// Defaults the run object sets before the INI file is read.
inline constexpr int32_t kDefaultMaxPktSize = 1000000;
inline constexpr int32_t kDefaultMaxZipSize = 1000000;
inline constexpr int32_t kDefaultMinDiskSpace = 10000000;

// Outbound style in the high byte of MailerType.
inline constexpr uint16_t kMailerFamilyAttach = 0x100;
inline constexpr uint16_t kMailerFamilyFlow = 0x200;

struct GlobalSettings {
  std::string Inbound;
  std::string UnsecInbound;
  std::string LocalInbound;
  std::string TmpInbound;
  std::string Outbound;
  std::string TmpOutbound;
  std::string HMBPath;
  std::string EzyMsgBase;
  std::string WorkPath;
  std::string LogPath;
  std::string SemaphorePath;
  std::string EchoTossLog;  // a file name, not normalised
  std::string JamLog;
  std::string ImportLog;  // a file name, not normalised
  std::string MailerPath;
  std::string MailboxPath;
  std::string PackerPath;
  std::string OS2PackerPath;
  std::string WinPackerPath;
  std::string AreasBBS;
  std::string TimEdCfg;
  std::string GoldEdCfg;
  std::string SquishCfg;
  uint16_t HoldDays = 0;
  uint16_t DupeDays = 0;
  uint16_t MaxTime = 0;
  uint32_t OptionFlags = 0;
  uint32_t AreaMgrFlags = 0;
  uint16_t MailerType = 0;
  uint16_t MailboxType = 0;
  bool Debug = false;
  uint16_t LogLevel = 0;
  bool NoZip = false;
  uint16_t MaxFilesOpen = 0;
  int32_t MaxMsgSize = 0;
  int32_t MaxPktSize = 0;
  int32_t MaxZipSize = 0;
  int32_t MinDiskSpace = 0;
  char NetmailBaseType = 0;
  std::string NetmailPath;
  int32_t DupeMaxSaveDays = 0;
  int32_t DupeMaxSaveMsgs = 0;
  uint16_t DefaultZone = 0;
  std::string SentArea;        // up to 60, upper case
  std::string AreaMgrMsgFrom;  // up to 60
};

// The user-defined area-list export (section AREAEXPORTDEF1).
struct ExportDefinition {
  std::string name;
  std::string file_name;
  std::string template_text;
};

// Looks a mailer or BBS word (any case) up in its table.
std::optional<uint16_t> MailerTypeFromWord(std::string_view word);
std::optional<uint16_t> MailboxTypeFromWord(std::string_view word,
                                            bool accept_telegard = true);
// The word written for a code; empty when the code is not in the table.
std::string MailerTypeWord(uint16_t code);
std::string MailboxTypeWord(uint16_t code);

// Strict signed 32-bit decimal conversion (the INI reader's rule): nullopt
// when the text is not a number.
std::optional<int32_t> ParseLong(std::string_view text);

// Everything of "zelmor.ini" except the own addresses, which the run object
// reads itself. The caller gives the configuration directory (with its
// trailing "\"); switch_debug is called when the file turns debug mode on.
struct SettingsReadContext {
  std::string config_dir;
  std::function<void()> switch_debug;
};
void ApplySettingsIni(const IniFile& ini, const SettingsReadContext& context,
                      GlobalSettings* settings, ExportDefinition* export_def);

// Writes every non-address key of the settings into an (empty) INI content,
// in the order and under the conditions of the rewrite.
void WriteSettingsIni(const GlobalSettings& settings,
                      const ExportDefinition& export_def, IniFile* ini);

// One row of the settings table: the section and key, the field it fills,
// how the value is parsed, and the bounds and default that apply.
enum class SettingParser : uint8_t {
  kDirectory,          // normalised; empty or missing: unchanged
  kDirectoryOrConfig,  // normalised; empty or missing: configuration dir
  kText,               // as written; empty or missing: unchanged
  kNumber,             // strict decimal; missing or no number: the default
  kOption,             // flag of OptionFlags
  kAreaMgrOption,      // flag of AreaMgrFlags
};

struct SettingRow {
  std::string_view section;
  std::string_view key;
  SettingParser parser;
  std::string GlobalSettings::*text = nullptr;
  int32_t GlobalSettings::*number = nullptr;  // 32-bit fields
  uint16_t GlobalSettings::*word = nullptr;   // 16-bit fields take the low bits
  int32_t min = 0;      // a value above 0 and below min becomes min (0: none)
  int32_t max = 0;      // a value above max becomes max (0: none)
  int32_t fallback = 0; // value of a missing number key
  uint32_t mask = 0;    // option bits
};
std::span<const SettingRow> SettingRows();
