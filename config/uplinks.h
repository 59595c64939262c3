#pragma once

// Uplinks ("zlmuplnk.ini", older "ZLMUPLNK.CFG"): systems from which areas
// can be ordered, with the defaults of an area ordered from them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/address.h"

class IniFile;

struct Uplink {
  uint16_t Zone = 0;  // an uplink with zone 0 is not loaded from the INI file
  FtnAddress Aka{};
  char Group = 0;
  std::string Mgr;  // up to 20
  std::string EchoListFile;
  uint16_t ReadLevel = 0;
  uint16_t WriteLevel = 0;
  uint16_t AreaMaxMsgs = 0;
  uint16_t AreaMinMsgs = 0;
  uint16_t AreaDaysOld = 0;
};

// Every section in file order, whatever its name; sections without a zone
// (missing or 0) are skipped.
std::vector<Uplink> ReadUplinkIni(const IniFile& ini);
// One line of the old file; false for a line to skip (comment, empty, a
// zone that is no number).
bool ParseOldUplinkLine(std::string_view line, Uplink* uplink);
// Sections "UpLink1", "UpLink2", ... in list order.
void WriteUplinkIni(const std::vector<Uplink>& uplinks, IniFile* ini);
