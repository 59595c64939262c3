// GEcho 1.10's files, as far as they are read (little-endian words, texts
// zero-terminated in fields one byte wider than the text):
//
// "SETUP.GE", the first 5605 bytes:
//   0 revision (2); 2 option bits 0, 6, 7, 8, 9; 6 max packet kB;
//   612 Hudson, 665 netmail, 718 inbound, 771 outbound, 3648 local
//   inbound, 3807 semaphore directory (52 each); 3916 mailer kind;
//   4087 open files; 4088 max archive kB; 4092 bit 9 several lines;
//   5028 BBS kind; 5499 JAM log (52)
// "NODEFILE.GE": header size, record size (words), then records; read:
//   0 address, 8 sysop (35), 44 packet password (8), 53 manager password
//   (16), 70 group bits (32), 74 flags, 77 echomail flavour, 91 netmail
//   flavour; 96 bytes in all
// "AREAFILE.GE": header size, record size, connections per area (words);
//   each area record is followed by its connections (9 bytes, an address
//   first). Read of a record: 0 tag (50), 51 description (60), 112 path
//   (50), 163 origin (60), 224 board, 226 group, 227 flags, 235 max
//   messages, 239 days, 241 area kind, 242 base kind, 243 flags; 244 bytes
// "AREAFILE.GEX": 10-byte entries, 32-bit record position at 6.

#include "install/gecho_importer.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "baselib/log_hook.h"
#include "baselib/paths.h"
#include "baselib/text.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "config/tosser_base.h"
#include "install/console_line.h"
#include "install/foreign_record.h"
#include "install/mailer_importers.h"
#include "msgstore/file_tools.h"

namespace {

constexpr size_t kSetupSize = 5605;
constexpr size_t kRevision = 0;
constexpr size_t kOptions = 2;
constexpr size_t kMaxPkt = 6;
constexpr size_t kHudsonDir = 612;
constexpr size_t kNetmailDir = 665;
constexpr size_t kInboundDir = 718;
constexpr size_t kOutboundDir = 771;
constexpr size_t kLocalInboundDir = 3648;
constexpr size_t kSemaphoreDir = 3807;
constexpr size_t kDirWidth = 52;
constexpr size_t kMailerKind = 3916;
constexpr size_t kOpenFiles = 4087;
constexpr size_t kMaxZip = 4088;
constexpr size_t kLineBits = 4092;
constexpr size_t kBbsKind = 5028;
constexpr size_t kJamLog = 5499;
// Neighbouring directory fields lie 53 bytes apart (665 - 612), so a read of 52 cannot run into
// the next one.
static_assert(kNetmailDir - kHudsonDir > kDirWidth);
static_assert(kJamLog + kDirWidth <= kSetupSize);

constexpr size_t kNodeHeader = 4;
// Both the smallest record size accepted and the number of bytes handed on. A file with longer
// records is still stepped through by its own record size.
constexpr size_t kNodeRead = 96;
constexpr size_t kNodeSysop = 8;
constexpr size_t kNodePktPwd = 44;
constexpr size_t kNodeMgrPwd = 53;
constexpr size_t kNodeGroups = 70;
constexpr size_t kNodeFlags = 74;
constexpr size_t kNodeEchoFlavour = 77;
constexpr size_t kNodeNetFlavour = 91;
static_assert(kNodeNetFlavour + 2 <= kNodeRead);

constexpr size_t kSysopWidth = 35;
constexpr size_t kPktPwdWidth = 8;
constexpr size_t kMgrPwdWidth = 16;
// These tie offsets to widths, with one byte for each terminator: 8 + 35 + 1 = 44, 44 + 8 + 1 =
// 53, 53 + 16 + 1 = 70. A changed width that no longer fits its neighbour stops the build.
static_assert(kNodeSysop + kSysopWidth + 1 == kNodePktPwd);
static_assert(kNodePktPwd + kPktPwdWidth + 1 == kNodeMgrPwd);
static_assert(kNodeMgrPwd + kMgrPwdWidth + 1 == kNodeGroups);

constexpr size_t kAreaHeader = 6;
constexpr size_t kAreaRead = 244;
constexpr size_t kAreaDesc = 51;
constexpr size_t kAreaPath = 112;
constexpr size_t kAreaOrigin = 163;
constexpr size_t kAreaBoard = 224;
constexpr size_t kAreaGroup = 226;
constexpr size_t kAreaFlags = 227;
constexpr size_t kAreaMaxMsgs = 235;
constexpr size_t kAreaDays = 239;
constexpr size_t kAreaKind = 241;
constexpr size_t kAreaBase = 242;
constexpr size_t kAreaFlags2 = 243;
static_assert(kAreaFlags2 + 1 == kAreaRead);
// Each text is followed by its terminator byte.
constexpr size_t kTagWidth = 50;
constexpr size_t kTextWidth = 60;
constexpr size_t kPathWidth = 50;
// The same chain for the area texts: 50 + 1 = 51, 51 + 60 + 1 = 112, 112 + 50 + 1 = 163, 163 + 60
// + 1 = 224.
static_assert(kTagWidth + 1 == kAreaDesc && kAreaDesc + kTextWidth + 1 == kAreaPath);
static_assert(kAreaPath + kPathWidth + 1 == kAreaOrigin);
static_assert(kAreaOrigin + kTextWidth + 1 == kAreaBoard);
// The address fills the first 8 bytes; the ninth is stepped over.
constexpr size_t kConnectionSize = 9;
constexpr size_t kIndexEntry = 10;
constexpr size_t kIndexPosition = 6;
constexpr size_t kMaxIndexEntries = 6500;

constexpr size_t kMaxGEchoFile = 64u << 20;
constexpr uint16_t kFlavourWordCrash = 2;
constexpr uint16_t kFlavourWordHold = 0x200;

void Note(const std::string& text) { LogHook(0, text, 1); }
void Error(const std::string& text) { LogHook(-1, text, 255); }
bool Bit(uint32_t v, int bit) { return ((v >> bit) & 1u) != 0; }

// The flavour bits of a GEcho flavour word; 0 when it names neither.
uint8_t Flavour(uint16_t word) {
  // The whole word is compared, not single bits: 0x202 matches neither constant and gives 0, on
  // which the callers leave the link's status alone.
  if (word == kFlavourWordCrash) return kFlavourCrash;
  if (word == kFlavourWordHold) return kFlavourHold;
  return 0;
}

// All or nothing, unlike ForeignRecord::Sub: in a 1000-byte file, 244 bytes at 900 give an empty
// span instead of 100 bytes. An n of 0 also gives an empty span, so callers that allow it must
// compare sizes.
std::span<const std::byte> Slice(const std::vector<std::byte>& bytes, uint64_t at, size_t n) {
  // The first test keeps the subtraction from wrapping; comparing at + n with the size could
  // overflow for a large n.
  if (at > bytes.size() || bytes.size() - at < n) return {};
  return std::span<const std::byte>(bytes).subspan(static_cast<size_t>(at), n);
}

}  // namespace

GEchoImporter::GEchoImporter(TosserBase& run, const std::string& dir)
    : ConfigImporter(run, dir), dir_(Cut(dir, 255)) {}

// Nothing is changed until existence, length and revision have been checked, so a refused file
// leaves the settings as they were.
void GEchoImporter::TakeOverGEchoSetup() {
  const std::string name = dir_ + "SETUP.GE";
  std::vector<std::byte> bytes(kSetupSize);
  size_t done = 0;
  if (!FileExists(name) || ReadFileHead(name, bytes.data(), bytes.size(), &done) != 0) {
    Note("Unable to open SETUP.GE");
    return;
  }
  // Only the first kSetupSize bytes are asked for, so a longer file passes. A shorter one is
  // refused, since its tail would stay zero in the buffer and be taken for real values.
  if (done < kSetupSize) {
    Note("Error reading SETUP.GE");
    return;
  }
  const ForeignRecord r(bytes);
  if (r.U16(kRevision) != 2) {
    Note("System file revision level mismatch");
    return;
  }
  const uint16_t options = r.U16(kOptions);
  // Bits 0, 6 and 8 have the opposite sense to our options: a set bit switches the option off. Bit
  // 9 is taken over as it stands.
  run_.SetOption(kOptReturnReceipt, !Bit(options, 8));
  run_.SetOption(kOptKill0ByteNm, !Bit(options, 0));
  run_.SetOption(kOptKillDupes, Bit(options, 9));
  run_.SetOption(kOptKillSentNm, !Bit(options, 6));
  // The two branches are not mirror images: a set bit clears only kMgrKillAreaMgrMsg and leaves
  // kMgrKillAreaMgrReq as it was, while a clear bit sets both.
  if (Bit(options, 7)) {
    run_.SetAreaMgrOption(kMgrKillAreaMgrMsg, false);
  } else {
    run_.SetAreaMgrOption(kMgrKillAreaMgrReq | kMgrKillAreaMgrMsg, true);
  }
  GlobalSettings& s = run_.settings();
  // Zero keeps the present limit. The largest word gives 65535 * 1000 = 65,535,000, which fits the
  // 32-bit setting.
  if (uint16_t kb = r.U16(kMaxPkt); kb > 0) s.MaxPktSize = static_cast<int32_t>(kb) * 1000;
  s.HMBPath = r.Text(kHudsonDir, kDirWidth);
  s.NetmailPath = r.Text(kNetmailDir, kDirWidth);
  s.NetmailBaseType = 'N';
  s.Inbound = r.Text(kInboundDir, kDirWidth);
  s.Outbound = r.Text(kOutboundDir, kDirWidth);
  s.LocalInbound = r.Text(kLocalInboundDir, kDirWidth);
  s.SemaphorePath = r.Text(kSemaphoreDir, kDirWidth);
  // Kinds other than 0 and 2 leave the present mailer type in place.
  if (r.U8(kMailerKind) == 0) s.MailerType = kMailerFrontDoor;
  if (r.U8(kMailerKind) == 2) s.MailerType = kMailerBinkley;
  // Small values are passed over: 20 is taken, 15 leaves the present setting.
  if (r.U8(kOpenFiles) > 15) s.MaxFilesOpen = r.U8(kOpenFiles);
  if (uint16_t kb = r.U16(kMaxZip); kb > 0) s.MaxZipSize = static_cast<int32_t>(kb) * 1000;
  run_.SetOption(kOptMultiline, Bit(r.U16(kLineBits), 9));
  if (r.U8(kBbsKind) == 1) s.MailboxType = 1;
  // GEcho names the log file; JAMLOG is the directory it lies in.
  if (std::string jam = TRIM(r.Text(kJamLog, kDirWidth)); !jam.empty()) {
    // Reached only for a name that is not blank; otherwise JamLog keeps its value.
    s.JamLog = NormalizeDirectory(JUSTPATHNAME(jam));
  }
  run_.SaveSettings();
}

// Steps through the file by the header and record sizes it states itself, and passes the first
// kNodeRead bytes of each record to TakeOverGEchoNode.
void GEchoImporter::ImportGEchoNodes() {
  const std::string name = dir_ + "NODEFILE.GE";
  std::vector<std::byte> bytes;
  if (!FileExists(name) || !ReadForeignFile(name, kMaxGEchoFile, &bytes)) {
    Note("Unable to open NodeFILE.GE");
    return;
  }
  const ForeignRecord header(bytes);
  if (header.size() < kNodeHeader) {
    Error("Error reading NODEFILE header");
    return;
  }
  const size_t header_size = header.U16(0);
  const size_t record_size = header.U16(2);
  // The lower bound on record_size also rules out a division by zero in the count below.
  if (header_size < kNodeHeader || record_size < kNodeRead) {
    Error("Incompatible NODEFILE record size");
    return;
  }
  // The comparison keeps the subtraction from wrapping when the header claims more than the file
  // holds. With a 4-byte header and 96-byte records, 300 bytes give 296 / 96 = 3 records, and the
  // last 8 bytes are ignored.
  const size_t count = bytes.size() > header_size ? (bytes.size() - header_size) / record_size : 0;
  for (size_t i = 0; i < count; ++i) {
    const auto record = Slice(bytes, header_size + i * record_size, kNodeRead);
    if (!record.empty()) TakeOverGEchoNode(record);
  }
}

// Updates the link with this address or builds a new one. Texts and passwords of an existing link
// are overwritten, but its groups are only added to.
void GEchoImporter::TakeOverGEchoNode(std::span<const std::byte> bytes) {
  const ForeignRecord r(bytes);
  LinkList* links = run_.link_list();
  if (links == nullptr || r.size() < kNodeRead) return;
  const FtnAddress address = r.Address(0);
  // An unused record: a link to 0:0/0 would be a link to nobody.
  if (address.zone == 0) {
    Note("Node ohne Adresse \x81" "bergangen");
    return;
  }
  Link* link = run_.FindLink(address);
  // Owns a new link until the list accepts it; it stays empty when an existing link is updated,
  // and the test at the end relies on that.
  std::unique_ptr<Link> fresh;
  if (link == nullptr) {
    fresh = std::make_unique<Link>();
    link = fresh.get();
  }
  link->SetAddress(address);
  LinkRecord& rec = link->mutable_record();
  FtnAddress aka{};
  // Without a matching AKA, useaka keeps its earlier value.
  if (run_.SelectAka(address, &aka)) rec.useaka = aka;
  rec.sysop = r.Text(kNodeSysop, kSysopWidth);
  rec.pktpwd = r.Text(kNodePktPwd, kPktPwdWidth);
  // The field can hold 16 characters, but only the first 15 are kept.
  rec.mgrpwd = Cut(r.Text(kNodeMgrPwd, kMgrPwdWidth), 15);
  rec.packer = 'Z';
  const uint32_t groups = r.U32(kNodeGroups);
  // Bit 0 stands for 'A', so 0x5 adds 'A' and 'C'. Letters the link is already in are not
  // repeated, and once the text has 15 letters the later ones are dropped.
  for (int i = 0; i < 26; ++i) {
    const char letter[2] = {static_cast<char>('A' + i), 0};
    if (Bit(groups, i) && !link->InGroups(letter) && rec.group.size() < 15) rec.group += letter;
  }
  const uint16_t flags = r.U16(kNodeFlags);
  // Set bits only switch flags on; a clear bit does not take a flag away from an existing link.
  // Bit 4 works the other way round: notification is switched on when it is clear.
  if (Bit(flags, 5)) link->SetFlag(LinkFlag::kPackNetmail, true);
  if (Bit(flags, 6)) link->SetFlag(LinkFlag::kCheckPktPwd, true);
  if (Bit(flags, 3)) link->SetArcmailStatus(kFlavourDirect);
  if (!Bit(flags, 4)) link->SetFlag(LinkFlag::kNotify, true);
  if (Bit(flags, 8)) link->SetFlag(LinkFlag::kArcMail060, true);
  if (uint8_t f = Flavour(r.U16(kNodeEchoFlavour)); f != 0) link->SetArcmailStatus(f);
  if (uint8_t f = Flavour(r.U16(kNodeNetFlavour)); f != 0) link->SetMsgmailStatus(f);
  link->set_modified(true);
  // Ownership passes to the list only if Insert succeeds. Otherwise fresh deletes the link on
  // return and no line about an addition is logged.
  if (fresh && links->Insert(fresh.get())) {
    (void)fresh.release();
    Note(ADDRTOADDRSTR(address) + " hinzugef\x81gt");
  }
}

// Finds the area records through the index instead of walking the file, so the areas are taken in
// index order. Both files must be readable before the first area is touched.
void GEchoImporter::ImportGEchoAreas() {
  const std::string name = dir_ + "AREAFILE.GE";
  std::vector<std::byte> bytes;
  if (!FileExists(name) || !ReadForeignFile(name, kMaxGEchoFile, &bytes)) {
    Note("Unable to open AREAFILE.GE");
    return;
  }
  const ForeignRecord header(bytes);
  if (header.size() < kAreaHeader) {
    ConsoleLine("Error reading AREAFILE header");
    return;
  }
  const size_t record_size = header.U16(2);
  const uint16_t max_connections = header.U16(4);
  // record_size is also the distance from a record to its connections, so a value below kAreaRead
  // would make the two overlap.
  if (header.U16(0) < kAreaHeader || record_size < kAreaRead) {
    Note("Incompatible AREAFILE record size");
    return;
  }
  const std::string index_name = dir_ + "AREAFILE.GEX";
  std::vector<std::byte> index;
  if (!FileExists(index_name) ||
      !ReadForeignFile(index_name, (kMaxIndexEntries + 1) * kIndexEntry, &index)) {
    Note(FileExists(index_name) ? "Index file too large" : "Unable to open AREAFILE.GEX");
    return;
  }
  const size_t entries = index.size() / kIndexEntry;
  // The size limit above leaves room for one entry too many: 65,010 bytes pass it but hold 6501
  // entries and are refused here.
  if (entries > kMaxIndexEntries) {
    Note("Index file too large");
    return;
  }
  const ForeignRecord ix(index);
  const size_t list_size = static_cast<size_t>(max_connections) * kConnectionSize;
  for (size_t e = 0; e < entries; ++e) {
    // The 32-bit position is held in 64 bits, so adding record_size further down cannot wrap round
    // to the start of the file.
    const uint64_t at = ix.U32(e * kIndexEntry + kIndexPosition);
    const auto record = Slice(bytes, at, kAreaRead);
    // A position outside the file costs only this one entry; the loop goes on with the next.
    if (record.empty()) continue;
    Note("Area " + ForeignRecord(record).Text(0, kTagWidth));
    // The connections begin after the full record as the file measures it, which may be more than
    // the kAreaRead bytes used here.
    const auto list = Slice(bytes, at + record_size, list_size);
    // Sizes are compared instead of testing for an empty span: with max_connections 0 the empty
    // list is right and the area is taken, while a list cut off by the end of the file skips the
    // area.
    if (list.size() == list_size) TakeOverGEchoArea(record, list, max_connections);
  }
}

// Updates the area with this tag or builds a new one, then connects the exports. An empty tag ends
// it before anything is looked up.
void GEchoImporter::TakeOverGEchoArea(std::span<const std::byte> bytes,
                                      std::span<const std::byte> list, uint16_t max_connections) {
  const ForeignRecord r(bytes);
  AreaList* areas = run_.area_list();
  const std::string tag = TRIM(r.Text(0, kTagWidth));
  if (areas == nullptr || tag.empty() || r.size() < kAreaRead) return;
  Area* area = FindAreaByTag(tag, &run_);
  std::unique_ptr<Area> fresh;
  if (area == nullptr) {
    fresh = std::make_unique<Area>();
    area = fresh.get();
  }
  AreaRecord& rec = area->mutable_record();
  // Upper case: the list finds tags only in upper case.
  area->SetAreaName(STUPCASE(tag));
  rec.Desc = r.Text(kAreaDesc, kTextWidth);
  rec.Path = r.Text(kAreaPath, kPathWidth);
  rec.Origin = r.Text(kAreaOrigin, kTextWidth);
  area->SetNr(r.U16(kAreaBoard));
  rec.Group = static_cast<char>(r.U8(kAreaGroup));
  const uint16_t flags = r.U16(kAreaFlags);
  // As with the nodes, these bits only switch flags on, so flags already set on an existing area
  // remain.
  if (Bit(flags, 3)) area->SetFlag(AreaFlag::kExcludeBbs, true);
  if (Bit(flags, 0)) area->SetFlag(AreaFlag::kImportSeenBy, true);
  if (Bit(flags, 5)) area->SetFlag(AreaFlag::kMandatory, true);
  if (Bit(flags, 6)) area->SetFlag(AreaFlag::kKillSeenBy, true);
  if (Bit(flags, 4)) area->SetFlag(AreaFlag::kPassive, true);
  if (Bit(flags, 10)) rec.Typ = kAreaNetmail;
  rec.Maxmsgs = r.U16(kAreaMaxMsgs);
  rec.Daysold = r.U16(kAreaDays);
  static constexpr char kKinds[] = {kAreaEcho, kAreaNetmail, kAreaLocal, kAreaBad};
  // Comes after flag bit 10 and overrides it: the netmail type set there lasts only if the kind
  // byte is 4 or more.
  if (uint8_t k = r.U8(kAreaKind); k < 4) rec.Typ = kKinds[k];
  // A new area of an unknown kind is an echo area, as the file holds them.
  if (rec.Typ == 0) rec.Typ = kAreaEcho;
  static constexpr char kBases[] = {'P', 'H', 'N', 'J'};
  // Used as an index, so the range test must come first. An unknown base kind leaves Basetyp
  // alone.
  if (uint8_t b = r.U8(kAreaBase); b < 4) rec.Basetyp = kBases[b];
  // Bit 2 marks a passthrough area: it keeps no messages, whatever the
  // base kind says. It is a base kind, never an area kind.
  if (Bit(flags, 2)) rec.Basetyp = 'P';
  // The record names no AKA: an area without one uses our main AKA.
  if (rec.Mainaka.zone == 0) (void)run_.GetAka(1, &rec.Mainaka);
  if (Bit(r.U8(kAreaFlags2), 2)) area->SetFlag(AreaFlag::kExcludeBbs, true);

  const ForeignRecord connections(list);
  size_t walked = 0;
  // The first address with zone 0 ends the list, even if max_connections would allow more. Reading
  // past the list gives zone 0 as well.
  for (; walked < max_connections; ++walked) {
    const FtnAddress a = connections.Address(walked * kConnectionSize);
    if (a.zone == 0 || (walked + 1) * kConnectionSize > list.size()) break;
    // An address without a link is passed over, which is why the nodes have to be imported before
    // the areas.
    if (Link* link = run_.FindLink(a); link != nullptr) (void)area->Connect(link, run_.link_list());
  }
  if (walked > 0) Note(std::to_string(walked) + " Links angeklemmt");
  area->set_modified(true);
  // A new area that the list refuses is deleted with fresh; an existing one already belongs to the
  // list.
  if (fresh && areas->Insert(fresh.get())) (void)fresh.release();
}

// Each step reports its own failure and returns, so a missing node file does not stop the areas
// from being read.
void ImportGEcho(TosserBase& run, const std::string& dir) {
  {
    GEchoImporter importer(run, dir);
    importer.TakeOverGEchoSetup();
    importer.ImportGEchoNodes();
    importer.ImportGEchoAreas();
  }
  // Logged after the importer's scope has closed, so its destructor has run by then.
  LogHook(0, "import done", 1);
}
