// The list and status answers of the area manager. Each is a netmail of
// its own: it starts with FlushReply(subject) and ends with FlushReply("").

#include <memory>
#include <string>
#include <vector>

#include "config/area.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/link.h"
#include "config/text_file.h"
#include "engine/area_manager.h"
#include "engine/mail_processor.h"
#include "msgstore/archiver_kind.h"
#include "msgstore/file_tools.h"

namespace {

// Descriptions of 50 characters or more take two reply lines. The first part is shorter than this
// limit, so the second line holds at least 5 characters and the substr at 45 cannot run past the
// end.
constexpr size_t kLongDescription = 50;
constexpr size_t kFirstDescriptionPart = 45;

std::string Count(int n) { return std::to_string(n); }

// Zero and negative values both mean unlimited. Other values are divided as integers and so
// rounded down: 2048000 gives "2000 kB", 1535 gives "1 kB".
std::string SizeLimit(int32_t bytes) {
  if (bytes <= 0) return " no Limit";
  return std::to_string(bytes / 1024) + " kB";
}

}  // namespace

// Collects pointers to the run's areas in a second list and sorts only that one, so the run's own
// list keeps its order. The view refers to the areas without owning them and must not outlive
// them. Without an area list it is empty, not null.
std::unique_ptr<AreaList> AreaManager::SortedView(bool by_group) {
  auto view = std::make_unique<AreaList>(16, 16, ListOwnership::kRefers);
  if (AreaList* areas = run_.area_list(); areas != nullptr) {
    for (Area* a : *areas) (void)view->Insert(a);
  }
  view->SortBy(kAreaSortTag);
  // Sorted by tag first and by group second: tags stay in order within a group only as long as
  // this second sort leaves areas of equal group in place.
  if (by_group) view->SortBy(kAreaSortGroup);
  return view;
}

// Returns an empty string when the link may write, so callers append the result without a test. A
// level equal to Writelevel is enough. It reads link_ unchecked; each list returns early on a null
// link_ before it gets here.
std::string AreaManager::ReadOnlyNote(const Area& area) const {
  if (area.record().Writelevel > link_->record().level || area.TestFlag(AreaFlag::kReadOnly)) {
    return LanguageText(2891);
  }
  return {};
}

// Writes a heading only when the group differs from *previous, which the caller keeps across its
// loop and starts at 0. The areas must come sorted by group: A, A, B gives two headings, while A,
// B, A would give three.
void AreaManager::GroupHeading(const Area& area, char* previous) {
  const char g = area.record().Group;
  if (g == *previous) return;
  *previous = g;
  AddReplyLine(" ");
  AddReplyLine("> Gruppe " + std::string(1, g) + "  " + run_.GetGroupDesc(g));
  AddReplyLine(" ");
}

void AreaManager::ListAreas() {
  if (link_ == nullptr) return;
  Event("%LIST");
  FlushReply("Areamgr: " + LanguageText(2902));
  const std::unique_ptr<AreaList> view = SortedView(true);
  const std::string dashes(30, '-');
  AddReplyLine("\r" + dashes + "\r" + LanguageText(2902));
  AddReplyLine(dashes);
  AddReplyLine(LanguageText(2903));
  AddReplyLine(" ");
  int available = 0, ordered = 0;
  char group = 0;
  for (Area* a : *view) {
    // Skipped before GroupHeading, so a group with nothing to order gets no heading.
    if (!Orderable(*a)) continue;
    GroupHeading(*a, &group);
    const bool connected = Connected(*a);
    const std::string mark = connected ? "*" : " ";
    const AreaRecord& r = a->record();
    const std::string tag = PAD(r.AreaName, 25);
    const std::string note = ReadOnlyNote(*a);
    if (r.Desc.empty()) {
      AddReplyLine(mark + tag + " " + note);
    } else if (r.Desc.size() < kLongDescription) {
      AddReplyLine(mark + tag + " " + r.Desc + " " + note);
    } else {
      // The cut is at a fixed place, not at a word boundary: 60 characters become 45 and 15. The
      // read-only note stays on the first of the two lines.
      AddReplyLine(mark + tag + " " + r.Desc.substr(0, kFirstDescriptionPart) + " " + note);
      AddReplyLine(std::string(26, ' ') + r.Desc.substr(kFirstDescriptionPart));
    }
    ++available;
    if (connected) ++ordered;
  }
  AddReplyLine(" ");
  AddReplyLine("> " + Count(available) + " Areas verfuegbar");
  AddReplyLine("> " + Count(ordered) + " Areas bestellt");
  FlushReply("");
}

void AreaManager::QueryAreas() {
  if (link_ == nullptr) return;
  Event("%QUERY");
  FlushReply("Areamgr: " + LanguageText(2904));
  const std::unique_ptr<AreaList> view = SortedView(true);
  const std::string dashes(28, '-');
  AddReplyLine(dashes);
  AddReplyLine(LanguageText(2904));
  AddReplyLine(dashes);
  int ordered = 0;
  char group = 0;
  for (Area* a : *view) {
    // This tests IsOrderableKind, where ListAreas tests Orderable, so the ordered counts of the
    // two answers need not agree.
    if (!IsOrderableKind(*a) || !Connected(*a)) continue;
    GroupHeading(*a, &group);
    const AreaRecord& r = a->record();
    std::string note = ReadOnlyNote(*a);
    // An area can carry both notes, the read-only one first.
    if (a->TestFlag(AreaFlag::kMandatory)) note += LanguageText(2886);
    if (r.Desc.empty()) {
      AddReplyLine(r.AreaName + "  " + note);
    } else {
      AddReplyLine(PAD(r.AreaName, 30) + " " + r.Desc + note);
    }
    ++ordered;
  }
  AddReplyLine(" ");
  AddReplyLine("> " + Count(ordered) + " Areas bestellt");
  FlushReply("");
}

void AreaManager::ListUnlinkedAreas() {
  if (link_ == nullptr) return;
  Event("%UNLINKED");
  FlushReply("Areamgr: " + LanguageText(2905));
  // No group headings are written here, so the view is sorted by tag alone.
  const std::unique_ptr<AreaList> view = SortedView(false);
  const std::string dashes(33, '-');
  AddReplyLine(dashes);
  AddReplyLine(LanguageText(2905));
  AddReplyLine(dashes);
  int listed = 0;
  for (Area* a : *view) {
    // These are the areas that ListAreas shows without a star: with 3 available and 2 ordered, 1
    // is listed.
    if (!Orderable(*a) || Connected(*a)) continue;
    const AreaRecord& r = a->record();
    if (r.Desc.empty()) {
      AddReplyLine(r.AreaName + ReadOnlyNote(*a));
    } else {
      AddReplyLine(PAD(r.AreaName, 30) + " " + r.Desc + ReadOnlyNote(*a));
    }
    ++listed;
  }
  AddReplyLine(" ");
  AddReplyLine(listed == 0 ? LanguageText(2947) : Count(listed) + " Areas gelistet");
  FlushReply("");
}

void AreaManager::ListAvailableAreas() {
  if (link_ == nullptr) return;
  Event("%AVAIL");
  run_.LoadUplinks();
  if (!run_.uplinks() || run_.uplinks()->empty()) return;
  bool sent = false;
  for (const Uplink& u : *run_.uplinks()) {
    if (run_.abort_requested()) break;
    // An uplink counts only if its group is one of the link's, it names a list file and the link's
    // level reaches ReadLevel; an equal level passes.
    if (!link_->InGroups(std::string(1, u.Group)) || u.EchoListFile.empty() ||
        u.ReadLevel > link_->record().level) {
      continue;
    }
    // A file in the configuration directory wins; only when there is none is the name tried as it
    // stands.
    std::string file = run_.config_dir() + u.EchoListFile;
    if (!FileExists(file)) file = u.EchoListFile;
    std::vector<std::string> lines;
    // Read before the reply is begun, so a file that can't be read leaves no empty netmail behind
    // and does not count as sent.
    if (!FileExists(file) || !ReadTextLines(file, &lines)) continue;
    FlushReply(LanguageText(2950) + " " + std::string(1, u.Group));
    std::string desc = run_.GetGroupDesc(u.Group);
    if (desc.empty()) desc = std::string(1, u.Group);
    AddReplyLine(LanguageText(2951) + " " + desc);
    AddReplyLine(" ");
    for (const std::string& l : lines) {
      // Blanks inside a line survive, so the columns of the file are kept; only the ends are
      // trimmed and blank lines dropped.
      const std::string t = TRIM(l);
      if (!t.empty()) AddReplyLine(t);
    }
    sent = true;
  }
  // Closed like every list, so that later answers get a netmail of their own.
  if (sent) FlushReply("");
  if (!sent) {
    // The notice needs no closing call of its own: ListAreas begins with FlushReply and closes its
    // list itself. The link therefore gets two netmails.
    FlushReply(LanguageText(2952));
    AddReplyLine(LanguageText(2953));
    ListAreas();
  }
}

void AreaManager::SendStatus() {
  if (link_ == nullptr) return;
  Event("%STATUS");
  FlushReply("Areamgr: Status");
  const LinkRecord& r = link_->record();
  if (link_->TestFlag(LinkFlag::kActive)) {
    std::string line = LanguageText(2920);
    if (link_->TestFlag(LinkFlag::kReadOnly)) line += " " + LanguageText(2891);
    AddReplyLine(line);
  } else {
    AddReplyLine(LanguageText(2921));
  }
  AddReplyLine(LanguageText(link_->TestFlag(LinkFlag::kNotify) ? 2922 : 2923));
  if (link_->TestFlag(LinkFlag::kChangePwdOk)) AddReplyLine(LanguageText(2944));
  if (link_->TestFlag(LinkFlag::kNewAreaInfo)) AddReplyLine(LanguageText(2945));
  AddReplyLine(LanguageText(2924) + ArchiverNameOfLetter(r.packer));
  AddReplyLine(LanguageText(2925) + SizeLimit(r.MaxPktSize));
  AddReplyLine(LanguageText(2926) + SizeLimit(r.MaxZipSize));
  const std::string route = run_.config_dir() + "zlmroute.cfg";
  if (!FileExists(route)) {
    AddReplyLine(LanguageText(2930));
  } else {
    AddReplyLine("\r" + LanguageText(2927) + "\r");
    std::vector<std::string> lines;
    bool matched = false;
    if (ReadTextLines(route, &lines)) {
      for (const std::string& raw : lines) {
        // Everything from the first semicolon on is a comment. Without one, find returns npos and
        // substr takes the whole line. "2:240/1 2:* ; alles" becomes "2:240/1 2:*", and ";
        // Routing" becomes empty and is skipped.
        const std::string line = TRIM(std::string_view(raw).substr(0, raw.find(';')));
        if (line.empty()) continue;
        // Declared inside the loop, so no part of the previous line's address can carry over into
        // this comparison.
        FtnAddress a{};
        const FtnAddress none{};
        (void)PARSEADDR(EXTRACTWORD(1, line, MakeCharSet(" ")), none, a);
        // Only the first word of the line is compared, and with the sender's address; the rest is
        // shown as it stands.
        if (!SAMEADDR(a, sender_)) continue;
        AddReplyLine(LanguageText(2928) + " " + line);
        matched = true;
      }
    }
    // Also reached when the file exists but can't be read. A missing file has its own text above.
    if (!matched) AddReplyLine(LanguageText(2929));
  }
  AddReplyLine("\r" + LanguageText(2936) + "\r");
  // Each character of the field is one group: "AB" gives two lines.
  for (char g : r.group) AddReplyLine(std::string(1, g) + " - " + run_.GetGroupDesc(g));
  FlushReply("");
}
