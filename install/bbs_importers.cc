// "Config.RA" of RemoteAccess 2.00 and 2.50: one record of 6331 bytes;
// only these fields are read (texts: a length byte and the characters):
//
//   offset  size     content
//   0       2        version word: 0x200 or 0x250
//   995     1+60     Hudson message base directory
//   1056    1+...    system directory
//   1178    10 x 8   AKAs: zone, net, node, point; zone 0 = empty
//   1374    1+...    sysop name
//   1538    1        multiline, not 0 = yes
//   3027    1+...    semaphore directory
//
// "Config.PRO" of Proboard: one record of 2000 bytes:
//
//   81      36       sysop name (fixed field)
//   239     61       message base directory (fixed field)
//   1284    1        multiline, not 0 = yes
//
// "aka.pro": records of 8 bytes (zone, net, node, point), at most 61 read.

#include "install/bbs_importers.h"

#include <charconv>
#include <cstdio>

#include "baselib/log_hook.h"
#include "config/tosser_base.h"
#include "install/bbs_record.h"
#include "install/console_line.h"
#include "msgstore/file_tools.h"
#include "platform/dir_scan.h"

namespace pf = zelmor::platform;

namespace {

constexpr size_t kRaVersion = 0;
constexpr size_t kRaHudsonDir = 995;
constexpr size_t kRaSystemDir = 1056;
constexpr size_t kRaAkas = 1178;
constexpr size_t kRaSysop = 1374;
constexpr size_t kRaMultiline = 1538;
constexpr size_t kRaSemaphoreDir = 3027;
// A length byte and 60 characters fill the Hudson field exactly up to 1056, so the limit of 60 in
// GetHudsonPath never runs into the next field.
static_assert(kRaHudsonDir + 61 == kRaSystemDir);
static_assert(kRaSystemDir < kRaAkas && kRaAkas + 10 * 8 <= kRaSysop);
static_assert(kRaSemaphoreDir + 256 <= RemoteAccessImporter::kConfigSize);

constexpr size_t kPbSysop = 81;
constexpr size_t kPbSysopWidth = 36;
constexpr size_t kPbHudsonDir = 239;
constexpr size_t kPbHudsonWidth = 61;
constexpr size_t kPbMultiline = 1284;
static_assert(kPbSysop + kPbSysopWidth <= kPbHudsonDir);
static_assert(kPbMultiline < ProboardImporter::kConfigSize);

void Say(const std::string& text) { ConsoleLine(text); }

// Reads the first record of name; false unless the whole record is there.
bool ReadRecord(const std::string& name, size_t size, std::vector<std::byte>* out) {
  // Zeros give the buffer its full size even when the read fails, so callers clear it after a
  // false answer.
  out->assign(size, std::byte{0});
  size_t done = 0;
  // ReadFileHead can succeed with fewer bytes than asked for, hence the second test on done.
  return ReadFileHead(name, out->data(), size, &done) == 0 && done == size;
}

// The version word as RemoteAccess prints it: 0x250 reads "2.50".
std::string VersionText(uint16_t version) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", version);
  int value = 0;
  const char* end = hex + 4;
  // A digit from A to F stops the decimal parse early; 0x02A0 then prints 0.00, while 0x0250
  // becomes 250 and prints 2.50.
  if (std::from_chars(hex, end, value).ptr != end) value = 0;
  char out[16];
  std::snprintf(out, sizeof out, "%4.2f", value / 100.0);
  return out;
}

bool HasFileLike(const std::string& dir, const char* pattern) {
  return !pf::ScanDirectory(NormalizeDirectory(dir) + pattern, 0).entries.empty();
}

}  // namespace

// A given dir wins over the RA variable. Failures set status_ and return at once; success leaves
// it as it was. Subclasses pass the version they accept and its text for the message.
RemoteAccessImporter::RemoteAccessImporter(std::string dir, uint16_t version,
                                           const char* version_text) {
  if (dir.empty()) dir = GetEnvironmentValue("RA");
  if (dir.size() < 3) {
    Say("** Fehler ** : Environment-Variable RA nicht gefunden");
    Say("siehe Dosbefehl SET RA=C:\\RA");
    status_ = kNoDirectory;
    return;
  }
  dir = NormalizeDirectory(dir);
  const std::string name = dir + "Config.RA";
  if (!FileExists(name)) {
    Say("*** Fehler *** : kann Datei " + dir + "CONFIG.RA nicht lesen");
    status_ = kUnreadable;
    return;
  }
  if (!ReadRecord(name, kConfigSize, &config_)) {
    // A cut file would answer from bytes that are not there.
    LogHook(-1, "*** Fehler *** : kann Datei " + dir + "CONFIG.RA nicht lesen", 255);
    // The bounded reads answer zero or empty text from an empty record, so the getters stay usable
    // after a failure.
    config_.clear();
    status_ = kUnreadable;
    return;
  }
  const uint16_t found = bbsrec::U16(config_, kRaVersion);
  if (found == version) return;
  Say(std::string("*** Fehler ***: das ist nicht RA ") + version_text);
  Say("                sondern RA " + VersionText(found));
  // With a wrong version the record stays loaded, and only status_ keeps RunMailboxImport from
  // using it.
  status_ = kWrongVersion;
}

std::string RemoteAccessImporter::GetSystemPath() {
  // The limit is the space up to the AKA table without the length byte: 1178 - 1056 - 1 = 121
  // characters.
  return NormalizeDirectory(bbsrec::LengthText(config_, kRaSystemDir, kRaAkas - kRaSystemDir - 1));
}

std::string RemoteAccessImporter::GetHudsonPath() {
  return NormalizeDirectory(bbsrec::LengthText(config_, kRaHudsonDir, 60));
}

std::string RemoteAccessImporter::GetSysopName() {
  return bbsrec::LengthText(config_, kRaSysop, kRaMultiline - kRaSysop - 1);
}

bool RemoteAccessImporter::GetMailboxAka(uint16_t n, FtnAddress* address) {
  if (n < 1 || n > kAkaCount) return false;
  const FtnAddress a = bbsrec::Address(config_, kRaAkas + (n - 1) * 8);
  // An empty slot ends the list for callers that count up until false, and address keeps its old
  // value.
  if (a.zone == 0) return false;
  *address = a;
  return true;
}

uint8_t RemoteAccessImporter::GetMultiline() { return bbsrec::U8(config_, kRaMultiline); }

bool RemoteAccessImporter::IsBusy() {
  std::string dir = bbsrec::LengthText(config_, kRaSemaphoreDir, 255);
  if (dir.empty()) return HasFileLike(GetSystemPath(), "RABUSY.*");
  return HasFileLike(dir, "RABUSY.*");
}

// Unlike GetMailboxAka this passes over empty slots and counts from 0. A zero address would match
// the first empty slot.
int RemoteAccessImporter::IndexOfAka(const FtnAddress& address) {
  for (size_t i = 0; i < kAkaCount; ++i) {
    if (bbsrec::Address(config_, kRaAkas + i * 8) == address) return static_cast<int>(i);
  }
  return -1;
}

// Works like the RemoteAccess constructor but checks no version; the AKA file is optional, and
// without it the list stays empty.
ProboardImporter::ProboardImporter(std::string dir) {
  if (dir.empty()) dir = GetEnvironmentValue("PB");
  if (dir.size() < 3) {
    Say("** Fehler ** : Environment-Variable PB nicht gefunden");
    Say("siehe Dosbefehl SET PB=C:\\PB");
    status_ = kNoDirectory;
    return;
  }
  dir = NormalizeDirectory(dir);
  const std::string name = dir + "Config.PRO";
  if (!FileExists(name)) {
    Say("*** Fehler *** : kann Datei " + dir + "CONFIG.PRO nicht lesen");
    status_ = kUnreadable;
    return;
  }
  if (!ReadRecord(name, kConfigSize, &config_)) {
    LogHook(-1, "*** Fehler *** : kann Datei " + dir + "CONFIG.PRO nicht lesen", 255);
    config_.clear();
    status_ = kUnreadable;
    return;
  }
  const std::string aka_file = dir + "aka.pro";
  if (FileExists(aka_file)) {
    // Room for 61 records of 8 bytes, 488 in all, so longer files are read no further.
    std::vector<std::byte> table(kMaxAkaRecords * 8);
    size_t done = 0;
    if (ReadFileHead(aka_file, table.data(), table.size(), &done) == 0) {
      // A cut last record is not an address.
      for (size_t i = 0; i + 8 <= done; i += 8) akas_.push_back(bbsrec::Address(table, i));
    }
  }
  // Set last, so GetSystemPath stays empty after a failure.
  dir_ = dir;
}

std::string ProboardImporter::GetHudsonPath() {
  return NormalizeDirectory(bbsrec::FixedText(config_, kPbHudsonDir, kPbHudsonWidth));
}

std::string ProboardImporter::GetSysopName() {
  return bbsrec::FixedText(config_, kPbSysop, kPbSysopWidth);
}

bool ProboardImporter::GetMailboxAka(uint16_t n, FtnAddress* address) {
  // The file may hold up to 61 AKAs but only the first ten are answered. The size test must stand
  // before the index access.
  if (n < 1 || n > 10 || n > akas_.size() || akas_[n - 1].zone == 0) return false;
  *address = akas_[n - 1];
  return true;
}

uint8_t ProboardImporter::GetMultiline() { return bbsrec::U8(config_, kPbMultiline); }

bool RunMailboxImport(TosserBase& run, MailboxImporter& importer, uint16_t mailbox_type) {
  // Nothing in run may change before this test, since a failed importer has no usable data.
  if (importer.status() != MailboxImporter::kRead) return false;
  run.settings().MailboxType = mailbox_type;
  TakeOverPaths(run, importer);
  TakeOverAliasFile(run, importer);
  TakeOverAkas(run, importer);
  TakeOverMultiline(run, importer);
  // ImportLinksAndAreas saves the settings itself, so SaveSettings runs only for the other
  // importers. The take-overs come first so that their values are in the settings when either one
  // saves.
  if (auto* ezycom = dynamic_cast<EzycomImporter*>(&importer)) {
    ezycom->ImportLinksAndAreas(run);
  } else {
    run.SaveSettings();
  }
  return true;
}
