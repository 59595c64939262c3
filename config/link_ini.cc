// The link's section of zlmlink.ini: one section per link, named by its
// address. Values are never logged (the section holds passwords).

#include <limits>

#include "config/area_link_ini.h"
#include "config/link.h"
#include "msgstore/ini_file.h"

namespace {

// Each row ties an INI key to its bit in the flags word. WriteIni, ReadValues and KnownLinkKey all
// walk the same table, so a new flag needs just one new row.
struct LinkFlagKey {
  std::string_view key;
  uint32_t bit;
};

// In the order the writer puts them.
constexpr LinkFlagKey kLinkFlagKeys[] = {
    {"CheckPktPWD", LinkFlag::kCheckPktPwd}, {"ChangePwdOk", LinkFlag::kChangePwdOk},
    {"SendErrMsg", LinkFlag::kSendErrMsg},   {"Autocreate", LinkFlag::kAutocreate},
    {"ForwardMgr", LinkFlag::kForwardMgr},   {"PackNetmail", LinkFlag::kPackNetmail},
    {"PackHoldNet", LinkFlag::kPackHoldNet}, {"FillArcMail", LinkFlag::kFillArcMail},
    {"Autoconnect", LinkFlag::kAutoconnect}, {"Notify", LinkFlag::kNotify},
    {"FAttachOk", LinkFlag::kFAttachOk},     {"NewAreaInfo", LinkFlag::kNewAreaInfo},
    {"ArcMail060", LinkFlag::kArcMail060},   {"ReadOnly", LinkFlag::kReadOnly},
};

// Consulted by KnownLinkKey alone: the reader and the writer spell these keys out themselves. A
// value key added to them must be added here too, or the reader will count it as unknown. FLAGS is
// accepted on input but WriteIni does not produce it.
constexpr std::string_view kLinkValueKeys[] = {
    "sysop",   "comment",    "useaka",     "pktpwd",        "mgrpwd",
    "level",   "packer",     "group",      "arcmailstatus", "msgmailstatus",
    "Passive", "Capability", "MaxPktSize", "MaxZipSize",    "flow",
    "flowkb",  "StatDate",   "LastInDate", "FLAGS",
};

constexpr int32_t kMinPktSize = 100000;
constexpr int32_t kMinZipSize = 64000;

// Letters come out in the fixed order H, D, C, so hold plus crash gives "HC". A nibble with none
// of the three bits gives "N", so the value is not empty.
std::string StatusText(uint8_t nibble) {
  if (nibble == 0) return "N";
  std::string s;
  if (nibble & kFlavourHold) s += 'H';
  if (nibble & kFlavourDirect) s += 'D';
  if (nibble & kFlavourCrash) s += 'C';
  return s.empty() ? "N" : s;
}

// Inverse of StatusText. The letters may stand in any order; "N", an empty text and other letters
// set no bit and give 0.
uint8_t StatusFromText(std::string_view text) {
  const std::string up = STUPCASE(text);
  uint8_t n = 0;
  if (up.find('H') != std::string::npos) n |= kFlavourHold;
  if (up.find('D') != std::string::npos) n |= kFlavourDirect;
  if (up.find('C') != std::string::npos) n |= kFlavourCrash;
  return n;
}

bool KnownLinkKey(std::string_view key) {
  for (std::string_view k : kLinkValueKeys) {
    if (IniFile::SameName(k, key)) return true;
  }
  for (const LinkFlagKey& f : kLinkFlagKeys) {
    if (IniFile::SameName(f.key, key)) return true;
  }
  return false;
}

// A size limit: below the floor (and above 0) becomes the floor.
int32_t SizeLimit(int32_t value, int32_t floor) {
  // Zero passes through unchanged. With a floor of 64000, 1 becomes 64000 while 64000 and 70000
  // stay as they are.
  return value > 0 && value < floor ? floor : value;
}

}  // namespace

// Optional keys are written only when they carry something. No key is removed here, so a skipped
// key is absent only if the section did not hold it before.
void Link::WriteIni(IniFile& ini) {
  FoldByteCount();
  const LinkRecord& r = record_;
  const std::string s = ADDRTOADDRSTR(r.Address);
  ini.WriteString(s, "sysop", r.sysop);
  if (!r.comment.empty()) ini.WriteString(s, "comment", r.comment);
  ini.WriteString(s, "useaka", ADDRTOADDRSTR(r.useaka));
  ini.WriteString(s, "pktpwd", r.pktpwd);
  ini.WriteString(s, "mgrpwd", r.mgrpwd);
  ini.WriteLong(s, "level", r.level);
  ini.WriteChar(s, "packer", IniCharValue(r.packer));
  ini.WriteString(s, "group", r.group);
  // FlowStatus packs two statuses: the low nibble is for arcmail, the high one for msgmail. 0x21
  // gives StatusText a 1 here and a 2 on the next line.
  ini.WriteString(s, "arcmailstatus", StatusText(r.FlowStatus & 0x0F));
  ini.WriteString(s, "msgmailstatus", StatusText(r.FlowStatus >> 4));
  // The active bit is stored inverted, which matches ReadValues: it starts from an active link, so
  // a section without this key loads as active.
  if (!TestFlag(LinkFlag::kActive)) ini.WriteString(s, "Passive", "1");
  for (const LinkFlagKey& f : kLinkFlagKeys) {
    if (TestFlag(f.bit)) ini.WriteString(s, f.key, "1");
  }
  // Values other than 2 and 3 are written as "*", which ReadValues turns into 0.
  ini.WriteString(s, "Capability", r.Capability == 2 ? "2" : r.Capability == 3 ? "2+" : "*");
  ini.WriteLong(s, "MaxPktSize", r.MaxPktSize);
  ini.WriteLong(s, "MaxZipSize", r.MaxZipSize);
  if (r.flow > 0) ini.WriteLong(s, "flow", r.flow);
  if (r.flowkb > 0) ini.WriteLong(s, "flowkb", r.flowkb);
  if (r.StatDate != 0) ini.WriteString(s, "StatDate", DATETOSTRING(r.StatDate));
  if (r.LastInDate != 0) ini.WriteString(s, "LastInDate", DATETOSTRING(r.LastInDate));
  modified_ = false;
}

bool Link::ReadIni(const IniFile& ini, const std::string& section, std::string_view file_label) {
  IniValueReader in(ini, section, file_label, /*quote_values=*/false);
  return ReadValues(in);
}

bool Link::ReadIniSection(const IniSection& section, std::string_view file_label) {
  IniValueReader in(section, file_label, /*quote_values=*/false);
  return ReadValues(in);
}

// Fills a local record and replaces record_ only at the end, so a refused address leaves the link
// as it was. On success the whole record is replaced: a field not read here falls back to its
// LinkRecord default.
bool Link::ReadValues(const IniValueReader& in) {
  const std::string& section = in.section().Name;
  LinkRecord r;
  r.flags = LinkFlag::kActive;
  FtnAddress address{};
  if (!PARSEADDR(section, FtnAddress{}, address) || address.zone == 0) {
    in.Problem("ung\x81ltige Link-Adresse");
    return false;
  }
  r.Address = address;
  r.sysop = in.Text("SYSOP", 40);
  r.useaka = in.Address("USEAKA");
  r.pktpwd = STUPCASE(in.Text("PKTPWD", 9));
  r.mgrpwd = STUPCASE(in.Text("MGRPWD", 15));
  r.level = static_cast<uint16_t>(in.Number("LEVEL", 0, 65535));
  r.packer = in.Char("PACKER");
  r.group = in.Text("GROUP", 15);
  const uint8_t arc = StatusFromText(in.Text("ARCMAILSTATUS", 255));
  const uint8_t msg = StatusFromText(in.Text("MSGMAILSTATUS", 255));
  r.FlowStatus = static_cast<uint8_t>(arc | (msg << 4));
  const std::string flags = in.Raw("FLAGS");
  if (!flags.empty()) {
    int32_t v = 0;
    if (STR2LONG(flags, v)) {
      // The cast keeps the bit pattern, so a negative number can carry bit 31; -1 sets all 32
      // bits. The number replaces the whole word, the active bit included, so it must come before
      // Passive and the named keys. Those named keys can add bits to it but not clear any.
      r.flags = static_cast<uint32_t>(v);
    } else {
      in.Problem("FLAGS: kein Zahlenwert");
    }
  }
  if (in.Flag("PASSIVE")) r.flags &= ~LinkFlag::kActive;
  for (const LinkFlagKey& f : kLinkFlagKeys) {
    if (in.Flag(f.key)) r.flags |= f.bit;
  }
  const std::string cap = in.Raw("CAPABILITY");
  r.Capability = cap == "2" ? 2 : cap == "2+" ? 3 : 0;
  r.flow =
      in.Number("FLOW", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  r.flowkb =
      in.Number("FLOWKB", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  r.StatDate = in.Date("STATDATE");
  r.LastInDate = in.Date("LASTINDATE");
  r.comment = in.Text("COMMENT", 40);
  r.MaxPktSize =
      SizeLimit(in.Number("MAXPKTSIZE", 0, std::numeric_limits<int32_t>::max()), kMinPktSize);
  r.MaxZipSize =
      SizeLimit(in.Number("MAXZIPSIZE", 0, std::numeric_limits<int32_t>::max()), kMinZipSize);
  in.ReportUnknownKeys(&KnownLinkKey);
  // The addresses must be compared before record_ is overwritten. LinkList's address index watches
  // this generation counter, so a link held by a list has to raise it when its address changes, or
  // lookups could use the old key.
  const bool renamed = !(record_.Address == r.Address);
  record_ = std::move(r);
  if (renamed && list_refs_ > 0) ++g_link_key_generation;
  modified_ = false;
  return true;
}
