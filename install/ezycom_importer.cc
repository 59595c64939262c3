// Ezycom 1.10, 1.20 and 1.48. Texts are a length byte and the characters;
// their widths below are the gaps to the next field read.
//
// "config.ezy", one record of 6144 bytes:
//   330   netmail directory          452   message base directory
//   635   outbound (second)          1306  inbound
//   1367  outbound (first)           1550  semaphore directory
//
// "constant.ezy", one record of 1575 (1.10), 1607 (1.20) or 1609 (1.48)
// bytes:
//   50    sysop name (text)          158   multiline byte
//   181   option word: bit 0 CRC dupe check, bit 1 kill empty netmail,
//         bit 4 Binkley-style mailer
//   418   minimum free disk space in KB (word)
//   423   32 x 8 AKAs: zone, net, node, point; zone 0 = empty
//
// "echomgr.ezy", records of 192 bytes, numbered from 1:
//   0     address (zone 0: empty)    31    4 bytes of group bits (A..Z)
//   35    archiver                   36    flags: 0 active, 1 crash,
//                                          2 hold, 3 create, 6 direct
//   37    password (text)            58    area manager password (text)
//   80    bit 0 capability           150   packet password, 9 bytes
//
// "messages.ezy", records of 272 bytes, numbered from 1:
//   0     name (text)                31    echomail tag (text)
//   107   tag of other kinds (text)  120   kind: 0/5 local, 1 netmail,
//                                          2 echo, 3 passthrough, 4 passive
//   123   bit 0 keep SEEN-BY/PATH, bit 2 delete SEEN-BY
//   125   days to keep               126   second day count
//   127   max messages (word)        131   read level (word)
//   141   write level (word)         162   origin (text)
//   213   AKA number 1..32           218   group letter
//   223   main link record number    224   32 bytes of export bits

#include <cstdio>
#include <memory>

#include "baselib/log_hook.h"
#include "baselib/text.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "config/tosser_base.h"
#include "install/bbs_importers.h"
#include "install/bbs_record.h"
#include "install/console_line.h"
#include "install/install_run_object.h"
#include "install/mailer_importers.h"
#include "msgstore/file_tools.h"
#include "platform/dir_scan.h"
#include "platform/file.h"

namespace pf = zelmor::platform;

namespace {

// The offsets point at the length byte of each text. The widths passed to LengthText are mostly
// worked out as the next offset less this one, less one for the length byte, so moving an offset
// also changes how much is read of the field before it.
constexpr size_t kCfgNetmail = 330;
constexpr size_t kCfgMsgBase = 452;
constexpr size_t kCfgOutbound2 = 635;
constexpr size_t kCfgInbound = 1306;
constexpr size_t kCfgOutbound1 = 1367;
constexpr size_t kCfgSemaphore = 1550;
static_assert(kCfgSemaphore + 256 <= EzycomImporter::kConfigSize);

constexpr size_t kConstSysop = 50;
constexpr size_t kConstMultiline = 158;
constexpr size_t kConstOptions = 181;
constexpr size_t kConstMinDisk = 418;
constexpr size_t kConstAkas = 423;
// 1575 is the smallest of the three record sizes. The AKA table ends at 423 + 32 * 8 = 679 and so
// lies inside constant_ for each of them.
static_assert(kConstAkas + EzycomImporter::kAkaCount * 8 <= 1575);

constexpr size_t kLinkSize = 192;
constexpr size_t kLinkGroups = 31;
constexpr size_t kLinkArchiver = 35;
constexpr size_t kLinkFlags = 36;
constexpr size_t kLinkPassword = 37;
constexpr size_t kLinkMgrPassword = 58;
constexpr size_t kLinkCapability = 80;
constexpr size_t kLinkPktPassword = 150;
static_assert(kLinkPktPassword + 9 <= kLinkSize);

constexpr size_t kAreaSize = 272;
constexpr size_t kAreaName = 0;
constexpr size_t kAreaEchoTag = 31;
constexpr size_t kAreaOtherTag = 107;
constexpr size_t kAreaKind = 120;
constexpr size_t kAreaSeenBy = 123;
constexpr size_t kAreaDays = 125;
constexpr size_t kAreaDays2 = 126;
constexpr size_t kAreaMaxMsgs = 127;
constexpr size_t kAreaReadLevel = 131;
constexpr size_t kAreaWriteLevel = 141;
constexpr size_t kAreaOrigin = 162;
constexpr size_t kAreaAka = 213;
constexpr size_t kAreaGroup = 218;
constexpr size_t kAreaMainLink = 223;
// The export bits follow the main link byte directly, at 224 to 255. ImportAreas relies on this
// when it reads them at kAreaMainLink + i, with i from 1 to 32.
static_assert(kAreaMainLink + 1 + 32 <= kAreaSize);

using LinkTable = std::array<Link*, 257>;

// Every record of a file of fixed-size records; a cut last record ends the
// walk with a log line (it is not taken half).
template <typename Fn>
bool ForEachRecord(const std::string& name, size_t size, Fn fn) {
  pf::File file;
  // False means that the file is missing or cannot be opened. A read error later on ends the walk
  // like the end of the file, and the records handled so far stay taken.
  if (!FileExists(name) || file.Open(name, pf::OpenMode::kReadOnly) != 0) return false;
  std::vector<std::byte> rec(size);
  // Empty records count too, because area records name their links by position in the link file.
  // Skipping one in the count would shift the links after it.
  for (size_t number = 1;; ++number) {
    size_t done = 0;
    if (file.Read(rec.data(), size, &done) != 0 || done == 0) break;
    if (done != size) {
      LogHook(-1, name + ": unvollst\x84ndiger Datensatz " + std::to_string(number) + " ignoriert",
              255);
      break;
    }
    // The span looks into the buffer that the next read overwrites, so fn must copy whatever it
    // wants to keep.
    fn(number, std::span<const std::byte>(rec));
  }
  (void)file.Close();
  return true;
}

std::string Cut(std::string text, size_t max_len) {
  if (text.size() > max_len) text.resize(max_len);
  return text;
}

// Codes without a letter here, such as 4 or 7, leave the link with the packer it has.
char PackerLetter(uint8_t archiver, char old) {
  switch (archiver) {
    case 0: return 'Z';
    case 1: return 'L';
    case 2: return 'J';
    case 3: return 'A';
    case 5: return 'O';
    case 6: return 'S';
    default: return old;
  }
}

// Merges a record into a link that may be new or already configured. Group letters are added to
// those present, and the packer changes only for a known code. The active and autocreate flags,
// both passwords and Capability are overwritten, even when the record has them clear or empty.
void TakeLinkRecord(std::span<const std::byte> rec, Link* link) {
  LinkRecord& r = link->mutable_record();
  for (size_t j = 0; j < 4; ++j) {
    for (size_t i = 0; i < 8; ++i) {
      // Bit i of byte j is the letter 8 * j + i places after 'A', so byte 1, bit 2 gives 'K'. Four
      // bytes hold 32 bits, and the last six would lie beyond 'Z' and are passed over.
      const char letter = static_cast<char>('A' + 8 * j + i);
      if (letter > 'Z' || (bbsrec::U8(rec, kLinkGroups + j) & (1u << i)) == 0) continue;
      // A letter already present is not added again, and letters that would make the list longer
      // than 15 are dropped.
      if (r.group.find(letter) == std::string::npos && r.group.size() < 15) r.group += letter;
    }
  }
  r.packer = PackerLetter(bbsrec::U8(rec, kLinkArchiver), r.packer);
  const uint8_t flags = bbsrec::U8(rec, kLinkFlags);
  link->SetFlag(LinkFlag::kActive, (flags & 0x01) != 0);
  // With several bits set, the calls run in the order crash, hold, direct, so direct comes last.
  // With none of them set, the flavour is not touched.
  if (flags & 0x02) link->SetArcmailStatus(kFlavourCrash);
  if (flags & 0x04) link->SetArcmailStatus(kFlavourHold);
  if (flags & 0x40) link->SetArcmailStatus(kFlavourDirect);
  link->SetFlag(LinkFlag::kAutocreate, (flags & 0x08) != 0);
  std::string pwd = STUPCASE(TRIM(bbsrec::LengthText(rec, kLinkMgrPassword, 21)));
  // A link without an area manager password gets the password at offset 37 in its place. Either
  // one is trimmed, put in upper case and cut to 15 characters.
  if (pwd.empty()) pwd = STUPCASE(TRIM(bbsrec::LengthText(rec, kLinkPassword, 20)));
  r.mgrpwd = Cut(pwd, 15);
  r.Capability = bbsrec::U8(rec, kLinkCapability) & 1;
  // The field is padded; the padding is no part of the password.
  r.pktpwd = bbsrec::FixedText(rec, kLinkPktPassword, 9);
  link->set_modified(true);
}

// Gives the configured link for the address or makes a new one. Null means that there is no link
// list or that the list refused the new link; ImportLinks then passes over the record.
Link* LinkFor(TosserBase& run, const FtnAddress& address) {
  if (Link* link = run.FindLink(address)) return link;
  LinkList* links = run.link_list();
  if (links == nullptr) return nullptr;
  auto link = std::make_unique<Link>();
  link->SetAddress(address);
  FtnAddress aka{};
  if (run.SelectAka(address, &aka)) {
    link->mutable_record().useaka = aka;
  } else {
    // No own AKA suits this address, so the first one stands in, if there is one, and the sysop
    // field is given a text by which the operator can find the link.
    if (!run.akas().empty()) link->mutable_record().useaka = run.akas()[0];
    link->mutable_record().sysop = "AbsAKAs ?";
  }
  // Ownership passes to the list only when Insert succeeds. After a refusal the unique_ptr still
  // holds the link and frees it.
  if (!links->Insert(link.get())) return nullptr;
  return link.release();
}

bool IsEchoType(const Area* area) {
  const char t = area->record().Typ;
  return t == '*' || t == 'E' || t == 'P';
}

// The area a record goes into: echomail kinds by their tag, the others by
// theirs unless it names an echomail area (then by their name).
Area* FindTarget(TosserBase& run, uint8_t kind, std::span<const std::byte> rec,
                 const std::string& name, std::string* tag) {
  // A null result with a tag filled in tells ImportAreas to create the area under that tag. An
  // empty tag makes it leave out the record.
  if (kind >= 2 && kind <= 4) {
    *tag = STUPCASE(TRIM(bbsrec::LengthText(rec, kAreaEchoTag, 75)));
    return FindAreaByTag(*tag, &run);
  }
  Area* area = nullptr;
  *tag = STUPCASE(TRIM(bbsrec::LengthText(rec, kAreaOtherTag, 12)));
  if (!tag->empty()) {
    area = FindAreaByTag(*tag, &run);
    // A local or netmail record must not turn an echomail area with the same tag into its own. The
    // tag is replaced by the record's name, which is looked up below.
    if (area != nullptr && IsEchoType(area)) {
      area = nullptr;
      *tag = STUPCASE(name);
    }
  } else {
    *tag = STUPCASE(name);
  }
  if (area == nullptr) {
    area = FindAreaByTag(*tag, &run);
    if (area != nullptr && IsEchoType(area)) area = nullptr;
  }
  return area;
}

// Must run after ImportAreas has set Basetyp to 'E' and copied the group letter, because it
// overrides both: local and netmail areas get group '0', kinds 3 and 4 get base 'P'. An unknown
// kind changes nothing.
void SetKind(uint8_t kind, AreaRecord& r) {
  switch (kind) {
    case 0:
    case 5: r.Typ = 'L', r.Group = '0'; break;
    case 1: r.Typ = 'N', r.Group = '0'; break;
    case 2: r.Typ = 'E'; break;
    case 3: r.Basetyp = 'P', r.Typ = 'E'; break;
    case 4:
      r.Basetyp = 'P', r.Typ = '*';
      r.Flags |= AreaFlag::kPassive;
      break;
    default: break;
  }
}

void SetFlag(uint32_t& flags, uint32_t mask, bool on) {
  flags = on ? (flags | mask) : (flags & ~mask);
}

}  // namespace

EzycomImporter::EzycomImporter(std::string dir, size_t constant_size, uint16_t mailbox_type)
    : mailbox_type_(mailbox_type), constant_(constant_size, std::byte{0}) {
  // A directory given by the caller has precedence; the environment variable EZY is asked only
  // when there is none.
  if (dir.empty()) dir = GetEnvironmentValue("EZY");
  if (dir.empty()) {
    status_ = kNoDirectory;
    return;
  }
  dir_ = NormalizeDirectory(dir);
  const std::string config = dir_ + "config.ezy";
  if (!FileExists(config)) {
    status_ = kUnreadable;
    return;
  }
  config_.assign(kConfigSize, std::byte{0});
  size_t done = 0;
  if (ReadFileHead(config, config_.data(), config_.size(), &done) != 0 || done != kConfigSize) {
    // A cut file would set directories from bytes that are not there.
    LogHook(-1, config + ": Datei zu kurz oder nicht lesbar", 255);
    status_ = kUnreadable;
    return;
  }
  // This file may be missing without an error. constant_ was created zeroed at full size, so the
  // sysop name is then empty, GetMailboxAka finds nothing and the status stays kRead.
  const std::string constant = dir_ + "constant.ezy";
  if (FileExists(constant)) {
    if (ReadFileHead(constant, constant_.data(), constant_.size(), &done) != 0 ||
        done != constant_.size()) {
      LogHook(-1, constant + ": Datei zu kurz oder nicht lesbar", 255);
      // The failed read may have filled part of the buffer. Zeroing it again keeps a partial
      // record from being used.
      constant_.assign(constant_size, std::byte{0});
    }
  }
}

// Returns the text as stored, up to 635 - 452 - 1 = 182 characters, without the normalizing that
// GetNetmailPath does.
std::string EzycomImporter::GetEzycomPath() {
  return bbsrec::LengthText(config_, kCfgMsgBase, kCfgOutbound2 - kCfgMsgBase - 1);
}

std::string EzycomImporter::GetNetmailPath() {
  return NormalizeDirectory(bbsrec::LengthText(config_, kCfgNetmail, kCfgMsgBase - kCfgNetmail - 1));
}

std::string EzycomImporter::GetSysopName() {
  return bbsrec::LengthText(constant_, kConstSysop, kConstMultiline - kConstSysop - 1);
}

bool EzycomImporter::GetMailboxAka(uint16_t n, FtnAddress* address) {
  if (n < 1 || n > kAkaCount) return false;
  // AKA 3 is read at 423 + 2 * 8 = 439. An empty slot gives false even when used slots follow it,
  // and the caller's address is then left as it was.
  const FtnAddress a = bbsrec::Address(constant_, kConstAkas + (n - 1) * 8);
  if (a.zone == 0) return false;
  *address = a;
  return true;
}

uint8_t EzycomImporter::GetMultiline() { return bbsrec::U8(constant_, kConstMultiline); }

bool EzycomImporter::IsBusy() {
  const std::string dir = NormalizeDirectory(bbsrec::LengthText(config_, kCfgSemaphore, 255));
  // A file named MESSNODE with whatever extension in the semaphore directory counts as a running
  // node.
  return !pf::ScanDirectory(dir + "MESSNODE.*", 0).entries.empty();
}

void EzycomImporter::TakeSettings(TosserBase& run) {
  GlobalSettings& s = run.settings();
  s.MailboxType = mailbox_type_;
  // An empty text in the record keeps the directory already configured.
  auto dir_at = [&](size_t at, size_t max_len, std::string* setting) {
    const std::string text = bbsrec::LengthText(config_, at, max_len);
    if (!text.empty()) *setting = NormalizeDirectory(text);
  };
  dir_at(kCfgInbound, kCfgOutbound1 - kCfgInbound - 1, &s.Inbound);
  dir_at(kCfgOutbound1, kCfgSemaphore - kCfgOutbound1 - 1, &s.Outbound);
  // Both outbound fields go to the same setting. The one at 635 is taken second and so wins when
  // both are filled; the one at 1367 remains when this one is empty.
  dir_at(kCfgOutbound2, kCfgInbound - kCfgOutbound2 - 1, &s.Outbound);
  dir_at(kCfgSemaphore, 255, &s.SemaphorePath);
  const uint16_t options = bbsrec::U16(constant_, kConstOptions);
  // The option bits only switch things on. A clear bit leaves the present option or mailer type
  // alone.
  if (options & 0x01) run.SetOption(kOptCrcDupeCheck, true);
  if (options & 0x02) run.SetOption(kOptKill0ByteNm, true);
  if (options & 0x10) s.MailerType = kMailerBinkley;
  // The word counts KB and the setting bytes. The largest value, 65535 * 1024 = 67107840, still
  // fits into the signed 32 bits.
  s.MinDiskSpace = static_cast<int32_t>(uint32_t{bbsrec::U16(constant_, kConstMinDisk)} * 1024u);
  run.SaveSettings();
}

void EzycomImporter::ImportLinks(TosserBase& run, LinkTable& by_record) {
  LogHook(0, "\x81" "bernehme Link-Daten", 1);
  (void)ForEachRecord(dir_ + "echomgr.ezy", kLinkSize,
                      [&](size_t number, std::span<const std::byte> rec) {
                        const FtnAddress a = bbsrec::Address(rec, 0);
                        if (a.zone == 0) return;
                        Link* link = LinkFor(run, a);
                        if (link == nullptr) return;
                        // The table has slots 1 to 256, as many as the 32 export bytes can name.
                        // Later records still become links, but no area can refer to them.
                        if (number <= 256) by_record[number] = link;
                        TakeLinkRecord(rec, link);
                      });
  if (LinkList* links = run.link_list(); links != nullptr && links->IsModified()) {
    (void)links->SaveIni(ImportConfigDir(run) + "zlmlink.ini");
  }
}

void EzycomImporter::ImportAreas(TosserBase& run, const LinkTable& by_record) {
  LogHook(0, "\x81" "bernehme Area-Daten", 1);
  AreaList* areas = run.area_list();
  LinkList* links = run.link_list();
  if (areas == nullptr || links == nullptr) return;
  // The message base directory is the same for all areas of this import, so it is worked out once,
  // cut to 79 characters.
  const std::string base_path =
      Cut(NormalizeDirectory(bbsrec::LengthText(config_, kCfgMsgBase, 182)), 79);
  (void)ForEachRecord(dir_ + "messages.ezy", kAreaSize, [&](size_t number,
                                                          std::span<const std::byte> rec) {
    const std::string name = TRIM(bbsrec::LengthText(rec, kAreaName, 30));
    // A record without a name is an unused slot. Its number is still used up, so the areas after
    // it keep theirs.
    if (name.empty()) return;
    {
      std::string count = std::to_string(number);
      ConsoleLine(std::string(count.size() < 5 ? 5 - count.size() : 0, ' ') + count + " " + name);
    }
    const uint8_t kind = bbsrec::U8(rec, kAreaKind);
    std::string tag;
    Area* area = FindTarget(run, kind, rec, name, &tag);
    // An area without a tag cannot be written as a section of its own.
    if (tag.empty()) {
      LogHook(-1, "Area " + std::to_string(number) + " " + name + " ohne Tag \x81" "bergangen", 1);
      return;
    }
    const bool existed = area != nullptr;
    if (!existed) {
      auto made = std::make_unique<Area>();
      made->SetAreaName(Cut(tag, 60));
      made->mutable_record().Desc = Cut(name, 60);
      // When the list refuses the area, made still owns it and frees it, and the record is
      // dropped.
      if (!areas->Insert(made.get())) return;
      area = made.release();
    }
    AreaRecord& r = area->mutable_record();
    r.Basetyp = 'E';
    r.Path = base_path;
    area->SetNr(static_cast<uint16_t>(number));
    r.Desc = Cut(name, 60);
    r.Group = static_cast<char>(bbsrec::U8(rec, kAreaGroup));
    SetKind(kind, r);
    // Bit 0 drives two flags, SEEN-BY and PATH, and bit 2 the third. A value of 5 sets all three,
    // while 4 sets only kKillSeenBy and clears the others.
    const uint8_t seen_by = bbsrec::U8(rec, kAreaSeenBy);
    SetFlag(r.Flags, AreaFlag::kImportSeenBy, (seen_by & 1) != 0);
    SetFlag(r.Flags, AreaFlag::kImportPath, (seen_by & 1) != 0);
    SetFlag(r.Flags, AreaFlag::kKillSeenBy, (seen_by & 4) != 0);
    r.Daysold = bbsrec::U8(rec, kAreaDays);
    r.Daysold2 = bbsrec::U8(rec, kAreaDays2);
    r.Maxmsgs = bbsrec::U16(rec, kAreaMaxMsgs);
    if (existed) {
      r.ReadLevel = bbsrec::U16(rec, kAreaReadLevel);
      r.Writelevel = bbsrec::U16(rec, kAreaWriteLevel);
    }
    r.Origin = Cut(bbsrec::LengthText(rec, kAreaOrigin, 50), 60);
    const uint8_t aka = bbsrec::U8(rec, kAreaAka);
    // AKA 2 is read at 423 + 8 = 431. A number outside 1 to 32 leaves Mainaka as it is.
    if (aka >= 1 && aka <= kAkaCount) r.Mainaka = bbsrec::Address(constant_, kConstAkas + (aka - 1) * 8);
    const uint8_t main_link = bbsrec::U8(rec, kAreaMainLink);
    // Connecting the main link here brings it in even when its own export bit is clear. Uplink,
    // however, is set only in the loop below, when that bit is set as well.
    if (main_link != 0 && by_record[main_link] != nullptr) {
      (void)area->Connect(by_record[main_link], links);
    }
    for (size_t i = 1; i <= 32; ++i) {
      const uint8_t bits = bbsrec::U8(rec, kAreaMainLink + i);
      for (size_t j = 0; j < 8; ++j) {
        // Byte 1, bit 0 is link 1 and byte 2, bit 3 is link 12. Byte 32, bit 7 gives 256, the last
        // index of by_record. Numbers of empty link records have a null entry and are passed over.
        const size_t link_nr = 8 * (i - 1) + j + 1;
        if ((bits & (1u << j)) == 0 || by_record[link_nr] == nullptr) continue;
        (void)area->Connect(by_record[link_nr], links);
        if (link_nr == main_link) r.Uplink = by_record[link_nr]->address();
      }
    }
    area->set_modified(true);
  });
}

// The links must come before the areas: ImportLinks fills by_record, through which ImportAreas
// turns record numbers into links. The table only borrows its pointers from the link list and
// lives no longer than this call.
void EzycomImporter::ImportLinksAndAreas(TosserBase& run) {
  LinkTable by_record{};
  TakeSettings(run);
  ImportLinks(run, by_record);
  ImportAreas(run, by_record);
  if (AreaList* areas = run.area_list(); areas != nullptr && areas->IsModified()) {
    (void)areas->SaveIni(ImportConfigDir(run) + "zlmarea.ini");
  }
}
