// Areas and their message bases: opening within the open-file budget,
// giving new areas their base, and finding the area of a base.

#include "config/area.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/tosser_base.h"
#include "engine/mail_processor.h"
#include "engine/toss_engine.h"
#include "msgstore/file_tools.h"
#include "msgstore/msg_factory.h"
#include "platform/same_path.h"

namespace {

constexpr int kMaxJamNameTries = 19;
constexpr uint16_t kMaxHudsonBoard = 200;
constexpr uint16_t kMaxEzycomBoard = 1536;

void Log(int16_t level, const std::string& text, uint16_t detail) {
  LogHook(level, text, detail);
}

// Reaching the limit exactly is allowed: with a limit of 20 and 17 files open, 3 more fit and 4
// don't.
bool OverBudget(const TosserBase& run, uint16_t extra) {
  return g_open_file_count + extra > run.settings().MaxFilesOpen;
}

// The first 8 letters and digits of the tag.
std::string BaseNameOfTag(std::string_view tag) {
  std::string name;
  for (char c : STUPCASE(tag)) {
    if (name.size() >= 8) break;
    // Other characters are skipped, not replaced: FIDO.TEST_1 gives FIDOTEST.
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) name += c;
  }
  return name;
}

// The n-th replacement name when the first one is taken.
std::string AlternativeBaseName(const std::string& name, int n, uint16_t board) {
  // Up to n = 15 the name keeps the first four characters of the tag. Later ones use the clock,
  // masked because a day has more seconds than 16 bits hold.
  if (n < 16) return name.substr(0, 4) + HEXW(static_cast<uint16_t>(n));
  return HEXW(static_cast<uint16_t>(SECOFDAY() & 0xFFFF)) + HEXW(board);
}

// Opened just so that the board comes into being, then closed again.
void CreateBoard(char type, const std::string& path, uint16_t board) {
  std::unique_ptr<MsgBase> base = OpenOrCreateMsgBase(type, path, board);
  (void)CloseMsgBase(base);
}

}  // namespace

// The caller owns the base. Null means that the area has no usable type, path or board number, or
// that opening failed.
std::unique_ptr<MsgBase> TossEngine::OpenAreaBase(Area* area) {
  if (area == nullptr) return nullptr;
  const AreaRecord& r = area->record();
  const std::string path = area->GetBasePath();
  if (static_cast<unsigned char>(r.Basetyp) < 'A' || path.empty()) return nullptr;
  if ((r.Basetyp == 'H' || r.Basetyp == 'E') && r.Nr == 0) return nullptr;
  if (OverBudget(run_, kFilesPerBase)) {
    (void)run_.CloseLinkPackets(kFilesPerBase, nullptr);
    // Area bases are closed only if closing link packets did not free enough. The open below is
    // tried in either case.
    if (OverBudget(run_, kFilesPerBase)) (void)run_.CloseAreaBases(kFilesPerBase, area);
  }
  std::unique_ptr<MsgBase> base = OpenMsgBase(r.Basetyp, path, r.Nr);
  if (base == nullptr) return nullptr;
  // The area's own address decides the zone, then its uplink; with neither, the base keeps its
  // default.
  if (r.Mainaka.zone != 0) {
    base->SetDefaultZone(r.Mainaka.zone);
  } else if (r.Uplink.zone != 0) {
    base->SetDefaultZone(r.Uplink.zone);
  }
  return base;
}

void TossEngine::CreateBaseFiles(Area* area) {
  // Runs just for an area that has a group and no number yet, so a numbered area is left as it is.
  if (area == nullptr || area->record().Nr != 0 ||
      static_cast<unsigned char>(area->record().Group) <= ' ') {
    return;
  }
  run_.LoadGroups();
  if (!run_.groups()) {
    Log(0, LanguageText(2802), 1);
    return;
  }
  const AreaGroup* group = run_.groups()->Find(area->record().Group);
  if (group == nullptr) return;
  if (g_debug && group->StartArea == 0) Log(0, LanguageText(2803), 1);
  const char type = group->AreaBaseTyp;
  if (static_cast<unsigned char>(type) <= ' ') {
    if (g_debug) Log(0, LanguageText(2804), 1);
    return;
  }
  if ((type == 'J' || type == 'S') && group->AreaPath.size() < 2) {
    if (g_debug) Log(0, LanguageText(2805), 1);
    return;
  }
  if (group->StartArea > 0) {
    // Takes the first free number from StartArea up: with 100 and 101 in use it is 102. If the
    // search reaches 65534, the number stays 0.
    uint16_t n = group->StartArea;
    while (n < 65534 && FindAreaByNumber(n, &run_) != nullptr) ++n;
    if (n < 65534) area->SetNr(n);
  }
  AreaRecord& r = area->mutable_record();
  area->set_modified(true);
  // Must be set before the name search below, because OpenAreaBase reads type and path from this
  // same record.
  r.Basetyp = type;
  // A group without an uplink of its own keeps the area's (one ordered
  // from an uplink).
  if (group->UpLink.zone != 0) r.Uplink = group->UpLink;
  switch (type) {
    case 'H':
    case 'E': {
      const bool hudson = type == 'H';
      const uint16_t max = hudson ? kMaxHudsonBoard : kMaxEzycomBoard;
      // A number of 0 or above the format's limit turns the area back to type P, and no board is
      // created.
      if (r.Nr == 0 || r.Nr > max) {
        r.Basetyp = 'P';
        Log(-1, LanguageText(hudson ? 2806 : 2807), hudson ? 4 : 255);
      } else {
        CreateBoard(type, area->GetBasePath(), r.Nr);
      }
      break;
    }
    case 'J':
    case 'S': {
      const std::string dir = NormalizeDirectory(group->AreaPath);
      const std::string name = BaseNameOfTag(r.AreaName);
      // A tag without letters or digits gives no name of its own; it is
      // treated as taken, so the area gets the first generated one.
      int first = 0;
      if (name.empty()) first = 1;
      r.Path = (dir + (name.empty() ? AlternativeBaseName(name, first, r.Nr) : name)).substr(0, 79);
      int tries = 1 + first;
      for (int n = first;; ++n) {
        // A base that opens means the name is taken; null ends the search with the current path.
        // No base is created here.
        std::unique_ptr<MsgBase> existing = OpenAreaBase(area);
        if (existing == nullptr) break;
        (void)CloseMsgBase(existing);
        // At most 19 names: the tag's own and 18 generated ones. An empty name starts with tries
        // at 2 and so gets the 18 generated ones.
        if (tries >= kMaxJamNameTries) {
          Log(-1, "Autocreate von " + r.AreaName + " fehlgeschlagen", 4);
          Log(-1, "Basefiles " + r.Path + " bereits vorhanden", 4);
          // Clears the path too, so the area doesn't point at a base found under the last name
          // tried.
          r.Path.clear();
          r.Basetyp = 'P';
          return;
        }
        ++tries;
        r.Path = (dir + AlternativeBaseName(name, n + 1, r.Nr)).substr(0, 79);
      }
      AddSysopNote("Autocreate: " + r.Path + "  " + r.AreaName + "  " + std::string(1, type));
      break;
    }
    default:
      break;
  }
}

Area* TossEngine::FindAreaByPath(std::string_view path) {
  const std::string want = TRIM(path);
  if (want.empty() || run_.area_list() == nullptr) return nullptr;
  // By the file named: an absolute path finds an area set relative.
  for (Area* a : *run_.area_list()) {
    const char t = a->record().Basetyp;
    // Only these types are looked up by path; H and E areas are found by FindAreaByBoard.
    if ((t == 'J' || t == 'S' || t == 'N') && zelmor::platform::SamePath(a->GetBasePath(), want)) {
      return a;
    }
  }
  return nullptr;
}

Area* TossEngine::FindAreaByBoard(uint16_t board) {
  // 0 means no number given, and would otherwise match an H or E area still without one.
  if (board == 0 || run_.area_list() == nullptr) return nullptr;
  for (Area* a : *run_.area_list()) {
    const char t = a->record().Basetyp;
    // H and E are not told apart, so the first area in the list with this number wins.
    if ((t == 'H' || t == 'E') && a->record().Nr == board) return a;
  }
  return nullptr;
}
