// "fastecho.cfg" of FastEcho 1.45/1.46, layout revision 6. Texts are
// zero-terminated fields of the given width.
//
// Header, 4644 bytes:
//   0     2    revision (6)            2     4    option bits
//   6     2    node count              8     2    area count
//   12    56   netmail dir             68    56   Hudson dir
//   124   56   inbound                 180   56   outbound
//   236   56   DOS packer dir          292   56   log file name
//   740   56   unsecure inbound        908   56   semaphore dir
//   964   56   BBS dir                 1148  56   local inbound
//   2665  1    BBS type                3250  1    AKA count
//   3810  2    route record count      3816  1    group name count
//   4630  2    area record size        4638  2    node record size
//   4640  4    extension blocks' total size
// Then the extension blocks (head: type u16, content size u32; 7 AKAs of
// 42 bytes, 9 route records of 128 bytes, 12 group names of 36), the node
// records, the area records.
//
// Area record (190 bytes read): 0 tag (52), 52 board, 54 conference,
// 56 read level, 58 write level, 60 AKA index, 61 group number, 62 kinds
// (low nibble base, next nibble area), 64 flag value, 76 days, 78 max
// messages, 80 second day count, 82 path (56), 138 description (52).
//
// Node record (607 bytes, 1.45: 479): 0 address, 16 AKA index, 20 flags
// (0 passive, 2 no ARCmail 0.60, 6 create), 21 bit 2 direct, 22 bit 0 no
// notify and bits 1-4 archiver, 27 packet password (9), 36 manager
// password (9), 45 level, 47 group bits (4 bytes), 59 sysop (36), 95
// export bitmap (512, 1.45: 384), bit 7 - n mod 8 of byte n / 8.

#include "install/fastecho_importer.h"

#include <algorithm>

#include "baselib/log_hook.h"
#include "baselib/paths.h"
#include "baselib/text.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/groups.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "config/tosser_base.h"
#include "install/bbs_record.h"
#include "install/fastecho_common.h"
#include "install/install_run_object.h"
#include "install/mailer_importers.h"
#include "msgstore/file_tools.h"

namespace pf = zelmor::platform;

namespace {

constexpr size_t kRevision = 0;
using fastecho::kAkaCountAt;
using fastecho::kAreaCount;
using fastecho::kBbsType;
using fastecho::kBlocksTotal;
using fastecho::kDirWidth;
using fastecho::kNodeCount;
using fastecho::kOptions;
constexpr size_t kLogFile = 292;
constexpr size_t kUnsecInbound = 740;
constexpr size_t kRouteCount = 3810;
constexpr size_t kGroupCount = 3816;
constexpr size_t kAreaSizeAt = 4630;
constexpr size_t kNodeSizeAt = 4638;

constexpr uint16_t kBlockAkas = 7;
constexpr uint16_t kBlockRoutes = 9;
constexpr uint16_t kBlockGroups = 12;
constexpr size_t kGroupNameWidth = 36;

constexpr size_t kAreaTag = 0;
constexpr size_t kAreaTagWidth = 52;
constexpr size_t kAreaBoard = 52;
constexpr size_t kAreaConference = 54;
constexpr size_t kAreaReadLevel = 56;
constexpr size_t kAreaWriteLevel = 58;
constexpr size_t kAreaAka = 60;
constexpr size_t kAreaGroup = 61;
constexpr size_t kAreaKinds = 62;
constexpr size_t kAreaFlags = 64;
constexpr size_t kAreaDays = 76;
constexpr size_t kAreaMaxMsgs = 78;
constexpr size_t kAreaDays2 = 80;
constexpr size_t kAreaPath = 82;
constexpr size_t kAreaDesc = 138;
// The description is the last field read, so the record length handed to ImportArea must reach
// exactly to its end, 138 + 52 = 190.
static_assert(kAreaDesc + 52 == FastEchoImporter::kAreaReadSize);

constexpr size_t kNodeAka = 16;
constexpr size_t kNodeFlags = 20;
constexpr size_t kNodeFlavour = 21;
constexpr size_t kNodeArchiver = 22;
constexpr size_t kNodePktPwd = 27;
constexpr size_t kNodeMgrPwd = 36;
constexpr size_t kNodeLevel = 45;
constexpr size_t kNodeGroups = 47;
constexpr size_t kNodeSysop = 59;
constexpr size_t kNodeBitmap = 95;
// The bitmap closes the node record and is what makes the two versions differ in length: 95 + 512
// for 1.46 and 95 + 384 for 1.45.
static_assert(kNodeBitmap + 512 == 607 && kNodeBitmap + 384 == 479);

using fastecho::Cut;
using fastecho::DirAt;
using fastecho::Error;
using fastecho::Note;
using fastecho::U32;

std::string Pattern(const FtnAddress& a) {
  constexpr uint16_t kAny = 65535;
  if (a.zone == kAny) return "*";
  std::string out = std::to_string(a.zone);
  if (a.net == kAny) return out + ":*";
  out += ":" + std::to_string(a.net);
  if (a.node == kAny) return out + "/*";
  out += "/" + std::to_string(a.node);
  if (a.point == kAny) return out + ".*";
  return out + "." + std::to_string(a.point);
}

// The number comes from a field of four bits. Those without a case, 9 to 14, leave the link's
// present packer as it is, while 15 blanks it.
char PackerLetter(uint8_t number, char old) {
  switch (number) {
    case 0:
    case 1: return 'Z';
    case 2: return 'R';
    case 3:
    case 5: return 'L';
    case 4: return 'J';
    case 6: return 'A';
    case 7: return 'S';
    case 8: return 'U';
    case 15: return ' ';
    default: return old;
  }
}

}  // namespace

FastEchoImporter::FastEchoImporter(TosserBase& run, const std::string& file_name,
                                   const Version& version)
    : ConfigImporter(run, file_name), version_(version) {
  header_.assign(kHeaderSize, std::byte{0});
  Note("Zelmor " + std::string(kProgramVersion) + "   FastEcho " + version_.banner +
       " Daten-Import Utility");
  // Each check runs only while the status is still kReady, so the first failure decides the status
  // and the later steps are skipped. The revision in particular is not judged from a header that
  // could not be read.
  if (status_ == kReady) {
    if (!file_.Open(file_name_)) {
      // The literal is split after \x94 because a hex escape takes in every hex digit that
      // follows, and the two letters f would become part of it. The same holds for \x81 before a b
      // further down.
      Error(" \xFE Fehler beim \x94" "ffnen von " + file_name_ + version_.open_tail);
      status_ = kOpenFailed;
    }
  }
  if (status_ == kReady && !ReadAt(0, kHeaderSize, &header_)) {
    Error("Fehler beim lesen von " + file_name_);
    status_ = kShortHeader;
  }
  if (status_ == kReady && bbsrec::U16(header_, kRevision) != 6) {
    Error(std::string(" \xFE falsche FastEcho.CFG Version, erwartet Revision 6") +
          version_.version_tail);
    Error("   gelesen Revision " + std::to_string(bbsrec::U16(header_, kRevision)));
    status_ = kWrongRevision;
  }
  if (status_ != kReady) {
    Error("Import abgebrochen");
    header_.clear();
    return;
  }
  // Conference numbers run from 0 to max_conference inclusive, hence one more entry.
  conferences_.assign(size_t{version_.max_conference} + 1, nullptr);
  // Entries the file does not fill stay zero, and zone 0 is read as "no AKA" later on.
  akas_.assign(kAkaTableSize * kAkaEntrySize, std::byte{0});
}

FastEchoImporter::~FastEchoImporter() = default;

// The first and third numbers belong together: 512 bytes of bitmap hold 4096 conference bits. For
// 1.45 below, 384 bytes hold 3072.
FastEcho146Importer::FastEcho146Importer(TosserBase& run, const std::string& file_name)
    : FastEchoImporter(run, file_name,
                       Version{4096, 607, 512, true, "(1.46)", " (FastEcho 1.45/1.46)", "."}) {}

FastEcho145Importer::FastEcho145Importer(TosserBase& run, const std::string& file_name)
    : FastEchoImporter(run, file_name,
                       Version{3072, 479, 384, false, "(1.45)", " (FastEcho 1.45)", ""}) {}

bool FastEchoImporter::ReadAt(uint64_t offset, size_t count, std::vector<std::byte>* out) {
  return file_.ReadAt(offset, count, out);
}

uint8_t FastEchoImporter::AkaCount() const { return bbsrec::U8(header_, kAkaCountAt); }

// With digits_after_z the digits follow the 26 letters: index 25 is 'Z', 26 is '1' and 31, the
// last bit of a node's group mask, is '6'. Areas, nodes and group names must use this same
// mapping, or a node's groups would not match those of the areas.
char FastEchoImporter::GroupLetter(size_t index) const {
  if (version_.digits_after_z && index > 25) return static_cast<char>('1' + (index - 26));
  return static_cast<char>('A' + index);
}

void FastEchoImporter::TakeOverSettings() {
  GlobalSettings& s = run_.settings();
  fastecho::TakeOverDirs(s, header_);
  s.UnsecInbound = DirAt(header_, kUnsecInbound);
  // The header holds the name of the log file, while the setting is a directory, so the file name
  // is taken off.
  s.LogPath = NormalizeDirectory(JUSTPATHNAME(bbsrec::FixedText(header_, kLogFile, kDirWidth)));
  const uint32_t options = U32(header_, kOptions);
  // The tests are independent and a later one wins: options 0x11 set FrontDoor first and end as
  // Binkley. With none of the four bits set, the mailer type stays as it was.
  if (options & 0x01) s.MailerType = kMailerFrontDoor;
  if (options & 0x02) s.MailerType = kMailerInterMail;
  if (options & 0x10) s.MailerType = kMailerBinkley;
  if (options & 0x40) s.MailerType = kMailerMcMail;
  switch (bbsrec::U8(header_, kBbsType)) {
    case 0:
    case 1: s.MailboxType = 0; break;
    case 6: s.MailboxType = 1; break;
    case 8:
    case 9: s.MailboxType = 2; break;
    default: break;
  }
  // This bit can only switch the option off. When it is clear, the present choice stays, unlike
  // the three options below, which follow their bit both ways.
  if (options & (1u << 23)) run_.SetOption(kOptKillSentNm, false);
  run_.SetOption(kOptKill0ByteNm, (options & (1u << 2)) != 0);
  run_.SetOption(kOptKillDupes, (options & (1u << 3)) != 0);
  run_.SetOption(kOptReturnReceipt, (options & (1u << 28)) != 0);
}

// The order matters. The blocks fill akas_, which areas and nodes look up by index, and the areas
// fill conferences_, through which the nodes are connected. So the areas are read first, although
// the nodes lie before them in the file.
void FastEchoImporter::ImportAll() {
  if (status_ != kReady) return;
  TakeOverSettings();
  ReadBlocks();
  Note("lese Area Daten von " + std::to_string(bbsrec::U16(header_, kAreaCount)) + " Areas");
  ReadAreas();
  if (AreaList* areas = run_.area_list()) areas->set_modified(true);
  Note("lese Node/Link Daten von " + std::to_string(bbsrec::U16(header_, kNodeCount)) + " Nodes");
  ReadNodes();
  if (LinkList* links = run_.link_list()) links->set_modified(true);
}

// Each block's content is read only within the block: a count larger than
// the block holds takes what is there.
void FastEchoImporter::ReadBlocks() {
  // The sum is formed in 64 bits, so a damaged total near 4 GB cannot wrap round to a small end.
  const uint64_t end = kHeaderSize + uint64_t{U32(header_, kBlocksTotal)};
  const bool read =
      file_.WalkBlocks(kHeaderSize, end, [this](uint16_t type, uint64_t content, uint32_t size) {
        if (type == kBlockGroups) ReadGroupNames(content, size);
        if (type == kBlockAkas) ReadAkas(content, size);
        if (type == kBlockRoutes) ReadRoutes(content, size);
      });
  if (!read) Error("Fehler beim lesen von " + file_name_);
}

void FastEchoImporter::ReadGroupNames(uint64_t at, uint32_t size) {
  run_.LoadGroups();
  Note("\x81" "bernehme Gruppen Namen");
  GroupList* groups = run_.mutable_groups();
  // The smaller of the header's count and the whole names in the block: a block of 100 bytes gives
  // two at most.
  const size_t count = std::min<size_t>(bbsrec::U8(header_, kGroupCount), size / kGroupNameWidth);
  std::vector<std::byte> name;
  for (size_t i = 0; i < count && groups != nullptr; ++i) {
    // A failed read ends the loop, but the names taken up to then are still saved below.
    if (!ReadAt(at + i * kGroupNameWidth, kGroupNameWidth, &name)) break;
    fastecho::AddGroupName(*groups, GroupLetter(i), bbsrec::FixedText(name, 0, kGroupNameWidth));
  }
  run_.SaveGroups();
}

void FastEchoImporter::ReadAkas(uint64_t at, uint32_t size) {
  Note("\x81" "bernehme Akas");
  // Three limits apply: the header's count, the 16 places of akas_, which the copy below must not
  // exceed, and the whole entries in the block.
  const size_t count =
      std::min({size_t{AkaCount()}, kAkaTableSize, size_t{size} / kAkaEntrySize});
  std::vector<std::byte> table;
  // If the read fails, akas_ keeps what it had, at first zeros, which the take-over passes over.
  if (count > 0 && ReadAt(at, count * kAkaEntrySize, &table)) {
    std::copy(table.begin(), table.end(), akas_.begin());
  }
  TakeOverAkaTable();
}

void FastEchoImporter::TakeOverAkaTable() {
  fastecho::TakeOverAkas(run_, akas_, std::min(size_t{AkaCount()}, kAkaTableSize));
}

void FastEchoImporter::ReadRoutes(uint64_t at, uint32_t size) {
  Note("\x81" "bernehme Routing-Regeln");
  const size_t count = std::min<size_t>(bbsrec::U16(header_, kRouteCount), size / kRouteSize);
  std::vector<std::byte> rec;
  for (size_t i = 0; i < count; ++i) {
    // A record that cannot be read is left out and the loop goes on with the next one.
    if (ReadAt(at + i * kRouteSize, kRouteSize, &rec)) AppendRouteRule(rec);
  }
}

void FastEchoImporter::AppendRouteRule(std::span<const std::byte> rec) {
  // In this layout address 0 is the head of the line and also its first pattern. Patterns run up
  // to address 14.
  AppendFastEchoRouteRule(run_, rec, 0, 14);
}

void AppendFastEchoRouteRule(TosserBase& run, std::span<const std::byte> rec, size_t first_pattern,
                             size_t last_pattern) {
  const FtnAddress first = bbsrec::Address(rec, 0);
  if (first.zone == 0) return;
  std::string line = ADDRTOADDRSTR(first);
  // The address is padded to 15 columns. The max keeps a longer one from being cut.
  line.resize(std::max<size_t>(line.size(), 15), ' ');
  bool any = false;
  for (size_t i = first_pattern; i <= last_pattern && i < 16; ++i) {
    const FtnAddress a = bbsrec::Address(rec, i * 8);
    if (a.zone == 0) continue;
    // The head is dropped as a pattern of its own when a link to it exists. A record that holds
    // nothing else then writes no line at all.
    if (a == first && run.FindLink(a) != nullptr) continue;
    line += " " + Pattern(a);
    any = true;
  }
  if (!any) return;
  line += "\r\n";
  pf::File route;
  const std::string name = ImportConfigDir(run) + "zlmroute.cfg";
  if (route.Open(name, pf::OpenMode::kOpenOrCreate) != 0) {
    Error("Datei " + name + " nicht gefunden");
    return;
  }
  // New lines go to the end and what is there stays, so importing the same file twice leaves the
  // rules in it twice. After a failed write the file is still closed below.
  if (route.SeekEnd() != 0 || route.Write(line.data(), line.size()) != 0) {
    Error("Fehler beim schreiben von " + name);
  }
  if (route.Close() != 0) Error("Fehler beim schreiben von " + name);
}

void FastEchoImporter::ReadAreas() {
  // The areas follow the nodes. With 1000 bytes of blocks and three nodes of 607 bytes they start
  // at 4644 + 1000 + 1821 = 7465.
  const uint64_t start = kHeaderSize + uint64_t{U32(header_, kBlocksTotal)} +
                         uint64_t{bbsrec::U16(header_, kNodeCount)} *
                             bbsrec::U16(header_, kNodeSizeAt);
  const uint16_t count = bbsrec::U16(header_, kAreaCount);
  const uint16_t size = bbsrec::U16(header_, kAreaSizeAt);
  std::vector<std::byte> rec;
  for (uint32_t i = 0; i < count; ++i) {
    // The step between records is the size given in the header, while the length read is fixed, so
    // records of another size are still met at their start.
    if (ReadAt(start + uint64_t{i} * size, kAreaReadSize, &rec)) {
      ImportArea(rec);
    } else {
      Error("Fehler beim lesen der Areadaten");
    }
  }
}

// Creates the area or updates the one with the same tag, then enters it under its conference
// number for ImportNode. Fields for which the record holds no usable value keep what an existing
// area had.
void FastEchoImporter::ImportArea(std::span<const std::byte> rec) {
  const std::string tag = STUPCASE(TRIM(bbsrec::FixedText(rec, kAreaTag, kAreaTagWidth)));
  if (tag.empty()) return;
  Area* area = fastecho::FindOrMakeArea(run_, tag);
  if (area == nullptr) return;
  AreaRecord& r = area->mutable_record();
  r.Linkcount = 0;
  r.Writelevel = bbsrec::U16(rec, kAreaWriteLevel);
  r.ReadLevel = bbsrec::U16(rec, kAreaReadLevel);
  r.Desc = Cut(TRIM(bbsrec::FixedText(rec, kAreaDesc, 52)), 60);
  r.Origin.clear();
  r.Path = Cut(TRIM(bbsrec::FixedText(rec, kAreaPath, kDirWidth)), 79);
  const uint16_t board = bbsrec::U16(rec, kAreaBoard);
  // A larger board number is ignored here. For a Hudson area the switch below has the last word.
  if (board < 0x4000) area->SetNr(board);
  const uint16_t kinds = bbsrec::U16(rec, kAreaKinds);
  switch (kinds & 0x0F) {
    case 7: r.Basetyp = 'P'; break;
    case 0:
      if (board >= 1 && board <= 200) {
        r.Basetyp = 'H';
        // A Hudson area is found by its board number, from 1 to 200, so the path is cleared.
        // Outside that range the number becomes 0 and the base type is left alone.
        r.Path.clear();
        area->SetNr(board);
      } else {
        Error("Error: Hudson Areanr nicht im Limit");
        area->SetNr(0);
      }
      break;
    case 1:
      r.Basetyp = 'N';
      r.Path = Cut(NormalizeDirectory(r.Path), 79);
      break;
    case 2: r.Basetyp = 'S'; break;
    case 3: r.Basetyp = 'J'; break;
    default: break;
  }
  static constexpr char kTypes[] = {'E', 'N', 'L', 'B', 'D'};
  // The second nibble picks the letter: kinds 0x21 is base 1, 'N', with area type 2, 'L'. Values
  // from 5 on leave the type unchanged.
  if (const size_t kind = (kinds >> 4) & 0x0F; kind < sizeof kTypes) r.Typ = kTypes[kind];
  const uint8_t aka = bbsrec::U8(rec, kAreaAka);
  // The index counts from 0, so AKA 2 is read at byte 84. Both limits are needed: the header's
  // count could be larger than the 16 entries akas_ has room for.
  if (aka < AkaCount() && aka < kAkaTableSize) r.Mainaka = bbsrec::Address(akas_, aka * kAkaEntrySize);
  // No AKA of the table: an area of ours without one uses the main AKA.
  if (r.Mainaka.zone == 0) (void)run_.GetAka(1, &r.Mainaka);
  r.Group = GroupLetter(bbsrec::U8(rec, kAreaGroup));
  fastecho::ApplyAreaFlagValue(*area, bbsrec::U16(rec, kAreaFlags));
  r.Daysold = bbsrec::U16(rec, kAreaDays);
  r.Maxmsgs = bbsrec::U16(rec, kAreaMaxMsgs);
  r.Daysold2 = bbsrec::U16(rec, kAreaDays2);
  area->set_modified(true);
  const uint16_t n = bbsrec::U16(rec, kAreaConference);
  // The tag field as stored, up to its terminator.
  const std::string raw_tag = bbsrec::FixedText(rec, kAreaTag, kAreaTagWidth);
  // The area stays in the area list even when its number is refused. It then gets no links from
  // the nodes' bitmaps.
  fastecho::PlaceConference(conferences_, n, version_.max_conference, area, raw_tag);
}

void FastEchoImporter::ReadNodes() {
  // The nodes follow directly after the extension blocks, so a wrong block total would shift every
  // record.
  const uint64_t start = kHeaderSize + uint64_t{U32(header_, kBlocksTotal)};
  const uint16_t count = bbsrec::U16(header_, kNodeCount);
  const uint16_t size = bbsrec::U16(header_, kNodeSizeAt);
  std::vector<std::byte> rec;
  for (uint32_t i = 0; i < count; ++i) {
    if (ReadAt(start + uint64_t{i} * size, version_.node_size, &rec)) ImportNode(rec);
  }
}

// Creates the link or updates the one with the same address. conferences_ must be complete by now,
// because the export bitmap is turned into connections at once.
void FastEchoImporter::ImportNode(std::span<const std::byte> rec) {
  const FtnAddress address = bbsrec::Address(rec, 0);
  LinkList* links = run_.link_list();
  if (links == nullptr) return;
  // An unused record: a link to 0:0/0 would be a link to nobody.
  if (address.zone == 0) {
    Note("Node ohne Adresse \x81" "bergangen");
    return;
  }
  Link* link = fastecho::FindOrMakeLink(run_, *links, address);
  if (link == nullptr) return;
  LinkRecord& r = link->mutable_record();
  r.sysop = bbsrec::FixedText(rec, kNodeSysop, 36);
  r.pktpwd = bbsrec::FixedText(rec, kNodePktPwd, 9);
  r.mgrpwd = bbsrec::FixedText(rec, kNodeMgrPwd, 9);
  const uint8_t aka = bbsrec::U8(rec, kNodeAka);
  // The index is checked before the table is touched, since one of 16 or more would read past
  // akas_. Such an index gives an empty address and so leads to SelectAka below.
  const FtnAddress table_aka =
      aka < kAkaTableSize ? bbsrec::Address(akas_, aka * kAkaEntrySize) : FtnAddress{};
  if (aka < AkaCount() && aka < kAkaTableSize && table_aka.zone != 0) {
    r.useaka = table_aka;
  } else {
    FtnAddress chosen{};
    // If no AKA can be selected either, the link keeps the one it had.
    if (run_.SelectAka(address, &chosen)) r.useaka = chosen;
  }
  // Letters are only added, so groups an existing link already has remain, even where the node's
  // bit is set.
  fastecho::AddOpenGroups(rec, kNodeGroups, &r.group,
                          [this](size_t index) { return GroupLetter(index); });
  const uint8_t flags = bbsrec::U8(rec, kNodeFlags);
  // Bits 0 and 2 say what is switched off, so they are inverted, while bit 6 is taken as it is:
  // 0x41 gives a link that is not active, uses ARCmail 0.60 and may create areas.
  link->SetFlag(LinkFlag::kActive, (flags & 0x01) == 0);
  link->SetFlag(LinkFlag::kArcMail060, (flags & 0x04) == 0);
  link->SetFlag(LinkFlag::kAutocreate, (flags & 0x40) != 0);
  const uint8_t archiver = bbsrec::U8(rec, kNodeArchiver);
  link->SetFlag(LinkFlag::kNotify, (archiver & 0x01) == 0);
  // A clear bit leaves the link's present status as it is.
  if (bbsrec::U8(rec, kNodeFlavour) & 0x04) link->SetArcmailStatus(kFlavourDirect);
  // One byte holds both values: 0x05 has bit 0 set, so no notify, and (5 >> 1) & 15 = 2, which is
  // packer 'R'.
  r.packer = PackerLetter(static_cast<uint8_t>((archiver >> 1) & 0x0F), r.packer);
  r.level = bbsrec::U16(rec, kNodeLevel);
  // The count is given in bits, 4096 or 3072, and matches the bitmap length of the version, so the
  // lookup stays within the record read by ReadNodes.
  fastecho::ConnectExports(rec, kNodeBitmap, version_.bitmap_size * 8, conferences_, link, links);
  link->set_modified(true);
}
