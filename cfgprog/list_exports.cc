// The plain lists of the export menu: area tags, rule files, areas with at
// most one link, areas without traffic, and the links' password list
// (PASSWORD.LST) in a format the operator types.

#include <array>
#include <string>
#include <vector>

#include "baselib/address.h"
#include "baselib/dates.h"
#include "baselib/paths.h"
#include "baselib/log_hook.h"
#include "baselib/text.h"
#include "cfgprog/config_editor.h"
#include "cfgprog/group_dialogs.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/text_file.h"
#include "tui/event.h"
#include "tui/geometry.h"
#include "tui/message_box.h"

namespace {

// Turns the area list and the link list into lines of text and writes them to files the user
// names. The list builders only return lines, so they can be called without a dialog or a file;
// given a null list, they return no more than their fixed header. The Run functions ask first,
// then pass the builder's lines to a writer that joins them with CR LF and replaces the target in
// one step. A cancelled box or an empty answer ends a Run function before anything is written. The
// two statistics exports do only the asking here and leave the output to the editor.
constexpr size_t kMaxFormatWords = 5;
constexpr size_t kMaxWordLength = 40;

enum class WordKind { kText, kPassword, kAddress };

// words and kinds run in parallel: kinds[i] says how words[i] is printed. packet_password holds
// for the whole format, so one password word at most is filled, from either the packet or the
// manager password.
struct PasswordFormat {
  std::vector<std::string> words;
  std::vector<WordKind> kinds;
  bool packet_password = false;
};

std::string Upper(std::string s) {
  // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
  // char above 127 can have.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Splits the format at blanks and finds the placeholders. In "%pktpwd x %pwd" the password index
// goes from 0 to 2, so word 0 is printed literally, while packet_password stays set and word 2
// prints the packet password.
PasswordFormat ParseFormat(const std::string& format) {
  PasswordFormat f;
  const CharSet blank = MakeCharSet(" ");
  // Words after the fifth are dropped, placeholders too: "a b c d e f %AKA" gives five plain words
  // and no address.
  const size_t n = std::min<size_t>(WORDCOUNT(format, blank), kMaxFormatWords);
  // SIZE_MAX marks a placeholder that has not been seen.
  size_t password = SIZE_MAX, address = SIZE_MAX;
  for (size_t i = 0; i < n; ++i) {
    // EXTRACTWORD counts words from 1. The cap of five keeps the index well inside uint8_t.
    std::string w = EXTRACTWORD(static_cast<uint8_t>(i + 1), format, blank).substr(0, kMaxWordLength);
    const std::string up = Upper(w);
    // Only the start of the word is compared, so characters typed directly after a placeholder are
    // replaced together with it.
    if (up.rfind("%PKTPWD", 0) == 0) {
      password = i;
      f.packet_password = true;
    } else if (up.rfind("%PWD", 0) == 0) {
      password = i;
    } else if (up.rfind("%AKA", 0) == 0) {
      address = i;
    }
    f.words.push_back(std::move(w));
  }
  f.kinds.assign(f.words.size(), WordKind::kText);
  // The last word of each kind wins; earlier ones stay plain words.
  if (password != SIZE_MAX) f.kinds[password] = WordKind::kPassword;
  if (address != SIZE_MAX) f.kinds[address] = WordKind::kAddress;
  return f;
}

// "*" takes every area, including those without a group. Otherwise groups is a set of letters, and
// an area with group 0 is left out.
bool InGroups(const Area& a, const std::string& groups) {
  return groups == "*" || (a.record().Group != 0 && groups.find(a.record().Group) != std::string::npos);
}

// Only lengthens: a string already at or over the width comes back whole, so long names push the
// next column to the right.
std::string PadTo(std::string s, size_t width, char ch = ' ') {
  if (s.size() < width) s.append(width - s.size(), ch);
  return s;
}

std::string Writer() { return g_program_name + " " + std::string(kProgramVersion); }

}  // namespace

std::vector<std::string> AreaTagListLines(const AreaList* areas, const std::string& groups,
                                          bool descriptions) {
  std::vector<std::string> lines;
  if (areas == nullptr) return lines;
  for (const Area* a : *areas) {
    if (!InGroups(*a, groups)) continue;
    // With descriptions the name is padded to 35 columns: "ALPHA" gets 30 blanks before its text.
    lines.push_back(descriptions ? PadTo(a->GetAreaName(), 35) + a->record().Desc : a->GetAreaName());
  }
  return lines;
}

std::vector<std::string> AreaRuleListLines(const AreaList* areas, const std::string& groups,
                                           bool descriptions) {
  std::vector<std::string> lines;
  if (areas == nullptr) return lines;
  for (const Area* a : *areas) {
    const AreaRecord& r = a->record();
    // Areas without a rule file are skipped, so this list can be shorter than the tag list for the
    // same groups.
    if (!InGroups(*a, groups) || r.RuleFile.empty()) continue;
    const std::string rule = JUSTFILENAME(r.RuleFile);
    std::string line = PadTo(a->GetAreaName(), 35) + " ";
    line += descriptions ? PadTo(rule, 12) + " " + r.Desc : rule;
    lines.push_back(std::move(line));
  }
  return lines;
}

// Lists areas of type 'E' or '*' with no link or one link. The seven header lines come first, even
// when no area follows.
std::vector<std::string> SingleLinkListLines(const AreaList* areas, const std::string& groups,
                                             const DateTimeRec& now) {
  std::vector<std::string> lines{
      std::string(58, '-'), "0/1 Downlink-Echomail-Liste  generiert by " + Writer(),
      std::to_string(now.day) + "." + std::to_string(now.month) + "." + std::to_string(now.year),
      std::string(58, '-'), "", "+ Area   ( + --> in lokaler Msg-Base vorhanden)        Link",
      std::string(64, '-')};
  if (areas == nullptr) return lines;
  for (const Area* a : *areas) {
    const AreaRecord& r = a->record();
    const int32_t links = a->links().count();
    if ((r.Typ != 'E' && r.Typ != '*') || !InGroups(*a, groups) || links > 1) continue;
    // The plus sign marks areas with a message base of their own; base type 'P' gets blanks so the
    // columns still line up.
    std::string line = r.Basetyp == 'P' ? "  " : "+ ";
    line += PADCH(a->GetAreaName(), '.', 50);
    // At(0) is reached only with exactly one link, because areas with more were skipped above and
    // zero takes the other branch.
    line += links == 0 ? " 0 Links" : "   " + ADDRTOADDRSTR(a->links().At(0)->address());
    lines.push_back(std::move(line));
  }
  return lines;
}

// Only type 'E' counts here, unlike the single link list, which also takes '*'. Dates are day
// numbers, so plain subtraction gives days.
std::vector<std::string> NoTrafficListLines(const AreaList* areas, const std::string& groups,
                                            int32_t today) {
  std::vector<std::string> lines{
      std::string(51, '-'), "0 Traffic-Echomail-Liste  generiert by " + Writer(),
      std::string(51, '-'), "",
      "  Area  ( + -> in lokaler Msg-Base vorhanden)   ohne Traffik seit", std::string(65, '-')};
  if (areas == nullptr) return lines;
  for (const Area* a : *areas) {
    const AreaRecord& r = a->record();
    // Statistics from the last two days are too fresh to call an area quiet. With today at 20000,
    // a Statdate of 19998 is skipped and 19997 is listed.
    if (r.Typ != 'E' || !InGroups(*a, groups) || r.Flow != 0 || r.Statdate >= today - 2) continue;
    // 0 and -1 both mean that no message has arrived, so the days count from the statistics date.
    // With today at 20000, a Statdate of 19990 and LastMsgRcvd of -1 give 10; a LastMsgRcvd of
    // 19996 gives 4.
    const int32_t since = r.LastMsgRcvd == 0 || r.LastMsgRcvd == -1 ? r.Statdate : r.LastMsgRcvd;
    lines.push_back(std::string(r.Basetyp == 'P' ? "  " : "+ ") + PadTo(a->GetAreaName(), 49) +
                    std::to_string(today - since) + " Tagen");
  }
  return lines;
}

// Returns false after logging the error, so callers may ignore the result. An empty list still
// writes an empty file.
bool WriteExportList(const std::string& file_name, const std::vector<std::string>& lines) {
  std::string content;
  for (const auto& l : lines) content += l + "\r\n";
  const int error = WriteFileAtomic(file_name, content);
  if (error == 0) return true;
  LogHook(-1,
          "Fehler beim Schreiben von " + file_name + " (DOS-Fehler " + std::to_string(error) + ")",
          4);
  return false;
}

// Gives one line per link after the two header lines. A link without a usable password keeps its
// place as an empty line.
std::vector<std::string> PasswordListLines(const LinkList* links, const std::string& format) {
  const PasswordFormat f = ParseFormat(format);
  std::vector<std::string> lines{
      "; Passwordfile      created by " + g_program_name + " " + std::string(kProgramVersion), ";"};
  if (links == nullptr) return lines;
  for (const Link* l : *links) {
    const LinkRecord& r = l->record();
    std::string line;
    // The manager password alone is enough to print the line, even in a packet format; the
    // password word is then empty, as in "2:1/2  " for "%AKA %PKTPWD".
    if ((f.packet_password && !r.pktpwd.empty()) || !r.mgrpwd.empty()) {
      for (size_t i = 0; i < f.words.size(); ++i) {
        switch (f.kinds[i]) {
          case WordKind::kAddress:
            line += ADDRTOADDRSTR(r.Address);
            break;
          case WordKind::kPassword:
            line += f.packet_password ? r.pktpwd : r.mgrpwd;
            break;
          case WordKind::kText:
            line += f.words[i];
            break;
        }
        // The blank follows every word, the last one included, so each filled line ends in a
        // blank.
        line += ' ';
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Like WriteExportList, but with the file mode passed along.
bool WritePasswordList(const LinkList* links, const std::string& format,
                       const std::string& file_name) {
  std::string content;
  for (const auto& l : PasswordListLines(links, format)) content += l + "\r\n";
  // Passwords: a new file is readable by its owner only.
  const int error = WriteFileAtomic(file_name, content, 0600);
  if (error == 0) return true;
  LogHook(-1,
          "Fehler beim Schreiben von " + file_name + " (DOS-Fehler " + std::to_string(error) + ")",
          4);
  return false;
}

void RunPasswordListExport(ConfigEditor& editor) {
  // The default format stays in the box for editing; both boxes write the user's text back through
  // the pointer.
  std::string format = "PASSWORD %PWD %AKA";
  if (tui::InputBoxRect(tui::Rect(2, 9, 77, 18), "Ausgabe Format f\x81r Passwortfile",
                        "Platzhalter %PKTPWD %PWD %AKA", &format, 80) != tui::cmOK) {
    return;
  }
  std::string file_name = "password.lst";
  if (tui::InputBox("export Passwortliste", "in Datei ", &file_name, 64) != tui::cmOK) return;
  if (file_name.empty()) return;
  (void)WritePasswordList(editor.link_list(), format, file_name);
}

namespace {

// The groups for an export; empty means stop.
std::string ChooseGroups() { return SelectAreaGroups(10, 2, 0, "*"); }

// True only for a confirmed, non-empty name. The name passed in is the suggestion shown in the
// box.
bool AskFile(const std::string& title, const std::string& label, std::string* name) {
  return tui::InputBox(title, label, name, 64) == tui::cmOK && !name->empty();
}

}  // namespace

void RunAreaStatisticsExport(ConfigEditor& editor) {
  const std::string groups = ChooseGroups();
  std::string file = "areastat.lst";
  // The empty check stands first, so the file box does not open after the group choice was
  // stopped.
  if (groups.empty() || !AskFile("export AreasStatistik Gruppe:" + groups, "Dateiname", &file)) return;
  editor.WriteAreaStatistics(groups, file);
}

void RunLinkStatisticsExport(ConfigEditor& editor) {
  const std::string groups = ChooseGroups();
  std::string file = "linkstat.lst";
  if (groups.empty() || !AskFile("export LinkStatistik Gruppe:" + groups, "Dateiname", &file)) return;
  editor.WriteLinkStatistics(groups, file);
}

void RunAreaTagListExport(ConfigEditor& editor, bool rules) {
  const std::string groups = ChooseGroups();
  if (groups.empty()) return;
  std::string file = rules ? "arearule.lst" : "areatag.lst";
  const bool ok = AskFile(rules ? "export AreaRule-Liste" : "export AreaTag-List",
                          "f\x81r Gruppe " + groups, &file);
  // The question comes whatever the file box returned.
  const uint16_t answer = tui::MessageBox("mit Areabeschreibungen ?",
                                          tui::mfConfirmation | tui::mfYesNoCancel);
  if (!ok || answer == tui::cmCancel) return;
  // Cancel has already left, so anything but Yes here means a list without descriptions.
  const bool desc = answer == tui::cmYes;
  (void)WriteExportList(file, rules ? AreaRuleListLines(editor.area_list(), groups, desc)
                                    : AreaTagListLines(editor.area_list(), groups, desc));
}

void RunSingleLinkListExport(ConfigEditor& editor) {
  const std::string groups = ChooseGroups();
  if (groups.empty()) return;
  DateTimeRec now;
  // The date is taken before the file box opens, so the header shows the day the export was
  // started.
  GETACTDATETIME16(now);
  std::string file = "arealink.lst";
  if (!AskFile("Dateiname  0/1 Link Echolist", "f\x81r Gruppe " + groups, &file)) return;
  (void)WriteExportList(file, SingleLinkListLines(editor.area_list(), groups, now));
}

void RunNoTrafficListExport(ConfigEditor& editor) {
  const std::string groups = ChooseGroups();
  std::string file = "areaflow.lst";
  if (groups.empty() || !AskFile("export 0 Traffik Echolist", "f\x81r Gruppe " + groups, &file)) return;
  (void)WriteExportList(file, NoTrafficListLines(editor.area_list(), groups, TODAY()));
}
