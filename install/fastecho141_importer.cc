// "fastecho.cfg" of FastEcho 1.41, layout revision 5. Texts are
// zero-terminated fields of the given width.
//
// Header, 4644 bytes:
//   0     2    revision (5)            2     4    option bits
//   6     2    node count              8     2    area count
//   12    56   netmail dir             68    56   Hudson dir
//   124   56   inbound                 180   56   outbound
//   236   56   DOS packer dir          908   56   semaphore dir
//   964   56   BBS dir                 1148  56   local inbound
//   2665  1    BBS type                3250  2    AKA count
//   4640  4    extension blocks' total size
// Then the extension blocks (head: type u16, content size u32; 2 group
// names 26 x 35, 3 sysop names 36 per node, 7 AKAs of 42 bytes, 9 route
// records of 128 bytes), the node records (306 bytes), the area records
// (164 bytes), packed without gaps.
//
// Area record: 0 tag (41), 41 area kind, 42 board, 44 max messages,
// 46 bits 8-10 base kind and bits 3-7 group, 48 days, 50 conference,
// 52 read level, 54 write level, 56 flag value, 60 second day count,
// 66 path (56), 122 description (42).
//
// Node record: 0 address, 20 flags (2 direct, 3 crash, 7 hold, 9 ARCmail
// 0.60, 10 passive, 11 create), 22 level, 24 packet password (9), 33
// manager password (9), 42 group bits (4 bytes), 50 export bitmap (256),
// bit 7 - n mod 8 of byte n / 8.

#include "install/fastecho141_importer.h"

#include <algorithm>

#include "baselib/log_hook.h"
#include "baselib/text.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/groups.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "config/tosser_base.h"
#include "install/bbs_record.h"
#include "install/console_line.h"
#include "install/fastecho_common.h"
#include "install/fastecho_importer.h"
#include "install/mailer_importers.h"
#include "msgstore/file_tools.h"

namespace {

constexpr uint16_t kRevision = 5;
using fastecho::kAkaCountAt;
using fastecho::kAreaCount;
using fastecho::kBbsType;
using fastecho::kBlocksTotal;
using fastecho::kDirWidth;
using fastecho::kNodeCount;
using fastecho::kOptions;

// Only these four block types are evaluated; ReadBlocks passes over the content of others.
constexpr uint16_t kBlockGroups = 2;
constexpr uint16_t kBlockSysops = 3;
constexpr uint16_t kBlockAkas = 7;
constexpr uint16_t kBlockRoutes = 9;
constexpr size_t kGroupNames = 26;
constexpr size_t kGroupNameWidth = 35;

constexpr size_t kAreaTagWidth = 41;
constexpr size_t kAreaKind = 41;
constexpr size_t kAreaBoard = 42;
constexpr size_t kAreaMaxMsgs = 44;
constexpr size_t kAreaBits = 46;
constexpr size_t kAreaDays = 48;
constexpr size_t kAreaConference = 50;
constexpr size_t kAreaReadLevel = 52;
constexpr size_t kAreaWriteLevel = 54;
constexpr size_t kAreaFlags = 56;
constexpr size_t kAreaDays2 = 60;
constexpr size_t kAreaPath = 66;
constexpr size_t kAreaDesc = 122;
constexpr size_t kAreaDescWidth = 42;
static_assert(kAreaPath + kDirWidth == kAreaDesc);
// The checks tie the offsets to the record size: 66 + 56 = 122 for the description, and 122 + 42 =
// 164 for the end of the record. As records are packed without gaps, a wrong size would shift all
// that follow.
static_assert(kAreaDesc + kAreaDescWidth == FastEcho141Importer::kAreaSize);

constexpr size_t kNodeFlags = 20;
constexpr size_t kNodeLevel = 22;
constexpr size_t kNodePktPwd = 24;
constexpr size_t kNodeMgrPwd = 33;
constexpr size_t kNodeGroups = 42;
constexpr size_t kNodeBitmap = 50;
constexpr size_t kBitmapSize = 256;
static_assert(kNodeBitmap + kBitmapSize == FastEcho141Importer::kNodeSize);

using fastecho::Cut;
using fastecho::DirAt;
using fastecho::Error;
using fastecho::Note;
using fastecho::U32;

}  // namespace

// Each step runs only while the status is still kReady, so the first failure decides it and later
// steps cannot overwrite it. A file the base class did not find passes through here without being
// opened.
FastEcho141Importer::FastEcho141Importer(TosserBase& run, const std::string& file_name)
    : ConfigImporter(run, file_name) {
  header_.assign(kHeaderSize, std::byte{0});
  Note("FE141ZLM " + std::string(kProgramVersion) + "   FastEcho (1.41) to Zelmor " +
       std::string(kProgramVersion) + " Konvertierung");
  ConsoleLine("");
  if (status_ == kReady) {
    if (!file_.Open(file_name_)) {
      Error("Error reading " + file_name_);
      status_ = kOpenFailed;
    }
  }
  if (status_ == kReady && !ReadAt(0, kHeaderSize, &header_)) {
    Error("Error reading FastEcho.CFG!");
    status_ = kShortHeader;
  }
  if (status_ == kReady && bbsrec::U16(header_, 0) != kRevision) {
    ConsoleLine(" \xFE Incompatible FastEcho.CFG, erforderlich Revision " +
                std::to_string(kRevision) + " (FastEcho 1.41)");
    status_ = kWrongRevision;
  }
  if (status_ != kReady) return;
  // The tables are set up only for a usable file; ImportAll returns at once for others. akas_ has
  // its full size, zeroed, so entries that the file does not supply read as empty.
  conferences_.assign(size_t{kMaxConference} + 2, nullptr);
  akas_.assign(kAkaTableSize * kAkaEntrySize, std::byte{0});
}

FastEcho141Importer::~FastEcho141Importer() = default;

bool FastEcho141Importer::ReadAt(uint64_t offset, size_t count, std::vector<std::byte>* out) {
  return file_.ReadAt(offset, count, out);
}

// Also the start of the node records. With 1000 bytes of blocks it is 4644 + 1000 = 5644. The sum
// is made in 64 bits, so a huge total in a damaged header cannot wrap round to a small offset.
uint64_t FastEcho141Importer::BlocksEnd() const {
  return kHeaderSize + uint64_t{U32(header_, kBlocksTotal)};
}

// The count comes from the file and is limited to the table's size, because it decides how much of
// akas_ is read and filled.
size_t FastEcho141Importer::AkaCount() const {
  return std::min<size_t>(bbsrec::U16(header_, kAkaCountAt), kAkaTableSize);
}

// The order matters. The blocks supply the AKAs and sysop names that later steps use, and the
// areas fill conferences_, by which ImportNode finds the areas of its export bits. Areas are
// therefore read before nodes, although the nodes come first in the file.
void FastEcho141Importer::ImportAll() {
  if (status_ != kReady) return;
  ReadBlocks();
  TakeOverSettings();
  Note("lese Area Daten von ");
  ReadAreas();
  // The lists are not saved here. The mark makes the destructor of the base class write them.
  if (AreaList* areas = run_.area_list()) areas->set_modified(true);
  Note("lese Node/Link Daten ");
  ReadNodes();
  if (LinkList* links = run_.link_list()) links->set_modified(true);
}

// A block's content is read only within the block.
void FastEcho141Importer::ReadBlocks() {
  // Several blocks may follow each other in whatever order the file has them. When the walk fails,
  // this is reported, but the status stays and the import goes on with the settings, areas and
  // nodes.
  const bool read = file_.WalkBlocks(kHeaderSize, BlocksEnd(),
                                     [this](uint16_t type, uint64_t content, uint32_t size) {
                                       if (type == kBlockGroups) ReadGroupNames(content, size);
                                       if (type == kBlockSysops) ReadSysopNames(content, size);
                                       if (type == kBlockAkas) ReadAkas(content, size);
                                       if (type == kBlockRoutes) ReadRoutes(content, size);
                                     });
  if (!read) Error("Error reading FastEcho.CFG!");
}

void FastEcho141Importer::ReadGroupNames(uint64_t at, uint32_t size) {
  Note("\x81" "bernehme Gruppen Namen");
  // The present groups are loaded first and saved at the end, so the imported names are worked
  // into the existing list.
  run_.LoadGroups();
  GroupList* groups = run_.mutable_groups();
  // Only whole names inside the block count: a block of 100 bytes gives 100 / 35 = 2 names, for
  // 'A' and 'B'. More than 26 would run past 'Z'.
  const size_t count = std::min<size_t>(kGroupNames, size / kGroupNameWidth);
  std::vector<std::byte> name;
  for (size_t i = 0; i < count && groups != nullptr; ++i) {
    if (!ReadAt(at + i * kGroupNameWidth, kGroupNameWidth, &name)) break;
    fastecho::AddGroupName(*groups, static_cast<char>('A' + i),
                           bbsrec::FixedText(name, 0, kGroupNameWidth));
  }
  run_.SaveGroups();
}

// Byte 0 of a record is not part of the name.
void FastEcho141Importer::ReadSysopNames(uint64_t at, uint32_t size) {
  Note("\x81" "bernehme Sysop Namen");
  sysops_.clear();
  have_sysops_ = true;
  const size_t count = std::min<size_t>(bbsrec::U16(header_, kNodeCount), size / kSysopSize);
  std::vector<std::byte> rec;
  for (size_t i = 0; i < count; ++i) {
    // Stops at an unreadable record instead of leaving it out, because the position in sysops_ is
    // the node number less one. A gap closed up would give later nodes the wrong names.
    if (!ReadAt(at + i * kSysopSize, kSysopSize, &rec)) break;
    sysops_.push_back(bbsrec::FixedText(rec, 1, kSysopSize - 1));
  }
}

void FastEcho141Importer::ReadAkas(uint64_t at, uint32_t size) {
  Note("lese Akas");
  // Limited by the header's count as well as by the whole entries that fit into the block, so the
  // read does not run into the next block.
  const size_t count = std::min(AkaCount(), size_t{size} / kAkaEntrySize);
  std::vector<std::byte> table;
  if (count > 0 && ReadAt(at, count * kAkaEntrySize, &table)) {
    std::copy(table.begin(), table.end(), akas_.begin());
  }
  // Called even when nothing was read; the entries are then those that akas_ already held, zeros
  // at the start.
  TakeOverAkaTable(akas_);
}

void FastEcho141Importer::TakeOverAkaTable(std::span<const std::byte> table) {
  fastecho::TakeOverAkas(run_, table, AkaCount());
}

void FastEcho141Importer::ReadRoutes(uint64_t at, uint32_t size) {
  Note("\x81" "bernehme Routing-Regeln");
  std::vector<std::byte> rec;
  for (size_t i = 0; i < size / kRouteSize; ++i) {
    // Bytes left over after the last whole record are ignored, and an unreadable record is passed
    // over without ending the loop.
    if (ReadAt(at + i * kRouteSize, kRouteSize, &rec)) AppendRouteRule(rec);
  }
}

// Address 0 heads the line; the patterns are addresses 1 to 15.
void FastEcho141Importer::AppendRouteRule(std::span<const std::byte> rec) {
  AppendFastEchoRouteRule(run_, rec, 1, 15);
}

void FastEcho141Importer::TakeOverSettings() {
  GlobalSettings& s = run_.settings();
  fastecho::TakeOverDirs(s, header_);
  // Has to follow TakeOverDirs, which may have changed Inbound; otherwise the old directory would
  // be copied.
  s.UnsecInbound = s.Inbound;
  const uint32_t options = U32(header_, kOptions);
  // When several bits are set, the last test wins: bits 4 and 6 together give Binkley. With none
  // set, the mailer type stays.
  if (options & (1u << 4)) s.MailerType = kMailerFrontDoor;
  if (options & (1u << 7)) s.MailerType = kMailerInterMail;
  if (options & (1u << 6)) s.MailerType = kMailerBinkley;
  // Only the types 0, 6 and 7 have a counterpart here. For others the configured mailbox type
  // remains.
  switch (bbsrec::U8(header_, kBbsType)) {
    case 0: s.MailboxType = 0; break;
    case 6: s.MailboxType = 1; break;
    case 7: s.MailboxType = 2; break;
    default: break;
  }
  if (options & (1u << 2)) run_.SetOption(kOptKill0ByteNm, true);
  if (options & (1u << 3)) run_.SetOption(kOptKillDupes, true);
  // This bit works the other way round from the two before it: when set, it switches the option
  // off. When clear, the option is left alone, not switched on.
  if (options & (1u << 23)) run_.SetOption(kOptKillSentNm, false);
}

void FastEcho141Importer::ReadAreas() {
  // The areas follow the last node record. With the nodes at 5644 and 10 of them, they start at
  // 5644 + 10 * 306 = 8704.
  const uint64_t start = BlocksEnd() + uint64_t{bbsrec::U16(header_, kNodeCount)} * kNodeSize;
  const uint16_t count = bbsrec::U16(header_, kAreaCount);
  std::vector<std::byte> rec;
  for (uint32_t i = 0; i < count; ++i) {
    if (ReadAt(start + uint64_t{i} * kAreaSize, kAreaSize, &rec)) ImportArea(rec);
  }
}

void FastEcho141Importer::ImportArea(std::span<const std::byte> rec) {
  const std::string tag = STUPCASE(TRIM(bbsrec::FixedText(rec, 0, kAreaTagWidth)));
  // A record without a tag takes up a place in the file but gives no area.
  if (tag.empty()) return;
  Area* area = fastecho::FindOrMakeArea(run_, tag);
  if (area == nullptr) return;
  AreaRecord& r = area->mutable_record();
  // The area starts with no links counted; ReadNodes connects the exporting nodes afterwards.
  r.Linkcount = 0;
  r.Desc = Cut(TRIM(bbsrec::FixedText(rec, kAreaDesc, kAreaDescWidth)), 60);
  r.Origin.clear();
  r.Path = Cut(TRIM(bbsrec::FixedText(rec, kAreaPath, kDirWidth)), 79);
  r.Maxmsgs = bbsrec::U16(rec, kAreaMaxMsgs);
  const uint16_t board = bbsrec::U16(rec, kAreaBoard);
  if (static_cast<int16_t>(board) < 0x4000) area->SetNr(board);
  r.Writelevel = bbsrec::U16(rec, kAreaWriteLevel);
  r.ReadLevel = bbsrec::U16(rec, kAreaReadLevel);
  static constexpr char kTypes[] = {'E', 'N', 'L', 'B', 'D'};
  // The kind is an index into kTypes, so 2 gives 'L'. Values from 5 up would lie outside the array
  // and leave Typ unchanged.
  if (const uint8_t kind = bbsrec::U8(rec, kAreaKind); kind < sizeof kTypes) r.Typ = kTypes[kind];
  const uint16_t bits = bbsrec::U16(rec, kAreaBits);
  // The word packs two values. For 0x0328, bits 8 to 10 give 3, base 'J', and bits 3 to 7 give 5,
  // group 'F'.
  switch ((bits >> 8) & 0x07) {
    case 0:
      // Hudson boards run from 1 to 200 in one common base, so a valid area needs no path of its
      // own. The test uses the number set above and so must follow it.
      if (r.Nr >= 1 && r.Nr <= 200) {
        r.Basetyp = 'H';
        r.Path.clear();
      } else {
        ConsoleLine("Error: Hudson Areanr nicht im Limit");
        area->SetNr(0);
      }
      break;
    case 1:
      r.Basetyp = 'N';
      // Here the path is a directory and is normalized, then cut again because that can lengthen
      // it. For 'S' and 'J' the text stays as it was read.
      r.Path = Cut(NormalizeDirectory(r.Path), 79);
      break;
    case 2: r.Basetyp = 'S'; break;
    case 3: r.Basetyp = 'J'; break;
    case 7:
      r.Basetyp = 'P';
      r.Path.clear();
      break;
    default: break;
  }
  // Group numbers count from 0 for 'A', as in the block of group names.
  if (const unsigned group = (bits >> 3) & 0x1F; group < 26) {
    r.Group = static_cast<char>('A' + group);
  }
  fastecho::ApplyAreaFlagValue(*area, bbsrec::U16(rec, kAreaFlags));
  r.Daysold = bbsrec::U16(rec, kAreaDays);
  r.Daysold2 = bbsrec::U16(rec, kAreaDays2);
  // The record names no AKA: an area of ours without one uses the main AKA.
  if (r.Mainaka.zone == 0) (void)run_.GetAka(1, &r.Mainaka);
  area->set_modified(true);
  const int16_t n = static_cast<int16_t>(bbsrec::U16(rec, kAreaConference));
  const std::string raw_tag = bbsrec::FixedText(rec, 0, kAreaTagWidth);
  // Enters the area under its conference number, the number by which the nodes' export bits refer
  // to it. kMaxConference is passed as the limit, and the tag goes in as stored, neither trimmed
  // nor put in upper case.
  fastecho::PlaceConference(conferences_, n, kMaxConference, area, raw_tag);
}

void FastEcho141Importer::ReadNodes() {
  const uint64_t start = BlocksEnd();
  const uint16_t count = bbsrec::U16(header_, kNodeCount);
  std::vector<std::byte> rec;
  for (uint32_t i = 0; i < count; ++i) {
    // Node numbers start at 1 and advance even past an unreadable record, which keeps them in step
    // with the sysop names.
    if (ReadAt(start + uint64_t{i} * kNodeSize, kNodeSize, &rec)) ImportNode(rec, i + 1);
  }
}

void FastEcho141Importer::ImportNode(std::span<const std::byte> rec, size_t node_number) {
  const FtnAddress address = bbsrec::Address(rec, 0);
  LinkList* links = run_.link_list();
  if (links == nullptr) return;
  // An unused record: a link to 0:0/0 would be a link to nobody.
  if (address.zone == 0) {
    Note("Node " + std::to_string(node_number) + " ohne Adresse \x81" "bergangen");
    return;
  }
  Link* link = fastecho::FindOrMakeLink(run_, *links, address);
  if (link == nullptr) return;
  LinkRecord& r = link->mutable_record();
  // Node 3 takes sysops_[2]. Without a block of names, beyond its end or with an empty entry, the
  // link keeps the sysop it has.
  if (have_sysops_ && node_number >= 1 && node_number <= sysops_.size() &&
      !sysops_[node_number - 1].empty()) {
    r.sysop = Cut(sysops_[node_number - 1], 40);
  }
  r.pktpwd = bbsrec::FixedText(rec, kNodePktPwd, 9);
  r.mgrpwd = bbsrec::FixedText(rec, kNodeMgrPwd, 9);
  FtnAddress chosen{};
  // The AKA changes only when a suitable one is found; otherwise the link keeps its present one.
  if (run_.SelectAka(address, &chosen)) r.useaka = chosen;
  fastecho::AddOpenGroups(rec, kNodeGroups, &r.group,
                          [](size_t index) { return static_cast<char>('A' + index); });
  const uint16_t flags = bbsrec::U16(rec, kNodeFlags);
  if (flags & (1u << 9)) link->SetFlag(LinkFlag::kArcMail060, true);
  // With several bits set, the calls run in the order crash, direct, hold, so hold comes last.
  // With none set, the flavour is not touched.
  if (flags & (1u << 3)) link->SetArcmailStatus(kFlavourCrash);
  if (flags & (1u << 2)) link->SetArcmailStatus(kFlavourDirect);
  if (flags & (1u << 7)) link->SetArcmailStatus(kFlavourHold);
  // The bit means passive, so it clears kActive. A clear bit does not activate a link that was
  // switched off before.
  if (flags & (1u << 10)) link->SetFlag(LinkFlag::kActive, false);
  if (flags & (1u << 11)) link->SetFlag(LinkFlag::kAutocreate, true);
  r.level = bbsrec::U16(rec, kNodeLevel);
  // The number of conferences to test is held within the area count, the 256 * 8 = 2048 bits of
  // the bitmap and the table. With 2500 areas, at most 2048 are looked at, so neither the record
  // nor conferences_ is overrun.
  const size_t conferences =
      std::min({size_t{bbsrec::U16(header_, kAreaCount)}, kBitmapSize * 8, conferences_.size()});
  fastecho::ConnectExports(rec, kNodeBitmap, conferences, conferences_, link, links);
  link->set_modified(true);
}
