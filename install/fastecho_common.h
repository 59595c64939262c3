#pragma once

// What the FastEcho 1.41 and 1.45/1.46 imports do alike: the reads of
// "fastecho.cfg", the walk over its extension blocks, and the steps that
// take groups, AKAs, areas and the nodes' exports over.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "baselib/address.h"
#include "install/bbs_record.h"
#include "platform/file.h"

class Area;
struct GlobalSettings;
class GroupList;
class Link;
class LinkList;
class TosserBase;

namespace fastecho {

constexpr size_t kDirWidth = 56;
constexpr size_t kAkaEntrySize = 42;

// The header fields revisions 5 and 6 keep at the same places.
constexpr size_t kHeaderSize = 4644;
constexpr size_t kOptions = 2;
constexpr size_t kNodeCount = 6;
constexpr size_t kAreaCount = 8;
constexpr size_t kNetmailDir = 12;
constexpr size_t kHudsonDir = 68;
constexpr size_t kInbound = 124;
constexpr size_t kOutbound = 180;
constexpr size_t kPackerDir = 236;
constexpr size_t kSemaphoreDir = 908;
constexpr size_t kBbsDir = 964;
constexpr size_t kLocalInbound = 1148;
constexpr size_t kBbsType = 2665;
constexpr size_t kAkaCountAt = 3250;
constexpr size_t kBlocksTotal = 4640;
static_assert(kBlocksTotal + 4 == kHeaderSize);
static_assert(kLocalInbound + kDirWidth <= kBbsType);

void Note(const std::string& text);
void Error(const std::string& text);

uint32_t U32(std::span<const std::byte> rec, size_t at);
// A directory field of kDirWidth characters, normalized.
std::string DirAt(std::span<const std::byte> rec, size_t at);
std::string Cut(std::string text, size_t max_len);

// The configuration file, read only at given offsets; closed with it.
class CfgFile {
 public:
  CfgFile() = default;
  CfgFile(const CfgFile&) = delete;
  CfgFile& operator=(const CfgFile&) = delete;
  ~CfgFile();

  bool Open(const std::string& name);
  // out holds count bytes, zeros where the read fell short.
  bool ReadAt(uint64_t offset, size_t count, std::vector<std::byte>* out);
  // Calls on_block(type, content offset, content size) for each block head
  // from start on; the walk only moves forward, so a damaged size ends it
  // at end. False when a head could not be read.
  bool WalkBlocks(uint64_t start, uint64_t end,
                  const std::function<void(uint16_t, uint64_t, uint32_t)>& on_block);

 private:
  zelmor::platform::File file_;
  bool open_ = false;
};

// The directories both revisions name alike, from the header; netmail is
// a *.MSG folder.
void TakeOverDirs(GlobalSettings& s, std::span<const std::byte> header);

// Group letter named desc, unless desc is empty or the group is there.
void AddGroupName(GroupList& groups, char letter, const std::string& desc);

// The first count entries of a table of AKAs that are not ours yet; then
// the settings are saved.
void TakeOverAkas(TosserBase& run, std::span<const std::byte> table, size_t count);

// The area of that tag, made when there is none; nullptr without an area
// list or when it takes no new area.
Area* FindOrMakeArea(TosserBase& run, const std::string& tag);
// Likewise the link of address in links.
Link* FindOrMakeLink(TosserBase& run, LinkList& links, const FtnAddress& address);

// The area record's flag value: one flag at the most.
void ApplyAreaFlagValue(Area& area, uint16_t value);

// Area takes conference n; a number out of 0..max, or one taken twice, is
// logged, and a number taken twice goes to neither area.
void PlaceConference(std::vector<Area*>& conferences, int n, int max, Area* area,
                     const std::string& raw_tag);

// Four bytes of group bits from at, a set bit a group the node may not
// have: each clear bit's group letter is added, up to 15 letters.
template <typename LetterOf>
void AddOpenGroups(std::span<const std::byte> rec, size_t at, std::string* group,
                   LetterOf letter_of) {
  for (size_t byte = 0, index = 0; byte < 4; ++byte) {
    const uint8_t bits = bbsrec::U8(rec, at + byte);
    for (int bit = 7; bit >= 0; --bit, ++index) {
      const char letter = letter_of(index);
      if ((bits & (1u << bit)) != 0 || group->find(letter) != std::string::npos) continue;
      if (group->size() < 15) *group += letter;
    }
  }
}

// The export bitmap from at (bit 7 - n mod 8 of byte n / 8): link is
// connected to each of the first count conferences it has set.
void ConnectExports(std::span<const std::byte> rec, size_t at, size_t count,
                    const std::vector<Area*>& conferences, Link* link, LinkList* links);

}  // namespace fastecho
