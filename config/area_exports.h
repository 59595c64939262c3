#pragma once

// The area list written in the configuration formats of other programs:
// an AREAS.BBS list, TimEd and GoldED (old and 2.5) area configurations and
// a Squish area configuration. Each file is CP437 text with CR LF line ends
// and replaces the old one as a whole (name.tmp and a rename), so a failed
// export leaves the previous file as it was.

#include <cstdint>
#include <optional>
#include <string>

#include "baselib/zllib.h"

class AreaList;

// What the exports need besides the areas; TosserBase fills it from its
// settings and its netmail folder.
struct AreaExportContext {
  std::string program_name;
  std::string version;
  DayNumber today = 0;  // the header's date
  std::string HMBPath;
  std::string EzyMsgBase;
  std::string JamLog;
  std::string GoldEdCfg;  // named in the GoldED 2.5 log line
  char NetmailBaseType = 0;
  std::string NetmailPath;
  // Board of the open netmail base; none when no base is open.
  std::optional<uint16_t> netmail_board;
};

// The file contents, line ends included. TimEdConfigText logs the line for
// a netmail base-type letter it has no mark for.
std::string AreasBbsText(const AreaList& areas, const AreaExportContext& context);
std::string TimEdConfigText(const AreaList& areas, const AreaExportContext& context);
std::string GoldEdConfigText(const AreaList& areas, const AreaExportContext& context);
std::string GoldEd25ConfigText(const AreaList& areas, const AreaExportContext& context);
std::string SquishConfigText(const AreaList& areas);

// Log the export, write the file and return true when it was written.
// Nothing happens (false) for an empty file name; WriteAreasBbs also does
// nothing for an empty list. A file that cannot be written is logged as an
// error and the old one is kept.
bool WriteAreasBbs(const AreaList& areas, const std::string& file_name,
                   const AreaExportContext& context);
bool WriteTimEdConfig(const AreaList& areas, const std::string& file_name,
                      const AreaExportContext& context);
bool WriteGoldEdConfig(const AreaList& areas, const std::string& file_name,
                       const AreaExportContext& context);
bool WriteGoldEd25Config(const AreaList& areas, const std::string& file_name,
                         const AreaExportContext& context);
bool WriteSquishConfig(const AreaList& areas, const std::string& file_name);
