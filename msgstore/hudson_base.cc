/*
 * Stores, finds and repairs messages in a Hudson base, whose record files are joined only by
 * record position. A seek walks the index and sets rec_ and cur_num_; LoadCurrentHeader() then
 * fills hdr_ from that record, and GetHeader(), ReadText() and the reply getters work from hdr_.
 * Storing runs the other way: SetHeader() fills hdr_, AppendMessage() adds number and text
 * position, WriteRecords() puts it on disk. info_ mirrors the shared counters and can be stale
 * without the lock, so changes to it sit between LockAndReadInfo() and WriteInfoAndUnlock().
 */
#include "msgstore/hudson_base.h"

#include <algorithm>
#include <cstring>

#include "msgstore/byte_codec.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_log.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"

namespace plat = zelmor::platform;

namespace {

constexpr const char* kInfoName = "msginfo.bbs";
constexpr const char* kIdxName = "msgidx.bbs";
constexpr const char* kToIdxName = "msgtoidx.bbs";
constexpr const char* kHdrName = "msghdr.bbs";
constexpr const char* kTxtName = "msgtxt.bbs";
constexpr const char* kLastReadName = "lastread.bbs";
constexpr int64_t kLockOffset = 406;

constexpr int64_t kIdx = kHudsonIdxSize;
constexpr int64_t kToIdx = kHudsonToIdxSize;
constexpr int64_t kHdr = kHudsonHdrSize;
constexpr int64_t kBlock = kHudsonBlockSize;

struct NetBit {
  uint32_t flag;
  uint8_t bit;
};

// GetHeader() and SetHeader() both walk this table, so one row covers reading and writing. 0x20
// has no row: it reaches no message flag, and SetHeader() leaves it 0.
constexpr NetBit kNetBits[] = {
    {MsgFlags::KillSent, 0x01},          {MsgFlags::Sent, 0x02},
    {MsgFlags::FileAttach, 0x04},        {MsgFlags::Crash, 0x08},
    {MsgFlags::ReturnReceiptRequest, 0x10}, {MsgFlags::IsReturnReceipt, 0x40},
    {MsgFlags::FileRequest, 0x80},
};

// The netmail and unmoved bits are not here because they depend on the message kind as well as on
// a flag; GetHeader() and SetHeader() treat them by hand.
constexpr NetBit kMsgBits[] = {
    {MsgFlags::Deleted, HudsonMsgAttr::kDeleted},
    {MsgFlags::Private, HudsonMsgAttr::kPrivate},
    {MsgFlags::Received, HudsonMsgAttr::kReceived},
    {MsgFlags::Local, HudsonMsgAttr::kLocal},
};

// A closed file or a failed size query counts as empty, so callers computing record counts get 0
// rather than an error.
int64_t SizeOf(plat::File& f) {
  int64_t size = 0;
  return f.is_open() && f.Size(&size) == plat::kDosOk ? size : 0;
}

// Accepts decimal digits only and fails on an empty string. *value is left alone when a character
// is not a digit. There is no overflow check; the callers pass two digits.
bool Digits(std::string_view s, uint16_t* value) {
  uint16_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = static_cast<uint16_t>(v * 10 + (c - '0'));
  }
  *value = v;
  return !s.empty();
}

int OpenRetry(plat::File& f, const std::string& name) {
  // Starting from "access denied" lets the loop run its first attempt. Only that error is tried
  // again; any other result, success included, ends the loop at once.
  int err = plat::kDosAccessDenied;
  for (int attempt = 0; attempt < kRetryCount && err == plat::kDosAccessDenied; ++attempt) {
    err = f.Open(name, plat::OpenMode::kReadWrite);
  }
  return err;
}

}  // namespace

HudsonBase::HudsonBase() = default;

HudsonBase::~HudsonBase() { Close(); }

char HudsonBase::GetBaseType() { return 'H'; }
uint16_t HudsonBase::GetBoard() { return board_; }
uint32_t HudsonBase::GetReplyTo() { return hdr_.PrevReply; }
uint32_t HudsonBase::GetFirstReply() { return hdr_.NextReply; }
uint32_t HudsonBase::GetHighMsgNum() { return info_.HighMsg; }
// cur_num_ keeps its value after a search runs off an end, because PrevMsg() needs it there;
// found_ decides whether it may be shown.
uint32_t HudsonBase::GetCurrentMsgNum() {
  return found_ ? static_cast<uint32_t>(cur_num_) : 0;
}
bool HudsonBase::MsgFound() { return open_ && found_; }

// FileName() appends the file name to path_ with no separator of its own, so it depends on the
// directory form made here.
void HudsonBase::SetPath(const std::string& path) { path_ = NormalizeDirectory(path); }

void HudsonBase::SetBoard(uint16_t board) {
  // Changes only the filter used by Wanted(). The current position stays where it is until the
  // next seek or step.
  if (board <= kHudsonBoards) board_ = board;
}

bool HudsonBase::Exists() {
  // lastread.bbs is not required: a base without it is complete, and missing last-read records
  // read as zeros.
  for (const char* name : {kInfoName, kIdxName, kToIdxName, kHdrName, kTxtName}) {
    plat::FileInfo info;
    if (plat::GetFileInfo(FileName(name), &info) != plat::kDosOk || info.is_directory) {
      return false;
    }
  }
  return true;
}

bool HudsonBase::AnyFileExists() {
  for (const char* name : {kInfoName, kIdxName, kToIdxName, kHdrName, kTxtName, kLastReadName}) {
    if (plat::PathExists(FileName(name))) return true;
  }
  return false;
}

// --- Open, close, create ---

bool HudsonBase::ReadInfo() {
  std::array<std::byte, kHudsonInfoSize> raw{};
  size_t got = 0;
  io_result_ = info_file_.ReadAt(0, raw.data(), raw.size(), &got);
  // A short msginfo.bbs is a failure too; counters are never taken from a partly filled buffer.
  return io_result_ == plat::kDosOk && got == raw.size() && DecodeHudsonInfo(raw, &info_);
}

int16_t HudsonBase::Open() {
  // An open base stays as it is: no reopening, no repair, and status_ is not touched.
  if (open_) return 0;
  status_ = MsgStatus::kOpenFailed;
  if (!Exists()) return status_;
  plat::File* files[] = {&info_file_, &idx_, &toidx_, &hdr_file_, &txt_};
  const char* names[] = {kInfoName, kIdxName, kToIdxName, kHdrName, kTxtName};
  for (size_t i = 0; i < 5; ++i) {
    if (OpenRetry(*files[i], FileName(names[i])) != plat::kDosOk) {
      // Some of the five files may already be open here; Close() skips those that are not.
      Close();
      status_ = MsgStatus::kOpenFailed;
      return status_;
    }
  }
  if (!ReadInfo()) {
    Close();
    status_ = MsgStatus::kOpenFailed;
    return status_;
  }
  // Must be set before TrimAfterKill(), since LockAndReadInfo() refuses to work on a base that is
  // not open.
  open_ = true;
  status_ = MsgStatus::kOk;
  cache_.clear();
  rec_ = -1;
  found_ = false;
  TrimAfterKill();
  return status_;
}

int16_t HudsonBase::Close() {
  // The lock is released while info_file_ is still open, as unlocking needs that handle. Counters
  // changed in memory are not written here.
  if (locked_) Unlock();
  int first = 0;
  for (plat::File* f : {&info_file_, &idx_, &toidx_, &hdr_file_, &txt_}) {
    if (f->is_open()) {
      int err = f->Close();
      // Keeps the first error but goes on, so one failing file does not leave the others open.
      if (first == 0) first = err;
    }
  }
  open_ = false;
  found_ = false;
  cache_.clear();
  return static_cast<int16_t>(first);
}

int16_t HudsonBase::Create(uint16_t max_msgs, uint16_t keep_days) {
  if (MsgBase::Create(max_msgs, keep_days) != 0 || AnyFileExists()) {
    status_ = MsgStatus::kCreateFailed;
    return status_;
  }
  // Open() returns at once when a base is already open, so an earlier one has to be closed for the
  // final Open() to reach the new files.
  Close();
  auto raw = EncodeHudsonInfo(HudsonInfo{});
  int first = 0;
  // msginfo.bbs comes last, so Exists() cannot report a base before the other four files are
  // there. Exclusive creation also refuses a file that appeared after the AnyFileExists() check.
  for (const char* name : {kIdxName, kToIdxName, kHdrName, kTxtName, kInfoName}) {
    plat::File f;
    int err = f.Open(FileName(name), plat::OpenMode::kCreateExclusive);
    // Only msginfo.bbs gets contents; the other files start with no records or blocks.
    if (err == 0 && std::strcmp(name, kInfoName) == 0) err = f.Write(raw.data(), raw.size());
    if (f.is_open()) {
      int close_err = f.Close();
      if (err == 0) err = close_err;
    }
    if (first == 0) first = err;
  }
  if (first != 0) {
    status_ = MsgStatus::kCreateFailed;
    return status_;
  }
  return Open();
}

// --- Lock ---

bool HudsonBase::LockAndReadInfo() {
  // A nested call must not read the counters again: that would discard changes made in info_ under
  // the lock but not yet written.
  if (locked_) return true;
  if (!open_) return false;
  if (LockFileRegionRetry(info_file_, kLockOffset, 1) != 0) return false;
  locked_ = true;
  // Another process may have stored messages since the last read. Without fresh counters
  // AppendMessage() could give out a number already in use.
  if (!ReadInfo()) {
    Unlock();
    return false;
  }
  return true;
}

void HudsonBase::Unlock() {
  if (locked_) (void)UnlockFileRegion(info_file_, kLockOffset, 1);
  locked_ = false;
}

// Releases the lock even when the write fails. Without a lock held beforehand the counters are
// still written, but the result is false.
bool HudsonBase::WriteInfoAndUnlock() {
  auto raw = EncodeHudsonInfo(info_);
  io_result_ = info_file_.WriteAt(0, raw.data(), raw.size());
  bool ok = io_result_ == plat::kDosOk;
  bool was_locked = locked_;
  Unlock();
  return ok && was_locked;
}

// --- Navigation ---

int64_t HudsonBase::IdxCount() { return SizeOf(idx_) / kIdx; }

// Counts records, not live messages: deleted ones keep their place in the index and are included.
uint32_t HudsonBase::GetHeaderRecordCount() { return static_cast<uint32_t>(IdxCount()); }

// Serves records from a window of up to kIndexCacheSize entries. A miss reloads the window
// starting at the wanted record: with 0..249 cached, asking for 300 loads 300..549, or fewer near
// the end of the file. False means a negative record, a read error or a record past the end.
bool HudsonBase::ReadIdx(int64_t record, HudsonIdx* rec) {
  if (record < 0) return false;
  if (record < cache_first_ || record >= cache_first_ + static_cast<int64_t>(cache_.size())) {
    cache_.clear();
    cache_first_ = record;
    std::vector<std::byte> raw(kIndexCacheSize * kHudsonIdxSize);
    size_t got = 0;
    io_result_ = idx_.ReadAt(record * kIdx, raw.data(), raw.size(), &got);
    if (io_result_ != plat::kDosOk) {
      // Callers see this class's own code in place of the system error.
      io_result_ = kIoIndexCache;
      return false;
    }
    // A partial record at the end is ignored. An entry is added even when decoding fails, because
    // the cache is addressed by record minus cache_first_ and a gap would shift all later records.
    for (size_t i = 0; i + kHudsonIdxSize <= got; i += kHudsonIdxSize) {
      HudsonIdx r;
      (void)DecodeHudsonIdx(std::span(raw).subspan(i, kHudsonIdxSize), &r);
      cache_.push_back(r);
    }
    if (cache_.empty()) return false;
  }
  *rec = cache_[static_cast<size_t>(record - cache_first_)];
  return true;
}

bool HudsonBase::Wanted(const HudsonIdx& rec) const {
  return rec.MsgNum != kHudsonDeletedNum && (board_ == 0 || rec.Board == board_);
}

// Lands on the first wanted message numbered at or above the given one: with messages 8 and 12,
// seeking 10 finds 12. Callers that need an exact match must compare GetCurrentMsgNum(). The cache
// is dropped so that changes by other processes are seen.
void HudsonBase::SeekMsg(uint32_t number) {
  cache_.clear();
  cache_first_ = 0;
  // The 64-bit signed type lets a seek to 0 start from -1 instead of wrapping round.
  cur_num_ = static_cast<int64_t>(number) - 1;
  rec_ = -1;
  found_ = false;
  NextMsg();
}

void HudsonBase::NextMsg() {
  int64_t count = IdxCount();
  for (int64_t r = std::max<int64_t>(rec_ + 1, 0); r < count; ++r) {
    HudsonIdx rec;
    if (!ReadIdx(r, &rec)) break;
    // Both the record position and the number must advance, so a later record with a lower or
    // equal number is passed over.
    if (Wanted(rec) && rec.MsgNum > cur_num_) {
      rec_ = r;
      cur_num_ = rec.MsgNum;
      found_ = true;
      return;
    }
  }
  // Standing one past the last record lets PrevMsg() start from the end; cur_num_ is kept for its
  // limit.
  rec_ = count;
  found_ = false;
}

// From an end reached by a failed forward search, the position lies just
// after the current number, so a message with that very number is the
// previous one (SeekLast on a board whose last message is not the base's).
void HudsonBase::PrevMsg() {
  // Standing on 99, the limit is 99 and only lower numbers match. After SeekMsg(100) finds
  // nothing, cur_num_ is 99 and the limit 100, so message 99 itself is found.
  int64_t limit = found_ ? cur_num_ : cur_num_ + 1;
  int64_t count = IdxCount();
  // rec_ can equal the count after a failed forward search, or exceed it if the file has shrunk;
  // the minimum brings it back to the last record.
  for (int64_t r = std::min(rec_, count) - 1; r >= 0; --r) {
    HudsonIdx rec;
    if (!ReadIdx(r, &rec)) break;
    if (Wanted(rec) && rec.MsgNum < limit) {
      rec_ = r;
      cur_num_ = rec.MsgNum;
      found_ = true;
      return;
    }
  }
  rec_ = -1;
  found_ = false;
}

int16_t HudsonBase::PrepareAppend() { return open_ ? 0 : MsgStatus::kWriteError; }

// Does nothing when no message is current, leaving the previous hdr_. status_ is set only on
// failure, so callers that test it afterwards must clear it first.
void HudsonBase::LoadCurrentHeader() {
  if (!MsgFound()) return;
  std::array<std::byte, kHudsonHdrSize> raw{};
  size_t got = 0;
  io_result_ = hdr_file_.ReadAt(rec_ * kHdr, raw.data(), raw.size(), &got);
  // Decoding goes to a local header so that a failed read leaves hdr_ whole.
  HudsonHdr h;
  if (io_result_ != plat::kDosOk || got != raw.size() || !DecodeHudsonHdr(raw, &h)) {
    status_ = MsgStatus::kReadError;
    return;
  }
  hdr_ = std::move(h);
}

// --- Headers ---

void HudsonBase::GetHeader(MsgHeader& h) {
  h.FromName = hdr_.WhoFrom;
  h.ToName = hdr_.WhoTo;
  h.Subject = hdr_.Subject;
  h.OrigAddr = {hdr_.OrigZone, hdr_.OrigNet, hdr_.OrigNode, 0};
  h.DestAddr = {hdr_.DestZone, hdr_.DestNet, hdr_.DestNode, 0};
  // A date or time that does not parse leaves the whole date zero.
  DateTimeRec dt{};
  const std::string& d = hdr_.PostDate;
  const std::string& t = hdr_.PostTime;
  uint16_t month = 0, day = 0, year = 0, hour = 0, minute = 0;
  // Expects the shapes MM-DD-YY and HH:MM. Only lengths and digits are checked, so any separator
  // character passes.
  if (d.size() == 8 && t.size() == 5 && Digits(d.substr(0, 2), &month) &&
      Digits(d.substr(3, 2), &day) && Digits(d.substr(6, 2), &year) &&
      Digits(t.substr(0, 2), &hour) && Digits(t.substr(3, 2), &minute)) {
    dt.month = month;
    dt.day = day;
    dt.year = static_cast<uint16_t>(year + 1900);
    // Two-digit years cover 1980 to 2079: "95" gives 1995, while "05" gives 1905 first and then
    // 2005.
    if (dt.year < 1980) dt.year = static_cast<uint16_t>(dt.year + 100);
    dt.hour = hour;
    dt.minute = minute;
  }
  h.DateWritten = dt;
  h.ReplyTo = hdr_.PrevReply;
  h.FirstReply = hdr_.NextReply;
  h.Attributes = 0;
  for (const NetBit& b : kMsgBits) {
    if (hdr_.MsgAttr & b.bit) h.Attributes |= b.flag;
  }
  for (const NetBit& b : kNetBits) {
    if (hdr_.NetAttr & b.bit) h.Attributes |= b.flag;
  }
  // Scanned has no bit of its own; it means that neither unmoved bit is set.
  if (!(hdr_.MsgAttr & (HudsonMsgAttr::kUnmovedNet | HudsonMsgAttr::kUnmovedEcho))) {
    h.Attributes |= MsgFlags::Scanned;
  }
  h.Kind = (hdr_.MsgAttr & HudsonMsgAttr::kNetmail) ? kKindNetmail : kKindEchomail;
}

// Fills only the fields a MsgHeader carries. Board, MsgNum, StartBlock and NumBlocks keep their
// values, which UpdateHeader() relies on to keep a message tied to its text.
void HudsonBase::SetHeader(const MsgHeader& h) {
  hdr_.WhoFrom = h.FromName.substr(0, 35);
  hdr_.WhoTo = h.ToName.substr(0, 35);
  hdr_.Subject = h.Subject.substr(0, 72);
  // The format holds zones in one byte and no points.
  hdr_.OrigZone = static_cast<uint8_t>(h.OrigAddr.zone);
  hdr_.OrigNet = h.OrigAddr.net;
  hdr_.OrigNode = h.OrigAddr.node;
  hdr_.DestZone = static_cast<uint8_t>(h.DestAddr.zone);
  hdr_.DestNet = h.DestAddr.net;
  hdr_.DestNode = h.DestAddr.node;
  hdr_.PostDate = FORMATTEDDATE(h.DateWritten, "MM-DD-YY");
  hdr_.PostTime = FORMATTEDDATE(h.DateWritten, "HH:II");
  hdr_.PrevReply = static_cast<uint16_t>(h.ReplyTo);
  hdr_.NextReply = static_cast<uint16_t>(h.FirstReply);
  // Both attribute bytes are built from zero, so bits of a loaded header that have no matching
  // flag or kind are not carried over.
  uint8_t msg = 0, net = 0;
  if (h.Kind == kKindNetmail) msg |= HudsonMsgAttr::kNetmail;
  for (const NetBit& b : kMsgBits) {
    if (h.Attributes & b.flag) msg |= b.bit;
  }
  if (!(h.Attributes & MsgFlags::Scanned)) {
    // A kind that is neither echomail nor netmail gets both unmoved bits.
    msg |= h.Kind == kKindEchomail   ? HudsonMsgAttr::kUnmovedEcho
           : h.Kind == kKindNetmail ? HudsonMsgAttr::kUnmovedNet
                                    : (HudsonMsgAttr::kUnmovedNet | HudsonMsgAttr::kUnmovedEcho);
  }
  for (const NetBit& b : kNetBits) {
    if (h.Attributes & b.flag) net |= b.bit;
  }
  hdr_.MsgAttr = msg;
  hdr_.NetAttr = net;
}

// --- Text ---

void HudsonBase::ReadText(MEMMSG* msg) {
  if (msg == nullptr || !msg->has_buffer()) return;
  // The buffer limits the read: a message of 10 blocks in a buffer with room for 4 gives its first
  // 4.
  size_t blocks = std::min<size_t>(hdr_.NumBlocks, msg->buffer_size() / kHudsonBlockText);
  std::vector<std::byte> raw(blocks * kHudsonBlockSize);
  size_t got = 0;
  std::string text;
  if (blocks > 0) {
    io_result_ = txt_.ReadAt(static_cast<int64_t>(hdr_.StartBlock) * kBlock, raw.data(),
                             raw.size(), &got);
    if (io_result_ != plat::kDosOk) {
      io_result_ = kIoSeekFailed;
      got = 0;
    } else if (got < raw.size()) {
      // Whole blocks that did arrive are still used; the loop below drops a partial one.
      io_result_ = kIoShortRead;
    }
  }
  for (size_t at = 0; at + kHudsonBlockSize <= got; at += kHudsonBlockSize) {
    std::string part;
    if (DecodeHudsonBlock(std::span(raw).subspan(at, kHudsonBlockSize), &part)) text += part;
  }
  // A NUL in a foreign text would end it early; it reads as a blank.
  std::replace(text.begin(), text.end(), '\0', ' ');
  msg->SetText(text);
  msg->ParseControlLines();
  msg->SetCursor(0);
}

// --- Writing ---

// MSGHDR, MSGTOIDX and MSGIDX at one record, the index last.
bool HudsonBase::WriteRecords(int64_t record, bool deleted) {
  auto h = EncodeHudsonHdr(hdr_);
  // The recipient index holds a marker in place of the name once a message is deleted or received,
  // deleted taking precedence. The name itself stays in the header record.
  std::string to = deleted ? "* Deleted *"
                   : (hdr_.MsgAttr & HudsonMsgAttr::kReceived) ? "* Received *"
                                                              : hdr_.WhoTo;
  auto t = EncodeHudsonToIdx(to);
  // The index entry of a deleted message loses its number, which is how Wanted() skips it; the
  // header keeps the real one.
  auto i = EncodeHudsonIdx(HudsonIdx{deleted ? kHudsonDeletedNum : hdr_.MsgNum, hdr_.Board});
  // The first failed write stops the chain, so the index is not touched unless header and
  // recipient are written.
  bool ok = (io_result_ = hdr_file_.WriteAt(record * kHdr, h.data(), h.size())) == 0 &&
            (io_result_ = toidx_.WriteAt(record * kToIdx, t.data(), t.size())) == 0 &&
            (io_result_ = idx_.WriteAt(record * kIdx, i.data(), i.size())) == 0;
  // A rewritten record may be cached with its old contents. An appended one lies past the window
  // and is loaded on demand.
  if (record >= cache_first_ && record < cache_first_ + static_cast<int64_t>(cache_.size())) {
    cache_.clear();
  }
  return ok;
}

// Under the lock: text, records, then (by the caller) the counters.
int16_t HudsonBase::AppendMessage(std::string_view text, uint8_t board) {
  // Division drops a partial block or record at the end, so the new data overwrites it.
  int64_t blocks = SizeOf(txt_) / kBlock;
  int64_t record = IdxCount();
  // The next number must stay below the deleted mark: kHudsonDeletedNum - 1 is the last one given
  // out.
  if (blocks > kMaxTextBlocks || info_.HighMsg >= kHudsonDeletedNum - 1) {
    return MsgStatus::kWriteError;  // the base is full
  }
  bool deleted = hdr_.MsgAttr & HudsonMsgAttr::kDeleted;
  hdr_.Board = board;
  hdr_.StartBlock = static_cast<uint16_t>(blocks);
  // Rounds up: an empty text takes 0 blocks, exactly kHudsonBlockText bytes take 1, one byte more
  // takes 2.
  hdr_.NumBlocks = static_cast<uint16_t>((text.size() + kHudsonBlockText - 1) / kHudsonBlockText);
  hdr_.MsgNum = static_cast<uint16_t>(info_.HighMsg + 1);
  hdr_.TimesRead = 0;
  hdr_.Cost = 0;
  std::vector<std::byte> raw;
  raw.reserve(hdr_.NumBlocks * kHudsonBlockSize);
  for (size_t at = 0; at < text.size(); at += kHudsonBlockText) {
    auto b = EncodeHudsonBlock(text.substr(at, kHudsonBlockText));
    raw.insert(raw.end(), b.begin(), b.end());
  }
  if (!raw.empty()) {
    io_result_ = txt_.WriteAt(blocks * kBlock, raw.data(), raw.size());
    if (io_result_ != plat::kDosOk) return MsgStatus::kWriteError;
  }
  if (!WriteRecords(record, deleted)) return MsgStatus::kWriteError;
  info_.HighMsg = hdr_.MsgNum;
  // A message stored as already deleted uses up a number but is not counted, and it does not
  // become the current message.
  if (!deleted) {
    ++info_.TotalMsgs;
    ++info_.ActiveMsgs[board - 1];
  }
  rec_ = record;
  cur_num_ = hdr_.MsgNum;
  found_ = !deleted;
  return MsgStatus::kOk;
}

int16_t HudsonBase::StoreMsg(MEMMSG* msg) {
  if (msg == nullptr || !msg->has_buffer()) {
    status_ = MsgStatus::kWriteError;
    return status_;
  }
  if (!open_ && Open() != 0) return status_;
  SetHeader(msg->header());
  // With all boards selected, the message goes to the board left in hdr_ by the last loaded or
  // stored header, as SetHeader() does not set one.
  uint16_t board = board_ != 0 ? board_ : hdr_.Board;
  if (board == 0 || board > kHudsonBoards || SizeOf(txt_) / kBlock > kMaxTextBlocks) {
    status_ = MsgStatus::kWriteError;
    return status_;
  }
  // A caller that already holds the lock can store several messages in a row; the counters then
  // stay in info_ until that caller runs WriteInfoAndUnlock().
  bool take_lock = !locked_;
  if (take_lock && !LockAndReadInfo()) {
    status_ = MsgStatus::kMissingOrLocked;
    return status_;
  }
  HudsonInfo before = info_;
  status_ = AppendMessage(msg->text(), static_cast<uint8_t>(board));
  if (status_ != 0) {
    info_ = before;  // nothing counted: what was written stays unreferenced
    if (take_lock) Unlock();
    return status_;
  }
  if (take_lock && !WriteInfoAndUnlock()) {
    status_ = MsgStatus::kMissingOrLocked;
    return status_;
  }
  for (plat::File* f : {&txt_, &hdr_file_, &toidx_, &idx_, &info_file_}) {
    if (f->Flush() != plat::kDosOk) status_ = MsgStatus::kWriteError;
  }
  return status_;
}

bool HudsonBase::UpdateHeader(uint32_t number, const MsgHeader& header) {
  SeekMsg(number);
  // SeekMsg() may stop at a higher number, and it obeys the board selection, so a message on
  // another board is not found.
  if (!MsgFound() || GetCurrentMsgNum() != number) return false;
  status_ = 0;
  LoadCurrentHeader();
  if (status_ != 0) return false;
  SetHeader(header);
  bool deleted = header.Attributes & MsgFlags::Deleted;
  if (!WriteRecords(rec_, deleted)) {
    status_ = MsgStatus::kWriteError;
    return false;
  }
  return true;
}

bool HudsonBase::DeleteMsg(uint32_t number) {
  status_ = 0;
  // Message numbers are 16 bits wide, so no larger one can exist.
  if (number >= 65536) return false;
  SeekMsg(number);
  if (!MsgFound() || GetCurrentMsgNum() != number) return false;
  if (!LockAndReadInfo()) {
    status_ = 5;
    return false;
  }
  LoadCurrentHeader();
  if (status_ != 0) {
    Unlock();
    return false;
  }
  // A header already marked deleted was taken off the counters before; only its index records are
  // written again.
  if (!(hdr_.MsgAttr & HudsonMsgAttr::kDeleted)) {
    // The counters are unsigned, and the tests keep a count that is already 0 from wrapping.
    // HighMsg is not lowered, so the number is not used again.
    if (info_.TotalMsgs > 0) --info_.TotalMsgs;
    if (hdr_.Board >= 1 && hdr_.Board <= kHudsonBoards && info_.ActiveMsgs[hdr_.Board - 1] > 0) {
      --info_.ActiveMsgs[hdr_.Board - 1];
    }
    hdr_.MsgAttr |= HudsonMsgAttr::kDeleted;
  }
  if (!WriteRecords(rec_, true)) {
    Unlock();
    status_ = MsgStatus::kWriteError;
    return false;
  }
  // rec_ and cur_num_ stay, so NextMsg() goes on with the message after the deleted one.
  found_ = false;
  if (!WriteInfoAndUnlock()) {
    status_ = 5;
    return false;
  }
  return true;
}

// Reads msginfo.bbs by name, so it works on a base that is not open and leaves info_ alone. An
// unreadable file counts as 0 messages.
uint32_t HudsonBase::GetMsgCount() {
  std::array<std::byte, kHudsonInfoSize> raw{};
  size_t got = 0;
  HudsonInfo info;
  if (ReadFileHead(FileName(kInfoName), raw.data(), raw.size(), &got) != 0 ||
      got != raw.size() || !DecodeHudsonInfo(raw, &info)) {
    return 0;
  }
  return board_ >= 1 ? info.ActiveMsgs[board_ - 1] : info.TotalMsgs;
}

void HudsonBase::CountMsgsPerBoard(std::array<uint16_t, kHudsonBoards>& counts) {
  counts.fill(0);
  // Uses its own read-only handle, so neither the index cache nor the current position changes.
  plat::File f;
  if (f.Open(FileName(kIdxName), plat::OpenMode::kReadOnly) != plat::kDosOk) return;
  std::vector<std::byte> raw(kIndexCacheSize * kHudsonIdxSize);
  for (int64_t at = 0;; at += static_cast<int64_t>(raw.size())) {
    size_t got = 0;
    if (f.ReadAt(at, raw.data(), raw.size(), &got) != plat::kDosOk || got < kHudsonIdxSize) break;
    for (size_t i = 0; i + kHudsonIdxSize <= got; i += kHudsonIdxSize) {
      HudsonIdx r;
      if (!DecodeHudsonIdx(std::span(raw).subspan(i, kHudsonIdxSize), &r)) continue;
      if (r.MsgNum == kHudsonDeletedNum || r.Board < 1 || r.Board > kHudsonBoards) continue;
      // Taking the maximum makes the result independent of the order of numbers in the index.
      counts[r.Board - 1] = std::max(counts[r.Board - 1], r.MsgNum);
    }
    if (got < raw.size()) break;
  }
  (void)f.Close();
}

// --- Last-read ---

void HudsonBase::ReadLastReadRecord(uint32_t user, HudsonLastRead& record) {
  // Zeroed first, so a missing file, a short file or a user above the limit reads as "nothing
  // read" on each board.
  record.fill(0);
  if (user > kMaxLastReadUser) return;
  std::array<std::byte, kHudsonLastReadSize> raw{};
  size_t got = 0;
  io_result_ = ReadFileAt(FileName(kLastReadName), raw.data(), raw.size(),
                          static_cast<int64_t>(user) * static_cast<int64_t>(kHudsonLastReadSize), &got);
  if (io_result_ != 0 || got != raw.size()) return;
  (void)DecodeHudsonLastRead(raw, &record);
}

uint32_t HudsonBase::GetLastRead(uint32_t user_key) {
  if (board_ < 1) return 0;
  HudsonLastRead rec;
  ReadLastReadRecord(user_key, rec);
  return rec[board_ - 1];
}

void HudsonBase::SetLastRead(uint32_t user_key, uint32_t number) {
  if (board_ < 1 || user_key > kMaxLastReadUser) return;
  int64_t at = static_cast<int64_t>(user_key) * static_cast<int64_t>(kHudsonLastReadSize);
  // The file must reach the end of this user's record before it can be rewritten: for user 3 that
  // is four records long.
  io_result_ = ZeroFillToSize(FileName(kLastReadName), at + static_cast<int64_t>(kHudsonLastReadSize));
  if (io_result_ != 0) return;
  HudsonLastRead rec;
  // One record holds all boards of a user, so it is read whole and written back with a single
  // entry changed.
  ReadLastReadRecord(user_key, rec);
  // Larger numbers are held at the 16-bit maximum: 70000 is stored as 65535.
  rec[board_ - 1] = static_cast<uint16_t>(std::min<uint32_t>(number, 0xFFFF));
  auto raw = EncodeHudsonLastRead(rec);
  io_result_ = WriteFileAt(FileName(kLastReadName), raw.data(), raw.size(), at);
}

// --- Repair after a kill ---

void HudsonBase::CutFiles(int64_t records, int64_t blocks, std::string& what) {
  struct Part {
    plat::File* file;
    int64_t size;
  };
  for (Part p : {Part{&idx_, records * kIdx}, Part{&toidx_, records * kToIdx},
                 Part{&hdr_file_, records * kHdr}, Part{&txt_, blocks * kBlock}}) {
    // Files are only ever shortened here, never extended. An earlier reason in what is kept, being
    // the more exact one.
    if (SizeOf(*p.file) > p.size) {
      if (what.empty()) what = "partial or unindexed records";
      (void)p.file->Truncate(p.size);
    }
  }
}

// Messages written whole whose counters a kill kept from being written:
// the records at the end numbered above HighMsg.
void HudsonBase::AdoptUncounted(int64_t records, std::string& what) {
  struct Found {
    HudsonHdr hdr;
    HudsonIdx idx;
  };
  std::vector<Found> found;
  // Walks back from the end and stops at the first record already counted. With HighMsg 40 and
  // final records 39, 40, 41, 42, it collects 42 and 41, and HighMsg becomes 42.
  for (int64_t r = records - 1; r >= 0; --r) {
    std::array<std::byte, kHudsonHdrSize> raw{};
    size_t got = 0;
    Found f;
    if (hdr_file_.ReadAt(r * kHdr, raw.data(), raw.size(), &got) != 0 || got != raw.size() ||
        !DecodeHudsonHdr(raw, &f.hdr) || f.hdr.MsgNum <= info_.HighMsg ||
        f.hdr.MsgNum >= kHudsonDeletedNum || !ReadIdx(r, &f.idx)) {
      break;
    }
    found.push_back(std::move(f));
  }
  for (const Found& f : found) {
    // Deleted messages raise HighMsg as well, so their numbers are not given out twice; only live
    // ones enter the counts.
    info_.HighMsg = std::max(info_.HighMsg, f.hdr.MsgNum);
    if (f.idx.MsgNum != kHudsonDeletedNum && f.hdr.Board >= 1 && f.hdr.Board <= kHudsonBoards) {
      ++info_.TotalMsgs;
      ++info_.ActiveMsgs[f.hdr.Board - 1];
    }
    what = "counters of a stored message";
  }
}

void HudsonBase::TrimAfterKill() {
  if (!LockAndReadInfo()) return;  // another writer is busy; nothing to repair now
  // A record is complete only if all three files hold it: with 9 index, 10 recipient and 10 header
  // records, 9 remain.
  int64_t records = std::min({SizeOf(idx_) / kIdx, SizeOf(toidx_) / kToIdx, SizeOf(hdr_file_) / kHdr});
  int64_t blocks = SizeOf(txt_) / kBlock;
  std::string what;
  // The last records must have their text wholly in msgtxt.bbs.
  while (records > 0) {
    std::array<std::byte, kHudsonHdrSize> raw{};
    size_t got = 0;
    HudsonHdr h;
    // A text from block 100 with 5 blocks needs 105; if only 103 exist, the record is dropped and
    // the one before it is tested. The first good record ends the check.
    if (hdr_file_.ReadAt((records - 1) * kHdr, raw.data(), raw.size(), &got) == 0 &&
        got == raw.size() && DecodeHudsonHdr(raw, &h) &&
        static_cast<int64_t>(h.StartBlock) + h.NumBlocks <= blocks) {
      break;
    }
    --records;
    what = "text past the end of msgtxt.bbs";
  }
  // Cutting comes before adopting, so that only records kept in all three files can be counted.
  // The cache is cleared as it may hold records just cut off.
  CutFiles(records, blocks, what);
  cache_.clear();
  HudsonInfo before = info_;
  AdoptUncounted(records, what);
  cache_.clear();
  if (what.empty()) {
    Unlock();
    return;
  }
  // The counters are written only if adopting changed them. Unlock() then covers the case without
  // a write and does nothing after one.
  bool ok = info_ == before || WriteInfoAndUnlock();
  Unlock();
  MsgLog(ok ? 1 : -1, "Hudson base " + path_ + " trimmed to its last whole message (" + what + ")", 1);
}
