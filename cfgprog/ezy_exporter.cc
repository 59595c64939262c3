// Ezycom 1.10, 1.20 and 1.48 exporters (one behaviour; they differ in the
// version test and the size of CONSTANT.EZY).
//
// CONFIG.EZY (6144 bytes, read only):
//   0     pstring   version text
//   1550  pstring   node semaphore directory ("MESSNODE.*")
// CONSTANT.EZY (1575 / 1607 / 1609 bytes): address i (1..32) at 415 + 8 * i.
//
// MESSAGES.EZY board record (272 bytes), record n-1 is board n (1..1536):
//   0     pstring30 name
//   31    pstring75 tag
//   107   pstring12 short tag
//   120   u8        kind: 0/5 local, 1 net, 2 echo, 3 passthrough echo, 4 passthrough
//   121   u8        second kind byte
//   123   u8        flags: 0x01 import SEEN-BY, 0x04 kill SEEN-BY
//   125   u8        days old (low byte)
//   126   u8        second days value (low byte)
//   127   u16       maximum messages
//   141   u16       32000 when 0
//   151   u16       32000 when 0
//   162   pstring50 origin line
//   213   u8        own address number (1..32)
//   218   u8        group letter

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

constexpr size_t kConfigEzySize = 6144;
constexpr size_t kCfgVersion = 0;
constexpr size_t kCfgSemDir = 1550;
// A length byte and up to 255 characters must fit: 1550 + 256 = 1806.
static_assert(kCfgSemDir + 256 <= kConfigEzySize);

// Numbers start at 1, so address 1 lies at 423 and address 32 at 671.
constexpr size_t kAkaBase = 415;
constexpr size_t kAkaCount = 32;
constexpr size_t kAddressSize = 8;
// Checked against the smallest of the three file sizes: 415 + 8 * 33 = 679.
static_assert(kAkaBase + kAddressSize * (kAkaCount + 1) <= 1575);

constexpr size_t kBoardSize = 272;
constexpr uint32_t kMaxBoard = 1536;
constexpr size_t kName = 0;
constexpr size_t kNameMax = 30;
constexpr size_t kTag = 31;
constexpr size_t kTagMax = 75;
constexpr size_t kShortTag = 107;
constexpr size_t kShortTagMax = 12;
constexpr size_t kKind = 120;
constexpr size_t kKind2 = 121;
constexpr size_t kFlags = 123;
constexpr size_t kDays = 125;
constexpr size_t kDays2 = 126;
constexpr size_t kMaxMsgs = 127;
constexpr size_t kDefault1 = 141;
constexpr size_t kDefault2 = 151;
constexpr size_t kOrigin = 162;
constexpr size_t kOriginMax = 50;
constexpr size_t kAkaNumber = 213;
constexpr size_t kGroup = 218;
// These checks tie the offsets together, counting one length byte per string: the name takes 0 to
// 30, so the tag starts at 31.
static_assert(kName + 1 + kNameMax == kTag);
static_assert(kTag + 1 + kTagMax == kShortTag);
static_assert(kShortTag + 1 + kShortTagMax <= kKind);
static_assert(kOrigin + 1 + kOriginMax == kAkaNumber);
static_assert(kGroup < kBoardSize);

constexpr uint8_t kFlagImportSeenBy = 0x01;
constexpr uint8_t kFlagKillSeenBy = 0x04;

using Record = std::array<std::byte, kBoardSize>;

size_t ConstantSize(int version) { return version == 110 ? 1575 : version == 120 ? 1607 : 1609; }

// Works on one record buffer: ReadBoard fills it, the Set methods change it in place, and
// WriteBoard hands it to boards_. Changes to the file are finished by Commit. Nothing is usable
// unless the constructor leaves status_ at kOk.
class EzycomExporter : public MailboxExporter {
 public:
  EzycomExporter(const std::string& dir, int version)
      : MailboxExporter(dir + "config.ezy", dir + "messages.ezy"),
        version_(version),
        boards_(kBoardSize) {
    if (status_ == kOk) Construct(dir);
  }

  bool UserOnline() override {
    return AnyFileMatches(MailboxDirectoryForm(semaphore_dir_), "MESSNODE.*");
  }

  // Beyond the base class's conditions, the area must be of base type E or P and its board must
  // fit into 1 to 1536.
  bool AreaQualifies(const Area& area) override {
    const AreaRecord& r = area.record();
    return MailboxExporter::AreaQualifies(area) && (r.Basetyp == 'E' || r.Basetyp == 'P') &&
           BoardFits(area, kMaxBoard);
  }

  bool ReadBoard(uint32_t n) override {
    // The range test comes first, because n - 1 would wrap around for board 0.
    if (n >= 1 && n <= kMaxBoard && boards_.ReadRecord(n - 1, buffer_)) {
      current_board_ = n;
      return true;
    }
    // A failed read leaves an empty record, not the fields of the board read before;
    // current_board_ keeps its value.
    buffer_.fill(std::byte{0});
    return false;
  }

  bool WriteBoard(uint32_t n) override {
    if (status_ != kOk || n == 0 || n > kMaxBoard) return false;
    boards_.WriteRecord(n - 1, buffer_);
    current_board_ = n;
    return true;
  }

  // Board n receives the current buffer with its three names emptied; record n is not read first.
  // The buffer is put back afterwards, but current_board_ stays at n through WriteBoard.
  void ClearBoard(uint32_t n) override {
    const Record saved = buffer_;
    PutPascalString(buffer_, kName, kNameMax, "");
    PutPascalString(buffer_, kTag, kTagMax, "");
    PutPascalString(buffer_, kShortTag, kShortTagMax, "");
    WriteBoard(n);
    buffer_ = saved;
  }

  std::string GetRecordName() override { return GetPascalString(buffer_, kTag, kTagMax); }

  // Needs both a fitting kind and an equal, non-empty tag. Kind 3 asks for a passthrough echo
  // area, while kind 4 accepts any area type with base type P. Kinds above 5 match nothing.
  bool RecordMatchesArea(const Area& area) override {
    const AreaRecord& a = area.record();
    if (a.Basetyp != 'E' && a.Basetyp != 'P') return false;
    const std::string tag = GetPascalString(buffer_, kTag, kTagMax);
    bool kind_ok = false;
    switch (Byte(kKind)) {
      case 0:
      case 5:
        kind_ok = a.Typ == 'L' && a.Basetyp == 'E';
        break;
      case 1:
        kind_ok = a.Typ == 'N' && a.Basetyp == 'E';
        break;
      case 2:
        kind_ok = a.Typ == 'E' && a.Basetyp == 'E';
        break;
      case 3:
        kind_ok = a.Basetyp == 'P' && a.Typ == 'E';
        break;
      case 4:
        kind_ok = a.Basetyp == 'P';
        break;
      default:
        return false;
    }
    return kind_ok && !tag.empty() && tag == a.AreaName;
  }

  void SetName(const Area& area) override {
    const AreaRecord& a = area.record();
    const std::string& name = a.Desc.empty() ? a.AreaName : a.Desc;
    // The match depends on the kind byte, which SetBase and SetKind change; run after them, this
    // test would judge the new kind instead of the stored one.
    if (!RecordMatchesArea(area)) {
      // The whole field is zeroed, length byte included, so no rest of a longer old tag stays
      // behind the new one.
      std::fill_n(buffer_.begin() + kTag, 1 + kTagMax, std::byte{0});
      std::fill_n(buffer_.begin() + kShortTag, 1 + kShortTagMax, std::byte{0});
      PutPascalString(buffer_, kTag, kTagMax, a.AreaName);
      PutPascalString(buffer_, kShortTag, kShortTagMax, a.AreaName);
      PutPascalString(buffer_, kName, kNameMax, name);
      return;
    }
    // For a board that already belongs to the area, only empty names are filled in; a name already
    // there is kept.
    if (GetPascalString(buffer_, kName, kNameMax).empty()) {
      PutPascalString(buffer_, kName, kNameMax, name);
    }
    if (GetPascalString(buffer_, kShortTag, kShortTagMax).empty()) {
      PutPascalString(buffer_, kShortTag, kShortTagMax, a.AreaName);
    }
  }

  void SetBase(const Area& area) override {
    if (area.record().Basetyp == 'P') SetByte(kKind, PassthroughKind(area));
  }

  void SetKind(const Area& area) override {
    const AreaRecord& a = area.record();
    switch (a.Typ) {
      case 'L':
        // Both 0 and 5 mean local, so a 5 already in the record is left as it is.
        if (Byte(kKind) != 0 && Byte(kKind) != 5) SetByte(kKind, 0);
        break;
      case 'E':
        // SetBase ran first; a passive passthrough area stays kind 4.
        SetByte(kKind, a.Basetyp == 'P' ? PassthroughKind(area) : 2);
        SetByte(kKind2, 0);
        break;
      case 'N':
        SetByte(kKind, 1);
        SetByte(kKind2, 1);
        break;
      case '*':
        SetByte(kKind, 4);
        SetByte(kKind2, 0);
        break;
      default:
        SetByte(kKind, 0);
        break;
    }
    // Clears just the two SEEN-BY bits and then sets them from the area, leaving the other bits
    // alone: 0x85 with only kill wanted becomes 0x80, then 0x84.
    uint8_t flags = Byte(kFlags) & static_cast<uint8_t>(~(kFlagImportSeenBy | kFlagKillSeenBy));
    if ((a.Flags & AreaFlag::kImportSeenBy) != 0) flags |= kFlagImportSeenBy;
    if ((a.Flags & AreaFlag::kKillSeenBy) != 0) flags |= kFlagKillSeenBy;
    SetByte(kFlags, flags);
  }

  // The day values have one byte each in the record and keep their low byte, while the message
  // limit is a full 16-bit word.
  void SetLimits(const Area& area) override {
    SetByte(kDays, static_cast<uint8_t>(area.record().Daysold & 0xFF));
    SetByte(kDays2, static_cast<uint8_t>(area.record().Daysold2 & 0xFF));
    PutWord(buffer_, kMaxMsgs, area.record().Maxmsgs);
  }

  void SetDefaults(const Area& area) override {
    if (GetWord(buffer_, kDefault1) == 0) PutWord(buffer_, kDefault1, 32000);
    if (GetWord(buffer_, kDefault2) == 0) PutWord(buffer_, kDefault2, 32000);
    const char group = area.record().Group;
    // Any other group value leaves the stored letter untouched.
    if (group >= 'A' && group <= 'Z') SetByte(kGroup, static_cast<uint8_t>(group));
  }

  void SetOriginAndAka(const Area& area) override {
    PutPascalString(buffer_, kOrigin, kOriginMax, area.GetOrigin());
    int found = 0;
    // The search does not stop at a hit, so the last equal address wins: with matches at 3 and 7
    // the record gets 7. Without a match the old number stays.
    for (size_t i = 1; i <= kAkaCount; ++i) {
      if (SAMEADDR(Aka(i), area.record().Mainaka)) found = static_cast<int>(i);
    }
    if (found > 0) SetByte(kAkaNumber, static_cast<uint8_t>(found));
  }

  bool Commit() override {
    if (boards_.Commit() == 0) return true;
    LogHook(-1, "Schreibfehler " + boards_.path(), 4);
    return false;
  }

 private:
  // The order matters: the version is tested before the rest of the configuration is used, and
  // UserOnline comes last because it needs semaphore_dir_.
  void Construct(const std::string& dir) {
    if (boards_.Load(config_file_, false) != 0) {
      status_ = kFileError;
      return;
    }
    std::vector<std::byte> cfg(kConfigEzySize);
    if (!ReadWhole(main_config_, cfg)) {
      status_ = kFileError;
      return;
    }
    const std::string version = GetPascalString(cfg, kCfgVersion, 255);
    // 1.10 must match exactly, for 1.48 the first four characters decide, and version 120 is not
    // compared at all.
    if ((version_ == 110 && version != "1.10") ||
        (version_ == 148 && version.substr(0, 4) != "1.48")) {
      status_ = kWrongVersion;
      return;
    }
    semaphore_dir_ = GetPascalString(cfg, kCfgSemDir, 255);
    // ReadWhole reads as many bytes as the vector holds, so the size must be set first.
    constant_.resize(ConstantSize(version_));
    if (!ReadWhole(dir + "constant.ezy", constant_)) {
      status_ = kFileError;
      return;
    }
    if (UserOnline()) status_ = kUserOnline;
  }

  // A file shorter than the vector counts as a failure, even if the read itself reported no error.
  static bool ReadWhole(const std::string& name, std::vector<std::byte>& out) {
    size_t done = 0;
    return ReadFileAt(name, out.data(), out.size(), 0, &done) == 0 && done == out.size();
  }

  // i runs from 1 to kAkaCount. An address is four 16-bit words in a row, so address 2 is read
  // from 431, 433, 435 and 437.
  FtnAddress Aka(size_t i) const {
    const size_t at = kAkaBase + kAddressSize * i;
    return FtnAddress{GetWord(constant_, at), GetWord(constant_, at + 2),
                      GetWord(constant_, at + 4), GetWord(constant_, at + 6)};
  }

  // The choice covers the whole condition: 4 for area type * or a passive area, otherwise 3.
  static uint8_t PassthroughKind(const Area& area) {
    return area.record().Typ == '*' || (area.record().Flags & AreaFlag::kPassive) != 0 ? 4 : 3;
  }

  uint8_t Byte(size_t at) const { return static_cast<uint8_t>(buffer_[at]); }
  void SetByte(size_t at, uint8_t v) { buffer_[at] = static_cast<std::byte>(v); }

  int version_;
  BbsRecordFile boards_;
  Record buffer_{};
  std::vector<std::byte> constant_;
  std::string semaphore_dir_;
};

}  // namespace

std::unique_ptr<MailboxExporter> MakeEzycomExporter(const std::string& dir, int version) {
  return std::make_unique<EzycomExporter>(dir, version);
}
