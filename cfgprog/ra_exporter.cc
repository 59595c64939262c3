// RemoteAccess 2.0x and 2.50 exporters.
//
// CONFIG.RA (6331 bytes, read only):
//   0     u16       version (0x200 = 2.0x, 0x250 = 2.50)
//   1056  pstring   directory of MESSAGES.RA / MESSAGES.RDX
//   1178  10 x 8    own addresses (zone, net, node, point: u16 each)
//   3027  pstring   semaphore directory (busy files "rabusy.*")
//
// MESSAGES.RA board record (224 bytes), the fields written here:
//   0     u16       board number (2.50 only)
//   4     pstring40 name
//   45    u8        kind (2 echo, 1 net, 0 other)
//   46    u8        second kind byte
//   47    u8        flags: 0x80 JAM, 0x04 cleared for echomail
//   48    u8        days old (low byte)
//   50    u16       maximum messages
//   62    u16       32000 when 0
//   72    u16       32000 when 0
//   82    pstring60 origin line
//   143   u8        index of the own address
//   145   pstring60 JAM base path
//
// MESSAGES.RDX (2.50): u16 per board, the 1-based record number, 0 none.

#include <algorithm>
#include <array>
#include <vector>

#include "baselib/address.h"
#include "baselib/log_hook.h"
#include "baselib/text.h"
#include "cfgprog/mailbox_exporter.h"
#include "config/area.h"
#include "msgstore/file_tools.h"

namespace {

// Exports message areas into RemoteAccess board records, found directly by board number (2.0x) or
// through an index of record numbers (2.50). Construct takes addresses and directories from
// CONFIG.RA, then loads the board file and, for 2.50, the index; a failure there is left in
// status_, which makes WriteBoard refuse. After that one board at a time passes through buffer_:
// ReadBoard fills it, the Set methods edit it and WriteBoard puts it among the loaded records.
// Commit writes records and index as one set, since index entries only make sense with the records
// they point to.
constexpr size_t kConfigRaSize = 6331;
constexpr size_t kCfgVersion = 0;
constexpr size_t kCfgMsgDir = 1056;
constexpr size_t kCfgAkas = 1178;
constexpr size_t kCfgSemDir = 3027;
constexpr size_t kAkaCount = 10;
constexpr size_t kAddressSize = 8;
static_assert(kCfgAkas + kAkaCount * kAddressSize <= kCfgSemDir);
static_assert(kCfgSemDir + 256 <= kConfigRaSize);

constexpr size_t kBoardSize = 224;
constexpr size_t kBoardNr = 0;
constexpr size_t kName = 4;
constexpr size_t kNameMax = 40;
constexpr size_t kKind = 45;
constexpr size_t kKind2 = 46;
constexpr size_t kFlags = 47;
constexpr size_t kDays = 48;
constexpr size_t kMaxMsgs = 50;
constexpr size_t kDefault1 = 62;
constexpr size_t kDefault2 = 72;
constexpr size_t kOrigin = 82;
constexpr size_t kOriginMax = 60;
constexpr size_t kAkaIndex = 143;
constexpr size_t kJamPath = 145;
constexpr size_t kJamPathMax = 60;
// A Pascal string needs a length byte besides its text: the name fills 4 + 1 + 40 = 45 bytes
// counted from the record start, so the kind byte follows directly. The origin likewise ends right
// before the address index, 82 + 1 + 60 = 143.
static_assert(kName + 1 + kNameMax == kKind);
static_assert(kOrigin + 1 + kOriginMax < kAkaIndex + 1);
static_assert(kJamPath + 1 + kJamPathMax <= kBoardSize);

constexpr uint8_t kFlagJam = 0x80;
constexpr uint8_t kFlagEchoClear = 0x04;
constexpr size_t kMaxIndex = 60000;

using Record = std::array<std::byte, kBoardSize>;

uint8_t Byte(const Record& r, size_t at) { return static_cast<uint8_t>(r[at]); }
void SetByte(Record& r, size_t at, uint8_t v) { r[at] = static_cast<std::byte>(v); }

class RemoteAccessExporter : public MailboxExporter {
 public:
  // The base class gets an empty board file name because its directory is known only after
  // CONFIG.RA has been read; Construct supplies it later.
  RemoteAccessExporter(const std::string& dir, bool v250)
      : MailboxExporter(dir + "config.ra", ""), v250_(v250), boards_(kBoardSize) {
    Construct();
  }

  bool UserOnline() override {
    return AnyFileMatches(MailboxDirectoryForm(semaphore_dir_), "rabusy.*");
  }

  // Only Hudson and JAM bases are accepted, and board number 65535 is excluded in both versions.
  bool AreaQualifies(const Area& area) override {
    const AreaRecord& r = area.record();
    if (!MailboxExporter::AreaQualifies(area) || (r.Basetyp != 'H' && r.Basetyp != 'J') ||
        r.Nr == 65535) {
      return false;
    }
    // MESSAGES.RDX has room for 60000 boards.
    return !v250_ || BoardFits(area, kMaxIndex);
  }

  bool ReadBoard(uint32_t n) override {
    // Records of 2.0x carry no board number of their own, so the number is remembered here for
    // RecordMatchesArea, even when the read fails.
    current_board_ = n;
    buffer_.fill(std::byte{0});
    if (n == 0) return false;
    if (!v250_) return boards_.ReadRecord(n - 1, buffer_);
    if (n > index_.size()) return false;
    const uint16_t entry = index_[n - 1];
    // In 2.50 a board inside the index but without a record counts as readable and comes back
    // blank; false is kept for numbers beyond the index.
    if (entry == 0) return true;
    // An entry pointing past the last record is reset to 0, so the board is treated as having
    // none. With 12 records, entry 13 is dropped while entry 12 reads the record at offset 11.
    if (entry > RecordCount()) {
      index_[n - 1] = 0;
      return true;
    }
    ReadAt(entry - 1);
    return true;
  }

  // In 2.50 a board without a usable entry gets a new record at the end. With 5 index entries and
  // 12 records, writing board 8 grows the index to 8, leaves boards 6 and 7 at 0, stores 13 for
  // board 8 and writes record 12 counted from zero.
  bool WriteBoard(uint32_t n) override {
    if (status_ != kOk || n == 0) return false;
    if (!v250_) {
      boards_.WriteRecord(n - 1, buffer_);
      current_board_ = n;
      return true;
    }
    if (n > kMaxIndex) {
      LogHook(-1, "Boardnummer " + std::to_string(n) + " zu gro\xE1 f\x81r MESSAGES.RDX", 4);
      return false;
    }
    if (index_.size() < n) index_.resize(n, 0);
    size_t place = index_[n - 1];
    if (place == 0 || place > RecordCount()) {
      place = RecordCount() + 1;
      index_[n - 1] = static_cast<uint16_t>(place);
    }
    // Stamped from n, so the record always names the board whose index entry leads to it.
    PutWord(buffer_, kBoardNr, static_cast<uint16_t>(n));
    WriteAt(place - 1);
    current_board_ = n;
    return true;
  }

  // The fields not blanked here are written as the buffer holds them, so it should contain board n
  // on entry. The caller's buffer is put back at the end.
  void ClearBoard(uint32_t n) override {
    const Record saved = buffer_;
    PutPascalString(buffer_, kName, kNameMax, "");
    PutPascalString(buffer_, kJamPath, kJamPathMax, "");
    WriteBoard(n);
    // Has to come after WriteBoard, which would otherwise see the 0 and assign a new record. The
    // blanked record stays in the file with no entry for this board pointing to it.
    if (v250_ && n >= 1 && n <= index_.size()) index_[n - 1] = 0;
    buffer_ = saved;
  }

  bool RecordMatchesArea(const Area& area) override {
    const AreaRecord& a = area.record();
    // For a JAM record the base path identifies the area, compared without regard to case; the
    // board number is not consulted.
    if ((Byte(buffer_, kFlags) & kFlagJam) != 0) {
      if (a.Basetyp != 'J') return false;
      if (STUPCASE(GetPascalString(buffer_, kJamPath, kJamPathMax)) != STUPCASE(a.Path)) {
        return false;
      }
    } else if (a.Basetyp != 'H') {
      const uint32_t board = v250_ ? GetWord(buffer_, kBoardNr) : current_board_;
      if (board != a.Nr) return false;
    }
    const std::string name = GetPascalString(buffer_, kName, kNameMax);
    // A blank name means a free or cleared board, which must never match an area.
    if (name.empty()) return false;
    return STUPCASE(name) == a.AreaName || (!a.Desc.empty() && a.Desc == name);
  }

  std::string GetRecordName() override { return GetPascalString(buffer_, kName, kNameMax); }

  void SetName(const Area& area) override {
    const AreaRecord& a = area.record();
    PutPascalString(buffer_, kName, kNameMax, a.Desc.empty() ? a.AreaName : a.Desc);
  }

  // The JAM flag and the JAM path change together, since RecordMatchesArea trusts the path only
  // when the flag is set. The other flag bits are carried over from the record.
  void SetBase(const Area& area) override {
    const AreaRecord& a = area.record();
    uint8_t flags = Byte(buffer_, kFlags);
    if (a.Basetyp == 'J') {
      flags |= kFlagJam;
      PutPascalString(buffer_, kJamPath, kJamPathMax, area.GetBasePath());
    } else if (a.Basetyp == 'H') {
      flags &= static_cast<uint8_t>(~kFlagJam);
      PutPascalString(buffer_, kJamPath, kJamPathMax, "");
    }
    SetByte(buffer_, kFlags, flags);
    if (v250_) PutWord(buffer_, kBoardNr, a.Nr);
  }

  void SetKind(const Area& area) override {
    const char typ = area.record().Typ;
    if (typ == 'E') {
      SetByte(buffer_, kKind, 2);
      SetByte(buffer_, kKind2, 2);
      // Clears just this one bit, so the JAM flag in the same byte survives whether SetBase runs
      // before or after.
      SetByte(buffer_, kFlags, Byte(buffer_, kFlags) & static_cast<uint8_t>(~kFlagEchoClear));
    } else if (typ == 'N') {
      SetByte(buffer_, kKind, 1);
      SetByte(buffer_, kKind2, 1);
    } else {
      SetByte(buffer_, kKind, 0);
    }
  }

  void SetLimits(const Area& area) override {
    SetByte(buffer_, kDays, static_cast<uint8_t>(area.record().Daysold & 0xFF));
    PutWord(buffer_, kMaxMsgs, area.record().Maxmsgs);
  }

  // Only zero words are filled, so limits already in an existing record are kept.
  void SetDefaults(const Area& /*area*/) override {
    if (GetWord(buffer_, kDefault1) == 0) PutWord(buffer_, kDefault1, 32000);
    if (GetWord(buffer_, kDefault2) == 0) PutWord(buffer_, kDefault2, 32000);
  }

  void SetOriginAndAka(const Area& area) override {
    PutPascalString(buffer_, kOrigin, kOriginMax, area.GetOrigin());
    const FtnAddress& main = area.record().Mainaka;
    int found = -1;
    // There is no early exit, so if an address is listed twice the higher position is stored.
    for (size_t i = 0; i < kAkaCount; ++i) {
      if (SAMEADDR(akas_[i], main)) found = static_cast<int>(i);
    }
    // An unknown address is only logged: the origin line is already set, and the record keeps its
    // previous address index.
    if (found < 0) {
      LogHook(-1,
              "Aka " + ADDRTOADDRSTR(main) + " fehlt in Mailbox Config " + area.record().AreaName,
              4);
      return;
    }
    SetByte(buffer_, kAkaIndex, static_cast<uint8_t>(found));
  }

  // MESSAGES.RA and MESSAGES.RDX change together or not at all.
  bool Commit() override {
    BbsRecordFile rdx;
    if (v250_) {
      std::vector<std::byte> bytes(index_.size() * 2);
      for (size_t i = 0; i < index_.size(); ++i) PutWord(bytes, i * 2, index_[i]);
      // Load gives the object its path; the contents are then replaced as a whole by the index
      // held in memory.
      rdx.Load(index_path_, true);
      rdx.SetBytes(std::move(bytes));
    }
    // 2.0x has no index file, so the second slot is null there.
    if (CommitBbsFiles({&boards_, v250_ ? &rdx : nullptr}) != 0) {
      LogHook(-1, "Schreibfehler " + boards_.path(), 4);
      return false;
    }
    return true;
  }

 private:
  // The order matters: CONFIG.RA yields the directories, the board file path depends on them, and
  // the busy check needs the semaphore directory. Each failure returns at once with its own
  // status, leaving the later members empty.
  void Construct() {
    const int64_t size = GetFileSize(main_config_);
    if (size < 0) {
      status_ = v250_ ? kNoPath : kFileError;
      return;
    }
    std::vector<std::byte> cfg(kConfigRaSize);
    size_t done = 0;
    const int error = ReadFileAt(main_config_, cfg.data(), cfg.size(), 0, &done);
    if (error != 0 && error != 2) {
      status_ = kOpenFailed;
      return;
    }
    // A file shorter than the 6331 bytes asked for is rejected, so the fixed offsets below are all
    // within data that was really read. A longer file passes, as only its first part is read.
    if (error != 0 || done != cfg.size()) {
      status_ = kFileError;
      return;
    }
    // The version must match exactly, because it decides whether boards are found through the
    // index; a 2.50 configuration is refused by the 2.0x exporter and the other way round.
    if (GetWord(cfg, kCfgVersion) != (v250_ ? 0x250 : 0x200)) {
      status_ = kWrongVersion;
      return;
    }
    for (size_t i = 0; i < kAkaCount; ++i) {
      const size_t at = kCfgAkas + i * kAddressSize;
      akas_[i] = FtnAddress{GetWord(cfg, at), GetWord(cfg, at + 2), GetWord(cfg, at + 4),
                            GetWord(cfg, at + 6)};
    }
    semaphore_dir_ = GetPascalString(cfg, kCfgSemDir, 255);
    const std::string msg_dir = MailboxDirectoryForm(GetPascalString(cfg, kCfgMsgDir, 255));
    set_config_file(msg_dir + "messages.ra");
    // A missing MESSAGES.RA (2.50 creates it) has nothing to back up.
    if (GetFileSize(config_file_) >= 0) Backup();
    if (status_ != kOk) return;
    if (boards_.Load(config_file_, v250_) != 0) {
      status_ = kFileError;
      return;
    }
    if (v250_) {
      index_path_ = msg_dir + "messages.rdx";
      if (!LoadIndex()) {
        status_ = kFileError;
        return;
      }
    }
    // A logged-in user blocks the export through status_, as WriteBoard accepts nothing unless it
    // is kOk.
    if (UserOnline()) status_ = kUserOnline;
  }

  // A missing index is valid and leaves index_ empty; WriteBoard grows it as boards are added. A
  // file that exists but cannot be loaded is an error.
  bool LoadIndex() {
    BbsRecordFile rdx(2);
    if (GetFileSize(index_path_) < 0) return true;
    if (rdx.Load(index_path_, false) != 0) return false;
    // Entries after the first 60000 are ignored, matching the highest board number WriteBoard
    // accepts.
    const size_t count = std::min(rdx.record_count(), kMaxIndex);
    index_.resize(count);
    for (size_t i = 0; i < count; ++i) index_[i] = GetWord(rdx.bytes(), i * 2);
    return true;
  }

  // These three count and address records from zero, while index_ holds numbers from 1; callers
  // subtract 1 before ReadAt and WriteAt.
  size_t RecordCount() const { return boards_.record_count(); }
  void ReadAt(size_t record) { boards_.ReadRecord(record, buffer_); }
  void WriteAt(size_t record) { boards_.WriteRecord(record, buffer_); }

  bool v250_;
  BbsRecordFile boards_;
  Record buffer_{};
  FtnAddress akas_[kAkaCount]{};
  std::string semaphore_dir_;
  std::string index_path_;
  std::vector<uint16_t> index_;  // count = size()
};

}  // namespace

std::unique_ptr<MailboxExporter> MakeRemoteAccessExporter(const std::string& dir) {
  return std::make_unique<RemoteAccessExporter>(dir, false);
}

std::unique_ptr<MailboxExporter> MakeRemoteAccess250Exporter(const std::string& dir) {
  return std::make_unique<RemoteAccessExporter>(dir, true);
}
