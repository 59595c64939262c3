// FMail's files, as far as they are read (little-endian words, texts
// zero-terminated in fields of the given width):
//
// "FMAIL.CFG", one record of 8192 bytes (1.00g) or 18432 bytes (1.22):
//   offset           size      content
//   44               2         area manager bits 0, 1 (set: keep)
//   46               16 x 10   own addresses (1.00g): four words + 2 bytes
//   240              2         bit 10: several lines
//   242              2         bits 8 (path dupe check), 14 (1.22), 15
//   244              2         maximum packet size, kilobytes
//   248              2         mailer kind
//   250              2         BBS kind
//   252              2         maximum archive size, kilobytes
//   512/560/704/752  48 each   BBS, netmail, inbound, outbound directory
//   800/944          48 each   local inbound, semaphore directory
//   1280 + 48k       46        DOS unpack program of archiver k
//   1664 + 48k       46        DOS pack program of archiver k
//   6448, 6832       46        DOS unpack, pack program of RAR (1.22)
//   11264 + 48k      46        OS/2 unpack program (1.22)
//   12128 + 48k      46        OS/2 pack program (1.22)
//   17792            64 x 10   own addresses (1.22)
//
// "FMail.Nod" and "FMail.AR": a 50-byte header (34 file kind 0x202/0x402,
// 36 first record, 46 record count, 48 record distance), then records:
//   node (96/192 bytes): 0 "NO", 2 level, 4 address, 22 flags, 24 archiver,
//     26 group bits, 32 sysop (36), 68 manager password (18), 86 packet
//     password (9)
//   area (830/1024 bytes): 0 "AE", 2 level, 4 tag (51), 55 description
//     (51), 106 flags, 111 path (61), 172 board, 174 origin (59), 235 group
//     bits, 241 max messages, 243 days, 245 second days, 247 64 x 8 exports

#include "install/fmail_importer.h"

#include <array>
#include <memory>
#include <vector>

#include "baselib/log_hook.h"
#include "baselib/text.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "config/tosser_base.h"
#include "install/foreign_record.h"
#include "install/install_run_object.h"
#include "install/mailer_importers.h"
#include "msgstore/archiver_kind.h"
#include "msgstore/file_tools.h"

namespace {

constexpr size_t kConfigSize100 = 8192;
constexpr size_t kConfigSize122 = 18432;
constexpr size_t kNodeSize100 = 96;
constexpr size_t kNodeSize122 = 192;
constexpr size_t kAreaSize100 = 830;
constexpr size_t kAreaSize122 = 1024;
constexpr size_t kHeaderSize = 50;

constexpr size_t kMgrBits = 44;
constexpr size_t kAkas100 = 46;
constexpr size_t kAkas122 = 17792;
constexpr size_t kAkaStride = 10;
constexpr size_t kLineBits = 240;
constexpr size_t kOptionBits = 242;
constexpr size_t kMaxPkt = 244;
constexpr size_t kMailerKind = 248;
constexpr size_t kBbsKind = 250;
constexpr size_t kMaxZip = 252;
constexpr size_t kBbsDir = 512;
constexpr size_t kNetmailDir = 560;
constexpr size_t kInboundDir = 704;
constexpr size_t kOutboundDir = 752;
constexpr size_t kLocalInboundDir = 800;
constexpr size_t kSemaphoreDir = 944;
constexpr size_t kDirWidth = 48;
constexpr size_t kDosUnpack = 1280;
constexpr size_t kDosPack = 1664;
constexpr size_t kDosRarUnpack = 6448;
constexpr size_t kDosRarPack = 6832;
constexpr size_t kOs2Unpack = 11264;
constexpr size_t kOs2Pack = 12128;
constexpr size_t kProgramStride = 48;
constexpr size_t kProgramWidth = 46;
static_assert(kAkas100 + 16 * kAkaStride <= kLineBits);
static_assert(kAkas122 + 64 * kAkaStride == kConfigSize122);
static_assert(kSemaphoreDir + kDirWidth <= kDosUnpack);
static_assert(kOs2Pack + 8 * kProgramStride + kProgramWidth <= kAkas122);

constexpr size_t kHeaderKind = 34;
constexpr size_t kHeaderFirst = 36;
constexpr size_t kHeaderCount = 46;
constexpr size_t kHeaderStride = 48;
constexpr uint16_t kNodeFileKind = 0x202;
constexpr uint16_t kAreaFileKind = 0x402;
static_assert(kHeaderStride + 2 == kHeaderSize);

constexpr size_t kNodeLevel = 2;
constexpr size_t kNodeAddress = 4;
constexpr size_t kNodeFlags = 22;
constexpr size_t kNodeArchiver = 24;
constexpr size_t kNodeGroups = 26;
constexpr size_t kNodeSysop = 32;
constexpr size_t kNodeMgrPwd = 68;
constexpr size_t kNodePktPwd = 86;
static_assert(kNodePktPwd + 9 <= kNodeSize100);

constexpr size_t kAreaLevel = 2;
constexpr size_t kAreaTag = 4;
constexpr size_t kAreaDesc = 55;
constexpr size_t kAreaFlags = 106;
constexpr size_t kAreaPath = 111;
constexpr size_t kAreaBoard = 172;
constexpr size_t kAreaOrigin = 174;
constexpr size_t kAreaGroups = 235;
constexpr size_t kAreaMaxMsgs = 241;
constexpr size_t kAreaDays = 243;
constexpr size_t kAreaDays2 = 245;
constexpr size_t kAreaExports = 247;
constexpr size_t kExportCount = 64;
// The exports end at 247 + 512 = 759, so the shorter 1.00g record holds all of them and both
// versions can share these offsets.
static_assert(kAreaExports + kExportCount * 8 <= kAreaSize100);

// Largest node or area file taken in.
constexpr size_t kMaxListFile = 32u << 20;

void Note(const std::string& text) { LogHook(0, text, 1); }
void Error(const std::string& text) { LogHook(-1, text, 255); }

bool Bit(uint32_t word, int bit) { return ((word >> bit) & 1u) != 0; }

// FMail archiver numbers and the kinds they fill.
struct ArchiverRow {
  size_t number;
  ArchiverKind kind;
};
// Numbers 3 and 7 have no row, so their programs are not read. Number 5 has its DOS pack program
// at 1664 + 5 * 48 = 1904.
constexpr std::array<ArchiverRow, 6> kDosArchivers{{{0, ArchiverKind::kArc},
                                                    {1, ArchiverKind::kZip},
                                                    {2, ArchiverKind::kLha},
                                                    {4, ArchiverKind::kZoo},
                                                    {5, ArchiverKind::kArj},
                                                    {6, ArchiverKind::kSqz}}};

void SetPacker(PackerTable& table, ArchiverKind kind, const std::string& pack,
               const std::string& unpack) {
  // The kinds count from 1 and the table from 0. A kind with the value 0 must not be passed, as
  // the index would wrap round.
  PackerDef& def = table[static_cast<size_t>(kind) - 1];
  def.Add = pack + " %a %f";
  def.Extract = unpack + " %a %f %p";
}

// The records of a node or area file after its header, as spans; false
// with the log line given when the header is not of that kind.
struct ListFile {
  std::vector<std::byte> bytes;
  uint16_t first = 0;
  uint16_t count = 0;
  uint16_t stride = 0;
};

bool OpenListFile(const std::string& name, uint16_t kind, const std::string& open_error,
                  const std::string& kind_error, ListFile* file) {
  if (!FileExists(name) || !ReadForeignFile(name, kMaxListFile, &file->bytes)) {
    Error(open_error);
    return false;
  }
  const ForeignRecord header(file->bytes);
  // The length is tested first because the kind and the geometry fields below are read from inside
  // these 50 bytes.
  if (header.size() < kHeaderSize || header.U16(kHeaderKind) != kind) {
    Error(kind_error);
    return false;
  }
  file->first = header.U16(kHeaderFirst);
  file->count = header.U16(kHeaderCount);
  file->stride = header.U16(kHeaderStride);
  return true;
}

// Record i (from 0), or an empty span when the file ends before it.
std::span<const std::byte> RecordAt(const ListFile& file, size_t i, size_t length) {
  const size_t at = file.first + i * file.stride;
  // The order of the two tests matters: the subtraction is unsigned and would wrap if the start
  // lay behind the end. The start itself cannot overflow, since the factors and the first offset
  // are 16-bit values and their result stays below 2^32.
  if (at > file.bytes.size() || file.bytes.size() - at < length) return {};
  return std::span<const std::byte>(file.bytes).subspan(at, length);
}

bool Begins(const ForeignRecord& r, char a, char b) {
  return r.U8(0) == static_cast<uint8_t>(a) && r.U8(1) == static_cast<uint8_t>(b);
}

// Returns the packer letter for the archiver number of a node, or 0 when the version does not know
// the number; the caller then keeps the packer it has. Number 9 gives 'R' for 1.22 but 0 for
// 1.00g.
char NodePacker(uint16_t number, bool v122) {
  switch (number) {
    case 0: return 'A';
    case 1: return 'Z';
    case 2: return 'L';
    case 5: return 'J';
    default: break;
  }
  if (!v122) return 0;
  switch (number) {
    case 4: return 'O';
    case 6: return 'S';
    case 8: return 'U';
    case 9: return 'R';
    default: return 0;
  }
}

}  // namespace

FMailImporter::FMailImporter(TosserBase& run, const std::string& file_name, FMailVersion version)
    : ConfigImporter(run, file_name), version_(version) {}

// This size is both the amount read from the file and the minimum the record must have, so the
// offsets of the chosen version always lie inside the record.
size_t FMailImporter::config_size() const { return v122() ? kConfigSize122 : kConfigSize100; }
size_t FMailImporter::node_size() const { return v122() ? kNodeSize122 : kNodeSize100; }
size_t FMailImporter::area_size() const { return v122() ? kAreaSize122 : kAreaSize100; }

// Reads exactly one record of the version's size and passes it on. A longer file is accepted and
// only its beginning used. A failure is only logged, so the caller cannot tell from a result
// whether settings were taken over.
void FMailImporter::TakeOverFMailConfig() {
  std::vector<std::byte> record(config_size());
  size_t done = 0;
  if (!FileExists(file_name_) ||
      ReadFileHead(file_name_, record.data(), record.size(), &done) != 0) {
    Error("Datei FMAIL.CFG nicht gefunden");
    return;
  }
  // A cut file would fill the settings from whatever lies behind its end.
  if (done != record.size()) {
    Error("Datei FMAIL.CFG zu kurz");
    return;
  }
  TakeOverFMailConfigRecord(record);
}

void FMailImporter::TakeOverFMailConfigRecord(std::span<const std::byte> bytes) {
  const ForeignRecord r(bytes);
  // Repeated here because this method can be called with a record that did not come through the
  // file check above; a short one is ignored without a log line.
  if (r.size() < config_size()) return;
  GlobalSettings& s = run_.settings();
  // A kilobyte counts as 1000 bytes here, so 512 becomes 512000. Zero keeps the present limit, and
  // even 65535 still fits into 32 bits.
  if (uint16_t kb = r.U16(kMaxPkt); kb > 0) s.MaxPktSize = static_cast<int32_t>(kb) * 1000;
  if (uint16_t kb = r.U16(kMaxZip); kb > 0) s.MaxZipSize = static_cast<int32_t>(kb) * 1000;

  PackerTables& packers = run_.packer_tables();
  for (const ArchiverRow& row : kDosArchivers) {
    SetPacker(packers.dos, row.kind, r.Text(kDosPack + kProgramStride * row.number, kProgramWidth),
              r.Text(kDosUnpack + kProgramStride * row.number, kProgramWidth));
  }
  // In 1.00g records these offsets lie behind the programs that version has or behind its end. RAR
  // has fields of its own for DOS, but is simply entry 8 of the OS/2 tables: 12128 + 384 = 12512
  // for packing.
  if (v122()) {
    SetPacker(packers.dos, ArchiverKind::kRar, r.Text(kDosRarPack, kProgramWidth),
              r.Text(kDosRarUnpack, kProgramWidth));
    for (const ArchiverRow& row : kDosArchivers) {
      SetPacker(packers.os2, row.kind, r.Text(kOs2Pack + kProgramStride * row.number, kProgramWidth),
                r.Text(kOs2Unpack + kProgramStride * row.number, kProgramWidth));
    }
    SetPacker(packers.os2, ArchiverKind::kRar, r.Text(kOs2Pack + kProgramStride * 8, kProgramWidth),
              r.Text(kOs2Unpack + kProgramStride * 8, kProgramWidth));
  }
  // The packer tables are saved on their own, apart from the SaveSettings call at the end of this
  // method.
  run_.SavePackers();

  // The directories are assigned without a test for empty fields, so unlike the two size limits
  // above an empty field replaces the present value.
  s.MailboxPath = r.Text(kBbsDir, kDirWidth);
  s.NetmailPath = r.Text(kNetmailDir, kDirWidth);
  s.NetmailBaseType = 'N';
  s.Inbound = r.Text(kInboundDir, kDirWidth);
  s.Outbound = r.Text(kOutboundDir, kDirWidth);
  s.LocalInbound = r.Text(kLocalInboundDir, kDirWidth);
  s.SemaphorePath = r.Text(kSemaphoreDir, kDirWidth);

  // Kinds without a match leave the present setting alone. Some numbers count only for 1.22: a 0
  // selects type 1 there, but changes nothing for 1.00g. The mailer kinds below follow the same
  // rule.
  const uint16_t bbs = r.U16(kBbsKind);
  if (bbs == 4 || (v122() && bbs == 0)) s.MailboxType = 1;
  if (v122() && bbs == 5) s.MailboxType = 6;
  if (v122() && bbs == 6) s.MailboxType = 3;
  const uint16_t mailer = r.U16(kMailerKind);
  if (mailer == 3) s.MailerType = kMailerBinkley;
  if (v122() && mailer == 0) s.MailerType = kMailerFrontDoor;
  if (v122() && mailer == 1) s.MailerType = kMailerInterMail;
  if (v122() && mailer == 5) s.MailerType = kMailerXenia;

  // FMail's group names are not taken over; the suite's groups stay.
  run_.LoadGroups();
  run_.SaveGroups();

  // Bits 8 and 15 can only switch their option on. Bit 14 has the opposite sense and is always
  // applied for 1.22, so options 0x0100 switches the path dupe check on and, with 1.22, killing
  // sent netmail too.
  const uint16_t options = r.U16(kOptionBits);
  if (Bit(options, 8)) run_.SetOption(kOptPathDupeCheck, true);
  if (v122()) run_.SetOption(kOptKillSentNm, !Bit(options, 14));
  if (Bit(options, 15)) run_.SetOption(kOptKill0ByteNm, true);
  // Set bits mean keep, the options mean kill, hence the negation. A value of 1 switches
  // kMgrKillAreaMgrReq off and kMgrKillAreaMgrMsg on.
  const uint16_t mgr = r.U16(kMgrBits);
  run_.SetAreaMgrOption(kMgrKillAreaMgrReq, !Bit(mgr, 0));
  run_.SetAreaMgrOption(kMgrKillAreaMgrMsg, !Bit(mgr, 1));
  if (Bit(r.U16(kLineBits), 10)) run_.SetOption(kOptMultiline, true);

  const size_t first = v122() ? kAkas122 : kAkas100;
  const size_t count = v122() ? 64 : 16;
  // Empty entries are skipped, not taken as the end, so addresses behind a gap are found.
  // Addresses the run already has are not added twice, which lets the import be repeated, and an
  // address that cannot be added does not stop the rest.
  for (size_t i = 0; i < count; ++i) {
    const FtnAddress a = r.Address(first + i * kAkaStride);
    if (a.zone != 0 && !run_.IsOwnAka(a)) (void)run_.AddAka(a);
  }
  run_.SaveSettings();
}

// Merges the node records into the link list: a known address updates its link, an unknown one
// gets a new link. A record that is cut off or has the wrong mark ends the import at once, before
// the save at the end, so the links changed up to then are not written by this method.
void FMailImporter::ImportFMailNodes(const std::string& dir) {
  ListFile file;
  if (!OpenListFile(dir + "FMail.Nod", kNodeFileKind, "kann Datei FMAIL.NOD nicht \x94" "ffnen",
                    "keine FMail Node Datei", &file)) {
    return;
  }
  LinkList* links = run_.link_list();
  if (links == nullptr) return;
  for (size_t i = 0; i < file.count; ++i) {
    const std::span<const std::byte> bytes = RecordAt(file, i, node_size());
    if (bytes.empty()) {
      Error("vorzeitiges Dateiende");
      return;
    }
    const ForeignRecord r(bytes);
    if (!Begins(r, 'N', 'O')) {
      Error(v122() ? "keine FMail 1.22 NodeCfg" : "keine FMail 1.00g NodeCfg");
      return;
    }
    // An unused record: a link to 0:0/0 would be a link to nobody.
    if (r.Address(kNodeAddress).zone == 0) {
      Note("Node " + std::to_string(i + 1) + " ohne Adresse \x81" "bergangen");
      continue;
    }
    Link* link = run_.FindLink(r.Address(kNodeAddress));
    // Owns a new link until the list has accepted it. For a link that was already known it stays
    // empty, and that is how the insert below tells the two cases apart.
    std::unique_ptr<Link> fresh;
    if (link == nullptr) {
      fresh = std::make_unique<Link>();
      link = fresh.get();
    }
    TakeOverFMailNode(link, bytes);
    // Only a link without an AKA gets one: the first of ours in the same zone, counted from 1.
    // With 8:240/1 and 2:240/1 as AKAs, a node in zone 2 gets the second. Without a match the
    // field stays empty.
    if (link->record().useaka.zone == 0) {
      FtnAddress aka{};
      for (int n = 1; run_.GetAka(n, &aka); ++n) {
        if (aka.zone == link->address().zone) {
          link->mutable_record().useaka = aka;
          break;
        }
      }
    }
    // The link already has its address when it is inserted. Ownership passes to the list only on
    // success; a refused link is deleted with fresh.
    if (fresh && links->Insert(fresh.get())) (void)fresh.release();
  }
  if (links->IsModified()) (void)links->SaveIni(ImportConfigDir(run_) + "zlmlink.ini");
}

void FMailImporter::TakeOverFMailNode(Link* link, std::span<const std::byte> bytes) {
  const ForeignRecord r(bytes);
  LinkRecord& rec = link->mutable_record();
  // An archiver number without a letter must not wipe out the packer of a link that is being
  // updated.
  if (char p = NodePacker(r.U16(kNodeArchiver), v122()); p != 0) rec.packer = p;
  rec.level = r.U16(kNodeLevel);
  link->SetAddress(r.Address(kNodeAddress));
  const uint16_t flags = r.U16(kNodeFlags);
  // A clear bit 3 leaves the password check as it was, while the three flags below follow their
  // bits both ways. Flags 0x0090 therefore make the link active and packing, and switch
  // kForwardMgr off.
  if (Bit(flags, 3)) link->SetFlag(LinkFlag::kCheckPktPwd, true);
  link->SetFlag(LinkFlag::kActive, Bit(flags, 4));
  link->SetFlag(LinkFlag::kPackNetmail, Bit(flags, 7));
  link->SetFlag(LinkFlag::kForwardMgr, Bit(flags, 12));
  const uint32_t groups = r.U32(kNodeGroups);
  // The letters are added to those the link already has, without duplicates and up to 15 in all.
  // Bits 0 and 2 on a link with group "C" give "CA".
  for (int i = 0; i < 26; ++i) {
    const char letter = static_cast<char>('A' + i);
    if (Bit(groups, i) && rec.group.find(letter) == std::string::npos && rec.group.size() < 15) {
      rec.group += letter;
    }
  }
  rec.sysop = Cut(r.Text(kNodeSysop, 36), 40);
  // The field has 18 bytes but the link keeps at most 15 characters, so a longer password is
  // shortened here.
  rec.mgrpwd = Cut(r.Text(kNodeMgrPwd, 18), 15);
  rec.pktpwd = Cut(r.Text(kNodePktPwd, 9), 9);
  link->set_modified(true);
}

// Works like the node import, with the tag as the key, and also returns without saving when a
// record is damaged. The links should be in place by now, because the exports of an area are
// looked up in the link list.
void FMailImporter::ImportFMailAreas(const std::string& dir) {
  ListFile file;
  if (!OpenListFile(dir + "FMail.AR", kAreaFileKind, "kann Datei FMAIL.AR nicht \x94" "ffnen",
                    "keine FMail Area Datei", &file)) {
    return;
  }
  AreaList* areas = run_.area_list();
  if (areas == nullptr) return;
  for (size_t i = 0; i < file.count; ++i) {
    const std::span<const std::byte> bytes = RecordAt(file, i, area_size());
    if (bytes.empty()) {
      Error("vorzeitiges Dateiende");
      return;
    }
    const ForeignRecord r(bytes);
    if (!Begins(r, 'A', 'E')) {
      Error(v122() ? "keine FMail 1.22 AreaCfg" : "keine FMail 1.00g AreaCfg");
      return;
    }
    const std::string tag = STUPCASE(TRIM(r.Text(kAreaTag, 51)));
    // A record without a tag would become the section "[]" of the area file.
    if (tag.empty()) {
      Error("Area " + std::to_string(i + 1) + " ohne Tag \x81" "bergangen");
      continue;
    }
    // The lookup uses the trimmed upper-case tag, the same form in which the area gets its name
    // later, so repeating the import updates areas instead of doubling them.
    Area* area = FindAreaByTag(tag, &run_);
    std::unique_ptr<Area> fresh;
    if (area == nullptr) {
      fresh = std::make_unique<Area>();
      area = fresh.get();
    }
    // The area is filled before it is inserted, so the list receives it with its tag already set.
    TakeOverFMailArea(area, bytes);
    if (fresh && areas->Insert(fresh.get())) (void)fresh.release();
  }
  if (areas->IsModified()) (void)areas->SaveIni(ImportConfigDir(run_) + "zlmarea.ini");
}

void FMailImporter::TakeOverFMailArea(Area* area, std::span<const std::byte> bytes) {
  const ForeignRecord r(bytes);
  AreaRecord& rec = area->mutable_record();
  // Upper case: the list finds tags only in upper case.
  area->SetAreaName(STUPCASE(TRIM(r.Text(kAreaTag, 51))));
  rec.Writelevel = r.U16(kAreaLevel);
  rec.Desc = Cut(r.Text(kAreaDesc, 51), 60);
  rec.Path = Cut(r.Text(kAreaPath, 61), 79);
  // Has to come before the message base is chosen at the end of this method, which looks at
  // rec.Nr.
  area->SetNr(r.U16(kAreaBoard));
  rec.Origin = Cut(r.Text(kAreaOrigin, 59), 60);
  const uint16_t flags = r.U16(kAreaFlags);
  // Bit 0 means active, so a clear bit makes the area passive. The three flags are only ever set
  // here; an area that was already passive stays so even when the bit is set.
  if (!Bit(flags, 0)) area->SetFlag(AreaFlag::kPassive, true);
  if (Bit(flags, 1)) area->SetFlag(AreaFlag::kKillSeenBy, true);
  if (Bit(flags, 5)) area->SetFlag(AreaFlag::kImportSeenBy, true);
  const uint32_t groups = r.U32(kAreaGroups);
  // An area has a single group, so the search runs down from 'Z' and the highest set bit wins:
  // bits 0 and 2 give 'C'. With no bit set the group stays unchanged.
  for (int i = 25; i >= 0; --i) {
    if (Bit(groups, i)) {
      rec.Group = static_cast<char>('A' + i);
      break;
    }
  }
  FtnAddress last{};
  for (size_t j = 0; j < kExportCount; ++j) {
    const FtnAddress a = r.Address(kAreaExports + j * 8);
    // An empty entry does not end the list, so all 64 are looked at.
    if (a.zone == 0) continue;
    // Remembered even when there is no link for the address: the last export decides the main AKA
    // below, whether or not it could be connected.
    last = a;
    if (Link* link = run_.FindLink(a); link != nullptr) (void)area->Connect(link, run_.link_list());
  }
  // With no export the main AKA is left as it was; an area that has none
  // then uses our main AKA.
  if (last.zone != 0) {
    FtnAddress aka{};
    // If no AKA can be selected, the present one stays, and the main AKA fills in only where there
    // is none at all.
    if (run_.SelectAka(last, &aka)) rec.Mainaka = aka;
  }
  if (rec.Mainaka.zone == 0) (void)run_.GetAka(1, &rec.Mainaka);
  rec.Maxmsgs = r.U16(kAreaMaxMsgs);
  rec.Daysold = r.U16(kAreaDays);
  rec.Daysold2 = r.U16(kAreaDays2);
  rec.Typ = Bit(flags, 8) ? kAreaLocal : kAreaEcho;
  // A path takes precedence over the board number: with a path the base is 'J' even if a board is
  // given, board 12 without a path gives 'H', and neither gives 'P'.
  rec.Basetyp = !rec.Path.empty() ? 'J' : (rec.Nr > 0 ? 'H' : 'P');
  area->set_modified(true);
}

// The order is needed: the configuration supplies the AKAs from which nodes and areas choose, and
// the nodes supply the links for the exports of the areas. Each step logs its own errors and the
// next one runs regardless, so the closing note does not mean that everything was read. The
// directory is put directly before the file names and must end with a separator.
void ImportFMail(TosserBase& run, const std::string& dir, FMailVersion version) {
  const bool v122 = version == FMailVersion::k122;
  Note(g_program_name + (v122 ? " Data-Import   von FMail 1.22  --> " :
                                " Data-Import   von FMail 1.00g  --> ") +
       g_program_name + " v" + std::string(kInstallerVersion));
  Note("allgemeine Configuration von FMail \x81" "bernehmen");
  {
    FMailImporter importer(run, dir + "FMAIL.CFG", version);
    importer.TakeOverFMailConfig();
    importer.ImportFMailNodes(dir);
    importer.ImportFMailAreas(dir);
  }
  Note("import done");
}
