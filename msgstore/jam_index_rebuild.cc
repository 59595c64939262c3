// JAM index rebuild. The records read here (see jam_codec.cc for the full
// layouts):
//
// Message header in .jhr, 76 bytes, then SubfieldLen bytes of subfields:
//    0  4  Signature "JAM" NUL       52  4  Attribute (0x80000000 deleted)
//    8  4  SubfieldLen               60  4  Offset of the text in .jdt
//   48  4  MessageNumber
// Subfield: 0 2 LoID (3 = recipient), 2 2 HiID, 4 4 DatLen, 8 data.
// Index record in .jdx, 8 bytes: 0 4 UserCRC, 4 4 HdrOffset; record n is
// message BaseMsgNum + n, all 0xFF bytes for a number without a header.

#include "msgstore/jam_index_rebuild.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "baselib/zllib.h"
#include "msgstore/file_tools.h"
#include "msgstore/msg_log.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/path_map.h"

namespace plat = zelmor::platform;

namespace {

// Rebuilds the index of a JAM message base by scanning its header file from start to end.
// JamFileSet holds the three files, the lock and the cached base header; the order is SetPath,
// Open, Lock, RebuildIndex, Close, and ReindexJamBase runs it with logging. The scan reads through
// WindowReader, collects one record per message number in memory, then replaces the index file as
// a whole and finally corrects the active count in the base header. Failures pass through Fail,
// which leaves a status and, where there is one, a DOS error.
static_assert(kJamMsgHeaderSize == 76 && kJamIndexSize == 8);

// A header claiming more subfield bytes is damaged (JamBase cannot read it).
constexpr uint32_t kMaxSubfieldRead = 16u << 20;
// Header offsets are kept in 31 bits by JAM readers.
constexpr int64_t kMaxHeaderOffset = 0x7FFFFFFF;
// Also the limit above which WindowReader::Read bypasses its buffer.
constexpr size_t kWindow = 64 * 1024;

// State of a message number during the scan; it decides which header wins when a number occurs
// twice.
enum : uint8_t { kNoHeader = 0, kDeletedHeader = 1, kLiveHeader = 2 };

bool IsSignature(const std::byte* p) {
  return p[0] == std::byte{'J'} && p[1] == std::byte{'A'} && p[2] == std::byte{'M'} &&
         p[3] == std::byte{0};
}

// Reads .jhr through a window, so that the byte-wise resynchronisation over
// damage costs no read per byte.
class WindowReader {
 public:
  // The reader keeps a reference, so the file must outlive it. The size is taken once, and Find
  // does not look beyond it.
  WindowReader(plat::File& file, int64_t size) : file_(file), size_(size), buf_(kWindow) {}

  // Exactly count bytes at `at` (inside the file), or a DOS error.
  int Read(int64_t at, size_t count, std::byte* out) {
    // A read larger than the window goes straight to the file and leaves the buffered window as it
    // was.
    if (count > kWindow) {
      size_t got = 0;
      int err = file_.ReadAt(at, out, count, &got);
      return err != 0 ? err : got == count ? 0 : plat::kDosReadFault;
    }
    // The window is refilled unless the whole range lies inside it. It then starts at `at`, so a
    // header and the small subfields after it usually need just one file read.
    if (at < at_ || at + static_cast<int64_t>(count) > at_ + static_cast<int64_t>(len_)) {
      if (int err = Fill(at); err != 0) return err;
      // Fewer bytes than asked for, with no error from the file, means the file ended early; this
      // is reported as a read fault.
      if (len_ < count) return plat::kDosReadFault;
    }
    std::memcpy(out, buf_.data() + (at - at_), count);
    return 0;
  }

  // *found := position of the next signature at or after from, or the
  // file size when there is none.
  int Find(int64_t from, int64_t* found) {
    int64_t pos = from;
    while (pos + 4 <= size_) {
      if (pos < at_ || pos + 4 > at_ + static_cast<int64_t>(len_)) {
        if (int err = Fill(pos); err != 0) return err;
        if (len_ < 4) break;
      }
      // Last index where four bytes still fit in the window.
      const size_t last = len_ - 4;
      for (size_t i = static_cast<size_t>(pos - at_); i <= last; ++i) {
        if (IsSignature(buf_.data() + i)) {
          *found = at_ + static_cast<int64_t>(i);
          return 0;
        }
      }
      // Continues three bytes before the window's end, so a signature split across two windows is
      // found. With 65536 bytes read at 0, last is 65532 and the search goes on at 65533, which
      // forces a refill from there.
      pos = at_ + static_cast<int64_t>(last) + 1;
    }
    *found = size_;
    return 0;
  }

 private:
  // The window is marked empty before the read, so stale bytes are not taken for data of the new
  // position.
  int Fill(int64_t at) {
    at_ = at;
    len_ = 0;
    return file_.ReadAt(at, buf_.data(), buf_.size(), &len_);
  }

  plat::File& file_;
  int64_t size_;
  std::vector<std::byte> buf_;
  int64_t at_ = 0;
  size_t len_ = 0;
};

// CRC of the first recipient subfield; 0xFFFFFFFF without one.
uint32_t RecipientCrc(std::span<const std::byte> subfields) {
  std::vector<JamSubfield> list;
  (void)DecodeJamSubfields(subfields, &list);  // a cut last subfield is dropped
  for (JamSubfield& s : list) {
    // Only LoID is compared; HiID is ignored.
    if (s.LoID != JamSub::kReceiverName) continue;
    return JamLowerCrc(s.data);  // lower-cases A-Z itself
  }
  return kJamNoCrc;
}

}  // namespace

// Changes A-Z in place; other bytes, including those from 0x80 up, stay as they are.
void LowerCaseBuffer(std::span<char> buffer) {
  for (char& c : buffer) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
}

JamFileSet::JamFileSet() = default;

// Closing also gives back the lock, so an early return by an owner does not leave the base locked.
JamFileSet::~JamFileSet() { Close(); }

// Takes the path without extension and cuts it to kMaxPath characters. Files already open are not
// affected.
void JamFileSet::SetPath(const std::string& path) { path_ = path.substr(0, kMaxPath); }

// Returns false so that callers can write "return Fail(...)". An error of 0 leaves last_error_
// unchanged, which suits failures of state such as a missing lock.
bool JamFileSet::Fail(int16_t status, int error) {
  status_ = status;
  if (error != 0) last_error_ = error;
  return false;
}

// Opens the three files and validates the base header before touching the other two. Opening an
// open set succeeds with status kAlreadyOpen and reads nothing again.
bool JamFileSet::Open() {
  if (open_) {
    status_ = JamSetStatus::kAlreadyOpen;
    return true;
  }
  status_ = JamSetStatus::kOk;
  // open_ is still false on these paths, so Close would do nothing; the files opened so far are
  // closed here instead.
  auto close_all = [this](int error) {
    for (plat::File* f : {&jhr_, &jdt_, &jdx_}) {
      if (f->is_open()) (void)f->Close();
    }
    return Fail(JamSetStatus::kNotOpen, error);
  };
  if (int err = jhr_.Open(path_ + ".jhr", plat::OpenMode::kReadWrite); err != 0) {
    return close_all(err);
  }
  std::array<std::byte, kJamBaseHeaderSize> raw{};
  size_t got = 0;
  int err = jhr_.ReadAt(0, raw.data(), raw.size(), &got);
  // A file that is not a JAM header file is never written to.
  if (err != 0 || got != raw.size() || !DecodeJamBaseHeader(raw, &base_header_) ||
      !base_header_.SignatureOk()) {
    return close_all(err != 0 ? err : plat::kDosInvalidData);
  }
  // Base number 0 counts as 1, so that message 1 is record 0. The change stays in memory until a
  // header write.
  if (base_header_.BaseMsgNum == 0) base_header_.BaseMsgNum = 1;
  if (err = jdt_.Open(path_ + ".jdt", plat::OpenMode::kReadOnly); err != 0) {
    return close_all(err);
  }
  err = jdx_.Open(path_ + ".jdx", plat::OpenMode::kReadWrite);
  // A missing index is accepted, since WriteIndexFile can create it; other errors stop the
  // opening.
  if (err != 0 && err != plat::kDosFileNotFound) return close_all(err);
  open_ = true;
  return true;
}

bool JamFileSet::Close() {
  if (!open_) {
    status_ = JamSetStatus::kNotOpen;
    return true;
  }
  status_ = JamSetStatus::kOk;
  // The unlock has to come before the closing of jhr_ and name the same region as Lock.
  if (locked_) (void)UnlockFileRegion(jhr_, 0, 1);
  locked_ = false;
  for (plat::File* f : {&jhr_, &jdt_, &jdx_}) {
    if (f->is_open()) (void)f->Close();
  }
  open_ = false;
  return true;
}

// Calling it again while locked takes no second lock, but can still refresh the header. If that
// refresh fails the lock remains held until Close.
bool JamFileSet::Lock(bool read_header) {
  if (!open_) return Fail(JamSetStatus::kNotOpen);
  if (!locked_) {
    if (int err = LockFileRegionRetry(jhr_, 0, 1); err != 0) {
      return Fail(JamSetStatus::kLockFailed, err);
    }
    locked_ = true;
  }
  // The header is read again under the lock because another program may have changed it since
  // Open.
  if (read_header && !TransferHeader(false)) return false;
  status_ = JamSetStatus::kOk;
  return true;
}

// Reads or writes the cached base header. Writing requires the lock; reading does not.
bool JamFileSet::TransferHeader(bool write) {
  if (!open_) return Fail(JamSetStatus::kNotOpen);
  if (write && !locked_) return Fail(JamSetStatus::kNeedsLock);
  if (base_header_.BaseMsgNum == 0) base_header_.BaseMsgNum = 1;
  if (write) {
    // Raised before encoding so that the file gets the new value, and taken back if the write
    // fails, which keeps the cached counter in step.
    ++base_header_.ModCounter;
    auto raw = EncodeJamBaseHeader(base_header_);
    if (int err = jhr_.WriteAt(0, raw.data(), raw.size()); err != 0) {
      --base_header_.ModCounter;
      return Fail(JamSetStatus::kWriteFailed, err);
    }
  } else {
    std::array<std::byte, kJamBaseHeaderSize> raw{};
    size_t got = 0;
    // Decoded into a local header, so a failed read leaves the cached one intact.
    JamBaseHeader h;
    int err = jhr_.ReadAt(0, raw.data(), raw.size(), &got);
    if (err != 0 || got != raw.size() || !DecodeJamBaseHeader(raw, &h) || !h.SignatureOk()) {
      return Fail(JamSetStatus::kReadFailed, err);
    }
    base_header_ = h;
    if (base_header_.BaseMsgNum == 0) base_header_.BaseMsgNum = 1;
  }
  status_ = JamSetStatus::kOk;
  return true;
}

// Writes the whole index as "<index>.tmp" and renames it over the index;
// on any failure the old index stays as it was.
bool JamFileSet::WriteIndexFile(std::span<const std::byte> data) {
  std::string native;
  // The index is closed before it is replaced; on POSIX systems a handle kept open would go on
  // referring to the old file after the rename. The path is mapped only when no index was open.
  if (jdx_.is_open()) {
    native = jdx_.native_path();
    (void)jdx_.Close();
  } else {
    plat::MappedPath mapped = plat::MapPath(path_ + ".jdx");
    if (mapped.error != 0) return Fail(JamSetStatus::kCreateFailed, mapped.error);
    native = mapped.native;
  }
  const std::string tmp = native + ".tmp";
  plat::File out;
  int err = out.Open(tmp, plat::OpenMode::kCreate);
  if (err != 0) {
    (void)jdx_.Open(native, plat::OpenMode::kReadWrite);
    return Fail(JamSetStatus::kCreateFailed, err);
  }
  // An empty index is valid and produces a file of length zero.
  if (!data.empty()) err = out.Write(data.data(), data.size());
  if (err == 0) err = out.Flush();
  // Closed even after a failed write, but the earliest error is the one reported. The rename
  // happens only if writing, flushing and closing all succeeded.
  int close_err = out.Close();
  if (err == 0) err = close_err;
  if (err == 0) {
    // The index keeps the mode it had (another program may have set it).
    std::error_code ec;
    // Must run before the rename, while the old file can still be asked. A failure here does not
    // stop the rebuild.
    auto perms = std::filesystem::status(native, ec).permissions();
    if (!ec) std::filesystem::permissions(tmp, perms, ec);
    err = plat::RenameFile(tmp, native);
  }
  if (err != 0) (void)plat::EraseFile(tmp);
  (void)jdx_.Open(native, plat::OpenMode::kReadWrite);
  return err == 0 ? true : Fail(JamSetStatus::kWriteFailed, err);
}

// Requires an open set and the lock. The scan trusts a header's length only after checking it
// against the file size; otherwise it searches for the next signature. The index is replaced
// before the base header is updated.
bool JamFileSet::RebuildIndex() {
  if (!open_) return Fail(JamSetStatus::kNotOpen);
  if (!locked_) return Fail(JamSetStatus::kNeedsLock);
  counts_ = {};
  int64_t jhr_size = 0, jdt_size = 0;
  if (int err = jhr_.Size(&jhr_size); err != 0) return Fail(JamSetStatus::kSeekFailed, err);
  if (int err = jdt_.Size(&jdt_size); err != 0) return Fail(JamSetStatus::kSeekFailed, err);
  const uint32_t base = base_header_.BaseMsgNum;
  std::vector<JamIndexRecord> index;
  std::vector<uint8_t> state;  // per record: kNoHeader, kDeletedHeader, kLiveHeader
  WindowReader reader(jhr_, jhr_size);
  std::vector<std::byte> sub;
  int64_t pos = static_cast<int64_t>(kJamBaseHeaderSize);
  // Skips over a damaged header: the next signature after its first byte.
  auto resync = [&](int64_t from) {
    // Starting one byte further guarantees progress even when `from` itself holds a signature. If
    // a search from 2000 finds one at 2010, 10 bytes count as skipped.
    int64_t found = jhr_size;
    int err = reader.Find(from + 1, &found);
    counts_.skipped_bytes += static_cast<uint64_t>(found - from);
    pos = found;
    return err;
  };
  while (pos < jhr_size) {
    if (jhr_size - pos < static_cast<int64_t>(kJamMsgHeaderSize)) {
      counts_.skipped_bytes += static_cast<uint64_t>(jhr_size - pos);  // a cut last header
      break;
    }
    std::array<std::byte, kJamMsgHeaderSize> raw{};
    if (int err = reader.Read(pos, raw.size(), raw.data()); err != 0) {
      return Fail(JamSetStatus::kReadFailed, err);
    }
    if (!IsSignature(raw.data())) {
      if (int err = resync(pos); err != 0) return Fail(JamSetStatus::kReadFailed, err);
      continue;
    }
    JamMsgHeader& h = msg_header_;
    (void)DecodeJamMsgHeader(raw, &h);
    // Computed in 64 bits, so a huge SubfieldLen cannot wrap. A header at 1024 with 30 subfield
    // bytes ends at 1024 + 76 + 30 = 1130.
    const int64_t end = pos + static_cast<int64_t>(kJamMsgHeaderSize) + h.SubfieldLen;
    // None of these headers is stepped over by its length, since that field may be the damaged
    // one.
    if (h.SubfieldLen > kMaxSubfieldRead || end > jhr_size || h.Offset > jdt_size ||
        pos > kMaxHeaderOffset) {
      ++counts_.damaged;
      if (int err = resync(pos); err != 0) return Fail(JamSetStatus::kReadFailed, err);
      continue;
    }
    const bool deleted = (h.Attribute & JamAttr::kDeleted) != 0;
    // The lower bound is tested first because the unsigned subtraction would wrap for a smaller
    // number. The upper bound limits how far one stray number can grow the index. The lengths
    // passed the checks above, so the scan moves on to `end` without a search.
    if (h.MessageNumber < base || h.MessageNumber - base >= kMaxIndexRecords) {
      ++(h.MessageNumber < base ? counts_.below_base : counts_.damaged);
      pos = end;
      continue;
    }
    uint32_t crc = kJamNoCrc;
    // A deleted message keeps 0xFFFFFFFF as its CRC, the value JamIndexRecord::MaybeDeleted looks
    // for.
    if (!deleted && h.SubfieldLen > 0) {
      sub.resize(h.SubfieldLen);
      if (int err =
              reader.Read(pos + static_cast<int64_t>(kJamMsgHeaderSize), sub.size(), sub.data());
          err != 0) {
        return Fail(JamSetStatus::kReadFailed, err);
      }
      crc = RecipientCrc(sub);
    }
    const size_t rec = h.MessageNumber - base;
    // With base 1, messages 1 and 4 map to records 0 and 3; records 1 and 2 remain gaps. Headers
    // may come in any order of number.
    if (rec >= index.size()) {
      index.resize(rec + 1);  // gaps: all 0xFF
      state.resize(rec + 1, kNoHeader);
    }
    if (state[rec] != kNoHeader) ++counts_.duplicates;
    // A deleted header never displaces a live one; otherwise the later header wins. Two live
    // headers for one number leave the second in the index.
    if (state[rec] != kLiveHeader || !deleted) {
      index[rec] = JamIndexRecord{crc, static_cast<uint32_t>(pos)};
      state[rec] = deleted ? kDeletedHeader : kLiveHeader;
      // Counts placements, not numbers: a deleted header followed by a live one of the same number
      // adds 2 here and 1 to duplicates.
      ++counts_.headers;
    }
    pos = end;
  }
  std::vector<std::byte> out;
  out.reserve(index.size() * kJamIndexSize);
  for (const JamIndexRecord& r : index) {
    auto raw = EncodeJamIndex(r);
    out.insert(out.end(), raw.begin(), raw.end());
  }
  if (!WriteIndexFile(out)) return false;
  counts_.records = static_cast<uint32_t>(index.size());
  // Only live records count as active; gaps and deleted messages do not.
  counts_.active = static_cast<uint32_t>(std::count(state.begin(), state.end(), kLiveHeader));
  // When the stored count is already right the base header is not written, and ModCounter keeps
  // its value.
  if (base_header_.ActiveMsgs != counts_.active) {
    base_header_.ActiveMsgs = counts_.active;
    if (!TransferHeader(true)) return false;
  }
  status_ = JamSetStatus::kOk;
  return true;
}

// Runs the whole sequence for one base and logs each failure. The set closes and unlocks itself
// when the pointer goes out of scope, on every return.
bool ReindexJamBase(const std::string& path) {
  MsgLog(0, "index " + PAD(path, 55), 4);
  std::unique_ptr<JamFileSet> set(new (std::nothrow) JamFileSet);
  if (!set) {
    MsgLog(-1, "Memory Error", 4);
    return false;
  }
  set->SetPath(path);
  if (!set->Open()) {
    MsgLog(-1, "File Open-Error: " + path, 4);
    return false;
  }
  // True makes Lock reload the header, so the rebuild uses the current BaseMsgNum.
  if (!set->Lock(true)) {
    MsgLog(-1, "Share Problem: " + path, 4);
    return false;
  }
  bool ok = set->RebuildIndex();
  // A reference into the set, valid while `set` lives.
  const JamRebuildCounts& c = set->counts();
  if (!ok) {
    std::string why = "Status " + std::to_string(set->status());
    // The DOS error is added only if one was recorded; the status is always given.
    if (set->last_error() != 0) why += ", " + TRIMTRAIL(DosErrorText(set->last_error()));
    MsgLog(-1, "Index-Error: " + path + " (" + why + ")", 4);
  } else if (c.damaged > 0 || c.skipped_bytes > 0) {
    // Damage that was skipped is logged, but the rebuild still returns true.
    MsgLog(1,
           "index " + path + ": " + std::to_string(c.damaged) + " damaged headers, " +
               std::to_string(c.skipped_bytes) + " bytes skipped",
           4);
  }
  return ok;
}
