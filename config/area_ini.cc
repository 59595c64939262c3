// The area's section of zlmarea.ini: one section per area, named by its tag.

#include <limits>

#include "config/area.h"
#include "config/area_link_ini.h"
#include "msgstore/ini_file.h"

namespace {

// Ties a key of the INI section to one bit of the area's Flags.
struct AreaFlagKey {
  std::string_view key;
  uint32_t bit;
};

// WriteIni, ReadValues and KnownAreaKey all walk this table, so a flag added here is written, read
// and recognised at once.
constexpr AreaFlagKey kAreaFlagKeys[] = {
    {"KillSeenBy", AreaFlag::kKillSeenBy}, {"KillPath", AreaFlag::kKillPath},
    {"CorrectAka", AreaFlag::kCorrectAka}, {"CheckAka", AreaFlag::kCheckAka},
    {"Passive", AreaFlag::kPassive},       {"ImportSeenBy", AreaFlag::kImportSeenBy},
    {"ImportPath", AreaFlag::kImportPath}, {"ExcludeBBS", AreaFlag::kExcludeBbs},
    {"Mandatory", AreaFlag::kMandatory},   {"ReadOnly", AreaFlag::kReadOnly},
};

// Used only to recognise keys. A value that ReadValues learns to read must be added here too, or
// its key is reported as unknown.
constexpr std::string_view kAreaValueKeys[] = {
    "Nr",          "Path",      "Basetyp", "Group",     "Typ",      "Mainaka",   "Uplink", "Flags",
    "Writelevel",  "ReadLevel", "Maxmsgs", "Minmsgs",   "Daysold",  "LastRecvd", "Desc",   "Origin",
    "LastMsgRcvd", "Statdate",  "Flow",    "Todayflow", "RuleFile", "Linkcount", "Link",
};

constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();

bool KnownAreaKey(std::string_view key) {
  for (std::string_view k : kAreaValueKeys) {
    if (IniFile::SameName(k, key)) return true;
  }
  for (const AreaFlagKey& f : kAreaFlagKeys) {
    if (IniFile::SameName(f.key, key)) return true;
  }
  return false;
}

// The bounds are those of a 16-bit word, so the cast cuts nothing from a value within them.
uint16_t Word(const IniValueReader& in, std::string_view key) {
  return static_cast<uint16_t>(in.Number(key, 0, 65535));
}

}  // namespace

// Text keys with empty values are left out, as are an uplink without a zone and a zero
// LastMsgRcvd; the other values are written even when they are 0.
void Area::WriteIni(IniFile& ini) {
  const AreaRecord& r = record_;
  const std::string& s = r.AreaName;
  ini.WriteLong(s, "Nr", r.Nr);
  if (!r.Path.empty()) ini.WriteString(s, "Path", r.Path);
  ini.WriteChar(s, "Basetyp", IniCharValue(r.Basetyp));
  ini.WriteChar(s, "Group", IniCharValue(r.Group));
  ini.WriteChar(s, "Typ", IniCharValue(r.Typ));
  ini.WriteString(s, "Mainaka", ADDRTOADDRSTR(r.Mainaka));
  if (r.Uplink.zone > 0) ini.WriteString(s, "Uplink", ADDRTOADDRSTR(r.Uplink));
  // The INI number is signed: with bit 31 alone set this writes -2147483648, and ReadValues casts
  // it back to the same bits.
  ini.WriteLong(s, "Flags", static_cast<int32_t>(r.Flags));
  ini.WriteLong(s, "Writelevel", r.Writelevel);
  ini.WriteLong(s, "ReadLevel", r.ReadLevel);
  ini.WriteLong(s, "Maxmsgs", r.Maxmsgs);
  ini.WriteLong(s, "Minmsgs", r.Minmsgs);
  ini.WriteLong(s, "Daysold", r.Daysold);
  if (r.Typ == kAreaWithLastRecvd) ini.WriteLong(s, "LastRecvd", last_recvd_);
  if (!r.Desc.empty()) ini.WriteString(s, "Desc", r.Desc);
  if (!r.Origin.empty()) ini.WriteString(s, "Origin", r.Origin);
  if (r.LastMsgRcvd != 0) ini.WriteString(s, "LastMsgRcvd", DATETOSTRING(r.LastMsgRcvd));
  ini.WriteString(s, "Statdate", DATETOSTRING(r.Statdate));
  ini.WriteLong(s, "Flow", r.Flow);
  ini.WriteLong(s, "Todayflow", r.Todayflow);
  if (!r.RuleFile.empty()) ini.WriteString(s, "RuleFile", r.RuleFile);
  // Repeats the set bits of Flags as readable keys. Bits that are off get no line.
  for (const AreaFlagKey& f : kAreaFlagKeys) {
    if (TestFlag(f.bit)) ini.WriteString(s, f.key, "1");
  }
  ini.WriteLong(s, "Linkcount", links_.count());
  // The key repeats, hence AddString: three links give three Link lines, which ReadValues collects
  // with All.
  for (const Link* l : links_) ini.AddString(s, "Link", ADDRTOADDRSTR(l->address()));
  modified_ = false;
}

// Finds the section by name, while ReadIniSection is handed one directly, as when a whole file is
// loaded section by section. Both end in ReadValues.
void Area::ReadIni(const IniFile& ini, const std::string& section, LinkList* links) {
  IniValueReader in(ini, section, "zlmarea.ini", /*quote_values=*/true);
  ReadValues(in, links);
}

void Area::ReadIniSection(const IniSection& section, LinkList* links, std::string_view file_label) {
  IniValueReader in(section, file_label, /*quote_values=*/true);
  ReadValues(in, links);
}

void Area::ReadValues(const IniValueReader& in, LinkList* links) {
  // Without a link list the area is still read; its links count as missing.
  LinkList none(1, 1, ListOwnership::kRefers);
  if (links == nullptr) links = &none;
  AreaRecord& r = record_;
  // Kept to see at the end whether a key field changed.
  const std::string old_name = r.AreaName;
  const uint16_t old_nr = r.Nr;
  r.AreaName = STUPCASE(in.section().Name).substr(0, 60);
  bool missing = false;
  for (const std::string& text : in.All("LINK")) {
    FtnAddress a{};
    // A zone of 0 is refused like text that does not parse. The area itself is still read, without
    // this link.
    if (!PARSEADDR(text, FtnAddress{}, a) || a.zone == 0) {
      in.Problem("LINK: ung\x81ltige Adresse (\"" + text + "\")");
      missing = true;
      continue;
    }
    Link* l = links->FindByAddress(a);
    if (l == nullptr) {
      LogHook(-1, ADDRTOADDRSTR(a) + " nicht mehr in Config", 4);
      missing = true;
    } else if (!links_.Contains(l)) {
      (void)links_.Insert(l);
    }
  }
  // What the file claims, compared below with the links really connected. With Linkcount=3 and one
  // unknown address only 2 are connected, and both the count and the missing link are logged.
  r.Linkcount = Word(in, "LINKCOUNT");
  r.Nr = Word(in, "NR");
  r.Path = in.Text("PATH", 79);
  r.Basetyp = in.Char("BASETYP");
  r.Group = in.Char("GROUP");
  r.Typ = in.Char("TYP");
  // Without the key the area keeps the address it had. The two dates and the uplink are guarded in
  // the same way.
  if (!in.Raw("MAINAKA").empty()) r.Mainaka = in.Address("MAINAKA");
  r.Flags = static_cast<uint32_t>(in.Number("FLAGS", kI32Min, kI32Max));
  r.Writelevel = Word(in, "WRITELEVEL");
  r.ReadLevel = Word(in, "READLEVEL");
  r.Maxmsgs = Word(in, "MAXMSGS");
  r.Minmsgs = Word(in, "MINMSGS");
  r.Desc = in.Text("DESC", 60);
  r.Origin = in.Text("ORIGIN", 60);
  r.Daysold = Word(in, "DAYSOLD");
  // Depends on Typ, so it must come after TYP has been read; WriteIni uses the same condition.
  if (r.Typ == kAreaWithLastRecvd) last_recvd_ = in.Number("LASTRECVD", kI32Min, kI32Max);
  if (!in.Raw("STATDATE").empty()) r.Statdate = in.Date("STATDATE");
  if (!in.Raw("LASTMSGRCVD").empty()) r.LastMsgRcvd = in.Date("LASTMSGRCVD");
  r.Flow = in.Number("FLOW", kI32Min, kI32Max);
  r.Todayflow = in.Number("TODAYFLOW", kI32Min, kI32Max);
  r.RuleFile = in.Text("RULEFILE", 79);
  if (!in.Raw("UPLINK").empty()) r.Uplink = in.Address("UPLINK");
  // Silent when a link was missing, since that is logged already and the missing link may be the
  // uplink itself.
  if (r.Uplink.zone > 0 && !missing && links->FindByAddress(r.Uplink) == nullptr) {
    LogHook(-1, "Uplink f\x81r Area " + r.AreaName + " nicht vorhanden", 1);
  }
  // The keys only add to the number in FLAGS: Flags=0 with Passive=1 sets the bit, but a key that
  // is off does not clear one set by the number.
  for (const AreaFlagKey& f : kAreaFlagKeys) {
    if (in.Flag(f.key)) r.Flags |= f.bit;
  }
  in.ReportUnknownKeys(&KnownAreaKey);
  if (r.Linkcount != links_.count()) {
    LogHook(-1, "Link-Anzahl Fehler in Area " + r.AreaName, 1);
  }
  if (missing) {
    LogHook(-1, "ein oder mehrere Links wurden nicht gefunden " + r.AreaName, 4);
  }
  // An index can hold only listed areas. During a full load the areas are read before they are
  // inserted, so no rebuild is triggered.
  if ((r.AreaName != old_name || r.Nr != old_nr) && list_refs_ > 0) {
    ++g_area_key_generation;
  }
  modified_ = false;
}
