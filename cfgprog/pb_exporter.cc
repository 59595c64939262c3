// Proboard exporters: 2.12/2.15 (MESSAGES.PB, 500-byte records) and 2.00
// (MSGAREAS.PB, 300-byte records). Record n-1 is board n. Text fields are
// zero-terminated (a text as long as the field has no zero byte).
//
// Field                 2.12/2.15          2.00
//   board number        0    u16           0    u16
//   Hudson board        2    u16           -
//   name                4    text 80       2    text 31
//   kind                85   u8            33   u8
//   second kind         86   u8            34   u8
//   base type           87   u8            35   u8    (0 H, 1 S, 2 N, 3 J)
//   path                88   text 81       36   text 80
//   default 1           180  u16           123  u16
//   default 2           190  u16           129  u16
//   origin              200  text 61       135  text 62
//   AKA index           262  u16           197  u16
//   days                266  u16           201  u16
//   maximum messages    268  u16           203  u16
//   tag                 308  text 61       243  text 21
//   all-groups flag     386  u8            281  u8
//
// Own addresses: "aka.pro" / "aka.pb", 8-byte records (zone, net, node,
// point), at most 61 / 21 read.

#include <vector>

#include "baselib/address.h"
#include "baselib/log_hook.h"
#include "baselib/text.h"
#include "cfgprog/mailbox_exporter.h"
#include "config/area.h"
#include "msgstore/file_tools.h"

namespace {

// Writes message areas into the fixed-size records of a binary board file, one class serving two
// record formats. A PbLayout supplies the byte offsets, field widths, file names and limits, and
// the two factories differ only in the layout they pass. One board at a time goes through a shared
// buffer: ReadBoard fills it, RecordMatchesArea compares it, the Set methods change it and
// WriteBoard hands it to the loaded file image. Changes in the buffer are lost unless WriteBoard
// follows, and Commit is the step that writes the file.
struct PbLayout {
  size_t size;
  size_t nr;
  int hudson_nr;  // -1: none
  size_t name, name_w;
  size_t kind, kind2, base;
  size_t path, path_w;
  size_t def1, def2;
  size_t origin, origin_w;
  size_t aka, days, max_msgs;
  size_t tag, tag_w;
  size_t all_groups;
  const char* board_file;
  const char* aka_file;
  size_t aka_max;
  uint32_t max_board;  // 0: no limit
};

constexpr PbLayout kPb212{500,           0,         2,   4,    80,  85,  86,  87,  88, 81,
                          180,           190,       200, 61,   262, 266, 268, 308, 61, 386,
                          "messages.pb", "aka.pro", 61,  10000};
constexpr PbLayout kPb200{300,           0,        -1,  2,  31,  33,  34,  35,  36, 80,
                          123,           129,      135, 62, 197, 201, 203, 243, 21, 281,
                          "msgareas.pb", "aka.pb", 21,  0};

// Checks at compile time that no text field runs into the next field used here. In the 2.00 layout
// the name takes 2 + 31 = 33, exactly where the kind byte starts, so widening it by one would
// break the build.
constexpr bool FitsRecord(const PbLayout& l) {
  return l.name + l.name_w <= l.kind && l.path + l.path_w <= l.def1 &&
         l.origin + l.origin_w <= l.aka && l.tag + l.tag_w <= l.all_groups && l.all_groups < l.size;
}
static_assert(FitsRecord(kPb212) && kPb212.size == 500);
static_assert(FitsRecord(kPb200) && kPb200.size == 300);

constexpr size_t kAddressSize = 8;

// 0xFF marks a base type the format has no code for; AreaQualifies turns such areas away and
// SetBase leaves the byte alone.
uint8_t BaseCode(char basetyp) {
  switch (basetyp) {
    case 'H':
      return 0;
    case 'S':
      return 1;
    case 'N':
      return 2;
    case 'J':
      return 3;
    default:
      return 0xFF;
  }
}

class ProboardExporter : public MailboxExporter {
 public:
  // The base class may already have set an error, so the board file is loaded only when status_ is
  // still kOk. The layout is kept by reference and has to outlive the exporter, as the two
  // constants do.
  ProboardExporter(const std::string& dir, const PbLayout& layout)
      : MailboxExporter(dir + "config.pro", dir + layout.board_file),
        l_(layout),
        boards_(layout.size),
        buffer_(layout.size) {
    if (status_ != kOk) return;
    if (boards_.Load(config_file_, true) != 0) {
      status_ = kFileError;
      return;
    }
    ReadAkas(dir);
  }

  bool UserOnline() override { return false; }

  bool AreaQualifies(const Area& area) override {
    const AreaRecord& r = area.record();
    if (!MailboxExporter::AreaQualifies(area) || BaseCode(r.Basetyp) == 0xFF) return false;
    // A max_board of 0 switches the range check off, so it must be tested before BoardFits.
    return l_.max_board == 0 || BoardFits(area, l_.max_board);
  }

  // A failed read leaves an all-zero buffer, so a new board starts blank and takes nothing over
  // from the board read before.
  bool ReadBoard(uint32_t n) override {
    if (n >= 1 && boards_.ReadRecord(n - 1, buffer_)) return true;
    std::fill(buffer_.begin(), buffer_.end(), std::byte{0});
    return false;
  }

  bool WriteBoard(uint32_t n) override {
    // Board 0 has no record: n - 1 would wrap round to 4294967295.
    if (status_ != kOk || n == 0) return false;
    boards_.WriteRecord(n - 1, buffer_);
    return true;
  }

  // Blanks name, tag and board numbers but writes every other byte as the buffer holds it, so the
  // buffer should contain board n on entry. The copy restores the caller's buffer afterwards.
  void ClearBoard(uint32_t n) override {
    const std::vector<std::byte> saved = buffer_;
    std::fill_n(buffer_.begin() + static_cast<std::ptrdiff_t>(l_.name), l_.name_w, std::byte{0});
    std::fill_n(buffer_.begin() + static_cast<std::ptrdiff_t>(l_.tag), l_.tag_w, std::byte{0});
    PutWord(buffer_, l_.nr, 0);
    if (l_.hudson_nr >= 0) PutWord(buffer_, static_cast<size_t>(l_.hudson_nr), 0);
    WriteBoard(n);
    buffer_ = saved;
  }

  // Kind, base type, path and name must all agree, and an echo area must also have the same tag.
  // Hudson areas have no path comparison. Text from the record is upper-cased before it is
  // compared with AreaName, which therefore has to be in upper case already.
  bool RecordMatchesArea(const Area& area) override {
    const AreaRecord& a = area.record();
    const uint8_t kind = Byte(l_.kind);
    switch (a.Typ) {
      case 'E':
        if (kind != 2 || STUPCASE(GetAzString(buffer_, l_.tag, l_.tag_w)) != a.AreaName) {
          return false;
        }
        break;
      case 'L':
        if (kind != 0) return false;
        break;
      case 'N':
        if (kind != 1) return false;
        break;
      default:
        break;
    }
    const std::string path = STUPCASE(GetAzString(buffer_, l_.path, l_.path_w));
    const uint8_t base = Byte(l_.base);
    if (base != BaseCode(a.Basetyp)) return false;
    if (a.Basetyp == 'S' || a.Basetyp == 'J') {
      if (path != STUPCASE(a.Path)) return false;
    } else if (a.Basetyp == 'N') {
      // Both sides in directory form: "C:\MSG\NET" is "C:\MSG\NET\".
      if (MailboxDirectoryForm(path) != MailboxDirectoryForm(STUPCASE(a.Path))) return false;
    }
    const std::string name = GetAzString(buffer_, l_.name, l_.name_w);
    // The description is compared exactly, case included, while the area name ignores the case
    // used in the record. Both are tried because SetName writes the description when there is one
    // and the area name otherwise.
    return name == a.Desc || STUPCASE(name) == a.AreaName;
  }

  void SetName(const Area& area) override {
    const AreaRecord& a = area.record();
    PutAzString(buffer_, l_.name, l_.name_w, a.Desc.empty() ? a.AreaName : a.Desc);
  }

  // An empty path leaves the record's old path in place, and the Hudson number is touched only for
  // Hudson areas in a layout that has that field.
  void SetBase(const Area& area) override {
    const AreaRecord& a = area.record();
    PutWord(buffer_, l_.nr, a.Nr);
    if (l_.hudson_nr >= 0 && a.Basetyp == 'H') {
      PutWord(buffer_, static_cast<size_t>(l_.hudson_nr), a.Nr);
    }
    const uint8_t code = BaseCode(a.Basetyp);
    if (code != 0xFF) SetByte(l_.base, code);
    if (!a.Path.empty()) PutAzString(buffer_, l_.path, l_.path_w, a.Path);
  }

  void SetKind(const Area& area) override {
    switch (area.record().Typ) {
      case 'E':
        SetByte(l_.kind, 2);
        SetByte(l_.kind2, 2);
        break;
      case 'N':
        SetByte(l_.kind, 1);
        SetByte(l_.kind2, 1);
        break;
      case 'L':
        SetByte(l_.kind, 0);
        break;
      default:
        break;
    }
  }

  void SetLimits(const Area& area) override {
    PutWord(buffer_, l_.days, area.record().Daysold);
    PutWord(buffer_, l_.max_msgs, area.record().Maxmsgs);
  }

  // Fills in only zero words, so values already set in an existing record survive the export. The
  // buffer must hold the board's record before this runs.
  void SetDefaults(const Area& /*area*/) override {
    if (GetWord(buffer_, l_.def1) == 0) PutWord(buffer_, l_.def1, 32000);
    if (GetWord(buffer_, l_.def2) == 0) PutWord(buffer_, l_.def2, 32000);
  }

  void SetOriginAndAka(const Area& area) override {
    const AreaRecord& a = area.record();
    if (!a.Origin.empty()) PutAzString(buffer_, l_.origin, l_.origin_w, a.Origin);
    int found = -1;
    // The loop runs to the end, so with duplicates the last one wins: the same address at
    // positions 0 and 3 stores 3. Without a match the record keeps its old index.
    for (size_t i = 0; i < akas_.size(); ++i) {
      if (SAMEADDR(akas_[i], a.Mainaka)) found = static_cast<int>(i);
    }
    if (found >= 0) PutWord(buffer_, l_.aka, static_cast<uint16_t>(found));
  }

  void SetExtra(const Area& area) override {
    const AreaRecord& a = area.record();
    PutAzString(buffer_, l_.tag, l_.tag_w, a.AreaName);
    SetByte(l_.all_groups, a.Group == '*' ? 1 : 0);
  }

  // A failed write is logged here with the file name; the caller only gets false.
  bool Commit() override {
    if (boards_.Commit() == 0) return true;
    LogHook(-1, "Schreibfehler " + boards_.path(), 4);
    return false;
  }

 private:
  void ReadAkas(const std::string& dir) {
    const std::string name = dir + l_.aka_file;
    BbsRecordFile file(kAddressSize);
    // A missing address file is not an error for the export: akas_ stays empty and SetOriginAndAka
    // then leaves the AKA index alone. Only the layout with 61 addresses logs it.
    if (file.Load(name, false) != 0) {
      if (l_.aka_max == 61) LogHook(-1, "AKA Datei nicht gefunden " + name, 4);
      return;
    }
    const size_t count = std::min(file.record_count(), l_.aka_max);
    // Entries are kept in file order with none left out, because the position in akas_ is the
    // number stored in the board record.
    for (size_t i = 0; i < count; ++i) {
      const auto b = file.bytes().subspan(i * kAddressSize, kAddressSize);
      akas_.push_back(FtnAddress{GetWord(b, 0), GetWord(b, 2), GetWord(b, 4), GetWord(b, 6)});
    }
  }

  uint8_t Byte(size_t at) const { return static_cast<uint8_t>(buffer_[at]); }
  void SetByte(size_t at, uint8_t v) { buffer_[at] = static_cast<std::byte>(v); }

  // Declared before boards_ and buffer_, which are sized from the same layout.
  const PbLayout& l_;
  BbsRecordFile boards_;
  std::vector<std::byte> buffer_;
  std::vector<FtnAddress> akas_;
};

}  // namespace

std::unique_ptr<MailboxExporter> MakeProboardExporter(const std::string& dir) {
  return std::make_unique<ProboardExporter>(dir, kPb212);
}

std::unique_ptr<MailboxExporter> MakeProboard200Exporter(const std::string& dir) {
  return std::make_unique<ProboardExporter>(dir, kPb200);
}
