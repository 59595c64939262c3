/*
 * Turns the area list into text for five foreign configuration formats and writes each one to
 * disk. For each format a text function walks the list and has a line helper render one area,
 * choosing keywords and location by the area's Typ and Basetyp letters. The Write functions check
 * the file name, log the export, build the whole text in memory and pass it to WriteExportFile,
 * which replaces the old file. The areas are only read, and settings arrive through
 * AreaExportContext, so the text can be produced without touching a file.
 */
#include "config/area_exports.h"

#include <optional>
#include <string_view>

#include "config/area.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/link.h"
#include "msgstore/file_tools.h"
#include "msgstore/ini_file.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr int32_t kTextWriting = 1002;  // "writing ..." of the language file

void Log(int16_t level, const std::string& text, uint16_t detail) {
  LogHook(level, text, detail);
}

// Adds the CR LF itself, so the line helpers return their text without an ending.
void AddLine(std::string* out, std::string_view line) {
  out->append(line);
  out->append(kLineEnd);
}

// "; created by <program> <version>   dd.mm.yy" and ";".
void AddHeader(std::string* out, const AreaExportContext& context) {
  AddLine(out, "; created by " + context.program_name + " " + context.version + "   " +
                   DATETOSTRING(context.today));
  AddLine(out, ";");
}

// The description between quotes, with a blank on either side.
std::string QuotedDescription(const AreaRecord& r) {
  // The tag stands in for a missing description, so the quotes do not end up empty for a named
  // area.
  const std::string& text = r.Desc.empty() ? r.AreaName : r.Desc;
  return " \"" + text + "\" ";
}

std::string MainAkaText(const AreaRecord& r) { return ADDRTOADDRSTR(r.Mainaka); }
// Zone 0 marks an area without a main address; callers then leave it out or write a placeholder.
bool HasMainAka(const AreaRecord& r) { return r.Mainaka.zone != 0; }

std::string Number(uint16_t n) { return std::to_string(n); }
std::string Number3(uint16_t n) { return LEFTPAD(std::to_string(n), 3); }

// The address written relative to the one before it in the line. The zone
// is left out within the same zone; the net only within the same zone and
// net, since a bare node number is read in the zone and net before it.
std::string ShortAddress(const FtnAddress& a, const FtnAddress& before) {
  // After 2:240/100, the address 2:240/200 becomes "200", 2:241/5 becomes "241/5" and 1:100/1
  // stays whole. The zone test must come first, because equal net numbers in different zones are
  // different nets.
  std::string text = ADDRTOADDRSTR(a);
  if (a.zone != before.zone) return text;
  const char cut = a.net == before.net ? '/' : ':';
  const size_t at = text.find(cut);
  return at == std::string::npos ? text : text.substr(at + 1);
}

std::string AreasBbsLinks(const Area& area) {
  std::string text;
  // Starting from zone 0 makes the first link of a line come out in full, as there is nothing
  // before it to be relative to.
  FtnAddress before{};
  for (const Link* link : area.links()) {
    text += ShortAddress(link->address(), before) + " ";
    // Moves on with every link, because the reader resolves a short address against its direct
    // neighbour and not against the first one.
    before = link->address();
  }
  return text;
}

// The directory of a one-file-per-message base. The base itself takes its
// path as a directory whether or not it ends in a separator, so the
// separator is made sure of before the directory part is taken.
std::string MsgDirectory(const Area& area) {
  return JUSTPATHNAME(NormalizeDirectory(area.GetBasePath()));
}

// Location of an area in AREAS.BBS; nullopt for base kinds left out.
std::optional<std::string> AreasBbsLocation(const Area& area) {
  const AreaRecord& r = area.record();
  // The first character tells the kinds apart: "!" for Jam, "$" for Squish, a bare number for a
  // Hudson or Ezycom board. Other letters, 'N' among them, make AreasBbsText skip the area.
  switch (r.Basetyp) {
    case 'P':
      return std::string("P");
    case 'J':
      return "!" + area.GetBasePath();
    case 'H':
    case 'E':
      return Number(r.Nr);
    case 'S':
      return "$" + area.GetBasePath();
    default:
      return std::nullopt;
  }
}

std::string TimEdNetmailMark(const AreaExportContext& context) {
  switch (context.NetmailBaseType) {
    case 'J':
      return " -J";
    case 'S':
      return " -$";
    case 'H':
      // With no netmail base open the board is written as 0.
      return " " + Number(context.netmail_board.value_or(0)) + " -H";
    case 'E':
    // These two need no mark and are not logged; only an unknown letter reaches the log line
    // below.
    case 'N':
      return {};
    default:
      Log(-1, "unbekanntes Netmailfolder Format fuer Timed", 4);
      return {};
  }
}

std::string TimEdAreaLine(const Area& area) {
  const AreaRecord& r = area.record();
  // The keywords are padded to nine characters so that the columns line up. Bad and duplicate
  // areas fall under EchoArea along with the rest.
  std::string line = r.Typ == 'L'   ? "LocalArea"
                     : r.Typ == 'N' ? "NetArea  "
                                    : "EchoArea ";
  line += QuotedDescription(r) + r.AreaName;
  // Base letters without a case here add no location, and the line goes on with the address.
  switch (r.Basetyp) {
    case 'J':
      line += " " + area.GetBasePath() + " -J";
      break;
    case 'H':
      line += " " + Number(r.Nr) + " -H";
      break;
    case 'N':
      line += " " + MsgDirectory(area);
      break;
    case 'S':
      line += " " + area.GetBasePath() + " -$";
      break;
    default:
      break;
  }
  if (HasMainAka(r)) line += " -P" + MainAkaText(r);
  return line;
}

std::string GoldEdAreaLine(const Area& area) {
  const AreaRecord& r = area.record();
  // Only two kinds exist in this format, so local, bad and duplicate areas count as 'E'.
  const char kind = r.Typ == 'N' ? 'N' : 'E';
  std::string line = "AREA " + r.AreaName + QuotedDescription(r);
  // Joins format and kind into one word: a Jam echo area gives "JE" and its path, a netmail
  // directory "FN" and its path.
  auto located = [&](char format, const std::string& where) {
    line += format;
    line += kind;
    line += " " + where;
  };
  switch (r.Basetyp) {
    case 'J':
      located('J', area.GetBasePath());
      break;
    case 'H':
      located('H', Number3(r.Nr));
      break;
    case 'E':
      located('E', Number3(r.Nr));
      break;
    case 'N':
      located('F', MsgDirectory(area));
      break;
    case 'S':
      located('M', area.GetBasePath());
      break;
    default:
      break;
  }
  if (HasMainAka(r)) line += " " + MainAkaText(r);
  return line;
}

std::string GoldEd25Kind(char typ) {
  switch (typ) {
    case 'N':
      return "Net";
    case 'L':
      return "Local";
    default:
      return "Echo";
  }
}

// A group letter that is no printable character would put a control byte
// into the file; GoldED reads "0" as "no group".
char GoldEd25Group(char group) {
  // The unsigned cast matters where char is signed: a letter above 0x7F would be negative there
  // and be replaced by '0'.
  return static_cast<unsigned char>(group) <= 0x20 ? '0' : group;
}

// The order is tag, description, group, kind, base format with location, address, attributes. A
// Jam echo area TEST in group A reads: AREADEF TEST "Text"  A Echo Jam path 2:240/1 (Loc).
std::string GoldEd25AreaLine(const Area& area) {
  const AreaRecord& r = area.record();
  const std::string kind = GoldEd25Kind(r.Typ);
  std::string line = "AREADEF " + r.AreaName + QuotedDescription(r) + " ";
  line += GoldEd25Group(r.Group);
  line += " " + kind;
  switch (r.Basetyp) {
    case 'J':
      line += " Jam " + area.GetBasePath();
      break;
    case 'H':
      line += " Hudson " + Number3(r.Nr);
      break;
    case 'E':
      // Ezycom is the one format here that repeats the kind before the board number.
      line += " Ezycom " + kind + " " + Number3(r.Nr);
      break;
    case 'N':
      line += " Fido " + MsgDirectory(area);
      break;
    case 'S':
      line += " Squish " + area.GetBasePath();
      break;
    default:
      break;
  }
  // A dot holds the place of a missing address, so that "(Loc)" is not read in its position.
  line += HasMainAka(r) ? " " + MainAkaText(r) + " (Loc)" : " . (Loc)";
  return line;
}

// Types without a keyword, such as local or inactive, return nullopt, and the area is left out of
// the file.
std::optional<std::string> SquishKeyword(char typ) {
  switch (typ) {
    case 'N':
      return std::string("NetArea");
    case 'E':
      return std::string("EchoArea");
    case 'B':
      return std::string("BadArea");
    case 'D':
      return std::string("DupeArea");
    default:
      return std::nullopt;
  }
}

std::optional<std::string> SquishAreaLine(const Area& area) {
  const AreaRecord& r = area.record();
  const std::optional<std::string> keyword = SquishKeyword(r.Typ);
  if (!keyword) return std::nullopt;
  // An empty string and a null pointer differ here: 'N' is a valid base that needs no switch,
  // while null means the base kind cannot be listed and drops the area.
  const char* format = r.Basetyp == 'S'   ? "-$ "
                       : r.Basetyp == 'P' ? "-0 "
                       : r.Basetyp == 'N' ? ""
                                          : nullptr;
  if (format == nullptr) return std::nullopt;
  // Normalizing and then cutting the last character gives the same text whether or not Path ended
  // in a separator. The test for empty is needed because pop_back on an empty string is undefined.
  std::string dir = NormalizeDirectory(r.Path);
  if (!dir.empty()) dir.pop_back();
  // The blanks between the padded columns keep the fields apart even when one fills its whole
  // width.
  std::string line = PAD(*keyword, 15) + " " + PAD(r.AreaName, 20) + " " + PAD(dir, 15) + " " +
                     format;
  if (!area.links().empty()) {
    // The switch is joined to the first address and the others follow after blanks, as in
    // "-p2:240/1 2:240/2 ". Addresses are written in full here, unlike in AREAS.BBS.
    line += "-p";
    for (const Link* link : area.links()) line += ADDRTOADDRSTR(link->address()) + " ";
  }
  return line;
}

// Replaces the file; false (logged as an error) when it could not be
// written, the old file then being kept.
bool WriteExportFile(const std::string& file_name, const std::string& text,
                     const std::string& failure_line, uint16_t detail) {
  if (ReplaceFileAtomically(file_name, text) == 0) return true;
  Log(-1, failure_line, detail);
  return false;
}

std::string CannotCreate(std::string_view what, const std::string& file_name) {
  return std::string(what) + " <" + file_name + "> kann nicht erstellen";
}

}  // namespace

std::string AreasBbsText(const AreaList& areas, const AreaExportContext& context) {
  std::string out;
  AddHeader(&out, context);
  AddLine(&out, "=");
  for (const Area* area : areas) {
    const std::optional<std::string> location = AreasBbsLocation(*area);
    if (!location) continue;
    // Location and tag are padded together to 40 columns, so the link lists start in the same
    // column as long as the two fit.
    AddLine(&out, PAD(*location + " " + area->record().AreaName, 40) + "  " +
                      AreasBbsLinks(*area));
  }
  return out;
}

std::string TimEdConfigText(const AreaList& areas, const AreaExportContext& context) {
  std::string out;
  AddHeader(&out, context);
  // This line is written whatever the netmail settings are, whereas the GoldED formats add theirs
  // only for a path with base type 'N'.
  AddLine(&out, "NetArea \"NetFolder\" NetFolder " + context.NetmailPath +
                    TimEdNetmailMark(context) + " -Apk");
  AddLine(&out, ";");
  for (const Area* area : areas) AddLine(&out, TimEdAreaLine(*area));
  return out;
}

std::string GoldEdConfigText(const AreaList& areas, const AreaExportContext& context) {
  std::string out;
  AddHeader(&out, context);
  // Settings left empty get no line, so no keyword stands without a value.
  if (!context.HMBPath.empty()) AddLine(&out, "HUDSONPATH " + context.HMBPath);
  if (!context.EzyMsgBase.empty()) AddLine(&out, "EZYCOMMSGBASE " + context.EzyMsgBase);
  if (!context.NetmailPath.empty() && context.NetmailBaseType == 'N') {
    AddLine(&out, "AREA NETMAIL \"Netmail\" FN " + context.NetmailPath + " PVT");
  }
  for (const Area* area : areas) AddLine(&out, GoldEdAreaLine(*area));
  return out;
}

std::string GoldEd25ConfigText(const AreaList& areas, const AreaExportContext& context) {
  std::string out;
  AddHeader(&out, context);
  if (!context.HMBPath.empty()) {
    AddLine(&out, "HUDSONPATH  " + context.HMBPath);
    // Both keywords take the same directory.
    AddLine(&out, "HUDSONSYSPATH " + context.HMBPath);
  }
  if (!context.JamLog.empty()) AddLine(&out, "JAMPATH " + context.JamLog);
  if (!context.EzyMsgBase.empty()) AddLine(&out, "EZYCOMMSGBASE " + context.EzyMsgBase);
  if (!context.NetmailPath.empty() && context.NetmailBaseType == 'N') {
    AddLine(&out, "AREADEF NETMAIL \"Netmail\" 0 Net Fido " + context.NetmailPath + " . " +
                      " (Loc Pvt)");
  }
  for (const Area* area : areas) AddLine(&out, GoldEd25AreaLine(*area));
  return out;
}

// Has no header, so a list in which no area qualifies gives an empty text, and WriteSquishConfig
// still writes it.
std::string SquishConfigText(const AreaList& areas) {
  std::string out;
  for (const Area* area : areas) {
    if (std::optional<std::string> line = SquishAreaLine(*area)) AddLine(&out, *line);
  }
  return out;
}

bool WriteAreasBbs(const AreaList& areas, const std::string& file_name,
                   const AreaExportContext& context) {
  // The empty-list test protects an existing AREAS.BBS from being replaced by a bare header. The
  // other exports have no such test.
  if (file_name.empty() || areas.empty()) return false;
  // Logged before the attempt, so a failed export shows this line and then the error.
  Log(0, LanguageText(kTextWriting) + " (" + file_name + ")", 0);
  return WriteExportFile(file_name, AreasBbsText(areas, context),
                         CannotCreate("AREAS.BBS", file_name), 0);
}

bool WriteTimEdConfig(const AreaList& areas, const std::string& file_name,
                      const AreaExportContext& context) {
  if (file_name.empty()) return false;
  Log(0, LanguageText(kTextWriting) + " TimEd Config (" + file_name + ")", 4);
  return WriteExportFile(file_name, TimEdConfigText(areas, context),
                         CannotCreate("TimEd Config", file_name), 4);
}

bool WriteGoldEdConfig(const AreaList& areas, const std::string& file_name,
                       const AreaExportContext& context) {
  if (file_name.empty()) return false;
  Log(0, LanguageText(kTextWriting) + " GoldEd Config", 4);
  return WriteExportFile(file_name, GoldEdConfigText(areas, context),
                         CannotCreate("GoldEd Config", file_name), 4);
}

bool WriteGoldEd25Config(const AreaList& areas, const std::string& file_name,
                         const AreaExportContext& context) {
  if (file_name.empty()) return false;
  // GoldEdCfg appears in this message only; the file written, and named on failure, is file_name.
  Log(0, LanguageText(kTextWriting) + " GoldEd 2.5 Config (" + context.GoldEdCfg + ")", 4);
  return WriteExportFile(file_name, GoldEd25ConfigText(areas, context),
                         CannotCreate("GoldEd 2.5 Config", file_name), 4);
}

bool WriteSquishConfig(const AreaList& areas, const std::string& file_name) {
  if (file_name.empty()) return false;
  Log(0, LanguageText(kTextWriting) + " Squish Config (" + file_name + ")", 4);
  return WriteExportFile(file_name, SquishConfigText(areas),
                         CannotCreate("Squish Config", file_name), 4);
}
