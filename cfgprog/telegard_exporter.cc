// Telegard 3.10 exporter: the JAM and Squish areas into MAREAS.DAT, and
// the area-file index MAREAS.IDX kept pointing at their records. Layouts
// are in telegard_records.cc. MAREAS.DAT and MAREAS.IDX are changed in
// memory and replaced at the end of a clean export.

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "baselib/log_hook.h"
#include "baselib/paths.h"
#include "baselib/text.h"
#include "cfgprog/bbs_record_fields.h"
#include "cfgprog/config_editor.h"
#include "cfgprog/mailbox_exporter.h"
#include "cfgprog/telegard_records.h"
#include "config/area.h"
#include "config/area_list.h"
#include "msgstore/file_tools.h"
#include "platform/file.h"

namespace {

using namespace telegard;
using zelmor::platform::File;
using zelmor::platform::OpenMode;

constexpr int16_t kStatusReadError = 3;
constexpr int16_t kStatusLocked = 4;
constexpr int16_t kStatusOpenError = 5;

class TelegardExporter : public MailboxExporter {
 public:
  explicit TelegardExporter(const std::string& dir) : MailboxExporter(dir + "CONFIG.TG", "") {
    Open(dir);
  }

  bool UserOnline() override { return false; }
  bool AreaQualifies(const Area& area) override {
    const char t = area.record().Basetyp;
    return MailboxExporter::AreaQualifies(area) && (t == 'J' || t == 'S');
  }
  bool RecordMatchesArea(const Area& area) override;
  bool ReadBoard(uint32_t n) override;
  bool WriteBoard(uint32_t n) override;
  void ClearBoard(uint32_t n) override;
  std::string GetRecordName() override { return GetPascalString(buf_, kName, 40); }

  void SetName(const Area& area) override { PutPascalString(buf_, kName, 40, area.GetAreaName()); }
  void SetBase(const Area& area) override;
  void SetKind(const Area& area) override;
  void SetLimits(const Area& area) override {
    PutWord(buf_, kMaxMsgs, area.record().Maxmsgs);
    PutWord(buf_, kDaysOld2, area.record().Daysold2);
  }
  void SetOriginAndAka(const Area& area) override;
  void SetDefaults(const Area& /*area*/) override {
    if (GetPascalString(buf_, kNet182, 40).empty()) PutPascalString(buf_, kNet182, 40, kDefault182);
  }
  void SetExtra(const Area& area) override {
    const auto g = static_cast<unsigned char>(area.record().Group);
    if (g < 64 || g > 90) LogHook(-1, "Group letter not supported by Telegard", 4);
  }
  // MAREAS.DAT and MAREAS.IDX change together or not at all (the index
  // has no backup of its own).
  bool Commit() override { return CommitBbsFiles({&areas_, &index_}) == 0; }
  void Export(ConfigEditor& editor) override;

  // Points the index entry of key at position (-1 frees it). False for an
  // empty key.
  bool UpdateAreaIndex(const std::string& key, int32_t position);

 private:
  void Open(const std::string& dir);
  void ReadConfig(const std::string& path, std::vector<std::byte>* data);
  // Record position of the first record that belongs to the area, or -1.
  int64_t FindAreaRecord(const Area& area);
  // True when the record at position belongs to a qualifying area of the
  // list other than `area`.
  bool HeldByOtherArea(size_t position, const Area& area, AreaList& list);
  // Index of the first used entry named key, 0 when none.
  size_t FindIndexEntry(const std::string& key) const;

  std::string data_dir_;
  BbsRecordFile areas_{kBoardRecordSize};
  BbsRecordFile index_{kIndexRecordSize};
  AreaBuffer buf_{};
};

void TelegardExporter::ReadConfig(const std::string& path, std::vector<std::byte>* data) {
  File f;
  if (f.Open(path, OpenMode::kReadOnly) != 0) {
    status_ = kStatusOpenError;
    return;
  }
  if (f.Lock(0, kConfigReadSize) != 0) {
    LogHook(0, "Config Files locked, export aborted", 4);
    status_ = kStatusLocked;
  } else {
    data->resize(kConfigReadSize);
    size_t done = 0;
    if (f.ReadAt(0, data->data(), data->size(), &done) != 0) status_ = kStatusReadError;
    data->resize(done);
    (void)f.Unlock(0, kConfigReadSize);
  }
  if (f.Close() != 0 && status_ == kOk) status_ = kStatusOpenError;
}

void TelegardExporter::Open(const std::string& dir) {
  std::vector<std::byte> config;
  ReadConfig(dir + "CONFIG.TG", &config);
  if (status_ != kOk) return;
  data_dir_ = MailboxDirectoryForm(DataDirectory(config));
  set_config_file(data_dir_ + "MAREAS.DAT");
  if (GetFileSize(config_file_) >= 0) Backup();
  if (status_ != kOk) return;
  if (areas_.Load(config_file_, false) != 0) {
    status_ = kFilesNotFound;
    return;
  }
  // A missing index is not created; the export then leaves it alone.
  if (index_.Load(data_dir_ + "MAREAS.IDX", false) != 0) index_ = BbsRecordFile(kIndexRecordSize);
}

// Telegard appends a board beyond the end of MAREAS.DAT as the next
// record, so an area's record need not sit at its number. Each area's
// record is looked for in the whole file and updated where it lies; only
// an area without one gets a record: at its own number when that record
// is no other area's, else appended. A second run thus finds every record
// again and changes nothing.
void TelegardExporter::Export(ConfigEditor& editor) {
  AreaList* list = editor.area_list();
  if (list == nullptr) return;
  for (Area* area : *list) {
    if (area == nullptr || !AreaQualifies(*area)) continue;
    LogArea(*area);
    const uint32_t nr = area->record().Nr;
    const int64_t found = FindAreaRecord(*area);
    uint32_t position = 0;
    if (found >= 0) {
      position = static_cast<uint32_t>(found);
      ReadBoard(position);
    } else if (nr < areas_.record_count() && !HeldByOtherArea(nr, *area, *list)) {
      position = nr;
      ReadBoard(position);
    } else {
      position = static_cast<uint32_t>(areas_.record_count());
      buf_.fill(std::byte{0});
    }
    FillRecord(*area);
    WriteOrFail(position);
  }
  if (status_ == kOk && !Commit()) {
    status_ = kWriteError;
    LogHook(-1, MailboxStatusText(status_), 4);
  }
}

int64_t TelegardExporter::FindAreaRecord(const Area& area) {
  for (size_t i = 0; i < areas_.record_count(); ++i) {
    if (ReadBoard(static_cast<uint32_t>(i)) && RecordMatchesArea(area)) return static_cast<int64_t>(i);
  }
  return -1;
}

bool TelegardExporter::HeldByOtherArea(size_t position, const Area& area, AreaList& list) {
  if (!ReadBoard(static_cast<uint32_t>(position)) || GetRecordName().empty()) return false;
  for (const Area* other : list) {
    if (other != nullptr && other != &area && AreaQualifies(*other) && RecordMatchesArea(*other))
      return true;
  }
  return false;
}

bool TelegardExporter::RecordMatchesArea(const Area& area) {
  if (STUPCASE(GetRecordName()) != area.GetAreaName()) return false;
  const uint8_t base = bbs_fields::GetU8(buf_, kBase);
  switch (area.record().Basetyp) {
    case 'S':
      return base == 2;
    case 'J':
      return base == 1;
    default:
      return true;
  }
}

bool TelegardExporter::ReadBoard(uint32_t n) {
  if (!areas_.ReadRecord(n, buf_)) {
    buf_.fill(std::byte{0});
    return false;
  }
  current_board_ = n;
  return true;
}

bool TelegardExporter::WriteBoard(uint32_t n) {
  if (status_ != kOk) return false;
  // A board beyond the end of the file is appended as the next record.
  const size_t position = std::min<size_t>(n, areas_.record_count());
  areas_.WriteRecord(position, buf_);
  current_board_ = n;
  UpdateAreaIndex(GetPascalString(buf_, kFileName, 8), static_cast<int32_t>(position));
  return true;
}

// The emptied board frees only an index entry that still points at it: a
// record moved to its area's number keeps the entry WriteBoard just set.
void TelegardExporter::ClearBoard(uint32_t n) {
  const AreaBuffer saved = buf_;
  buf_.fill(std::byte{0});
  WriteBoard(n);
  const size_t hit = FindIndexEntry(STUPCASE(GetPascalString(saved, kFileName, 8)));
  std::array<std::byte, kIndexRecordSize> rec{};
  if (hit != 0 && index_.ReadRecord(hit, rec) &&
      DecodeIndexEntry(rec).number == static_cast<int32_t>(n)) {
    UpdateAreaIndex(GetPascalString(saved, kFileName, 8), -1);
  }
  buf_ = saved;
}

size_t TelegardExporter::FindIndexEntry(const std::string& key) const {
  std::array<std::byte, kIndexRecordSize> rec{};
  for (size_t i = 1; i < index_.record_count(); ++i) {
    if (!index_.ReadRecord(i, rec)) break;
    const IndexEntry e = DecodeIndexEntry(rec);
    if (e.number != -1 && e.name == key) return i;
  }
  return 0;
}

bool TelegardExporter::UpdateAreaIndex(const std::string& key, int32_t position) {
  if (key.empty()) return false;
  if (!index_.loaded() || position < -1 || position > 0x7FFF) return true;
  const std::string upper = STUPCASE(key);
  const size_t hit = FindIndexEntry(upper);
  std::array<std::byte, kIndexRecordSize> rec{};
  if (hit != 0 && index_.ReadRecord(hit, rec)) {
    if (DecodeIndexEntry(rec).number != position) {
      PutWord(rec, kIndexNumber, static_cast<uint16_t>(position));
      index_.WriteRecord(hit, rec);
    }
  } else if (position != -1) {
    // Record 0 is no entry, so an empty index gets a zero record 0 first.
    const size_t at = std::max<size_t>(index_.record_count(), 1);
    index_.WriteRecord(at, EncodeIndexEntry({upper.substr(0, 8), static_cast<int16_t>(position)}));
  }
  return true;
}

void TelegardExporter::SetBase(const Area& area) {
  const char t = area.record().Basetyp;
  if (t != 'J' && t != 'S') return;
  bbs_fields::PutU8(buf_, kBase, t == 'J' ? 1 : 2);
  const std::string path = area.GetBasePath();
  PutPascalString(buf_, kDir, 40, MailboxDirectoryForm(JUSTPATHNAME(path)));
  PutPascalString(buf_, kFileName, 8, JUSTFILENAME(path));
}

void TelegardExporter::SetKind(const Area& area) {
  const char t = area.record().Typ;
  bbs_fields::PutU8(buf_, kKind, t == kAreaLocal ? 1 : t == kAreaNetmail ? 2 : 3);
}

void TelegardExporter::SetOriginAndAka(const Area& area) {
  BbsRecordFile file(kNetworkSize);
  NetworkRecord net{};
  if (file.Load(data_dir_ + "NETWORK.DAT", false) != 0 || !file.ReadRecord(0, net)) return;
  const uint8_t number = FindNetwork(net, area.record().Mainaka);
  if (number != 0) {
    bbs_fields::PutU8(buf_, kNetNumber, number);
    FillNetworkFields(net, buf_);
  }
  PutPascalString(buf_, kOrigin, 50, area.GetOrigin());
}

}  // namespace

std::unique_ptr<MailboxExporter> MakeTelegardExporter(const std::string& dir) {
  return std::make_unique<TelegardExporter>(dir);
}
