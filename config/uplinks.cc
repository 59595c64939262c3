/*
 * Converts uplink records to and from their stored forms: the INI file is read and written, the
 * older one-line format is only read. Both readers fill missing fields with defaults and cut the
 * manager name to 20 characters. WriteUplinkIni stores the fields under the same keys that
 * ReadUplinkIni looks up.
 */
#include "config/uplinks.h"

#include "baselib/zllib.h"
#include "msgstore/ini_file.h"

namespace {

// A missing key gives 0, which is how a section without ZONE comes to be skipped.
uint16_t Word(const IniFile& ini, const std::string& section, const char* key) {
  return static_cast<uint16_t>(ini.ReadLong(section, key, 0));
}

}  // namespace

std::vector<Uplink> ReadUplinkIni(const IniFile& ini) {
  std::vector<Uplink> list;
  for (const IniSection& section : ini.sections()) {
    const std::string& s = section.Name;
    Uplink u;
    u.Zone = Word(ini, s, "ZONE");
    if (u.Zone == 0) continue;
    (void)PARSEADDR(ini.ReadString(s, "AKA", ""), FtnAddress{}, u.Aka);
    std::string group = ini.ReadString(s, "GROUP", "");
    u.Group = group.empty() ? ' ' : group[0];
    u.Mgr = ini.ReadString(s, "MGR", "AreaMgr").substr(0, 20);
    u.EchoListFile = ini.ReadString(s, "ECHOLISTFILE", "");
    u.ReadLevel = Word(ini, s, "READLEVEL");
    u.WriteLevel = Word(ini, s, "WRITELEVEL");
    u.AreaMaxMsgs = Word(ini, s, "AREAMAXMSGS");
    u.AreaMinMsgs = Word(ini, s, "AREAMINMSGS");
    u.AreaDaysOld = Word(ini, s, "AREADAYSOLD");
    list.push_back(u);
  }
  return list;
}

// A comment or empty line leaves *u untouched, but a bad zone is found only after the old contents
// are wiped. The format has no area limits, so those stay 0.
bool ParseOldUplinkLine(std::string_view line, Uplink* u) {
  std::string text(line.substr(0, line.find(';')));
  text = TRIM(text);
  if (text.empty()) return false;
  // Fields 1 to 3 end at a blank or comma, later ones at commas only, so a manager name may hold
  // blanks: in "2,2:240/5800,A,Area Mgr" field 4 is "Area Mgr".
  const CharSet blank_comma = MakeCharSet(" ,");
  const CharSet comma = MakeCharSet(",");
  auto field = [&](int n, const CharSet& delims) {
    return TRIM(EXTRACTWORD(static_cast<uint8_t>(n), text, delims));
  };
  *u = Uplink{};
  if (!STR2WORD(field(1, blank_comma), u->Zone)) return false;
  (void)PARSEADDR(field(2, blank_comma), FtnAddress{}, u->Aka);
  std::string group = field(3, blank_comma);
  u->Group = group.empty() ? ' ' : group[0];
  u->Mgr = field(4, comma);
  if (u->Mgr.empty()) u->Mgr = "Areamgr";
  u->Mgr = u->Mgr.substr(0, 20);
  u->EchoListFile = field(5, comma);
  if (!STR2WORD(field(6, comma), u->ReadLevel)) u->ReadLevel = 0;
  if (!STR2WORD(field(7, comma), u->WriteLevel)) u->WriteLevel = 0;
  return true;
}

void WriteUplinkIni(const std::vector<Uplink>& uplinks, IniFile* ini) {
  int n = 0;
  for (const Uplink& u : uplinks) {
    std::string s = "UpLink" + std::to_string(++n);
    ini->WriteLong(s, "ZONE", u.Zone);
    ini->WriteString(s, "AKA", ADDRTOADDRSTR(u.Aka));
    // Group 0 becomes an empty string, since a one-character string would hold a NUL.
    ini->WriteString(s, "GROUP", u.Group != 0 ? std::string(1, u.Group) : "");
    ini->WriteString(s, "MGR", u.Mgr);
    ini->WriteString(s, "ECHOLISTFILE", u.EchoListFile);
    ini->WriteLong(s, "READLEVEL", u.ReadLevel);
    ini->WriteLong(s, "WRITELEVEL", u.WriteLevel);
    ini->WriteLong(s, "AREAMAXMSGS", u.AreaMaxMsgs);
    ini->WriteLong(s, "AREAMINMSGS", u.AreaMinMsgs);
    ini->WriteLong(s, "AREADAYSOLD", u.AreaDaysOld);
  }
}
