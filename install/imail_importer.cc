// IMail 1.60's files, as far as they are read (little-endian words, texts
// zero-terminated in fields of the given width):
//
// "imail.cf", one record of 6002 bytes:
//   2, 3 version bytes 4 and 1; 41 16 x 8 own addresses; 2371 netmail (80);
//   2611 outbound (80); 2851 unsecure inbound (80); 2931 toss log (80);
//   3091 semaphores (80); 3451 option bits 1, 5; 3452 bit 1 keep manager
//   messages; 3462 max archive kB; 3466 max packet kB; 3470 mailer kind;
//   3485 hold days; 5310 JAM log (80)
// "imail.gr", 181 bytes: 0 description (27), 27 base kind (low 4 bits),
//   28 area directory (80)
// "imail.nd", 195 bytes: 0 address, 8 sysop (37), 46 manager password
//   (21), 69 group letters (26), 98 flags, 103 packet password (9),
//   137 message count (32), 141 byte count (32), 150 level
// "imail.ar", 2194 bytes: 0 tag (51), 51 description (60), 112 origin
//   (64), 176 group, 194 base kind / area kind nibbles, 195 board,
//   196 path (80), 276 flags, 280 second days, 281 max messages,
//   360 read level, 362 write level, 394 200 x 9 exports

#include "install/imail_importer.h"

#include <memory>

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
#include "install/foreign_record.h"
#include "install/install_run_object.h"
#include "install/mailer_importers.h"
#include "msgstore/file_tools.h"

namespace {

constexpr size_t kVersionA = 2;
constexpr size_t kVersionB = 3;
constexpr size_t kAkas = 41;
constexpr size_t kNetmailDir = 2371;
constexpr size_t kOutboundDir = 2611;
constexpr size_t kUnsecInbound = 2851;
constexpr size_t kTossLog = 2931;
constexpr size_t kSemaphoreDir = 3091;
constexpr size_t kOptionByte = 3451;
constexpr size_t kMgrByte = 3452;
constexpr size_t kMaxZip = 3462;
constexpr size_t kMaxPkt = 3466;
constexpr size_t kMailerKind = 3470;
constexpr size_t kHoldDays = 3485;
constexpr size_t kJamLog = 5310;
constexpr size_t kPathWidth = 80;
static_assert(kAkas + 16 * 8 <= kNetmailDir);
// The last field read ends at 5310 + 80 = 5390, inside the record that the importer's buffer
// holds.
static_assert(kJamLog + kPathWidth <= IMailImporter::kConfigSize);

constexpr size_t kGroupSize = 181;
constexpr size_t kGroupDesc = 0;
constexpr size_t kGroupBase = 27;
constexpr size_t kGroupPath = 28;
static_assert(kGroupPath + kPathWidth <= kGroupSize);

constexpr size_t kNodeSize = 195;
constexpr size_t kNodeSysop = 8;
constexpr size_t kNodeMgrPwd = 46;
constexpr size_t kNodeGroups = 69;
constexpr size_t kNodeFlags = 98;
constexpr size_t kNodePktPwd = 103;
constexpr size_t kNodeFlow = 137;
constexpr size_t kNodeFlowBytes = 141;
constexpr size_t kNodeLevel = 150;
static_assert(kNodeLevel + 2 <= kNodeSize);

constexpr size_t kAreaSize = 2194;
constexpr size_t kAreaDesc = 51;
constexpr size_t kAreaOrigin = 112;
constexpr size_t kAreaGroup = 176;
constexpr size_t kAreaKinds = 194;
constexpr size_t kAreaBoard = 195;
constexpr size_t kAreaPath = 196;
constexpr size_t kAreaFlags = 276;
constexpr size_t kAreaDays2 = 280;
constexpr size_t kAreaMaxMsgs = 281;
constexpr size_t kAreaReadLevel = 360;
constexpr size_t kAreaWriteLevel = 362;
constexpr size_t kAreaExports = 394;
constexpr size_t kExportCount = 200;
constexpr size_t kExportStride = 9;
// 394 + 200 * 9 = 2194: the export table must end exactly with the record. Each entry is an 8-byte
// address plus one byte that is stepped over.
static_assert(kAreaExports + kExportCount * kExportStride == kAreaSize);

bool Bit(uint32_t v, int bit) { return ((v >> bit) & 1u) != 0; }

// Looks only at the low four bits, so an area's combined byte can be passed unchanged: 0x83 gives
// 'H'. Zero and unknown kinds become 'P'.
char BaseLetter(uint8_t kind) {
  switch (kind & 0x0F) {
    case 1: return 'N';
    case 2: return 'S';
    case 3: return 'H';
    case 4: return 'J';
    default: return 'P';
  }
}

// Makes sure a group with this letter exists, then fills it in the list itself. Description, base
// type and path of an existing group are overwritten.
void TakeGroup(TosserBase& run, char letter, const ForeignRecord& r) {
  GroupList* groups = run.mutable_groups();
  if (groups == nullptr) return;
  if (groups->Find(letter) == nullptr) {
    // The new group carries only its letter; the loop below gives it the rest, just as for a group
    // that was already there.
    AreaGroup fresh;
    fresh.Tag = letter;
    (void)groups->Insert(fresh);
  }
  for (AreaGroup& g : groups->items()) {
    if (g.Tag != letter) continue;
    g.Desc = r.Text(kGroupDesc, 27);
    g.AreaBaseTyp = BaseLetter(r.U8(kGroupBase));
    g.AreaPath = NormalizeDirectory(r.Text(kGroupPath, kPathWidth));
  }
}

// Updates or creates the link for one record. Texts, counters and level are replaced, while the
// flags are only switched on.
void TakeNode(TosserBase& run, const ForeignRecord& r) {
  LinkList* links = run.link_list();
  if (links == nullptr) return;
  const FtnAddress address = r.Address(0);
  // An unused record: a link to 0:0/0 would be a link to nobody.
  if (address.zone == 0) {
    LogHook(0, "Node ohne Adresse \x81" "bergangen", 1);
    return;
  }
  Link* link = run.FindLink(address);
  std::unique_ptr<Link> fresh;
  if (link == nullptr) {
    fresh = std::make_unique<Link>();
    fresh->SetAddress(address);
    link = fresh.get();
  }
  LinkRecord& rec = link->mutable_record();
  rec.sysop = Cut(r.Text(kNodeSysop, 37), 40);
  // The record has room for 21 password characters and 26 group letters; the first 15 of each are
  // kept.
  rec.mgrpwd = Cut(r.Text(kNodeMgrPwd, 21), 15);
  rec.group = Cut(r.Text(kNodeGroups, 26), 15);
  rec.pktpwd = Cut(r.Text(kNodePktPwd, 9), 9);
  const uint8_t flags = r.U8(kNodeFlags);
  if (Bit(flags, 4)) link->SetFlag(LinkFlag::kAutoconnect, true);
  // A clear bit leaves the flag of an existing link untouched. Bit 5 switches on two of our flags
  // at once.
  if (Bit(flags, 5)) link->SetFlag(LinkFlag::kAutocreate | LinkFlag::kNewAreaInfo, true);
  if (Bit(flags, 7)) link->SetFlag(LinkFlag::kNotify, true);
  rec.flow = static_cast<int32_t>(r.U32(kNodeFlow));
  // Divided while still unsigned, so even the largest count, 4,294,967,295 bytes, becomes
  // 4,194,303 and fits. Part kilobytes are dropped: 10,000 bytes give 9.
  rec.flowkb = static_cast<int32_t>(r.U32(kNodeFlowBytes) / 1024);
  rec.level = r.U16(kNodeLevel);
  link->set_modified(true);
  // The list takes ownership only when Insert succeeds; a refused link is deleted with fresh.
  if (fresh && links->Insert(fresh.get())) (void)fresh.release();
}

// Updates or creates the area for one record and connects it to its exports. The links must be in
// the list by then, because exports are looked up by address.
void TakeArea(TosserBase& run, const ForeignRecord& r) {
  AreaList* areas = run.area_list();
  // Trimmed and put in upper case once, so that the lookup and the name of a new area use the same
  // spelling.
  const std::string tag = STUPCASE(TRIM(r.Text(0, 51)));
  // An empty tag is an unused slot, not an area.
  if (areas == nullptr || tag.empty()) return;
  Area* area = FindAreaByTag(tag, &run);
  std::unique_ptr<Area> fresh;
  if (area == nullptr) {
    fresh = std::make_unique<Area>();
    fresh->SetAreaName(tag);
    area = fresh.get();
  }
  AreaRecord& rec = area->mutable_record();
  rec.Desc = Cut(r.Text(kAreaDesc, 60), 60);
  rec.Origin = Cut(r.Text(kAreaOrigin, 64), 60);
  rec.Group = static_cast<char>(r.U8(kAreaGroup));
  const uint8_t kinds = r.U8(kAreaKinds);
  rec.Basetyp = BaseLetter(kinds);
  // The high four bits of the byte whose low four gave the base: 0xA1 is a netmail area with base
  // 'N'. Other values leave Typ as it was.
  switch (kinds >> 4) {
    case 8: rec.Typ = kAreaEcho; break;
    case 9: rec.Typ = kAreaLocal; break;
    case 10: rec.Typ = kAreaNetmail; break;
    default: break;
  }
  area->SetNr(r.U8(kAreaBoard));
  // The field may fill all 80 bytes, but at most 79 characters are kept.
  rec.Path = Cut(r.Text(kAreaPath, kPathWidth), 79);
  const uint8_t flags = r.U8(kAreaFlags);
  // Set in both directions, so an existing area can also lose the flag; a clear bit 0 means
  // passive. The two flags below are only switched on, the first of them by a clear bit.
  area->SetFlag(AreaFlag::kPassive, !Bit(flags, 0));
  if (!Bit(flags, 4)) area->SetFlag(AreaFlag::kKillSeenBy, true);
  if (Bit(flags, 7)) area->SetFlag(AreaFlag::kMandatory, true);
  rec.Daysold2 = r.U8(kAreaDays2);
  rec.Maxmsgs = r.U16(kAreaMaxMsgs);
  rec.ReadLevel = r.U16(kAreaReadLevel);
  rec.Writelevel = r.U16(kAreaWriteLevel);
  for (size_t j = 0; j < kExportCount; ++j) {
    const FtnAddress a = r.Address(kAreaExports + j * kExportStride);
    // A zero zone is an empty slot, not the end of the table: all 200 slots are visited, so
    // exports behind a gap are still found.
    if (a.zone == 0) continue;
    // An export to an address we have no link for is passed over.
    if (Link* link = run.FindLink(a); link != nullptr) (void)area->Connect(link, run.link_list());
  }
  // The record names no AKA: an area without one uses our main AKA.
  if (rec.Mainaka.zone == 0) (void)run.GetAka(1, &rec.Mainaka);
  area->set_modified(true);
  if (fresh && areas->Insert(fresh.get())) (void)fresh.release();
}

}  // namespace

IMailImporter::IMailImporter(const std::string& dir, TosserBase& run)
    : dir_(NormalizeDirectory(dir)), run_(run) {}

// Takes over the settings only from a complete record with the expected version bytes. A missing
// file or another version returns without a change to the settings.
void IMailImporter::TakeOverIMailConfig() {
  const std::string name = dir_ + "imail.cf";
  if (!FileExists(name)) return;
  size_t done = 0;
  // The buffer has the size of the record, so a longer file passes with its first part, while a
  // shorter one is refused and sets status_.
  if (ReadFileHead(name, config_.data(), config_.size(), &done) != 0 || done != config_.size()) {
    // A cut record would fill the settings with zeros.
    LogHook(-1, name + " zu kurz oder nicht lesbar", 255);
    status_ = 2;
    return;
  }
  const ForeignRecord r(config_);
  if (r.U8(kVersionA) != 4 || r.U8(kVersionB) != 1) return;
  // The addresses lie 8 bytes apart, without the extra byte of the area exports. They are added
  // before the areas are read, because TakeArea asks for AKA 1 when an area has none.
  for (size_t i = 0; i < 16; ++i) (void)run_.AddAka(r.Address(kAkas + i * 8));
  GlobalSettings& s = run_.settings();
  s.NetmailPath = NormalizeDirectory(r.Text(kNetmailDir, kPathWidth));
  s.NetmailBaseType = 'N';
  s.Outbound = NormalizeDirectory(r.Text(kOutboundDir, kPathWidth));
  s.UnsecInbound = r.Text(kUnsecInbound, kPathWidth);
  s.EchoTossLog = r.Text(kTossLog, kPathWidth);
  s.SemaphorePath = NormalizeDirectory(r.Text(kSemaphoreDir, kPathWidth));
  // IMail names the log file; JAMLOG is the directory it lies in.
  const std::string jam_log = TRIM(r.Text(kJamLog, kPathWidth));
  // A blank field clears the setting; it does not keep the earlier directory.
  s.JamLog = jam_log.empty() ? std::string() : NormalizeDirectory(JUSTPATHNAME(jam_log));
  const uint8_t options = r.U8(kOptionByte);
  // This bit can only switch its option on, while bit 5 below sets or clears its own. The manager
  // bit after it works in reverse: when set, it clears the kill option.
  if (Bit(options, 1)) run_.SetOption(kOptKill0ByteNm, true);
  run_.SetOption(kOptMultiline, Bit(options, 5));
  if (Bit(r.U8(kMgrByte), 1)) run_.SetAreaMgrOption(kMgrKillAreaMgrMsg, false);
  // Both limits are taken as they stand, including zero. The largest word gives 65,535,000, which
  // fits 32 bits.
  s.MaxZipSize = static_cast<int32_t>(r.U16(kMaxZip)) * 1000;
  s.MaxPktSize = static_cast<int32_t>(r.U16(kMaxPkt)) * 1000;
  switch (r.U8(kMailerKind)) {
    case 0: s.MailerType = kMailerFrontDoor; break;
    case 1: s.MailerType = kMailerBinkley; break;
    case 2: s.MailerType = kMailerInterMail; break;
    default: break;
  }
  s.HoldDays = r.U8(kHoldDays);
}

// The records carry no letter, so their position supplies it: the first is 'A', the third 'C'.
void IMailImporter::ImportIMailGroups() {
  const std::string name = dir_ + "imail.gr";
  if (!FileExists(name)) return;
  // Comes before the records, because TakeGroup looks for an existing group of the same letter to
  // update.
  run_.LoadGroups();
  char letter = 'A';
  bool skipped = false;
  (void)ForEachForeignRecord(name, kGroupSize, [&](std::span<const std::byte> bytes) {
    // Group letters end at 'Z'.
    if (letter > 'Z') {
      // Only remembered here, so that a file with many surplus records yields one log line instead
      // of one per record.
      skipped = true;
      return;
    }
    // The increment after record 26 takes letter past 'Z', which makes the test above turn away
    // the records that follow.
    TakeGroup(run_, letter++, ForeignRecord(bytes));
  });
  if (skipped) LogHook(-1, "mehr als 26 Gruppen in " + name + ", Rest \x81" "bergangen", 255);
}

void IMailImporter::ImportIMailNodes() {
  const std::string name = dir_ + "imail.nd";
  if (!FileExists(name)) return;
  // Marks the list even before a record is read, so the IsModified test in ImportIMail passes and
  // the link file is written.
  if (LinkList* links = run_.link_list(); links != nullptr) links->set_modified(true);
  (void)ForEachForeignRecord(name, kNodeSize, [&](std::span<const std::byte> bytes) {
    TakeNode(run_, ForeignRecord(bytes));
  });
}

void IMailImporter::ImportIMailAreas() {
  const std::string name = dir_ + "imail.ar";
  if (!FileExists(name)) return;
  // The same mark for the areas; without a file the method has already returned and the list stays
  // unmarked.
  if (AreaList* areas = run_.area_list(); areas != nullptr) areas->set_modified(true);
  (void)ForEachForeignRecord(name, kAreaSize, [&](std::span<const std::byte> bytes) {
    TakeArea(run_, ForeignRecord(bytes));
  });
}

// The order matters: the configuration brings the AKAs and the nodes bring the links, and the
// areas need both. A configuration that is refused does not stop the later steps.
void ImportIMail(TosserBase& run, const std::string& dir) {
  {
    IMailImporter importer(dir, run);
    importer.TakeOverIMailConfig();
    importer.ImportIMailGroups();
    importer.ImportIMailNodes();
    importer.ImportIMailAreas();
  }
  // Saving waits until all four steps are done, so settings and groups are written once with
  // everything taken over.
  run.SaveSettings();
  run.SaveGroups();
  const std::string cfg = ImportConfigDir(run);
  // A list that nothing has marked as modified is not written, so its file on disk stays as it is.
  if (AreaList* areas = run.area_list(); areas != nullptr && areas->IsModified()) {
    (void)areas->SaveIni(cfg + "zlmarea.ini");
  }
  if (LinkList* links = run.link_list(); links != nullptr && links->IsModified()) {
    (void)links->SaveIni(cfg + "zlmlink.ini");
  }
  LogHook(0, "import done", 1);
}
