// Area imports from other programs' area lists: an AREAS.BBS-style list
// and a Squish area configuration. They change the areas in memory; the
// area file is written when the lists are saved.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "baselib/address.h"
#include "baselib/log_hook.h"
#include "baselib/text.h"
#include "cfgprog/area_dialogs.h"
#include "cfgprog/config_editor.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/link.h"
#include "config/link_list.h"
#include "platform/path_map.h"

namespace {

// Reads two foreign list formats and turns each usable line into an area of the editor's list.
// Both importers load the file with OpenLines, strip comments, split the line with LineWords,
// check the tag, and find or create the area before filling its record. An existing area is
// updated in place, but its links are dropped and rebuilt from the line. An unusable line is
// skipped and the import goes on with the next.
std::string Trim(std::string s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Without a ';' find gives npos and substr keeps the whole line. Trim also removes the '\r' that
// the binary read leaves on lines from DOS files.
std::string NoComment(const std::string& line) { return Trim(line.substr(0, line.find(';'))); }

// The engine would refuse mail for such a tag; never create one.
bool UsableTag(const std::string& tag) {
  if (tag.empty()) return false;
  for (char c : tag) {
    const auto u = static_cast<unsigned char>(c);
    // The range test refuses blanks, control characters and bytes above 0x7E, so a tag with an
    // umlaut fails.
    if (u < 0x21 || u > 0x7E || std::string_view("[]=;,\"").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

Area* FindOrCreate(ConfigEditor& editor, const std::string& tag) {
  Area* area = FindAreaByTag(tag, &editor);
  if (area != nullptr) return area;
  auto fresh = std::make_unique<Area>();
  fresh->SetAreaName(tag.substr(0, 60));
  fresh->set_modified(true);
  // fresh keeps ownership until Insert succeeds. If the list refuses the area, it is deleted here
  // and the caller gets null; otherwise release() leaves it to the list.
  if (!editor.area_list()->Insert(fresh.get())) return nullptr;
  LogHook(0, "add Area " + fresh->GetAreaName(), 4);
  return fresh.release();
}

bool OpenLines(const std::string& file_name, const std::string& missing_text,
               std::vector<std::string>* lines) {
  const std::string path = zelmor::platform::MapPath(file_name).native;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    LogHook(-1, missing_text, 4);
    return false;
  }
  std::string line;
  while (std::getline(in, line)) lines->push_back(line);
  return true;
}

// Accepts a null link, so the result of a failed lookup can be passed straight in.
void ConnectTo(Area* area, Link* link, LinkList* links) {
  if (link != nullptr && links != nullptr) (void)area->Connect(link, links);
}

}  // namespace

// Expects base, tag and then link addresses. "$/sq/fido fido.test 2:240/5" gives tag FIDO.TEST,
// Basetyp 'S', Path "/sq/fido" and, if configured, that link.
void ImportAreasBbs(const std::string& file_name, ConfigEditor* editor) {
  if (editor == nullptr || editor->area_list() == nullptr) return;
  std::vector<std::string> lines;
  if (!OpenLines(file_name, LanguageText(10) + " " + file_name, &lines)) return;
  LinkList* links = editor->link_list();
  for (const std::string& raw : lines) {
    const std::string line = NoComment(raw);
    if (line.empty() || line == "=") continue;
    const std::vector<std::string> w = LineWords(line);
    if (w.size() < 2) continue;
    const std::string tag = STUPCASE(w[1]);
    if (!UsableTag(tag)) {
      LogHook(-1, "unzul\x84ssiger Areaname in " + file_name, 4);
      continue;
    }
    const std::string& first = w[0];
    // LineWords yields no empty words, so first[0] exists. An area already in the list passes even
    // with an unknown base: it keeps its base type and path, and its links are still renewed.
    const bool known_base = first[0] == '$' || first[0] == '!' || first[0] == 'P' ||
                            (first[0] >= '0' && first[0] <= '9');
    // An area made from such a line would have no base type at all.
    if (!known_base && FindAreaByTag(tag, editor) == nullptr) {
      LogHook(-1, "unbekannter Basetyp " + first + " f\x81r " + tag + " in " + file_name, 4);
      continue;
    }
    Area* area = FindOrCreate(*editor, tag);
    if (area == nullptr) continue;
    // Comes before the check for addresses, so a line with just base and tag leaves the area
    // without links.
    area->links().RemoveAll();
    AreaRecord& r = area->mutable_record();
    if (first[0] == '$' || first[0] == '!') {
      r.Basetyp = first[0] == '$' ? 'S' : 'J';
      r.Path = first.substr(1, 79);
      area->SetNr(0);
    } else if (first[0] >= '0' && first[0] <= '9') {
      r.Basetyp = 'H';
      uint16_t nr = 0;
      if (STR2WORD(first, nr)) {
        area->SetNr(nr);
        r.Path.clear();
      }
    } else if (first[0] == 'P') {
      r.Basetyp = 'P';
    }
    area->set_modified(true);
    if (w.size() < 3) continue;
    // A main address already set is kept. Otherwise the first own address in the zone of w[2]
    // wins: with own zones 1, 2, 2 and w[2] = 2:240/5 the loop stops at i = 2.
    if (r.Mainaka.zone == 0) {
      FtnAddress a{};
      (void)ADDRSTRTOADDR(w[2], a);
      for (int i = 1; i <= editor->AkaCount(); ++i) {
        FtnAddress own{};
        if (editor->GetAka(i, &own) && own.zone == a.zone) {
          r.Mainaka = own;
          break;
        }
      }
    }
    // Declared outside the loop and not reset, so each word is parsed into the address left by the
    // word before.
    FtnAddress a{};
    for (size_t i = 2; i < w.size() && links != nullptr; ++i) {
      (void)ADDRSTRTOADDR(w[i], a);
      for (Link* link : *links) {
        if (SAMEADDR(link->address(), a)) ConnectTo(area, link, links);
      }
    }
  }
  editor->area_list()->set_modified(true);
}

void ImportSquishAreas(const std::string& file_name, ConfigEditor* editor) {
  if (editor == nullptr || editor->area_list() == nullptr) return;
  std::vector<std::string> lines;
  if (!OpenLines(file_name, LanguageText(10) + " (" + file_name + ")", &lines)) return;
  LogHook(1, "", 4);
  LinkList* links = editor->link_list();
  for (const std::string& raw : lines) {
    std::string line = NoComment(raw);
    std::vector<std::string> w = LineWords(line);
    if (w.empty()) continue;
    const std::string head = STUPCASE(w[0]);
    if (head.rfind("NETAREA", 0) != 0 && head.rfind("ECHOAREA", 0) != 0) continue;
    char kind = 'E';
    // A bare keyword is cut off and the next word is the tag. A longer first word such as
    // ECHOAREA.X stays and is itself the tag, with kind 'E'.
    if (head == "NETAREA" || head == "ECHOAREA") {
      if (head == "NETAREA") kind = 'N';
      line = Trim(line.substr(w[0].size()));
    }
    w = LineWords(line);
    if (w.empty()) continue;
    const std::string tag = STUPCASE(w[0]);
    if (!UsableTag(tag)) {
      LogHook(-1, "unzul\x84ssiger Areaname in " + file_name, 4);
      continue;
    }
    Area* area = FindOrCreate(*editor, tag);
    if (area == nullptr) continue;
    area->links().RemoveAll();
    area->set_modified(true);
    AreaRecord& r = area->mutable_record();
    // The added blanks let " -$ " match at either end of the line. Erasing three of its four
    // characters leaves one blank as separator: " /sq/test -$ -P2:240/5 " becomes " /sq/test
    // -P2:240/5 ".
    std::string rest = " " + Trim(line.substr(w[0].size())) + " ";
    r.Typ = kind;
    const size_t sq = rest.find(" -$ ");
    if (sq != std::string::npos) {
      r.Basetyp = 'S';
      rest.erase(sq, 3);
    } else {
      r.Basetyp = 'N';
    }
    rest = Trim(rest);
    w = LineWords(rest);
    // A Linux path ("/var/spool/sq/test") is a path as well.
    if (rest.find_first_of("\\/") != std::string::npos && !w.empty() && w[0][0] != '-') {
      std::string path = w[0];
      const char sep = path.find('\\') == std::string::npos ? '/' : '\\';
      // Basetyp 'N' gets a closing separator in the style the path already uses: "/var/msg"
      // becomes "/var/msg/". A Squish path stays as written.
      if (r.Basetyp == 'N' && path.back() != sep) path += sep;
      r.Path = path.substr(0, 79);
      rest = Trim(rest.substr(w[0].size()));
    } else {
      r.Basetyp = 'P';
    }
    // A path found above is already cut from rest, so a "-p" inside a directory name is not taken
    // for the option.
    const size_t p = STUPCASE(rest).find("-P");
    if (p != std::string::npos) {
      const std::vector<std::string> addrs = LineWords(rest.substr(p + 2));
      // For kind 'N' the first address becomes the main address; for 'E' the addresses are links
      // to connect.
      if (kind == 'N') {
        FtnAddress a{};
        if (!addrs.empty() && ADDRSTRTOADDR(addrs[0], a) && a.zone != 0) r.Mainaka = a;
      } else {
        FtnAddress a{};
        for (const std::string& word : addrs) {
          (void)ADDRSTRTOADDR(word, a);
          ConnectTo(area, editor->FindLink(a), links);
        }
      }
    }
    // Falls back to an own address chosen for the first link. Kind 'N' connects no links here, so
    // it does not reach this.
    if (r.Mainaka.zone == 0 && area->links().count() > 0) {
      FtnAddress aka{};
      if (editor->SelectAka(area->links().At(0)->address(), &aka)) r.Mainaka = aka;
    }
  }
  editor->area_list()->set_modified(true);
}

// Runs of blanks and tabs count as one separator, and the test i > start drops the empty piece
// after trailing blanks.
std::vector<std::string> LineWords(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}
