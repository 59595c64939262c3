// The run object's area and link operations: loading the lists, the area
// cache, the link lookup, freeing file handles, and the small file searches.

#include "config/tosser_base_data.h"

#include <memory>

#include "baselib/zllib.h"
#include "config/area_link_files.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/link_list.h"
#include "config/tosser_base.h"
#include "msgstore/file_tools.h"
#include "platform/dir_scan.h"

namespace {

void Log(int16_t level, const std::string& text, uint16_t detail) { LogHook(level, text, detail); }

}  // namespace

void TosserBase::LoadLinkIni() {
  delete link_list_;
  // release() passes ownership from the smart pointer to the raw link_list_, so the delete above
  // is what frees the old list on a reload. If LoadIni gives back null, the object has no list,
  // and the lookups below treat that as nothing found.
  link_list_ = LinkList::LoadIni(config_dir_ + "zlmlink.ini").release();
}

bool TosserBase::LoadLinkCache() {
  delete link_list_;
  link_list_ = new LinkList(256, 50);
  const bool ok = link_list_->LoadCache(config_dir_ + "zlmlink.zlm");
  // The new list stays in place after a failed read, so callers must look at the result or the
  // status, not at the pointer.
  if (!ok) status_ = kStatusFatal;
  return ok;
}

void TosserBase::LoadAreaIni(LinkList* links) {
  delete area_list_;
  area_list_ = AreaList::LoadIni(config_dir_ + "zlmarea.ini", links).release();
}

bool TosserBase::LoadAreaCache(LinkList* links) {
  const std::string file = config_dir_ + "zlmarea.zlm";
  if (g_debug) Log(0, "read " + file, 1);
  delete area_list_;
  area_list_ = new AreaList(1024, 100);
  const AreaCacheStatus st = ReadAreaCache(file, links, area_list_);
  if (st == AreaCacheStatus::kOk) return true;
  // A missing cache returns false but leaves the status alone, so the caller can still go on to
  // LoadAreaIni. Other failures turn the status fatal.
  if (st != AreaCacheStatus::kMissing) status_ = kStatusFatal;
  return false;
}

void TosserBase::SaveAreaCache() {
  if (area_list_ == nullptr) return;
  if (g_debug) Log(0, LanguageText(1002) + "zlmarea.zlm", 1);
  (void)WriteAreaCache(config_dir_ + "zlmarea.zlm", *area_list_);
}

Link* TosserBase::FindLink(const FtnAddress& address) {
  return link_list_ != nullptr ? link_list_->FindByAddress(address) : nullptr;
}

int16_t TosserBase::CloseLinkPackets(int16_t n, Link* keep) {
  if (link_list_ == nullptr || link_list_->empty()) return 0;
  // A count of zero or less lifts the limit: it becomes the number of links, which the counter
  // cannot exceed.
  const int32_t limit = n <= 0 ? link_list_->count() : n;
  int16_t closed = 0;
  for (int32_t i = link_list_->count() - 1; i >= 0; --i) {
    Link* l = link_list_->At(i);
    // The comparison comes first, so ClosePacket is never called for `keep`. Links whose
    // ClosePacket returns false do not count.
    if (l != keep && l->ClosePacket()) ++closed;
    if (closed > limit) break;
  }
  return closed;
}

int16_t TosserBase::CloseAreaBases(int16_t budget, Area* keep) {
  if (area_list_ == nullptr || area_list_->empty()) return 0;
  // The budget counts file handles, not areas, hence the factor. With zero or less it covers all
  // areas.
  const int32_t limit = budget <= 0 ? int32_t{kFilesPerBase} * area_list_->count() : budget;
  int32_t freed = 0;
  for (int32_t i = area_list_->count() - 1; i >= 0; --i) {
    Area* a = area_list_->At(i);
    // Areas without an open base free nothing, so they must not use up the budget.
    if (a == keep || !a->base_open()) continue;
    if (g_debug) {
      Log(0, "Close Area " + a->GetAreaName() + " " + a->GetBasePath(), 1);
    }
    (void)a->WriteMessage(nullptr);
    freed += kFilesPerBase;
    if (freed > limit) break;
  }
  // The sum is kept in 32 bits and capped here: 40000 is returned as 32767, where a plain cast
  // would give -25536.
  return static_cast<int16_t>(freed > 0x7FFF ? 0x7FFF : freed);
}

bool TosserBase::TextFileContains(const std::string& file_name, std::string_view text) {
  // A missing or unreadable file gives the same false as a text that is not found.
  if (!FileExists(file_name)) return false;
  std::string bytes;
  if (ReadWholeDataFile(file_name, &bytes) != 0) return false;
  return TextContainsInLine(bytes, text);
}

std::vector<LinkRunFigure> TosserBase::LinkRunFigures() {
  std::vector<LinkRunFigure> out;
  if (link_list_ == nullptr) return out;
  for (const Link* l : *link_list_) {
    // Links without messages in this run are left out; the others keep the order of the list.
    if (l->msg_count() > 0) out.push_back({ADDRTOADDRSTR(l->address()), l->msg_count()});
  }
  return out;
}

bool TextContainsInLine(std::string_view bytes, std::string_view text) {
  size_t start = 0;
  // With <= the loop also runs once for empty bytes, so an empty `text` is found even there. In
  // "ab\r\ncd" the pieces are "ab", "" and "cd"; "bc" is not found because no piece crosses a line
  // end.
  while (start <= bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    if (bytes.substr(start, end - start).find(text) != std::string_view::npos) {
      return true;
    }
    if (end == bytes.size()) break;
    start = end + 1;
  }
  return false;
}

std::unique_ptr<SortedStringCollection> ListPacketFiles(
    std::string_view dir, std::unique_ptr<SortedStringCollection> list) {
  if (dir.empty()) return list;
  zelmor::platform::ScanResult found =
      zelmor::platform::ScanDirectory(std::string(dir) + "*.PKT", zelmor::platform::kAttrAnyFile);
  if (found.entries.empty()) return list;
  // The collection is made this late so that a null argument comes back as null when there are no
  // packets.
  if (list == nullptr) list = std::make_unique<SortedStringCollection>();
  for (const zelmor::platform::DirEntry& e : found.entries) {
    if (e.name.size() > 3) (void)list->Insert(std::string(dir) + e.name);
  }
  return list;
}
