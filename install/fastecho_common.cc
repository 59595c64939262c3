/*
 * Reads "fastecho.cfg" at given offsets and carries its contents over into the run's settings,
 * groups, AKAs, areas and links. PlaceConference and ConnectExports work as a pair through the
 * caller's table of conferences: the areas must be placed before a node's export bitmap is
 * followed, or there is nothing to connect.
 */
#include "install/fastecho_common.h"

#include <algorithm>
#include <memory>

#include "baselib/log_hook.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/groups.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/settings.h"
#include "config/tosser_base.h"
#include "msgstore/file_tools.h"

namespace pf = zelmor::platform;

namespace fastecho {

namespace {
constexpr size_t kBlockHead = 6;
}  // namespace

void Note(const std::string& text) { LogHook(0, text, 1); }
void Error(const std::string& text) { LogHook(-1, text, 255); }

uint32_t U32(std::span<const std::byte> rec, size_t at) {
  // The upper half is widened before the shift, since 0x8000 << 16 would overflow an int. Halves
  // 0x0010 and 0x0001 give 0x00010010.
  return bbsrec::U16(rec, at) | (uint32_t{bbsrec::U16(rec, at + 2)} << 16);
}

std::string DirAt(std::span<const std::byte> rec, size_t at) {
  return NormalizeDirectory(bbsrec::FixedText(rec, at, kDirWidth));
}

std::string Cut(std::string text, size_t max_len) {
  if (text.size() > max_len) text.resize(max_len);
  return text;
}

CfgFile::~CfgFile() {
  if (open_) (void)file_.Close();
}

bool CfgFile::Open(const std::string& name) {
  open_ = file_.Open(name, pf::OpenMode::kReadOnly) == 0;
  return open_;
}

bool CfgFile::ReadAt(uint64_t offset, size_t count, std::vector<std::byte>* out) {
  // The buffer is sized before the checks, so a caller finds count bytes in it even after a
  // failure.
  out->assign(count, std::byte{0});
  size_t done = 0;
  if (!open_ || offset > uint64_t{INT64_MAX}) return false;
  return file_.ReadAt(static_cast<int64_t>(offset), out->data(), count, &done) == 0 &&
         done == count;
}

bool CfgFile::WalkBlocks(uint64_t start, uint64_t end,
                         const std::function<void(uint16_t, uint64_t, uint32_t)>& on_block) {
  std::vector<std::byte> head;
  for (uint64_t pos = start; pos < end;) {
    if (!ReadAt(pos, kBlockHead, &head)) return false;
    const uint16_t type = bbsrec::U16(head, 0);
    const uint32_t size = U32(head, 2);
    const uint64_t content = pos + kBlockHead;
    // The size has not been checked against the file yet, so on_block must bound its own reads.
    // Each step moves at least the six bytes of the head, so even blocks of size 0 bring the walk
    // to its end.
    on_block(type, content, size);
    pos = content + uint64_t{size};
  }
  return true;
}

void TakeOverDirs(GlobalSettings& s, std::span<const std::byte> header) {
  s.NetmailPath = DirAt(header, kNetmailDir);
  s.NetmailBaseType = 'N';
  s.HMBPath = DirAt(header, kHudsonDir);
  s.Inbound = DirAt(header, kInbound);
  s.LocalInbound = DirAt(header, kLocalInbound);
  s.Outbound = DirAt(header, kOutbound);
  s.SemaphorePath = DirAt(header, kSemaphoreDir);
  s.MailboxPath = DirAt(header, kBbsDir);
  s.PackerPath = DirAt(header, kPackerDir);
}

void AddGroupName(GroupList& groups, char letter, const std::string& desc) {
  if (desc.empty() || groups.Find(letter) != nullptr) return;
  AreaGroup g;
  g.Tag = letter;
  g.Desc = desc;
  (void)groups.Insert(g);
}

void TakeOverAkas(TosserBase& run, std::span<const std::byte> table, size_t count) {
  // A short table limits count to the whole entries it holds: 100 bytes give two.
  count = std::min(count, table.size() / kAkaEntrySize);
  for (size_t i = 0; i < count; ++i) {
    const FtnAddress a = bbsrec::Address(table, i * kAkaEntrySize);
    if (a.zone != 0 && !run.IsOwnAka(a)) (void)run.AddAka(a);
  }
  run.SaveSettings();
}

Area* FindOrMakeArea(TosserBase& run, const std::string& tag) {
  AreaList* areas = run.area_list();
  if (areas == nullptr) return nullptr;
  if (Area* area = FindAreaByTag(tag, &run)) return area;
  auto made = std::make_unique<Area>();
  made->SetAreaName(Cut(tag, 60));
  // Until the list has accepted the area, made owns it and frees it on refusal.
  if (!areas->Insert(made.get())) return nullptr;
  return made.release();
}

Link* FindOrMakeLink(TosserBase& run, LinkList& links, const FtnAddress& address) {
  if (Link* link = run.FindLink(address)) return link;
  auto made = std::make_unique<Link>();
  made->SetAddress(address);
  if (!links.Insert(made.get())) return nullptr;
  return made.release();
}

void ApplyAreaFlagValue(Area& area, uint16_t value) {
  // The value is matched as a whole: 10 sets nothing, although it is 2 + 8. No flag is cleared
  // here.
  switch (value) {
    case 2: area.SetFlag(AreaFlag::kKillSeenBy, true); break;
    case 8: area.SetFlag(AreaFlag::kPassive, true); break;
    case 32: area.SetFlag(AreaFlag::kMandatory, true); break;
    default: break;
  }
}

void PlaceConference(std::vector<Area*>& conferences, int n, int max, Area* area,
                     const std::string& raw_tag) {
  if (n < 0 || n > max || static_cast<size_t>(n) >= conferences.size()) {
    Error("Conference Nr falsch: " + raw_tag);
  } else if (conferences[static_cast<size_t>(n)] == nullptr) {
    conferences[static_cast<size_t>(n)] = area;
  } else {
    // The emptied place counts as free again, so of three areas with the same number the third one
    // keeps it.
    conferences[static_cast<size_t>(n)] = nullptr;
    Error("Area Doppelbelegung: " + raw_tag);
  }
}

void ConnectExports(std::span<const std::byte> rec, size_t at, size_t count,
                    const std::vector<Area*>& conferences, Link* link, LinkList* links) {
  for (size_t n = 0; n < count && n < conferences.size(); ++n) {
    const uint8_t bits = bbsrec::U8(rec, at + n / 8);
    // Conference 10 is tested in byte at + 1 with the mask 0x80 >> 2 = 0x20.
    if ((bits & (0x80u >> (n % 8))) != 0 && conferences[n] != nullptr) {
      (void)conferences[n]->Connect(link, links);
    }
  }
}

}  // namespace fastecho
