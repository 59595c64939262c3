// FrontDoor's "SETUP.FD": one record of 14699 bytes; only these fields are
// read (texts are zero-terminated in fields of 71 bytes):
//
//   offset  size     content
//   5       2        version word, 0x100
//   9406    71       system directory (also where "route.fd" lies)
//   9477    71       netmail directory
//   9619    71       semaphore directory
//   9690    71       protected inbound
//   9761    71       unprotected inbound
//   9832    71       outbound
//   9976    11 x 8   addresses: zone, net, node, point as 16-bit words
//   11287   50       sysop name
//   11538   1        multiline, not 0 = yes

#include "install/mailer_importers.h"

#include <array>
#include <fstream>
#include <vector>

#include "baselib/log_hook.h"
#include "baselib/paths.h"
#include "baselib/text.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "config/tosser_base.h"
#include "msgstore/file_tools.h"
#include "msgstore/option_store.h"
#include "platform/file.h"
#include "platform/path_map.h"

namespace pf = zelmor::platform;

namespace {

constexpr size_t kVersionOffset = 5;
constexpr size_t kSystemDirOffset = 9406;
constexpr size_t kNetmailDirOffset = 9477;
constexpr size_t kSemaphoreDirOffset = 9619;
constexpr size_t kProtInboundOffset = 9690;
constexpr size_t kUnprotInboundOffset = 9761;
constexpr size_t kOutboundOffset = 9832;
constexpr size_t kAddressOffset = 9976;
constexpr size_t kAddressCount = 11;
constexpr size_t kSysopOffset = 11287;
constexpr size_t kSysopLength = 50;
constexpr size_t kMultilineOffset = 11538;
constexpr size_t kDirFieldSize = 71;
constexpr uint16_t kFrontDoorVersion = 0x100;
// These checks guard the offset table: 9477 - 9406 = 71, so the two directory fields adjoin, and
// the addresses end at 9976 + 11 * 8 = 10064, before the sysop name at 11287.
static_assert(kNetmailDirOffset - kSystemDirOffset == kDirFieldSize);
static_assert(kMultilineOffset < FrontDoorImporter::kSetupSize);
static_assert(kAddressOffset + kAddressCount * 8 <= kSysopOffset);

void Note(const std::string& text) { LogHook(0, text, 1); }
void Error(const std::string& text) { LogHook(-1, text, 255); }

// Low byte first, whatever the byte order of the machine: the bytes 00 01 give 0x100. The caller
// must make sure that at + 1 lies inside the record.
uint16_t U16At(std::span<const std::byte> rec, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(rec[at]) |
                               (static_cast<uint8_t>(rec[at + 1]) << 8));
}

// At most 70 of the 71 bytes become text, as the last one is left for the terminating zero. The
// whole field must lie inside the record.
std::string DirAt(std::span<const std::byte> rec, size_t at) {
  return AZ2STR(rec.subspan(at, kDirFieldSize), kDirFieldSize - 1);
}

bool Lookup(const OptionStore& store, std::string_view key, std::string* value) {
  return store.Lookup(key, *value);
}

// Directory keys: normalised before they are stored.
void TakeDirectory(const OptionStore& store, std::string_view key, std::string_view log_line,
                   std::string* setting) {
  std::string value;
  // A missing key keeps the old setting and logs nothing.
  if (!Lookup(store, key, &value)) return;
  // An empty log line means a silent import, which the T-Mail keys use.
  if (!log_line.empty()) Note(std::string(log_line));
  *setting = NormalizeDirectory(value);
}

void TakeNetmail(const OptionStore& store, std::string_view key, std::string_view log_line,
                 GlobalSettings* s) {
  std::string value;
  if (!Lookup(store, key, &value)) return;
  if (!log_line.empty()) Note(std::string(log_line));
  // Type and path change together, and only when the key is there, so a missing key keeps the old
  // pair.
  s->NetmailBaseType = 'N';
  s->NetmailPath = NormalizeDirectory(value);
}

void TakeSysopAlias(TosserBase& run, const OptionStore& store) {
  std::string value;
  if (!Lookup(store, "Sysop", &value)) return;
  Note("insert Alias/Sysop Name");
  // A name that is already set wins. The log line above has been written by then, so it does not
  // prove a change.
  if (!run.sysop_name().empty()) return;
  run.set_sysop_name(value.substr(0, 80));
  // With a full alias list the sysop name is still set, just without an alias. The setting is cut
  // to 80 characters, while the alias call gets the whole value.
  if (run.AliasCount() < kMaxAliases) (void)run.AddAlias(value, "");
}

// Every value of key in file order, from the lines "key value", "key=value"
// and "key:value" (also after "-" or "/"); the option store answers only
// for the first line of a key.
std::vector<std::string> ValuesInFileOrder(const std::string& file_name, std::string_view key) {
  std::vector<std::string> out;
  const pf::MappedPath mapped = pf::MapPath(file_name);
  // A path that cannot be mapped gives an empty list. So does a file that cannot be opened, since
  // the first getline fails.
  if (mapped.error != 0) return out;
  std::ifstream in(mapped.native, std::ios::binary);
  const std::string want = STUPCASE(std::string(key));
  std::string raw;
  while (std::getline(in, raw)) {
    // The comment is cut off before the key is looked for. Without a ";" find gives npos and the
    // whole line stays.
    std::string line = TRIM(raw.substr(0, raw.find(';')));
    if (!line.empty() && (line.front() == '/' || line.front() == '-')) line.erase(0, 1);
    // The first blank, tab, "=" or ":" ends the key. "Address: 2:240/1" leaves ": 2:240/1", of
    // which one ":" is dropped below, giving "2:240/1"; the colon inside the address is kept.
    const size_t end = line.find_first_of(" \t=:");
    // A line that consists of the key alone has no separator and therefore no value.
    if (STUPCASE(line.substr(0, end)) != want || end == std::string::npos) continue;
    std::string value = TRIM(line.substr(end));
    if (!value.empty() && (value.front() == '=' || value.front() == ':')) {
      value = TRIM(value.substr(1));
    }
    if (!value.empty()) out.push_back(value);
  }
  return out;
}

// The ADDRESS lines of Binkley and Xenia, each an own AKA; the first
// becomes the main AKA when there is none yet.
void TakeAddresses(TosserBase& run, const OptionStore& store, const std::string& file_name,
                   bool (*parse)(const std::string&, FtnAddress*)) {
  std::vector<std::string> values = ValuesInFileOrder(file_name, "ADDRESS");
  std::string first;
  // A line only an included file holds still counts.
  if (values.empty() && Lookup(store, "ADDRESS", &first)) values.push_back(first);
  for (const std::string& value : values) {
    FtnAddress a{};
    // Both tests are needed: the Binkley parser returns true for any text, so there only zone 0
    // marks an address to skip.
    if (!parse(value, &a) || a.zone == 0) continue;
    Note("add   Aka " + ADDRTOADDRSTR(a));
    (void)run.AddAka(a);
  }
}

// The result of the conversion is not passed on. The caller starts with a zeroed address and skips
// it if the zone is still 0.
bool ParseBinkleyAddress(const std::string& value, FtnAddress* a) {
  (void)ADDRSTRTOADDR(value, *a);
  return true;
}

// A partial address keeps zone 0 and is not taken.
bool ParseXeniaAddress(const std::string& value, FtnAddress* a) {
  return PARSEADDR(value, FtnAddress{}, *a);
}

// FrontDoor's directory fields: an empty one stays empty.
std::string FrontDoorDir(std::span<const std::byte> rec, size_t at) {
  const std::string text = DirAt(rec, at);
  return TRIM(text).empty() ? std::string() : NormalizeDirectory(text);
}

// Binkley keeps one outbound; a second one named differently is not
// supported, and the last one named wins.
void TakeSecondOutbound(const OptionStore& store, std::string_view key, std::string_view which,
                        std::string_view advice, GlobalSettings* s) {
  std::string value;
  if (!Lookup(store, key, &value)) return;
  const std::string dir = NormalizeDirectory(value);
  // Both sides are normalised and compared in upper case, so "C:\OUT\" and "c:\out\" count as one
  // directory and log no error.
  if (STUPCASE(dir) != STUPCASE(NormalizeDirectory(s->Outbound))) {
    Error("Zelmor unterscheidet nicht zwischen HOLD und " + std::string(which) + " Outbound");
    Note(std::string(advice));
  }
  // Assigned after the comparison, which needs the previous value. When both keys are given,
  // ProtSec is therefore compared with the directory from KnownSec, not with the one from Hold.
  s->Outbound = dir;
}

// The mailer path is the directory of the configuration file.
void SetMailer(TosserBase& run, std::string_view name, uint16_t type,
               const std::string& file_name) {
  Note("setze Mailer \"" + std::string(name) + "\"");
  run.settings().MailerType = type;
  run.settings().MailerPath = NormalizeDirectory(JUSTPATHNAME(file_name));
}

}  // namespace

// The order of the calls decides where keys share a setting. Knowninbound comes after NetFile and
// wins for UnsecInbound; Hold must come before KnownSec and ProtSec, which are compared with the
// outbound it sets. All changes stay in memory until SaveSettings at the end.
void ImportBinkley(TosserBase& run, const std::string& file_name) {
  // Checked before anything is changed, so a wrong file name leaves mailer type and path as they
  // were.
  if (!FileExists(file_name)) {
    Error(file_name + " nicht gefunden");
    return;
  }
  SetMailer(run, "Binkley", kMailerBinkley, file_name);
  // ZLMINST takes no parameters, so the store holds the file alone.
  const OptionStore store = OptionStore::Init(file_name);
  GlobalSettings& s = run.settings();
  TakeAddresses(run, store, file_name, &ParseBinkleyAddress);
  TakeDirectory(store, "NetFile", "setze unsecure Inbound", &s.UnsecInbound);
  TakeDirectory(store, "Knowninbound", "setze unsecure Inbound", &s.UnsecInbound);
  TakeDirectory(store, "Protinbound", "setze secure Inbound", &s.Inbound);
  TakeDirectory(store, "Hold", "setze Outbound", &s.Outbound);
  TakeSecondOutbound(store, "KnownSec", "KNOWN", "setze bitte HOLD und KNOWNSEC auf ein Verzeichnis",
                     &s);
  TakeSecondOutbound(store, "ProtSec", "PROT",
                     "setze bitte HOLD KNOWNSEC PROTSEC auf ein Verzeichnis", &s);
  TakeDirectory(store, "Flags", "setze Semaphore Directory", &s.SemaphorePath);
  TakeNetmail(store, "Netmail", "setze Fido MSG-Style Netmail Directory", &s);
  TakeSysopAlias(run, store);
  run.SaveSettings();
}

// Follows the same steps as the Binkley import, but with the parser that refuses partial
// addresses. HOLD is the one key here that sets the outbound, so no second directory has to be
// compared.
void ImportXenia(TosserBase& run, const std::string& file_name) {
  if (!FileExists(file_name)) {
    Error(file_name + " nicht gefunden");
    return;
  }
  SetMailer(run, "Xenia", kMailerXenia, file_name);
  const OptionStore store = OptionStore::InitFromFile(file_name);
  GlobalSettings& s = run.settings();
  TakeAddresses(run, store, file_name, &ParseXeniaAddress);
  TakeDirectory(store, "FLAGDIR", "setze Semaphore Directory", &s.SemaphorePath);
  TakeDirectory(store, "NETFILE", "setze unsecure Inbound", &s.UnsecInbound);
  TakeDirectory(store, "SAFENETFILE", "setze secure Inbound", &s.Inbound);
  TakeDirectory(store, "HOLD", "setze Outbound", &s.Outbound);
  TakeSysopAlias(run, store);
  TakeDirectory(store, "HUDSONPATH", "setze Hudson Message Base Directory", &s.HMBPath);
  run.SaveSettings();
}

// The name is cut to 255 characters, and Read uses this copy for both the option store and the
// line scan.
TMailImporter::TMailImporter(TosserBase& run, const std::string& file_name)
    : ConfigImporter(run, file_name), control_file_(file_name.substr(0, 255)) {}

void TMailImporter::Read() {
  const OptionStore store = OptionStore::InitFromFile(control_file_);
  GlobalSettings& s = run_.settings();
  std::string value;
  // The zone of the Address line, lent to AKA lines that give none; 0 while there is none to lend.
  uint16_t zone = 0;
  if (Lookup(store, "Address", &value)) {
    FtnAddress a{};
    (void)ADDRSTRTOADDR(value, a);
    if (a.zone != 0) zone = a.zone;
    (void)run_.AddAka(a);
  }
  // Every AKA line counts, each in its own line of the file.
  std::vector<std::string> akas = ValuesInFileOrder(control_file_, "AKA");
  if (akas.empty() && Lookup(store, "AKA", &value)) akas.push_back(value);
  for (const std::string& text : akas) {
    FtnAddress a{};
    (void)ADDRSTRTOADDR(text, a);
    // Relies on Address having been read first: with 2:240/1 there, an AKA whose zone is still 0
    // gets zone 2. Without a zone to lend it is added as parsed.
    if (a.zone == 0 && zone != 0) a.zone = zone;
    (void)run_.AddAka(a);
  }
  // Replaces a name that is already set and adds no alias, unlike TakeSysopAlias.
  if (Lookup(store, "SysOp", &value)) run_.set_sysop_name(value.substr(0, 80));
  TakeDirectory(store, "Files", "", &s.Inbound);
  TakeDirectory(store, "UnSecured", "", &s.UnsecInbound);
  TakeDirectory(store, "Flag_Dir", "", &s.SemaphorePath);
  TakeDirectory(store, "Packets", "", &s.Outbound);
  if (Lookup(store, "Bink_Mode", &value)) {
    // YES counts in any mix of upper and lower case, and any other value selects kMailerTMail.
    // Without the key the mailer type stays as it was.
    s.MailerType = STUPCASE(value) == "YES" ? kMailerTMailBink : kMailerTMail;
  }
  TakeNetmail(store, "Mail_In", "", &s);
  // The two options below can only be switched on here. Any value but YES leaves them as they are.
  if (Lookup(store, "Kill_Empty", &value) && STUPCASE(value) == "YES") {
    run_.SetOption(kOptKill0ByteNm, true);
  }
  if (Lookup(store, "Kill_Transit", &value) && STUPCASE(value) == "YES") {
    run_.SetOption(kOptKillSentNm, true);
  }
  run_.SaveSettings();
}

// Reads the setup record, hands it to TakeSetup and then looks for route.fd. Type and path are set
// first, so they hold in memory even when the setup is missing, short or of another version. They
// are saved only when TakeSetup accepts the record.
void FrontDoorImporter::ImportSetup() {
  run_.settings().MailerType = kMailerFrontDoor;
  run_.settings().MailerPath = dir_;
  const std::string setup = dir_ + "SETUP.FD";
  if (!FileExists(setup)) {
    Error("Frondoor Setup " + setup + " nicht gefunden");
    return;
  }
  std::array<std::byte, kSetupSize> record{};
  size_t done = 0;
  // done must equal the record size, so a file shorter than 14699 bytes ends the import here.
  if (ReadFileHead(setup, record.data(), record.size(), &done) != 0 || done != record.size()) {
    return;
  }
  // The route scan has to wait for this step, because it compares addresses with the AKAs that
  // TakeSetup adds.
  if (!TakeSetup(record)) return;
  // The system directory as stored may lack its separator ("C:\FD"); an
  // empty one means the FrontDoor directory itself.
  std::string system_dir = TRIM(DirAt(record, kSystemDirOffset));
  if (system_dir.empty()) system_dir = dir_;
  if (system_dir.back() != '\\' && system_dir.back() != '/') {
    // The separator follows the style of the path: "C:\FD" gets a backslash, "/srv/fd" a slash. A
    // name with neither gets a backslash.
    system_dir += system_dir.find('/') != std::string::npos ? '/' : '\\';
  }
  const std::string route = system_dir + "route.fd";
  if (FileExists(route)) ScanRouteFile(route);
}

bool FrontDoorImporter::TakeSetup(std::span<const std::byte> rec) {
  // The fields below are read at fixed offsets without further checks, so a shorter record must be
  // refused first.
  if (rec.size() < kSetupSize) return false;
  // Tested before any setting is touched, so another version changes nothing in this method.
  if (U16At(rec, kVersionOffset) != kFrontDoorVersion) {
    Error("False Frontdoor Version");
    return false;
  }
  GlobalSettings& s = run_.settings();
  // The literal is split after \x81 because the "b" that follows would otherwise be read as one
  // more hex digit.
  Note("\x81" "bernehme Verzeichnisse");
  // An empty field keeps the path that ImportSetup has set, the FrontDoor directory itself.
  if (std::string system = FrontDoorDir(rec, kSystemDirOffset); !system.empty()) {
    s.MailerPath = system;
  }
  s.NetmailBaseType = 'N';
  // Unlike the system directory, an empty field here and in the next four lines clears the old
  // setting.
  s.NetmailPath = FrontDoorDir(rec, kNetmailDirOffset);
  s.SemaphorePath = FrontDoorDir(rec, kSemaphoreDirOffset);
  s.Inbound = FrontDoorDir(rec, kProtInboundOffset);
  s.UnsecInbound = FrontDoorDir(rec, kUnprotInboundOffset);
  s.Outbound = FrontDoorDir(rec, kOutboundOffset);
  Note("\x81" "bernehme Nodenummern AKAs");
  for (size_t i = 0; i < kAddressCount; ++i) {
    // Each address takes four words, 8 bytes: entry 0 starts at 9976, the last one, entry 10, at
    // 10056.
    const size_t at = kAddressOffset + i * 8;
    FtnAddress a{U16At(rec, at), U16At(rec, at + 2), U16At(rec, at + 4), U16At(rec, at + 6)};
    // Slots with zone 0 are passed over, and the loop goes on, so gaps in the table do no harm to
    // later entries.
    if (a.zone != 0) (void)run_.AddAka(a);
  }
  // The name field is padded; padding NULs are not part of the name.
  run_.set_sysop_name(AZ2STR(rec.subspan(kSysopOffset, kSysopLength), kSysopLength));
  // A zero byte leaves the option as it is and does not switch it off.
  if (rec[kMultilineOffset] != std::byte{0}) run_.SetOption(kOptMultiline, true);
  run_.SaveSettings();
  return true;
}

// Creates a link for the first address after ROUTE-TO or POLL when it is complete, not yet linked
// and not one of our own. It needs the AKAs in place, both to recognise our own addresses and to
// pick the sender's AKA.
void FrontDoorImporter::ScanRouteFile(const std::string& file_name) {
  Note("scanne Route.FD auf Netmail Routing Regeln");
  const pf::MappedPath mapped = pf::MapPath(file_name);
  if (mapped.error != 0) return;
  std::ifstream in(mapped.native, std::ios::binary);
  std::string raw;
  while (std::getline(in, raw)) {
    std::string line = STUPCASE(TRIM(raw));
    if (!line.starts_with("ROUTE-TO") && !line.starts_with("POLL")) continue;
    const size_t blank = line.find(' ');
    // A keyword without a blank after it names no address.
    if (blank == std::string::npos) continue;
    line = TRIM(line.substr(blank));
    const std::string word = line.substr(0, line.find(' '));
    FtnAddress a{};
    // A complete address: zone, net and node given, no wildcard.
    if (!PARSEADDR(word, FtnAddress{}, a) || a.zone == 0 ||
        word.find_first_of("*?") != std::string::npos || word.find(':') == std::string::npos ||
        word.find('/') == std::string::npos) {
      continue;
    }
    LinkList* links = run_.link_list();
    // Links made earlier in this loop are found too, so a node named on several lines gets one
    // link.
    if (links == nullptr || run_.FindLink(a) != nullptr) continue;
    // Routing to one of our own addresses makes no link to ourselves.
    if (run_.IsOwnAka(a)) continue;
    Note("Erstelle Link " + ADDRTOADDRSTR(a));
    auto link = std::make_unique<Link>();
    link->SetAddress(a);
    link->mutable_record().sysop = "?????";
    FtnAddress aka{};
    // If no AKA is selected, useaka keeps the value a new link starts with, and the next line logs
    // that value.
    if (run_.SelectAka(a, &aka)) link->mutable_record().useaka = aka;
    Note(" set PKT-AbsenderAKA to " + ADDRTOADDRSTR(link->record().useaka));
    // The list owns the link only when Insert returns true, and then the pointer lets go without
    // deleting it. Otherwise the link is deleted at the end of this pass.
    if (links->Insert(link.get())) (void)link.release();
  }
}
