// Concord exporter: the message areas into MAREAS.DAT of the Concord BBS.
// The record layouts are in concord_records.cc. Both files are changed in
// memory and replaced at the end of a clean export.

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "cfgprog/bbs_record_fields.h"
#include "cfgprog/concord_records.h"
#include "cfgprog/mailbox_exporter.h"
#include "config/area.h"

namespace {

using namespace concord;
using bbs_fields::GetU32;
using bbs_fields::PutU32;
using bbs_fields::PutU8;

// Works on one board at a time: ReadBoard loads the record into buf_, the setters change fields
// there, and WriteBoard puts it back into areas_. Nothing reaches the disk before Commit. Board
// numbers start at 1, so board n is record n - 1, and board 0 is refused for reading and writing.
class ConcordExporter : public MailboxExporter {
 public:
  // The file names are appended directly, so dir must end with a separator.
  explicit ConcordExporter(const std::string& dir)
      : MailboxExporter(dir + "CONFIG.DAT", dir + "MAREAS.DAT") {
    if (status_ == kOk) Open();
  }

  bool UserOnline() override { return false; }
  bool AreaQualifies(const Area& area) override {
    // These are the four base types SetBase has a code for; an area of another type is passed
    // over.
    const char t = area.record().Basetyp;
    return MailboxExporter::AreaQualifies(area) && (t == 'H' || t == 'J' || t == 'N' || t == 'S');
  }
  bool RecordMatchesArea(const Area& area) override {
    // A cleared board has an empty name and must not match an area.
    const std::string name = GetRecordName();
    return !name.empty() && name == area.GetAreaName();
  }
  bool ReadBoard(uint32_t n) override;
  bool WriteBoard(uint32_t n) override;
  void ClearBoard(uint32_t n) override;
  std::string GetRecordName() override { return GetPascalString(buf_, kName, 60); }

  void SetName(const Area& area) override;
  void SetBase(const Area& area) override;
  void SetKind(const Area& area) override;
  void SetLimits(const Area& area) override;
  void SetOriginAndAka(const Area& area) override;
  void SetDefaults(const Area& area) override;
  void SetExtra(const Area& area) override;
  bool Commit() override {
    // The area file and the head of CONFIG.DAT change together or not at all.
    return CommitBbsFiles({&areas_, &config_}) == 0;
  }

 private:
  void Open();
  void RaiseHighestBoard(uint32_t n);

  // Handled as one run of bytes through bytes() and SetBytes, not record by record.
  BbsRecordFile config_{1};
  // Gets its real record size in Open, once CONFIG.DAT is decoded.
  BbsRecordFile areas_;
  Config cfg_;
  AreaBuffer buf_{};
};

// CONFIG.DAT has to come first because it holds the record size of the area file. A head that is
// too short is reported like a missing file.
void ConcordExporter::Open() {
  if (config_.Load(main_config_, false) != 0 || !DecodeConfig(config_.bytes(), &cfg_)) {
    status_ = kFilesNotFound;
    return;
  }
  // Records shorter than the part we write would overlap their neighbours.
  if (cfg_.record_size < kBoardRecordSize) {
    status_ = kWrongVersion;
    return;
  }
  areas_ = BbsRecordFile(cfg_.record_size);
  if (areas_.Load(config_file_, false) != 0) status_ = kFilesNotFound;
}

// On failure buf_ is all zero and current_board_ keeps its old value.
bool ConcordExporter::ReadBoard(uint32_t n) {
  // Records may be longer than the 405 bytes used here, so a full one is read and only its start
  // is copied.
  std::vector<std::byte> rec(areas_.record_size());
  if (n == 0 || !areas_.ReadRecord(n - 1, rec)) {
    buf_.fill(std::byte{0});
    return false;
  }
  std::copy_n(rec.begin(), kBoardRecordSize, buf_.begin());
  current_board_ = n;
  return true;
}

bool ConcordExporter::WriteBoard(uint32_t n) {
  if (status_ != kOk || n == 0) return false;
  const size_t index = n - 1;
  std::vector<std::byte> rec(areas_.record_size(), std::byte{0});
  // With 3 records and n = 6, index is 5: record 3 gets the header words, and board 6 then goes to
  // record 5. When index equals the count, the board is simply appended and there is no gap.
  if (areas_.record_count() < index) {
    // The first board of a gap carries the header words, the rest is zero.
    PutWord(rec, kHeader1, kHeaderWord1);
    PutWord(rec, kHeader2, kHeaderWord2);
    areas_.WriteRecord(areas_.record_count(), rec);
    rec.assign(rec.size(), std::byte{0});
  }
  // Starting from the stored record preserves its bytes behind the first 405, which buf_ does not
  // hold.
  if (!areas_.ReadRecord(index, rec)) rec.assign(rec.size(), std::byte{0});
  PutWord(buf_, kHeader1, kHeaderWord1);
  PutWord(buf_, kHeader2, kHeaderWord2);
  std::copy(buf_.begin(), buf_.end(), rec.begin());
  areas_.WriteRecord(index, rec);
  // The sign is tested first because -1 cast to unsigned would exceed every board number and block
  // the update. The value only ever rises.
  if (cfg_.highest_board < 0 || static_cast<uint32_t>(cfg_.highest_board) < n) {
    RaiseHighestBoard(n);
  }
  current_board_ = n;
  return true;
}

void ConcordExporter::RaiseHighestBoard(uint32_t n) {
  // Kept in step with the file bytes, since WriteBoard compares against cfg_ for the next board.
  cfg_.highest_board = static_cast<int32_t>(n);
  std::vector<std::byte> bytes(config_.bytes().begin(), config_.bytes().end());
  PutU32(bytes, kCfgHighestBoard, n);
  config_.SetBytes(std::move(bytes));
}

void ConcordExporter::ClearBoard(uint32_t n) {
  // WriteBoard takes its data from buf_, so the record being edited is set aside and restored. The
  // cleared board still receives the two header words.
  const AreaBuffer saved = buf_;
  buf_.fill(std::byte{0});
  WriteBoard(n);
  buf_ = saved;
}

void ConcordExporter::SetName(const Area& area) {
  const std::string name = area.GetAreaName();
  const std::string& desc = area.record().Desc;
  PutPascalString(buf_, kName, 60, name);
  // An area without a description shows its name instead.
  PutPascalString(buf_, kDesc, 60, desc.empty() ? name : desc);
  PutPascalString(buf_, kShortName, 12, name);
}

void ConcordExporter::SetBase(const Area& area) {
  const AreaRecord& r = area.record();
  switch (r.Basetyp) {
    case 'H':
      PutU8(buf_, kBase, 0);
      PutU8(buf_, kHudsonBoard, static_cast<uint8_t>(r.Nr));
      break;
    case 'J':
      PutU8(buf_, kBase, 1);
      break;
    case 'N':
      PutU8(buf_, kBase, 2);
      break;
    case 'S':
      PutU8(buf_, kBase, 3);
      break;
    default:
      // Leaves before the path is written, so base code and path in the record stay a matching
      // pair.
      return;
  }
  PutPascalString(buf_, kBasePath, 79, area.GetBasePath());
}

void ConcordExporter::SetKind(const Area& area) {
  const AreaRecord& r = area.record();
  // The two bytes use different codes: echo is 1 and 2, netmail 2 and 1. An inactive area leaves
  // both as they were.
  switch (r.Typ) {
    case kAreaInactive:
      break;
    case kAreaEcho:
      PutU8(buf_, kKind, 1);
      PutU8(buf_, kKind2, 2);
      break;
    case kAreaNetmail:
      PutU8(buf_, kKind, 2);
      PutU8(buf_, kKind2, 1);
      break;
    default:
      PutU8(buf_, kKind, 0);
      PutU8(buf_, kKind2, 0);
      break;
  }
  if ((r.Flags & AreaFlag::kPassive) == 0) {
    // Read, OR and write back, so the other flag bits of the board survive.
    PutU32(buf_, kFlags, GetU32(buf_, kFlags) | kFlagActive);
  }
}

void ConcordExporter::SetLimits(const Area& area) {
  const AreaRecord& r = area.record();
  PutWord(buf_, kDaysOld, r.Daysold);
  PutWord(buf_, kDaysOld2, r.Daysold2);
  PutWord(buf_, kMaxMsgs, r.Maxmsgs);
}

void ConcordExporter::SetOriginAndAka(const Area& area) {
  const uint8_t number = FindAddressNumber(cfg_, area.record().Mainaka);
  // Zero means the address is not in the Concord table, and the record then keeps its number. A
  // match at index 2 gives 3.
  if (number != 0) PutU8(buf_, kAkaNumber, number);
  PutPascalString(buf_, kOrigin, 60, area.GetOrigin());
}

void ConcordExporter::SetDefaults(const Area& /*area*/) {
  PutU8(buf_, kByte167, 0);
  // Only a zero word gets the default; a value already set in the board record is kept.
  if (GetWord(buf_, kWord216) == 0) PutWord(buf_, kWord216, 32000);
  if (GetWord(buf_, kWord241) == 0) PutWord(buf_, kWord241, 32000);
}

void ConcordExporter::SetExtra(const Area& area) {
  const char group = area.record().Group;
  if (group == '*') {
    PutU32(buf_, kFlags, GetU32(buf_, kFlags) | kFlagAnyGroup);
    return;
  }
  const unsigned char g = static_cast<unsigned char>(group);
  // Groups up to 'Z' keep their one character, later ones become 'A' plus the upper-case letter:
  // 'C' gives "C", 'c' gives "AC". The unsigned copy keeps characters above 127 from comparing as
  // negative and is what toupper requires.
  const std::string name =
      g <= 'Z' ? std::string(1, group) : std::string("A") + static_cast<char>(std::toupper(g));
  PutPascalString(buf_, kGroupName, 3, name);
}

}  // namespace

// Returns an object even when the files could not be loaded; that failure shows only in its
// status.
std::unique_ptr<MailboxExporter> MakeConcordExporter(const std::string& dir) {
  return std::make_unique<ConcordExporter>(dir);
}
