/*
 * Stores and reads messages of one base kept in four files under a common path: headers (.jhr),
 * index (.jdx), texts (.jdt) and last-read marks (.jlr). SeekMsg, NextMsg and PrevMsg choose a
 * message through the index, LoadCurrentHeader loads it, and GetHeader and ReadText hand it out.
 * StoreMsg queues a message in a session that holds the lock from BeginAppends to EndAppends; the
 * navigating and reading methods end it first. Close may park the open files in a process-wide
 * cache for the next Open. Otherwise Open checks the tail for what a killed writer left.
 */
#include "msgstore/jam_base.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "msgstore/byte_codec.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_log.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"

namespace plat = zelmor::platform;

namespace {

// Attribute bits that BuildSubfields takes over from the caller. Bits outside it, such as 0x40 and
// 0x800, keep their value from the header in memory, apart from the type bits.
constexpr uint32_t kWriteMask = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 |
                                0x100 | 0x200 | 0x400 | 0x1000 | 0x2000 |
                                0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x40000 |
                                0x80000000u;
// Attribute bits that GetHeader reports. 0x200, 0x4000, 0x8000 and 0x40000 can be written through
// kWriteMask but are not passed back here.
constexpr uint32_t kReadMask = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 |
                               0x100 | 0x400 | 0x1000 | 0x2000 | 0x10000 |
                               0x20000 | 0x80000000u;
// The message kind is one of these three bits. They are cleared together before one is set, so
// changing the kind leaves no second type behind.
constexpr uint32_t kTypeMask =
    JamAttr::kTypeLocal | JamAttr::kTypeEcho | JamAttr::kTypeNet;
// A header of a damaged base claiming more subfield bytes than this is
// treated as unreadable rather than allocated.
constexpr uint32_t kMaxSubfieldRead = 16u << 20;

constexpr char kCtl = '\x01';

// Strips control characters and NUL as well as blanks. The cast to unsigned matters: with a signed
// char, letters from 0x80 up would compare below a blank and be cut off.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

bool StartsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.compare(0, p.size(), p) == 0;
}

std::string Cut(std::string_view s, size_t max) {
  return std::string(s.substr(0, max));
}

// Kludge and SEEN-BY lines make up the block that ends a message.
bool IsTailLine(std::string_view line) {
  return (!line.empty() && line[0] == kCtl) || StartsWith(line, "SEEN-BY:");
}

DateTimeRec Now() {
  DateTimeRec dt{};
  GETACTDATETIME16(dt);
  return dt;
}

}  // namespace

namespace {

// While on, StoreMsg leaves its session open, so that many messages share one lock and one flush.
// The lock then stays held until something calls EndAppends.
bool g_batch_appends = false;
// The cached entry Exists() found unchanged just now: Open takes it
// without checking it again.
const void* g_checked_entry = nullptr;
// Compared along with the pointer, because a new cache entry may be allocated at the address of
// one already freed.
std::string g_checked_path;
// Set by EndAppends when a write fails. Many callers ignore its result, so this flag keeps the
// failure until TakeWriteFailure fetches it.
bool g_write_failure = false;
// Number of bases kept open after Close. With the initial 0, Close parks nothing.
size_t g_cache_limit = 0;
// Pending appends reach the files at this size even inside a batch.
constexpr size_t kPendingFlushBytes = 256 * 1024;

// The open files of a closed base together with what is needed to skip reading them again: the
// base header and the sizes as this process left them. jdx_records counts records, the other two
// sizes are bytes.
struct CachedHandles {
  std::string path;
  plat::File jhr, jdt, jdx;
  JamBaseHeader header;
  int64_t jhr_size = 0, jdt_size = 0, jdx_records = 0;
  uint64_t inode = 0;
};

// Ordered from oldest to newest: Close appends at the back and the limit removes from the front.
std::vector<std::unique_ptr<CachedHandles>>& HandleCache() {
  static std::vector<std::unique_ptr<CachedHandles>> cache;
  return cache;
}

std::unique_ptr<CachedHandles> TakeCached(const std::string& path) {
  auto& cache = HandleCache();
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if ((*it)->path == path) {
      // Ownership moves out before the erase, which would otherwise destroy the entry. From here
      // the caller owns it, and it is no longer found in the cache.
      std::unique_ptr<CachedHandles> e = std::move(*it);
      cache.erase(it);
      return e;
    }
  }
  return nullptr;
}

}  // namespace

void JamBase::SetBatchAppends(bool on) { g_batch_appends = on; }

// Reading the flag also clears it, so one failure is reported once.
bool JamBase::TakeWriteFailure() {
  bool failed = g_write_failure;
  g_write_failure = false;
  return failed;
}

// Lowering the limit takes effect at once, oldest entries first; 0 empties the cache.
void JamBase::SetHandleCacheLimit(size_t bases) {
  g_cache_limit = bases;
  auto& cache = HandleCache();
  while (cache.size() > g_cache_limit) cache.erase(cache.begin());
}

void JamBase::DropHandleCache() { HandleCache().clear(); }

// The entry taken out is discarded. Erase and Create need this so that no kept descriptor survives
// for files they remove or make anew.
void JamBase::ForgetCachedHandles() { (void)TakeCached(path_); }

// Takes the descriptors this process kept for the path when the files are
// still the ones it left: same inode, not removed, same size.
bool JamBase::ReuseCachedHandles() {
  // The entry leaves the cache before it is checked. If it fails the check it is dropped here, and
  // Open goes on to open the files by name.
  std::unique_ptr<CachedHandles> e = TakeCached(path_);
  if (e == nullptr) return false;
  // The result of Exists() is good for one use. It is cleared below whatever the outcome, so a
  // later Open checks for itself again.
  const bool checked = g_checked_entry == e.get() && g_checked_path == path_;
  g_checked_entry = nullptr;
  g_checked_path.clear();
  int64_t size = 0;
  uint64_t inode = 0, links = 0;
  if (!checked && (e->jhr.Identity(&size, &inode, &links) != plat::kDosOk || links == 0 ||
                   inode != e->inode || size != e->jhr_size)) {
    return false;
  }
  jhr_ = std::move(e->jhr);
  jdt_ = std::move(e->jdt);
  jdx_ = std::move(e->jdx);
  base_header_ = e->header;
  jhr_disk_ = e->jhr_size;
  jdt_disk_ = e->jdt_size;
  jdx_disk_ = e->jdx_records;
  // Together with sizes_known_ this lets the next BeginAppends recognise an unchanged base and
  // skip measuring the text and index files.
  known_mod_ = e->header.ModCounter;
  jhr_inode_ = e->inode;
  sizes_known_ = true;
  return true;
}

JamBase::JamBase() = default;

JamBase::~JamBase() { Close(); }

char JamBase::GetBaseType() { return 'J'; }
uint16_t JamBase::GetBoard() { return 0; }
uint32_t JamBase::GetCurrentMsgNum() { return static_cast<uint32_t>(current_); }
uint32_t JamBase::GetReplyNext() { return msg_header_.ReplyNext; }
// Changes the header in memory and writes nothing. Loading a message or calling SetHeader replaces
// the value.
void JamBase::SetReplyNext(uint32_t number) { msg_header_.ReplyNext = number; }
// Counts active messages, so it can be lower than the number of index records once messages are
// deleted. Appends still waiting in a session are included.
uint32_t JamBase::GetMsgCount() { return base_header_.ActiveMsgs; }
uint32_t JamBase::GetLowMsgNum() { return base_header_.BaseMsgNum; }
bool JamBase::TestAttrBit16() const { return msg_header_.Attribute & 0x10000; }
bool JamBase::TestAttrBit17() const { return msg_header_.Attribute & 0x20000; }
bool JamBase::FileRequestFlag() const { return msg_header_.Attribute & 0x1000; }

std::string JamBase::FileName(const char* ext) const {
  return path_ + "." + ext;
}

// Asks a parked entry for the path first, which needs no lookup by name, and leaves a note for the
// Open that usually follows. Without a usable entry the header file must exist and be at least as
// long as a base header.
bool JamBase::Exists() {
  for (const auto& e : HandleCache()) {
    if (e->path != path_) continue;
    int64_t size = 0;
    uint64_t inode = 0, links = 0;
    if (e->jhr.Identity(&size, &inode, &links) == plat::kDosOk && links > 0 &&
        inode == e->inode && size == e->jhr_size) {
      g_checked_entry = e.get();
      g_checked_path = path_;
      return true;
    }
    // Stops at the first entry for the path, the same one TakeCached would hand out.
    break;
  }
  plat::FileInfo info;
  return plat::GetFileInfo(FileName("jhr"), &info) == plat::kDosOk &&
         !info.is_directory &&
         info.size >= static_cast<int64_t>(kJamBaseHeaderSize);
}

int16_t JamBase::Open() {
  if (open_) Close();
  cache_.clear();
  current_ = 0;
  index_ok_ = false;
  locked_ = false;
  sizes_known_ = false;
  // Set in advance, so that a path leaving early reports a failed open.
  status_ = MsgStatus::kOpenFailed;
  if (ReuseCachedHandles()) {
    // Left consistent by this process and unchanged since: no tail check.
    open_ = true;
    status_ = MsgStatus::kOk;
    return status_;
  }
  // The first file that fails stops the chain. Close then releases those already open, and the
  // status is set after it because Close can change it.
  if (jhr_.Open(FileName("jhr"), plat::OpenMode::kReadWrite) != plat::kDosOk ||
      jdt_.Open(FileName("jdt"), plat::OpenMode::kReadWrite) != plat::kDosOk ||
      jdx_.Open(FileName("jdx"), plat::OpenMode::kReadWrite) != plat::kDosOk) {
    Close();
    status_ = MsgStatus::kOpenFailed;
    return status_;
  }
  // Read without the lock, as readers do; a header that does not look like
  // JAM's is read once more under the lock (it may have been caught while
  // another writer was writing it) before the base is refused.
  open_ = true;
  bool read = ReadBaseHeader(&base_header_);
  // LockAndReadBaseHeader refuses a base that is not open, which is why open_ is set before the
  // outcome is known. When it succeeds it leaves the lock held and the header in base_header_, so
  // the lock is given back here.
  if (!read && LockAndReadBaseHeader()) {
    (void)UnlockFileRegion(jhr_, 0, 1);
    locked_ = false;
    read = true;
  }
  open_ = false;
  if (!read) {
    // A base header that is short or not JAM's is never written to.
    Close();
    status_ = MsgStatus::kOpenFailed;
    return status_;
  }
  open_ = true;
  status_ = MsgStatus::kOk;
  TrimAfterKill();
  return status_;
}

// Writes pending appends, releases the lock, and then either parks the files or closes them.
// Parked files therefore hold no lock and no unwritten data.
int16_t JamBase::Close() {
  const bool flushed = EndAppends();
  if (locked_) (void)UnlockFileRegion(jhr_, 0, 1);
  locked_ = false;
  // sizes_known_ becomes true through a finished append session or through reused handles. A base
  // that was opened afresh and just read is closed for real, since its sizes were not recorded.
  if (open_ && flushed && sizes_known_ && g_cache_limit > 0) {
    auto e = std::make_unique<CachedHandles>();
    e->path = path_;
    e->jhr = std::move(jhr_);
    e->jdt = std::move(jdt_);
    e->jdx = std::move(jdx_);
    e->header = base_header_;
    e->jhr_size = jhr_disk_;
    e->jdt_size = jdt_disk_;
    e->jdx_records = jdx_disk_;
    e->inode = jhr_inode_;
    auto& cache = HandleCache();
    // The newest entry goes to the back. With a limit of at least 1 the trimming below cannot
    // remove the entry just added.
    cache.push_back(std::move(e));
    while (cache.size() > g_cache_limit) cache.erase(cache.begin());
    open_ = false;
    sizes_known_ = false;
    cache_.clear();
    return 0;
  }
  sizes_known_ = false;
  // A failed flush takes precedence over errors from closing. The loop still closes the remaining
  // files and keeps the first error it meets.
  int first = flushed ? 0 : plat::kDosWriteFault;
  for (plat::File* f : {&jhr_, &jdt_, &jdx_}) {
    if (f->is_open()) {
      int err = f->Close();
      if (first == 0) first = err;
    }
  }
  open_ = false;
  cache_.clear();
  return static_cast<int16_t>(first);
}

// Close comes first and writes what is pending. The result is the one from Close; a file that
// cannot be erased does not change it.
int16_t JamBase::Erase() {
  int16_t result = Close();
  ForgetCachedHandles();
  for (const char* ext : {"jhr", "jdt", "jdx", "jlr"}) {
    (void)plat::EraseFile(FileName(ext));
  }
  return result;
}

int16_t JamBase::Create(uint16_t max_msgs, uint16_t keep_days) {
  if (MsgBase::Create(max_msgs, keep_days) != 0) {
    status_ = MsgStatus::kCreateFailed;
    return status_;
  }
  Close();
  ForgetCachedHandles();
  JamBaseHeader h;
  h.DateCreated = DTTOUNIXDATE(Now());
  auto raw = EncodeJamBaseHeader(h);
  // New files only, never truncating a base another process made meanwhile;
  // the header file last, so that the base counts as there (Exists) only
  // once all its files are. A failure removes what this call made, so it
  // leaves no base in part behind.
  bool ok = true;
  std::vector<std::string> made;
  for (const char* ext : {"jdt", "jdx", "jlr", "jhr"}) {
    plat::File f;
    if (f.Open(FileName(ext), plat::OpenMode::kCreateExclusive) != plat::kDosOk) {
      ok = false;
      break;
    }
    // Recorded after the exclusive creation succeeded. A file that was already there makes the
    // creation fail and stays off the list, so the cleanup does not erase somebody else's base.
    made.push_back(FileName(ext));
    if (std::strcmp(ext, "jhr") == 0 &&
        f.Write(raw.data(), raw.size()) != plat::kDosOk) {
      ok = false;
    }
    // A failed close counts as a failed creation too, as written data can be lost at that point.
    if (f.Close() != plat::kDosOk) ok = false;
    if (!ok) break;
  }
  if (!ok) {
    for (const std::string& name : made) (void)plat::EraseFile(name);
    status_ = MsgStatus::kCreateFailed;
    return status_;
  }
  return Open();
}

// Returns 2 when a file is missing or the index holds fewer records than there are active
// messages, 1 when the size of .jhr is implausible, and 0 otherwise. It judges by sizes and reads
// no message. Pending appends are written first so that they count.
uint16_t JamBase::CheckIntegrity() {
  (void)EndAppends();
  plat::FileInfo jhr, jdx, jdt, jlr;
  if (plat::GetFileInfo(FileName("jhr"), &jhr) != 0 ||
      plat::GetFileInfo(FileName("jdx"), &jdx) != 0 ||
      plat::GetFileInfo(FileName("jdt"), &jdt) != 0 ||
      plat::GetFileInfo(FileName("jlr"), &jlr) != 0) {
    return 2;
  }
  int64_t n = jdx.size / static_cast<int64_t>(kJamIndexSize);
  if (n < static_cast<int64_t>(base_header_.ActiveMsgs)) return 2;
  // Each index record stands for a 76-byte header with at most 4000 bytes of subfields, behind the
  // 1024-byte base header. Ten records allow 1784 to 41784 bytes.
  int64_t min = n * 76 + 1024;
  int64_t max = n * 4000 + n * 76 + 1024;
  if (jhr.size < min || jhr.size > max) return 1;
  return 0;
}

// On success the lock stays held and the caller has to release it. On failure base_header_ is
// unchanged and no lock taken here remains.
bool JamBase::LockAndReadBaseHeader() {
  if (!open_) {
    status_ = MsgStatus::kMissingOrLocked;
    return false;
  }
  // The header is not read again under a lock already held, because the copy in memory may carry
  // counters of appends that are not on disk yet.
  if (locked_) return true;
  if (LockFileRegionRetry(jhr_, 0, 1) != 0) {
    status_ = MsgStatus::kMissingOrLocked;
    return false;
  }
  locked_ = true;
  // Read into a local first: ReadBaseHeader can fill its target and still return false.
  JamBaseHeader h;
  if (!ReadBaseHeader(&h)) {
    (void)UnlockFileRegion(jhr_, 0, 1);
    locked_ = false;
    status_ = MsgStatus::kMissingOrLocked;
    return false;
  }
  // Index positions are relative to BaseMsgNum. When another program has changed it, cached
  // records would be taken for the wrong messages.
  if (h.BaseMsgNum != base_header_.BaseMsgNum) cache_.clear();
  base_header_ = h;
  return true;
}

// Accepts a header that was read in full, decodes and carries the right signature. A short file
// fails because got is then smaller than the buffer.
bool JamBase::ReadBaseHeader(JamBaseHeader* header) {
  std::array<std::byte, kJamBaseHeaderSize> raw{};
  size_t got = 0;
  return jhr_.ReadAt(0, raw.data(), raw.size(), &got) == plat::kDosOk && got == raw.size() &&
         DecodeJamBaseHeader(raw, header) && header->SignatureOk();
}

// During a session EndAppends does the work, since the queued messages must reach the files before
// the header that counts them. The lock is released even when the write fails.
bool JamBase::WriteBaseHeaderAndUnlock() {
  if (session_) return EndAppends();
  auto raw = EncodeJamBaseHeader(base_header_);
  io_result_ = jhr_.WriteAt(0, raw.data(), raw.size());
  if (locked_) (void)UnlockFileRegion(jhr_, 0, 1);
  locked_ = false;
  return io_result_ == plat::kDosOk;
}

// In a session the queued records count as well. Otherwise the file size decides, rounded down to
// whole records, and an unreadable index counts as 0.
int64_t JamBase::IndexCount() {
  if (session_) return index_end_;
  int64_t size = 0;
  if (!jdx_.is_open() || jdx_.Size(&size) != plat::kDosOk) return 0;
  return size / static_cast<int64_t>(kJamIndexSize);
}

// For an empty base this is BaseMsgNum - 1, one below the first number. Signed 64-bit arithmetic
// keeps it at -1 when BaseMsgNum is 0, which GetHighMsgNum turns into 0.
int64_t JamBase::High() {
  return static_cast<int64_t>(base_header_.BaseMsgNum) + IndexCount() - 1;
}

uint32_t JamBase::GetHighMsgNum() {
  int64_t high = High();
  return high < 0 ? 0 : static_cast<uint32_t>(high);
}

// Takes a zero-based record position, not a message number. It reads what is on disk, so callers
// end a session before asking for records that may still be queued.
bool JamBase::ReadIndex(int64_t record, JamIndexRecord* rec) {
  if (record < 0) return false;
  bool cached = record >= cache_first_ &&
                record < cache_first_ + static_cast<int64_t>(cache_.size());
  if (!cached) {
    cache_.clear();
    // The window starts 30 records before the one wanted, so a short walk in either direction
    // stays in memory. Asking for record 100 loads from record 70 on.
    cache_first_ = std::max<int64_t>(0, record - 30);
    std::vector<std::byte> raw(kIndexCacheSize * kJamIndexSize);
    size_t got = 0;
    io_result_ = jdx_.ReadAt(cache_first_ * static_cast<int64_t>(kJamIndexSize),
                             raw.data(), raw.size(), &got);
    if (io_result_ != plat::kDosOk) return false;
    size_t n = got / kJamIndexSize;
    // Near the end of the file the read is short, and the cache holds just the whole records that
    // arrived. A record beyond them is reported as not found below.
    cache_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      (void)DecodeJamIndex(std::span(raw).subspan(i * kJamIndexSize), &cache_[i]);
    }
    if (record >= cache_first_ + static_cast<int64_t>(n)) return false;
  }
  *rec = cache_[static_cast<size_t>(record - cache_first_)];
  return true;
}

bool JamBase::WriteIndex(int64_t record, const JamIndexRecord& rec) {
  auto raw = EncodeJamIndex(rec);
  io_result_ = jdx_.WriteAt(record * static_cast<int64_t>(kJamIndexSize),
                            raw.data(), raw.size());
  // The cached copy is replaced as well, or a following ReadIndex would still return the old
  // record.
  if (record >= cache_first_ &&
      record < cache_first_ + static_cast<int64_t>(cache_.size())) {
    cache_[static_cast<size_t>(record - cache_first_)] = rec;
  }
  return io_result_ == plat::kDosOk;
}

// Walks from number in direction step past invalid records, staying within
// BaseMsgNum..high; index_ok_ tells whether a valid record was reached.
void JamBase::MoveTo(int64_t number, int step) {
  const int64_t low = base_header_.BaseMsgNum;
  const int64_t high = High();
  // Assume failure: the early return on a read error and running off either end both leave
  // index_ok_ false, and MsgFound depends on it.
  index_ok_ = false;
  current_ = number;
  while (current_ >= low && current_ <= high) {
    JamIndexRecord rec;
    if (!ReadIndex(current_ - low, &rec)) return;
    // The header is read just when the index hints at a deletion, so ordinary records cost no
    // access to .jhr. With message 3 of 5 deleted, a step forward from 2 passes over 3 and stops
    // at 4.
    if (rec.Valid() && (!rec.MaybeDeleted() || !HeaderMarkedDeleted(rec.HdrOffset))) {
      index_ok_ = true;
      return;
    }
    current_ += step;
  }
  if (current_ < low) current_ = low;  // PrevMsg stops at the low end
}

// A header that cannot be read or has the wrong signature counts as deleted. Navigation then
// passes over it, and CountActive leaves it out.
bool JamBase::HeaderMarkedDeleted(uint32_t offset) {
  std::array<std::byte, kJamMsgHeaderSize> raw{};
  size_t got = 0;
  JamMsgHeader h;
  if (jhr_.ReadAt(offset, raw.data(), raw.size(), &got) != plat::kDosOk || got != raw.size() ||
      !DecodeJamMsgHeader(raw, &h) || !h.SignatureOk()) {
    return true;
  }
  return (h.Attribute & JamAttr::kDeleted) != 0;
}

void JamBase::SeekMsg(uint32_t number) {
  (void)EndAppends();
  // Stands one before the wanted number and lets NextMsg step onto it or onto the next valid
  // message after it. Callers that need exactly this number compare current_ afterwards. A number
  // below the base starts at its first message, so SeekMsg(0) with BaseMsgNum 1 tries message 1.
  int64_t from = std::max<int64_t>(static_cast<int64_t>(number) - 1,
                                   static_cast<int64_t>(base_header_.BaseMsgNum) - 1);
  current_ = from;
  NextMsg();
}

void JamBase::NextMsg() {
  (void)EndAppends();
  if (current_ + 1 > High()) {
    index_ok_ = false;
    // Parks just behind the last message, so that a following PrevMsg arrives at the last one. A
    // position already further out is left alone.
    if (current_ < High() + 1) current_ = High() + 1;
    return;
  }
  MoveTo(current_ + 1, 1);
}

void JamBase::PrevMsg() {
  (void)EndAppends();
  if (current_ - 1 < static_cast<int64_t>(base_header_.BaseMsgNum)) {
    // The position stays where it was, but MsgFound turns false, which tells a caller walking
    // backwards to stop.
    index_ok_ = false;
    return;
  }
  MoveTo(current_ - 1, -1);
}

bool JamBase::MsgFound() {
  return open_ && current_ >= static_cast<int64_t>(base_header_.BaseMsgNum) &&
         current_ <= High() && index_ok_;
}

// Loads fixed header, subfields and strings of the current message. The subfields and strings are
// emptied first, so a failure cannot leave the previous message's names behind. With no current
// message it returns without touching the status.
void JamBase::LoadCurrentHeader() {
  msg_header_.SubfieldLen = 0;
  msg_header_.MSGIDcrc = msg_header_.REPLYcrc = msg_header_.PasswordCRC =
      kJamNoCrc;
  msg_header_.Cost = 0;
  subfields_.clear();
  subject_.clear();
  sender_.clear();
  receiver_.clear();
  orig_ = dest_ = FtnAddress{};
  (void)EndAppends();
  if (!MsgFound()) return;
  JamIndexRecord rec;
  if (!ReadIndex(current_ - base_header_.BaseMsgNum, &rec)) {
    status_ = MsgStatus::kReadError;
    return;
  }
  std::array<std::byte, kJamMsgHeaderSize> raw{};
  size_t got = 0;
  JamMsgHeader h;
  io_result_ = jhr_.ReadAt(rec.HdrOffset, raw.data(), raw.size(), &got);
  if (io_result_ != plat::kDosOk || got != raw.size() ||
      !DecodeJamMsgHeader(raw, &h)) {
    status_ = MsgStatus::kReadError;
    return;
  }
  if (!h.SignatureOk()) {
    status_ = MsgStatus::kNotType2;  // 110: not a message header
    return;
  }
  // Checked before the buffer is allocated, since the length comes from the file and a damaged one
  // could ask for gigabytes.
  if (h.SubfieldLen > kMaxSubfieldRead) {
    status_ = MsgStatus::kReadError;
    return;
  }
  std::vector<std::byte> sub(h.SubfieldLen);
  io_result_ = jhr_.ReadAt(rec.HdrOffset + kJamMsgHeaderSize, sub.data(),
                           sub.size(), &got);
  if (io_result_ != plat::kDosOk || got != sub.size()) {
    status_ = MsgStatus::kReadError;
    return;
  }
  msg_header_ = h;
  // Kept for WriteFixedHeader, which later overwrites the header at this same place.
  msg_offset_ = rec.HdrOffset;
  // A subfield cut by the end of the area is dropped; the others stand.
  (void)DecodeJamSubfields(sub, &subfields_);
  ParseCurrentStrings();
}

// Fills sender, receiver, subject and addresses from the subfields in file order, so a repeated
// subfield overrides the one before it. Lengths are cut here because the data comes from the file.
void JamBase::ParseCurrentStrings() {
  for (const JamSubfield& s : subfields_) {
    switch (s.LoID) {
      case JamSub::kOAddress:
        (void)PARSEADDR(Cut(s.data, 128), FtnAddress{}, orig_);
        break;
      case JamSub::kDAddress:
        (void)PARSEADDR(Cut(s.data, 128), FtnAddress{}, dest_);
        break;
      case JamSub::kSenderName:
        sender_ = Cut(s.data, kMaxHeaderString);
        break;
      case JamSub::kReceiverName:
        receiver_ = Cut(s.data, kMaxHeaderString);
        break;
      case JamSub::kSubject:
        subject_ = Cut(s.data, kMaxHeaderString);
        break;
      case JamSub::kEnclosedFile:
        // An attached file's name takes the place of the subject, but just when the attribute says
        // so. This is the counterpart of the choice made in BuildAddressSubfields.
        if (msg_header_.Attribute & MsgFlags::FileAttach) subject_ = Cut(s.data, 100);
        break;
      case JamSub::kEnclosedFreq:
        if (msg_header_.Attribute & MsgFlags::FileRequest) subject_ = Cut(s.data, 100);
        break;
      default:
        break;
    }
  }
}

void JamBase::GetHeader(MsgHeader& h) {
  h.OrigAddr = orig_;
  h.DestAddr = dest_;
  h.FromName = sender_;
  h.ToName = receiver_;
  h.Subject = subject_;
  UNIXTODT(msg_header_.DateWritten, h.DateWritten);
  UNIXTODT(msg_header_.DateProcessed, h.DateProcessed);
  h.ReplyTo = msg_header_.ReplyTo;
  h.FirstReply = msg_header_.Reply1st;
  uint32_t a = msg_header_.Attribute;
  h.Attributes = a & kReadMask;
  if (a & 0x10) h.Attributes |= MsgFlags::Scanned;
  // Echo is tested before net, and a header with neither type bit is reported as local.
  h.Kind = (a & JamAttr::kTypeEcho)  ? kKindEchomail
           : (a & JamAttr::kTypeNet) ? kKindNetmail
                                     : kKindLocal;
}

// Starts from an empty header, so no attribute, link or checksum of an earlier message reaches the
// new one. It also clears the subfields and has to run before they are built.
void JamBase::SetHeader(const MsgHeader& h) {
  msg_header_ = JamMsgHeader{};
  msg_header_.SubfieldLen = 0;
  msg_header_.MSGIDcrc = msg_header_.REPLYcrc = msg_header_.PasswordCRC =
      kJamNoCrc;
  msg_header_.Cost = 0;
  subfields_.clear();
  BuildSubfields(h);
}

// Fills the fixed header and the strings in memory; it adds no subfields. SetHeader calls it on an
// empty header, UpdateHeader on a loaded one, so offset, text length and subfield length are left
// alone to keep matching the files.
void JamBase::BuildSubfields(const MsgHeader& h) {
  JamMsgHeader& m = msg_header_;
  m.Signature = {'J', 'A', 'M', 0};
  m.Revision = 1;
  m.ReservedWord = 0;
  m.Attribute2 = 0;
  m.TimesRead = 0;
  m.Cost = 0;
  // Bits outside both masks survive from the header in memory, and the rest come from the caller.
  // An old 0x40 with the local type, given 0x1 and echomail, becomes 0x40, 0x1 and the echo type.
  uint32_t attr = (m.Attribute & ~kWriteMask & ~kTypeMask) | (h.Attributes & kWriteMask);
  if (h.Attributes & MsgFlags::Scanned) attr |= 0x10;
  attr |= h.Kind == kKindEchomail   ? JamAttr::kTypeEcho
          : h.Kind == kKindNetmail  ? JamAttr::kTypeNet
                                    : JamAttr::kTypeLocal;
  m.Attribute = attr;
  sender_ = h.FromName;
  receiver_ = h.ToName;
  subject_ = h.Subject;
  orig_ = h.OrigAddr;
  dest_ = h.DestAddr;
  m.DateWritten = DTTOUNIXDATE(h.DateWritten);
  m.DateProcessed = DTTOUNIXDATE(h.DateProcessed);
  m.DateReceived = 0;
  m.ReplyTo = h.ReplyTo;
  // Zero clears both links, and a first reply fills Reply1st. A different one afterwards goes to
  // ReplyNext if that is still free: with Reply1st 5, passing 9 sets ReplyNext to 9, and passing
  // 12 later changes nothing.
  if (h.FirstReply == 0) {
    m.Reply1st = m.ReplyNext = 0;
  } else if (m.Reply1st == 0) {
    m.Reply1st = h.FirstReply;
    m.ReplyNext = 0;
  } else if (m.ReplyNext == 0 && m.Reply1st != h.FirstReply) {
    // The same first reply written back is no next reply.
    m.ReplyNext = h.FirstReply;
  }
}

void JamBase::AddSubfield(uint16_t id, std::string_view data) {
  size_t add = kJamSubfieldHeaderSize + data.size();
  // A subfield that would bring the total up to the limit is left out whole and without a message.
  // Smaller ones after it may still fit.
  if (msg_header_.SubfieldLen + add >= kMaxSubfieldBytes) return;
  subfields_.push_back(JamSubfield{id, 0, std::string(data)});
  // Includes the subfield's own header. The sum must equal the bytes written behind the fixed
  // header, because ScanTextEnd and the tail check find the next header by it.
  msg_header_.SubfieldLen += static_cast<uint32_t>(add);
}

// Empty names and all-zero addresses get no subfield. LoadCurrentHeader starts from empty values,
// so they read back the same.
void JamBase::BuildAddressSubfields(const MsgHeader& h) {
  if (!(h.OrigAddr == FtnAddress{})) AddSubfield(JamSub::kOAddress, ADDRTOADDRSTR(h.OrigAddr));
  if (!(h.DestAddr == FtnAddress{})) AddSubfield(JamSub::kDAddress, ADDRTOADDRSTR(h.DestAddr));
  if (!h.FromName.empty()) AddSubfield(JamSub::kSenderName, h.FromName);
  if (!h.ToName.empty()) AddSubfield(JamSub::kReceiverName, h.ToName);
  if (!h.Subject.empty()) {
    // The subject of a message with an attachment or a request holds file names and is stored
    // under the matching id. An attachment wins when both flags are set.
    uint16_t id = (h.Attributes & MsgFlags::FileAttach)    ? JamSub::kEnclosedFile
                  : (h.Attributes & MsgFlags::FileRequest) ? JamSub::kEnclosedFreq
                                                           : JamSub::kSubject;
    AddSubfield(id, h.Subject);
  }
}

// Control lines before body_start and from tail_start on become subfields.
void JamBase::BuildTextSubfields(std::string_view text, size_t body_start,
                                 size_t tail_start) {
  // Goes through the lines between two positions and turns control lines into subfields. Plain and
  // blank lines in that range are passed over.
  auto scan = [&](size_t from, size_t to) {
    while (from < to) {
      size_t cr = text.find('\r', from);
      // A line that runs past the end of the range is cut there, so nothing of the neighbouring
      // part is taken in.
      size_t end = (cr == std::string_view::npos || cr > to) ? to : cr;
      std::string_view line = text.substr(from, end - from);
      // With CR LF line ends the LF is left at the start of the next line and would hide the
      // control character behind it.
      if (!line.empty() && line[0] == '\n') line.remove_prefix(1);
      from = end + 1;
      if (StartsWith(line, "SEEN-BY:")) {
        AddSubfield(JamSub::kSeenBy2D, Trim(line.substr(8)));
        continue;
      }
      if (line.empty() || line[0] != kCtl) continue;
      if (StartsWith(line, "\x01PID:")) {
        AddSubfield(JamSub::kPid, Trim(line.substr(5)));
      } else if (StartsWith(line, "\x01MSGID:")) {
        std::string_view v = Trim(line.substr(7));
        AddSubfield(JamSub::kMsgId, v);
        // The checksum covers the trimmed id, the same text that goes into the subfield.
        msg_header_.MSGIDcrc = JamLowerCrc(v);
      } else if (StartsWith(line, "\x01REPLY:")) {
        std::string_view v = Trim(line.substr(7));
        AddSubfield(JamSub::kReplyId, v);
        msg_header_.REPLYcrc = JamLowerCrc(v);
      } else if (StartsWith(line, "\x01INTL") || StartsWith(line, "\x01TOPT") ||
                 StartsWith(line, "\x01FMPT")) {
        // Carried by the address subfields.
      } else if (StartsWith(line, "\x01PATH:")) {
        AddSubfield(JamSub::kPath2D, Trim(line.substr(6)));
      } else {
        // Stored without the leading control character, which AddKludgesFromSubfields puts back
        // when the text is read.
        AddSubfield(JamSub::kFtsKludge, Trim(line.substr(1)));
      }
    }
  };
  // Two separate ranges: a control line between ordinary body lines belongs to neither and stays
  // in the message text.
  scan(0, body_start);
  scan(tail_start, text.size());
}

// Splits the message into body and control lines, builds header and subfields from them, and
// appends the result. Outside a batch the message is on disk when this returns kOk; inside one a
// later flush writes it, and TakeWriteFailure tells whether that failed.
int16_t JamBase::StoreMsg(MEMMSG* msg) {
  if (msg == nullptr) return status_;
  if (!open_ && Open() != 0) {
    status_ = MsgStatus::kWriteError;
    return status_;
  }
  status_ = MsgStatus::kOk;
  std::string_view text = msg->text();
  // The start found by the message is limited to the text length, so the lengths computed from it
  // cannot go negative.
  size_t body_start = std::min(msg->SeekBodyStart(), text.size());
  // The block of kludge and SEEN-BY lines that ends the text.
  size_t tail_start = text.size();
  bool in_tail = false;
  // Looks for the block of control lines that reaches to the end. In "Hello", a control line,
  // "Bye" and "SEEN-BY: 1", the word "Bye" cancels the first find, so the tail begins at SEEN-BY
  // and the earlier control line stays in the body.
  for (size_t pos = body_start; pos < text.size();) {
    size_t cr = text.find('\r', pos);
    size_t next = cr == std::string_view::npos ? text.size() : cr + 1;
    std::string_view line = text.substr(pos, next - pos);
    if (!line.empty() && line[0] == '\n') line.remove_prefix(1);
    if (IsTailLine(line)) {
      if (!in_tail) tail_start = pos;
      in_tail = true;
    } else if (!Trim(line).empty()) {
      // An ordinary line ends the block. A blank one does not, so empty lines between control
      // lines are harmless.
      in_tail = false;
      tail_start = text.size();
    }
    pos = next;
  }
  if (!in_tail) tail_start = text.size();
  // SetHeader clears the subfield list and its length, so both builders have to come after it.
  SetHeader(msg->header());
  BuildAddressSubfields(msg->header());
  BuildTextSubfields(text, body_start, tail_start);
  msg_header_.TxtLen = static_cast<uint32_t>(tail_start - body_start);
  // In a batch the session of an earlier message may still be open and is used on, with its lock.
  if (!session_ && !BeginAppends()) {
    status_ = MsgStatus::kMissingOrLocked;
    return status_;
  }
  status_ = AppendMessage(text.substr(body_start, tail_start - body_start),
                          msg->header().Attributes & MsgFlags::Deleted);
  // Outside a batch the session ends with this message, which writes it and frees the lock for
  // other programs.
  if (status_ == MsgStatus::kOk && !g_batch_appends && !EndAppends()) {
    status_ = MsgStatus::kWriteError;
  }
  return status_;
}

// Under the lock: the base header read again, and the file sizes, from
// memory when nobody wrote since this object did. A base another writer
// touched meanwhile is checked for the rest of a killed write first.
bool JamBase::BeginAppends() {
  const bool had_sizes = sizes_known_;
  const int64_t old_jhr = jhr_disk_, old_jdt = jdt_disk_;
  if (!LockAndReadBaseHeader()) return false;
  int64_t jhr_size = 0, jdt_size = old_jdt, jdx_size = 0;
  uint64_t inode = 0, links = 0;
  // Another writer shows in the header file (its size, or a new file under
  // the name) and in ModCounter; the text file is looked at only then.
  bool ok = jhr_.Identity(&jhr_size, &inode, &links) == plat::kDosOk && links > 0;
  // Inode, header file size and ModCounter must all match what this object last knew. If one
  // differs, another writer was here and the remembered sizes cannot be used.
  const bool same = ok && had_sizes && inode == jhr_inode_ && jhr_size == old_jhr &&
                    base_header_.ModCounter == known_mod_;
  if (ok && !had_sizes) ok = jdt_.Size(&jdt_size) == plat::kDosOk;
  if (ok && !same) {
    // Without known sizes the base went through the full Open, which has checked the tail already.
    // With them, another writer came in between and may have been killed, so the tail is checked
    // now.
    if (had_sizes && !RepairLocked()) ok = false;
    // Measured after the repair, which may have shortened the files.
    ok = ok && jhr_.Size(&jhr_size) == plat::kDosOk && jdt_.Size(&jdt_size) == plat::kDosOk &&
         jdx_.Size(&jdx_size) == plat::kDosOk;
    jdx_disk_ = jdx_size / static_cast<int64_t>(kJamIndexSize);
  }
  // Text offsets are stored in 32 unsigned bits, and header offsets are held below 2 GiB. A base
  // at these limits takes no more messages, and the lock is given back.
  if (!ok || jdt_size >= 0xFFFFFFFFLL || jhr_size >= 0x7FFFFFFFLL) {
    (void)UnlockFileRegion(jhr_, 0, 1);
    locked_ = false;
    sizes_known_ = false;
    return false;
  }
  jhr_inode_ = inode;
  // The disk values say how far the files reach, the end values how far they will reach with the
  // queue written. Appending moves just the end values, and a flush makes both equal again.
  jhr_disk_ = jhr_end_ = jhr_size;
  jdt_disk_ = jdt_end_ = jdt_size;
  index_end_ = jdx_disk_;
  jdt_pending_.clear();
  jhr_pending_.clear();
  jdx_pending_.clear();
  session_ = true;
  return true;
}

// Texts, then headers, then index records: a kill between them leaves only
// what the repair on the next open trims.
bool JamBase::FlushPending() {
  bool ok = true;
  if (!jdt_pending_.empty()) {
    ok = (io_result_ = jdt_.WriteAt(jdt_disk_, jdt_pending_.data(), jdt_pending_.size())) == 0;
  }
  if (ok && !jhr_pending_.empty()) {
    ok = (io_result_ = jhr_.WriteAt(jhr_disk_, jhr_pending_.data(), jhr_pending_.size())) == 0;
  }
  if (ok && !jdx_pending_.empty()) {
    ok = (io_result_ = jdx_.WriteAt(jdx_disk_ * static_cast<int64_t>(kJamIndexSize),
                                    jdx_pending_.data(), jdx_pending_.size())) == 0;
  }
  // The disk positions stay as they were, so bytes that did get written are not treated as part of
  // the base.
  if (!ok) return false;
  jdt_disk_ = jdt_end_;
  jhr_disk_ = jhr_end_;
  jdx_disk_ = index_end_;
  jdt_pending_.clear();
  jhr_pending_.clear();
  jdx_pending_.clear();
  return true;
}

// Ends a batch: the pending appends, then the base header, then the lock.
// A failure leaves the base for the repair of the next open and is
// remembered for TakeWriteFailure.
bool JamBase::EndAppends() {
  // Without a session there is nothing to write. This lets the reading methods call it at their
  // start at no cost.
  if (!session_) return true;
  session_ = false;
  bool ok = FlushPending();
  if (ok) {
    auto raw = EncodeJamBaseHeader(base_header_);
    // The base header goes last, after the messages it counts. A process killed before this point
    // leaves counters that are too low, which the tail check can correct.
    ok = (io_result_ = jhr_.WriteAt(0, raw.data(), raw.size())) == plat::kDosOk;
  }
  (void)UnlockFileRegion(jhr_, 0, 1);
  locked_ = false;
  if (ok) {
    sizes_known_ = true;
    known_mod_ = base_header_.ModCounter;
    return true;
  }
  // The queued messages are given up here. The index cache goes with them, and the sizes count as
  // unknown, so Close will not park these files.
  jdt_pending_.clear();
  jhr_pending_.clear();
  jdx_pending_.clear();
  sizes_known_ = false;
  cache_.clear();
  g_write_failure = true;
  status_ = MsgStatus::kWriteError;
  return false;
}

// Into the batch: text, header and index record at the ends of the files.
int16_t JamBase::AppendMessage(std::string_view body, bool deleted) {
  // The new record's position in the index also determines the message number: with BaseMsgNum 1
  // and four records it is 4, and the message becomes number 5.
  const int64_t record = index_end_;
  // Tested before anything is queued, so a refused message leaves the session as it was.
  if (jdt_end_ + static_cast<int64_t>(body.size()) >= 0xFFFFFFFFLL ||
      jhr_end_ >= 0x7FFFFFFFLL) {
    return MsgStatus::kWriteError;
  }
  msg_header_.Offset = static_cast<uint32_t>(jdt_end_);
  msg_header_.MessageNumber = static_cast<uint32_t>(base_header_.BaseMsgNum + record);
  const auto* text = reinterpret_cast<const std::byte*>(body.data());
  jdt_pending_.insert(jdt_pending_.end(), text, text + body.size());
  // The header queue may already hold earlier messages. This mark gives the length of the new
  // header with its subfields, by which jhr_end_ advances below.
  const size_t header_at = jhr_pending_.size();
  EncodeJamMsgHeader(msg_header_, &jhr_pending_);
  for (const JamSubfield& s : subfields_) EncodeJamSubfield(s, &jhr_pending_);
  JamIndexRecord rec;
  // A message stored as deleted keeps the empty index record that DeleteMsg also writes. Its text
  // and header are still appended and its number is used up, but it is not counted as active.
  if (!deleted) {
    rec.UserCRC = JamLowerCrc(receiver_);
    rec.HdrOffset = static_cast<uint32_t>(jhr_end_);
  }
  auto raw = EncodeJamIndex(rec);
  jdx_pending_.insert(jdx_pending_.end(), raw.begin(), raw.end());
  msg_offset_ = static_cast<uint32_t>(jhr_end_);
  jdt_end_ += static_cast<int64_t>(body.size());
  jhr_end_ += static_cast<int64_t>(jhr_pending_.size() - header_at);
  index_end_ = record + 1;
  current_ = base_header_.BaseMsgNum + record;
  index_ok_ = !deleted;
  if (!deleted) ++base_header_.ActiveMsgs;
  ++base_header_.ModCounter;
  // Keeps a long batch from growing in memory. The flush writes the queue, while the session and
  // the lock go on; the base header waits for EndAppends.
  if (jdt_pending_.size() + jhr_pending_.size() >= kPendingFlushBytes && !FlushPending()) {
    (void)EndAppends();
    return MsgStatus::kWriteError;
  }
  return MsgStatus::kOk;
}

// Rebuilds the control lines that belong before the body, one per subfield and ended by CR. Ids
// without a prefix are skipped, among them SEEN-BY and PATH, which ReadText puts behind the body.
std::string JamBase::AddKludgesFromSubfields() const {
  std::string out;
  for (const JamSubfield& s : subfields_) {
    const char* prefix = nullptr;
    switch (s.LoID) {
      case JamSub::kMsgId: prefix = "\x01MSGID: "; break;
      case JamSub::kReplyId: prefix = "\x01REPLY: "; break;
      case JamSub::kPid: prefix = "\x01PID: "; break;
      // The literal is split because a hex escape takes in every hex digit after it, and the F of
      // FLAGS would become part of the character code.
      case JamSub::kFlags: prefix = "\x01" "FLAGS "; break;
      case JamSub::kFtsKludge: prefix = "\x01"; break;
      default: break;
    }
    if (prefix == nullptr) continue;
    out += prefix;
    out += s.data;
    out += '\r';
  }
  return out;
}

// Puts together control lines, body and trailing lines from the header loaded before, so
// LoadCurrentHeader has to run first. Without a message or its buffer nothing is done.
void JamBase::ReadText(MEMMSG* msg) {
  if (msg == nullptr || !msg->has_buffer()) return;
  (void)EndAppends();
  std::string text = AddKludgesFromSubfields();
  // The control lines come first and the body gets what is left. With a capacity of 1000 and 200
  // bytes of control lines, 800 bytes of a longer text are read.
  size_t room = msg->capacity() > text.size() ? msg->capacity() - text.size() : 0;
  size_t want = std::min<size_t>(msg_header_.TxtLen, room);
  size_t start = text.size();
  text.resize(start + want);
  size_t got = 0;
  if (want > 0) {
    io_result_ = jdt_.ReadAt(msg_header_.Offset, text.data() + start, want, &got);
    if (io_result_ != plat::kDosOk) {
      status_ = MsgStatus::kReadError;
      got = 0;
    }
  }
  // Shrinks to what really arrived. After a read error that is nothing, and the message keeps its
  // control lines.
  text.resize(start + got);
  // A NUL in a foreign text would end it early; it reads as a blank.
  std::replace(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), '\0', ' ');
  std::string tail;
  for (const JamSubfield& s : subfields_) {
    if (s.LoID == JamSub::kSeenBy2D) tail += "SEEN-BY: " + s.data + "\r";
    if (s.LoID == JamSub::kPath2D) tail += "\x01PATH: " + s.data + "\r";
    if (s.LoID == JamSub::kTrace) tail += "\x01Via " + s.data + "\r";
  }
  // A body without a final CR would otherwise run into the first trailing line.
  if (!tail.empty() && !text.empty() && text.back() != '\r') text += '\r';
  text += tail;
  msg->SetText(text);
  const MsgHeader& h = msg->header();
  if (h.OrigAddr.zone == 0 || h.DestAddr.zone == 0) msg->ParseControlLines();
  msg->SetCursor(0);
}

// Overwrites the fixed part in place. The subfields behind it stay as they are, so SubfieldLen has
// to be the value read from disk.
bool JamBase::WriteFixedHeader(uint32_t offset) {
  std::vector<std::byte> raw;
  EncodeJamMsgHeader(msg_header_, &raw);
  io_result_ = jhr_.WriteAt(offset, raw.data(), raw.size());
  return io_result_ == plat::kDosOk;
}

bool JamBase::UpdateHeader(uint32_t number, const MsgHeader& header) {
  (void)EndAppends();
  SeekMsg(number);
  // SeekMsg moves on to the next message when this number is deleted, and the comparison prevents
  // changing that one instead.
  if (!MsgFound() || current_ != number) return false;
  LoadCurrentHeader();
  if (status_ != 0) return false;
  // Of the new header, attributes, dates and reply links reach the file. Names, subject and
  // addresses live in the subfields, which are not rewritten here.
  BuildSubfields(header);
  if (!LockAndReadBaseHeader()) return false;
  if (!WriteFixedHeader(msg_offset_)) status_ = MsgStatus::kWriteError;
  (void)UnlockFileRegion(jhr_, 0, 1);
  locked_ = false;
  return true;
}

bool JamBase::UpdateReplyLinks(uint32_t number, uint32_t reply_to, uint32_t reply_1st,
                               uint32_t reply_next) {
  // LoadCurrentHeader sets the status when it fails and not when it succeeds, so an old error has
  // to be cleared to make the check below meaningful.
  status_ = 0;
  SeekMsg(number);
  if (!MsgFound() || current_ != number) return false;
  LoadCurrentHeader();
  if (status_ != 0) return false;
  if (!LockAndReadBaseHeader()) return false;
  // Sets the three links as given, zeros included, without the fill-the-free-slot rule of
  // BuildSubfields.
  msg_header_.ReplyTo = reply_to;
  msg_header_.Reply1st = reply_1st;
  msg_header_.ReplyNext = reply_next;
  if (!WriteFixedHeader(msg_offset_)) status_ = MsgStatus::kWriteError;
  (void)UnlockFileRegion(jhr_, 0, 1);
  locked_ = false;
  return status_ == 0;
}

// Marks the header as deleted, empties the index record and lowers the active count, in this
// order. Text and header bytes stay in the files, and later messages keep their numbers.
bool JamBase::DeleteMsg(uint32_t number) {
  (void)EndAppends();
  status_ = 0;
  SeekMsg(number);
  if (!MsgFound() || current_ != number) return false;
  LoadCurrentHeader();
  if (status_ != 0 || (msg_header_.Attribute & JamAttr::kDeleted)) return false;
  if (!LockAndReadBaseHeader()) return false;
  msg_header_.Attribute |= JamAttr::kDeleted;
  // The count from a damaged base may already be 0 and must not wrap to a huge number.
  if (base_header_.ActiveMsgs > 0) --base_header_.ActiveMsgs;
  bool ok = WriteFixedHeader(msg_offset_);
  ++base_header_.ModCounter;
  // An empty record makes navigation pass over the number without reading its header.
  ok = ok && WriteIndex(current_ - base_header_.BaseMsgNum, JamIndexRecord{});
  if (!ok) {
    (void)UnlockFileRegion(jhr_, 0, 1);
    locked_ = false;
    status_ = MsgStatus::kWriteError;
    return false;
  }
  index_ok_ = false;
  if (!WriteBaseHeaderAndUnlock()) {
    status_ = MsgStatus::kWriteError;
    return false;
  }
  return true;
}

// Searches .jlr in blocks of 100 records and returns the highest message read, or 0 when the user
// has no record or the file cannot be opened.
uint32_t JamBase::GetLastRead(uint32_t user_key) {
  plat::File f;
  io_result_ = f.Open(FileName("jlr"), plat::OpenMode::kReadOnly);
  if (io_result_ != plat::kDosOk) return 0;
  std::vector<std::byte> raw(100 * kJamLastReadSize);
  for (int64_t at = 0;; at += static_cast<int64_t>(raw.size())) {
    size_t got = 0;
    io_result_ = f.ReadAt(at, raw.data(), raw.size(), &got);
    if (io_result_ != plat::kDosOk || got < kJamLastReadSize) break;
    // Stops before a partial record at the end of the data.
    for (size_t i = 0; i + kJamLastReadSize <= got; i += kJamLastReadSize) {
      JamLastRead r;
      if (DecodeJamLastRead(std::span(raw).subspan(i), &r) && r.UserID == user_key) {
        (void)f.Close();
        return r.HighReadMsg;
      }
    }
  }
  (void)f.Close();
  return 0;
}

void JamBase::SetLastRead(uint32_t user_key, uint32_t number) {
  plat::File f;
  io_result_ = f.Open(FileName("jlr"), plat::OpenMode::kOpenOrCreate);
  if (io_result_ != plat::kDosOk) return;
  std::vector<std::byte> raw(100 * kJamLastReadSize);
  int64_t at = 0;
  for (;; at += static_cast<int64_t>(raw.size())) {
    size_t got = 0;
    io_result_ = f.ReadAt(at, raw.data(), raw.size(), &got);
    if (io_result_ != plat::kDosOk) break;
    // Rounded down to whole records. With 16-byte records, 53 bytes give 48, so the search covers
    // three records, and a new one would go to offset 48.
    size_t whole = got / kJamLastReadSize * kJamLastReadSize;
    for (size_t i = 0; i < whole; i += kJamLastReadSize) {
      JamLastRead r;
      if (DecodeJamLastRead(std::span(raw).subspan(i), &r) && r.UserID == user_key) {
        // Both marks get the new number, even when it is lower than the old one.
        r.LastReadMsg = r.HighReadMsg = number;
        auto out = EncodeJamLastRead(r);
        io_result_ = f.WriteAt(at + static_cast<int64_t>(i), out.data(), out.size());
        (void)f.Close();
        return;
      }
    }
    if (got < raw.size()) {
      at += static_cast<int64_t>(whole);  // a partial record is overwritten
      break;
    }
  }
  auto out = EncodeJamLastRead(JamLastRead{user_key, user_key, number, number});
  // A failed read also ends the loop above. Nothing is appended then, since the user's record may
  // exist in the part that could not be read.
  if (io_result_ == plat::kDosOk) io_result_ = f.WriteAt(at, out.data(), out.size());
  (void)f.Close();
}

enum class HeaderAt { kWhole, kPartial, kForeign };

// The message header at `at` in a .jhr of `size` bytes: whole (its end in
// *end), partial (too few bytes left for it, the only damage a killed
// writer leaves), or foreign (unreadable or not JAM's).
static HeaderAt CheckHeaderAt(plat::File& jhr, int64_t at, int64_t size, int64_t* end,
                              JamMsgHeader* header = nullptr) {
  std::array<std::byte, kJamMsgHeaderSize> raw{};
  size_t got = 0;
  JamMsgHeader h;
  if (jhr.ReadAt(at, raw.data(), raw.size(), &got) != plat::kDosOk) return HeaderAt::kForeign;
  // A short read means the file ends inside the fixed part, so it is partial before the signature
  // is looked at.
  if (got < raw.size()) return HeaderAt::kPartial;
  if (!DecodeJamMsgHeader(raw, &h) || !h.SignatureOk()) return HeaderAt::kForeign;
  *end = at + static_cast<int64_t>(kJamMsgHeaderSize) + h.SubfieldLen;
  if (header != nullptr) *header = h;
  // The fixed part is there, but the subfields it announces reach beyond the file.
  return *end > size ? HeaderAt::kPartial : HeaderAt::kWhole;
}

// Index records read backwards from the end in blocks, so that checking the
// tail of a large base costs one read.
namespace {

constexpr size_t kScanBlock = 64 * 1024;

class JamIndexTail {
 public:
  explicit JamIndexTail(plat::File& jdx) : jdx_(jdx) {}
  bool Get(int64_t record, JamIndexRecord* rec) {
    if (record < first_ || record >= first_ + count_) {
      // The window ends at the record asked for, so a walk towards lower numbers finds the
      // following ones in memory.
      first_ = std::max<int64_t>(0, record + 1 - static_cast<int64_t>(JamBase::kIndexCacheSize));
      count_ = record + 1 - first_;
      raw_.resize(static_cast<size_t>(count_) * kJamIndexSize);
      size_t got = 0;
      if (jdx_.ReadAt(first_ * static_cast<int64_t>(kJamIndexSize), raw_.data(), raw_.size(),
                      &got) != plat::kDosOk ||
          got != raw_.size()) {
        // An empty window makes the next call read again and not use a half-filled buffer.
        count_ = 0;
        return false;
      }
    }
    return DecodeJamIndex(
        std::span(raw_).subspan(static_cast<size_t>(record - first_) * kJamIndexSize), rec);
  }

 private:
  plat::File& jdx_;
  std::vector<std::byte> raw_;
  int64_t first_ = 0;
  int64_t count_ = 0;
};

}  // namespace

// The end of the last text any whole header in .jhr (up to `until`) names.
// Read in large blocks: this runs only when .jdt looks longer than its
// last message needs.
static bool ScanTextEnd(plat::File& jhr, int64_t until, int64_t* text_end) {
  *text_end = 0;
  std::vector<std::byte> block;
  int64_t block_at = 0;
  for (int64_t at = static_cast<int64_t>(kJamBaseHeaderSize); at < until;) {
    // Reloads when the next fixed header does not lie wholly in the block. Subfields may reach
    // beyond it, as they are skipped and not read.
    if (at < block_at || at + static_cast<int64_t>(kJamMsgHeaderSize) >
                             block_at + static_cast<int64_t>(block.size())) {
      block.resize(std::min<int64_t>(static_cast<int64_t>(kScanBlock), until - at));
      size_t got = 0;
      if (jhr.ReadAt(at, block.data(), block.size(), &got) != plat::kDosOk) return false;
      block.resize(got);
      block_at = at;
      if (got < kJamMsgHeaderSize) return false;
    }
    JamMsgHeader h;
    auto raw = std::span(block).subspan(static_cast<size_t>(at - block_at), kJamMsgHeaderSize);
    if (!DecodeJamMsgHeader(raw, &h) || !h.SignatureOk()) return false;  // damaged: judge nothing
    *text_end = std::max<int64_t>(*text_end, int64_t{h.Offset} + h.TxtLen);
    at += static_cast<int64_t>(kJamMsgHeaderSize) + h.SubfieldLen;
  }
  return true;
}

// Active messages: index records that name a header not marked deleted.
int64_t JamBase::CountActive(int64_t records) {
  // Returns -1 when the index cannot be read, which the caller takes as "leave the stored count
  // alone".
  int64_t active = 0;
  std::vector<std::byte> raw;
  // 8192 records per block with 8-byte index records.
  const int64_t per_block = static_cast<int64_t>(kScanBlock / kJamIndexSize);
  for (int64_t first = 0; first < records; first += per_block) {
    const int64_t count = std::min(per_block, records - first);
    raw.resize(static_cast<size_t>(count) * kJamIndexSize);
    size_t got = 0;
    if (jdx_.ReadAt(first * static_cast<int64_t>(kJamIndexSize), raw.data(), raw.size(),
                    &got) != plat::kDosOk ||
        got != raw.size()) {
      return -1;
    }
    for (int64_t i = 0; i < count; ++i) {
      JamIndexRecord rec;
      (void)DecodeJamIndex(std::span(raw).subspan(static_cast<size_t>(i) * kJamIndexSize), &rec);
      // The same test as in MoveTo, so the count agrees with what navigation can reach.
      if (rec.Valid() && (!rec.MaybeDeleted() || !HeaderMarkedDeleted(rec.HdrOffset))) ++active;
    }
  }
  return active;
}

// What a kill left at the end of the base: the index records, .jhr and .jdt
// bytes to keep, and the true count of active messages. Only the tail is
// walked: a writer appends text, header, index record and then the base
// header, so a kill leaves unindexed bytes behind the last indexed message
// and counters one short. False when nothing needs repair or the base
// cannot be read.
bool JamBase::FindTailDamage(TailRepair* repair) {
  *repair = TailRepair{};
  int64_t jhr_size = 0, jdx_size = 0, jdt_size = 0;
  if (jhr_.Size(&jhr_size) != 0 || jdx_.Size(&jdx_size) != 0 || jdt_.Size(&jdt_size) != 0) {
    return false;
  }
  std::string what;
  auto note = [&what](const char* text) {
    // Several index records can be dropped for the same reason, and the log should name it once.
    if (what.find(text) != std::string::npos) return;
    if (!what.empty()) what += ", ";
    what += text;
  };
  // Rounds down, so an index of 83 bytes gives 10 records of 8 bytes, and the 3 left over are
  // noted as damage.
  int64_t n = jdx_size / static_cast<int64_t>(kJamIndexSize);
  if (jdx_size % static_cast<int64_t>(kJamIndexSize) != 0) note("partial index record");
  JamIndexTail index(jdx_);
  // Index records at the end whose header is not (wholly) in .jhr.
  while (n > 0) {
    JamIndexRecord rec;
    if (!index.Get(n - 1, &rec)) return false;
    // An empty record is a deleted message and points nowhere, so it cannot be checked against
    // .jhr and ends the search.
    if (!rec.Valid()) break;
    if (rec.HdrOffset < jhr_size) {
      int64_t hdr_end = 0;
      // Goes on just while the header is cut off. A foreign one is left alone, as a killed writer
      // does not produce it.
      if (CheckHeaderAt(jhr_, rec.HdrOffset, jhr_size, &hdr_end) != HeaderAt::kPartial) break;
    }
    --n;
    note("index past the end of the header file");
  }
  // Where the last indexed header begins; what follows it must be headers
  // of messages the index counts (deleted ones), else it is a kill's rest.
  int64_t from = static_cast<int64_t>(kJamBaseHeaderSize);
  // Deleted messages at the end have empty records, so the last one that still names a header is
  // looked up.
  for (int64_t i = n - 1; i >= 0; --i) {
    JamIndexRecord rec;
    if (!index.Get(i, &rec)) return false;
    if (rec.Valid()) {
      from = rec.HdrOffset;
      break;
    }
  }
  const int64_t high = static_cast<int64_t>(base_header_.BaseMsgNum) + n - 1;
  int64_t keep = from;
  int64_t text_end = 0;
  bool cut = false;
  bool foreign = false;
  while (keep < jhr_size) {
    int64_t end = 0;
    JamMsgHeader h;
    HeaderAt at = CheckHeaderAt(jhr_, keep, jhr_size, &end, &h);
    if (at == HeaderAt::kForeign) {  // not ours to judge: left as it is
      foreign = true;
      break;
    }
    if (at == HeaderAt::kPartial) {
      note("partial message header");
      cut = true;
      break;
    }
    // With BaseMsgNum 1 and 10 records the highest number is 10. A header numbered 11 was written
    // before its index record could be, and it is cut together with what follows.
    if (static_cast<int64_t>(h.MessageNumber) > high) {
      note("message header without index record");
      cut = true;
      break;
    }
    // Covers the headers from the last indexed one on. If .jdt ends here, the scan over the whole
    // header file is not needed.
    text_end = std::max<int64_t>(text_end, int64_t{h.Offset} + h.TxtLen);
    keep = end;
  }
  repair->index_records = n;
  repair->trim_jhr = cut && keep < jhr_size;
  repair->jhr_size = keep;
  // Text behind the last message's: unreferenced unless an editor moved an
  // earlier text there, which only a walk over every header tells.
  if (!foreign && jdt_size > text_end) {
    int64_t all_end = 0;
    if (ScanTextEnd(jhr_, keep, &all_end) && jdt_size > all_end) {
      repair->trim_jdt = true;
      repair->jdt_size = all_end;
      note("message text without header");
    }
  }
  const int64_t active = CountActive(n);
  // A count of -1 means the index could not be read and leaves the stored value in place.
  if (active >= 0 && active != static_cast<int64_t>(base_header_.ActiveMsgs)) {
    repair->fix_active = true;
    repair->active = static_cast<uint32_t>(active);
    note("wrong count of active messages");
  }
  repair->what = what;
  // The notes double as the result: an empty text means nothing was found to repair.
  return !what.empty();
}

// The check runs without the lock: a sound base (the normal case) needs
// none. Damage is looked at again under the lock, since a writer busy
// appending looks the same as a killed one.
void JamBase::TrimAfterKill() {
  TailRepair repair;
  if (!FindTailDamage(&repair)) return;
  // A failed lock sets an error status. The base itself is readable, so the open still counts as
  // successful.
  if (!LockAndReadBaseHeader()) {
    status_ = MsgStatus::kOk;  // another writer is busy; nothing to repair now
    return;
  }
  (void)RepairLocked();
  (void)UnlockFileRegion(jhr_, 0, 1);
  locked_ = false;
}

// Under the lock: repairs what FindTailDamage finds; false when a write of
// the repair failed.
bool JamBase::RepairLocked() {
  TailRepair repair;
  // Cached index records may belong to the part about to be trimmed.
  cache_.clear();
  int err = 0;
  if (FindTailDamage(&repair)) {
    // Cuts the index first, then headers, then texts, the reverse of the order of writing. If this
    // is interrupted, no index record is left naming a header already cut off. The length in whole
    // records also removes a partial record.
    err = jdx_.Truncate(repair.index_records * static_cast<int64_t>(kJamIndexSize));
    if (err == 0 && repair.trim_jhr) err = jhr_.Truncate(repair.jhr_size);
    if (err == 0 && repair.trim_jdt) err = jdt_.Truncate(repair.jdt_size);
    if (err == 0) {
      if (repair.fix_active) base_header_.ActiveMsgs = repair.active;
      // Other programs that remember the counter can see from it that the base has changed.
      ++base_header_.ModCounter;
      auto raw = EncodeJamBaseHeader(base_header_);
      err = jhr_.WriteAt(0, raw.data(), raw.size());
    }
    // Chooses the wording of the log line and nothing else. A wrong active count alone is reported
    // as repaired, not as trimmed.
    const bool trimmed = repair.trim_jhr || repair.trim_jdt ||
                         repair.what.find("index") != std::string::npos;
    MsgLog(err == 0 ? 1 : -1,
           "JAM base " + path_ +
               (trimmed ? " trimmed to its last whole message (" : " repaired (") + repair.what +
               ")",
           1);
  }
  // A base without damage gives true as well, since err is then still 0.
  return err == 0;
}
