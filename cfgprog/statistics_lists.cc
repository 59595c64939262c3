// The traffic statistics lists of areas and links (AREASTAT.LST and
// LINKSTAT.LST), written by the batch commands STAT and LINKSTAT.

#include <cstdio>
#include <string>
#include <vector>

#include "baselib/dates.h"
#include "baselib/log_hook.h"
#include "cfgprog/config_editor.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/text_file.h"
#include "platform/dos_error.h"

namespace {

// This fills up but does not cut: a text longer than width is returned whole and pushes the
// columns after it to the right. Where the column must hold, the caller cuts it with substr.
std::string PadRight(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  // Results longer than 63 characters would be cut by snprintf. The helper is meant for single
  // number columns, not for names or whole lines.
  char buf[64];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

bool AreaInGroups(const Area& area, const std::string& groups) {
  // Apart from "*", groups is a set of single letters: group C is found in "ABC", and an empty set
  // matches no area.
  return groups == "*" || groups.find(area.record().Group) != std::string::npos;
}

// Writes the lines with CR LF ends; logs and returns false on failure.
bool WriteList(const std::string& file_name, const std::vector<std::string>& lines) {
  std::string content;
  for (const std::string& l : lines) content += l + "\r\n";
  const int error = WriteFileAtomic(file_name, content);
  if (error == 0) return true;
  LogHook(-1,
          "Fehler beim Schreiben von " + file_name + " (DOS-Fehler " + std::to_string(error) + ")",
          4);
  return false;
}

std::string Writer() { return g_program_name + " " + std::string(kProgramVersion); }

}  // namespace

void ConfigEditor::WriteAreaStatistics(const std::string& groups, const std::string& file_name) {
  // Without groups or a file name nothing is logged and an existing list stays as it is.
  if (groups.empty() || file_name.empty()) return;
  const DayNumber today = TODAY();
  LogHook(0, "Export Area Statistik (" + file_name + ")", 4);
  std::vector<std::string> lines{
      std::string(51, '-'),
      "Echomail-Statistik   generiert by " + Writer(),
      std::string(51, '-'),
      "",
      "Area                                 heute |  pro Tag  (gesamt / seit Tage)",
      std::string(43, '-') + "+" + std::string(31, '-')};
  if (area_list() != nullptr) {
    for (const Area* a : *area_list()) {
      const AreaRecord& r = a->record();
      // Both end days count, so statistics begun today give 1 and those begun nine days ago give
      // 10. A Flow of 25 over those 10 days shows as 2.5.
      const uint16_t days = static_cast<uint16_t>(today - r.Statdate + 1);
      if (!AreaInGroups(*a, groups) || r.Typ == 'B' || r.Typ == 'D') continue;
      // A statistics date in the future wraps the day count to 0: show no
      // rate rather than divide by it.
      const double per_day = days == 0 ? 0.0 : static_cast<double>(r.Flow) / days;
      // The name takes 35 columns and the number 7, which with the blank puts the bar under the
      // plus sign of the header, after 43 dashes.
      lines.push_back(PadRight(a->GetAreaName(), 35) + Format("%7d", r.Todayflow) + " | " +
                      Format("%7.1f", per_day) + "   (" + Format("%6d", r.Flow) + " / " +
                      std::to_string(days) + ")");
    }
  }
  (void)WriteList(file_name, lines);
}

void ConfigEditor::WriteLinkStatistics(const std::string& groups, const std::string& file_name) {
  if (file_name.empty()) return;
  LogHook(0, "Export Link Statistik (" + file_name + ")", 4);
  std::vector<std::string> lines{
      std::string(53, '-'),
      "Link-EchoMail-Statistik   generiert by " + Writer(),
      std::string(53, '-'),
      "",
      "Nodenummer              Name                         gesendete Msgs",
      std::string(69, '-')};
  // Starting at 1 keeps the division below defined when no link is chosen or all flows are 0.
  // Flows of 30 and 69 give a total of 100 and shares of 30.0 and 69.0 percent.
  double total = 1.0;
  // Two passes are needed because each share depends on the full total. The pointers are borrowed
  // from the link list, which must not change in between.
  std::vector<const Link*> chosen;
  if (link_list() != nullptr) {
    for (const Link* l : *link_list()) {
      if (!l->InGroups(groups)) continue;
      chosen.push_back(l);
      total += l->record().flow;
    }
  }
  for (const Link* l : chosen) {
    const LinkRecord& r = l->record();
    // Padding and then cutting makes the name exactly 25 wide. With 24 for the address and one
    // blank, the counts start at column 50, where the total line's 50 blanks end.
    lines.push_back(PadRight(ADDRTOADDRSTR(r.Address), 24) + PadRight(r.sysop, 25).substr(0, 25) +
                    " " + Format("%9d", r.flow) + "  (" + Format("%5.1f", r.flow / total * 100.0) +
                    "%)");
  }
  lines.push_back(std::string(69, '-'));
  lines.push_back(std::string(50, ' ') + Format("%9.0f", total) + "  (100.0%)");
  (void)WriteList(file_name, lines);
}
