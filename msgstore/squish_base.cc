/*
 * Keeps one message area on disk: messages are frames in a doubly linked chain inside .sqd, found
 * through fixed-size records in .sqi. Open reads the base header, opens the index, takes the lock
 * and trims what an interrupted write left; Close purges, flushes and releases. In between, pos_
 * selects an index position, LoadCurrentHeader turns it into frame_ and xmsg_, and ReadText needs
 * that load to have succeeded. StoreMsg fills xmsg_ through SetHeader and hands the text to
 * AppendFrame, which prefers a free frame to growing the file. base_ is the working copy of the
 * base header: Lock replaces it from disk, and Unlock writes it back after the index.
 */
#include "msgstore/squish_base.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "msgstore/byte_codec.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_log.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"

namespace plat = zelmor::platform;

namespace {

// One pair of the attribute mapping: flag is the bit in MsgHeader::Attributes, attr the bit in the
// stored XMSG. SetHeader and GetHeader walk the same table in opposite directions, so a new pair
// takes effect both ways.
struct AttrBit {
  uint32_t flag;
  uint32_t attr;
};

// Direct and Deleted have no Squish bit.
constexpr AttrBit kAttrBits[] = {
    {MsgFlags::Private, 0x1},
    {MsgFlags::Crash, 0x2},
    {MsgFlags::Received, 0x4},
    {MsgFlags::Sent, 0x8},
    {MsgFlags::FileAttach, 0x10},
    {MsgFlags::InTransit, 0x20},
    {MsgFlags::Orphan, 0x40},
    {MsgFlags::KillSent, 0x80},
    {MsgFlags::Local, 0x100},
    {MsgFlags::Hold, 0x200},
    {MsgFlags::FileRequest, 0x800},
    {MsgFlags::ReturnReceiptRequest, 0x1000},
    {MsgFlags::IsReturnReceipt, 0x2000},
    {MsgFlags::Scanned, SquishAttr::kScanned},
};

// Returned for the number or offset when pos_ is outside the index; MsgFound tests for it, so no
// message may carry this UMSGID.
constexpr uint32_t kNoNumber = 0xFFFFFFFF;
constexpr uint32_t kMaxFrameHeader = 1024;  // a larger sz_sqhdr is damage
// A text or control block claiming more than this is read only this far.
constexpr uint32_t kMaxControlRead = 65536;

// Fills a fixed character field. The zero fill clears what a longer earlier value left behind, and
// a max below N leaves at least one NUL at the end. Longer text is cut without an error.
template <size_t N>
void PutField(std::array<char, N>& field, std::string_view text, size_t max) {
  field.fill('\0');
  size_t n = std::min({text.size(), max, N});
  std::memcpy(field.data(), text.data(), n);
}

template <size_t N>
std::string FieldText(const std::array<char, N>& field, size_t max) {
  return FixedFieldText(field.data(), std::min(max, N));
}

std::string FtscDate(DateTimeRec dt) {
  // Years may come as an offset from 1900 or in full. 95 becomes 1995; 26 becomes 1926 and then,
  // being before 1980, 2026; 2026 passes through unchanged.
  if (dt.year < 1900) dt.year = static_cast<uint16_t>(dt.year + 1900);
  if (dt.year < 1980) dt.year = static_cast<uint16_t>(dt.year + 100);
  return FORMATTEDDATE(dt, "DD NNN YY  ") + FORMATTEDDATE(dt, "HH:II") + ":00";
}

// Every control line of the leading block ends with CR: a CR goes before
// each 0x01 that does not follow CR or LF.
std::string SplitControlLines(std::string_view block) {
  std::string out;
  out.reserve(block.size() + 16);
  for (size_t i = 0; i < block.size(); ++i) {
    // Two control lines run together, 0x01 "A" 0x01 "B", come out as 0x01 "A" CR 0x01 "B". The
    // first byte never gets a CR before it, so the block does not start with an empty line.
    if (block[i] == '\x01' && i > 0 && block[i - 1] != '\r' && block[i - 1] != '\n') {
      out += '\r';
    }
    out += block[i];
  }
  return out;
}

// Length of the leading run of control lines of a text.
size_t ControlBlockEnd(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] == '\x01') {
    size_t cr = text.find('\r', pos);
    // A control line without a CR runs to the end of the text, so the whole text then counts as
    // control lines. An LF after the CR belongs to the line: for 0x01 "PID: x" CR LF "Hello" the
    // result is 9, the index of the H.
    pos = cr == std::string_view::npos ? text.size() : cr + 1;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return pos;
}

}  // namespace

SquishBase::SquishBase() = default;

// Within the destructor this call resolves to SquishBase::Close, even for a derived object.
SquishBase::~SquishBase() { Close(); }

char SquishBase::GetBaseType() { return 'S'; }
uint16_t SquishBase::GetBoard() { return 0; }
uint32_t SquishBase::GetReplyTo() { return xmsg_.replyto; }
uint32_t SquishBase::GetFirstReply() { return xmsg_.replies[0]; }

std::string SquishBase::FileName(const char* ext) const {
  return path_ + "." + ext;
}

void SquishBase::SetPath(const std::string& path) {
  path_ = FULLPATHNAME(path);
  base_name_ = path_.substr(0, kBaseNameChars);
}

// Changes the name in memory and, on an open base, in base_ too. If this method took the lock, its
// Unlock writes the header at once; if the lock was already held, the name reaches the disk with
// the next header write.
void SquishBase::SetBaseName(const std::string& name) {
  base_name_ = name.substr(0, kBaseNameChars);
  if (!data_open_) return;
  bool was_locked = locked_;
  if (!was_locked && !Lock()) return;
  PutField(base_.base, base_name_, kBaseNameChars);
  if (!was_locked) {
    (void)Unlock();
  }
}

bool SquishBase::Exists() {
  plat::FileInfo info;
  return plat::GetFileInfo(FileName("sqd"), &info) == plat::kDosOk && !info.is_directory;
}

// --- Files, header and lock ---

int16_t SquishBase::OpenDataFile() {
  int err = plat::kDosAccessDenied;
  // err starts as access denied so that the first attempt runs. That error alone is retried, since
  // another program may hold the file for a moment; any other result ends the loop.
  for (int attempt = 0; attempt < kRetryCount && err == plat::kDosAccessDenied; ++attempt) {
    err = sqd_.Open(FileName("sqd"), plat::OpenMode::kReadWrite);
  }
  if (err != plat::kDosOk) return MsgStatus::kMissingOrLocked;
  data_open_ = true;
  std::array<std::byte, 2> raw{};
  size_t got = 0;
  if (sqd_.ReadAt(0, raw.data(), raw.size(), &got) != plat::kDosOk || got != 2) {
    return MsgStatus::kOpenFailed;
  }
  // The header begins with its own length, low byte first: bytes 00 01 give 256. A stored zero
  // stands for the default size.
  uint32_t len = static_cast<uint8_t>(raw[0]) | (static_cast<uint8_t>(raw[1]) << 8);
  if (len == 0) len = kSquishBaseHeaderSize;
  // Shorter than the fields it must hold is as unusable as too long.
  if (len > kSquishMaxBaseHeaderSize || len < kSquishBaseHeaderSize) {
    return SquishStatus::kBadHeaderSize;
  }
  // Frames start after the base header, so base_len_ is also the lowest valid frame offset, which
  // the later offset checks compare against.
  base_len_ = len;
  return ReadBaseHeader() ? MsgStatus::kOk : MsgStatus::kOpenFailed;
}

int16_t SquishBase::OpenIndexFile() {
  // A lost index over a base with messages is not silently replaced by an
  // empty one: that would drop every message from the area.
  if (!plat::PathExists(FileName("sqi")) && base_.num_msg > 0) {
    return MsgStatus::kOpenFailed;
  }
  // OpenDataFile has to run before this point, because the check above relies on the num_msg it
  // read. A failed Init drops the object again, so a non-null index_ means an index that was
  // initialised.
  index_ = std::make_unique<CachedRecordFile>();
  if (index_->Init(FileName("sqi"), static_cast<int>(kSquishIndexSize)) != 0) {
    index_.reset();
    return MsgStatus::kOpenFailed;
  }
  return MsgStatus::kOk;
}

bool SquishBase::ReadBaseHeader() {
  std::array<std::byte, kSquishBaseHeaderSize> raw{};
  size_t got = 0;
  io_result_ = sqd_.ReadAt(0, raw.data(), raw.size(), &got);
  if (io_result_ != plat::kDosOk || got != raw.size()) return false;
  // Decoded into a local first, so a failed read or decode leaves base_ as it was.
  SquishBaseHeader h;
  if (!DecodeSquishBaseHeader(raw, &h)) return false;
  base_ = h;
  return true;
}

bool SquishBase::WriteBaseHeader() {
  // Only the 256 bytes of known fields; a longer header keeps its tail.
  auto raw = EncodeSquishBaseHeader(base_);
  io_result_ = sqd_.WriteAt(0, raw.data(), raw.size());
  return io_result_ == plat::kDosOk;
}

// Locks the first byte of .sqd and reloads base_, since another program may have changed the
// counters and chains while the lock was free. Changes made to base_ without the lock are
// therefore lost here. There is no nesting count: a second call just returns true and one Unlock
// releases, so callers that must preserve the state note locked_ beforehand.
bool SquishBase::Lock() {
  if (locked_) return true;
  if (!data_open_) return false;
  if (LockFileRegionRetry(sqd_, 0, 1) != 0) return false;
  locked_ = true;
  // The free table describes the chain as it was under an earlier lock; FindFreeFrame builds it
  // anew when it is next needed.
  free_built_ = false;
  free_.clear();
  if (!ReadBaseHeader()) {
    (void)UnlockFileRegion(sqd_, 0, 1);
    locked_ = false;
    return false;
  }
  // Zero means the default frame header size. A larger size is accepted up to kMaxFrameHeader, and
  // frame_len_ then gives the distance from the start of a frame to its XMSG.
  uint32_t frame = base_.sz_sqhdr == 0 ? kSquishFrameHeaderSize : base_.sz_sqhdr;
  if (frame < kSquishFrameHeaderSize || frame > kMaxFrameHeader) {
    (void)UnlockFileRegion(sqd_, 0, 1);
    locked_ = false;
    status_ = SquishStatus::kBadHeaderSize;
    return false;
  }
  frame_len_ = frame;
  return true;
}

bool SquishBase::Unlock() {
  if (!locked_) return true;
  // The index goes out before the header, so the counters on disk do not run ahead of their
  // records. Both writes are tried even if the first fails, and the lock is released in either
  // case; the result reports a failure of either.
  bool ok = FlushIndex();
  ok = WriteBaseHeader() && ok;
  (void)UnlockFileRegion(sqd_, 0, 1);
  locked_ = false;
  return ok;
}

bool SquishBase::FlushIndex() {
  return index_ == nullptr || index_->Flush() == 0;
}

int16_t SquishBase::Open() {
  if (data_open_ || index_) Close();
  status_ = OpenDataFile();
  if (status_ == 0) status_ = OpenIndexFile();
  if (status_ == 0 && !Lock()) {
    // Lock sets its own status for a bad frame header size; that more exact code is kept, and the
    // general one is used only when none was set.
    status_ = status_ == 0 ? MsgStatus::kMissingOrLocked : status_;
  }
  if (status_ != 0) {
    int16_t keep = status_;
    // Closes without going through Unlock, so a failed open writes no base header.
    CloseFiles();
    DisposeIndex();
    status_ = keep;
    return status_;
  }
  pos_ = 0;
  loaded_ = false;
  // Needs the index open and the lock held, because it compares the two files and may rewrite
  // both.
  TrimAfterKill();
  return status_;
}

void SquishBase::CloseFiles() {
  if (sqd_.is_open()) (void)sqd_.Close();
  data_open_ = false;
  locked_ = false;
}

void SquishBase::DisposeIndex() {
  if (index_) (void)index_->Flush();
  index_.reset();
}

// The index is cut to num_msg while the lock is still held: cut after the
// unlock, it could lose a record another program has just appended.
int16_t SquishBase::Close() {
  int16_t result = 0;
  if (data_open_ && locked_) {
    // Purging comes first because it lowers num_msg, which then decides how many index records the
    // Truncate below keeps.
    Purge();
    if (!FlushIndex()) result = MsgStatus::kWriteError;
    if (index_) (void)index_->Truncate(base_.num_msg);
  }
  if (locked_ && !Unlock()) result = MsgStatus::kWriteError;
  if (sqd_.is_open() && sqd_.Close() != plat::kDosOk && result == 0) {
    result = MsgStatus::kWriteError;
  }
  data_open_ = false;
  locked_ = false;
  DisposeIndex();
  loaded_ = false;
  pos_ = 0;
  return result;
}

int16_t SquishBase::Erase() {
  // The base is closed before its files are removed. The result is that of Close; a file that
  // cannot be erased is not reported.
  int16_t result = Close();
  for (const char* ext : {"sqd", "sqi", "sql"}) (void)plat::EraseFile(FileName(ext));
  return result;
}

int16_t SquishBase::Create(uint16_t max_msgs, uint16_t keep_days) {
  // An open base is left untouched, and its current status is returned.
  if (data_open_) return status_;
  if (MsgBase::Create(max_msgs, keep_days) != 0) {
    status_ = MsgStatus::kCreateFailed;
    return status_;
  }
  SquishBaseHeader h;
  PutField(h.base, base_name_, kBaseNameChars);
  h.max_msg = max_msgs;
  h.keep_days = keep_days;
  auto raw = EncodeSquishBaseHeader(h);
  bool ok = true;
  for (const char* ext : {"sqd", "sqi", "sql"}) {
    plat::File f;
    ok = f.Open(FileName(ext), plat::OpenMode::kCreate) == plat::kDosOk;
    // The data file alone gets content, a base header with no messages; the index and last-read
    // files start empty, which agrees with it. The first failure ends the loop.
    if (ok && std::strcmp(ext, "sqd") == 0) {
      ok = f.Write(raw.data(), raw.size()) == plat::kDosOk;
    }
    if (f.is_open() && f.Close() != plat::kDosOk) ok = false;
    if (!ok) break;
  }
  if (!ok) {
    status_ = MsgStatus::kCreateFailed;
    return status_;
  }
  return Open();
}

uint32_t SquishBase::GetMsgCount() {
  // An open base answers from memory. A closed one is answered from the head of .sqd without
  // taking the lock, and a file that cannot be read or decoded counts as zero messages.
  if (data_open_) return base_.num_msg;
  std::array<std::byte, kSquishBaseHeaderSize> raw{};
  size_t got = 0;
  SquishBaseHeader h;
  if (ReadFileHead(FileName("sqd"), raw.data(), raw.size(), &got) != 0 ||
      got != raw.size() || !DecodeSquishBaseHeader(raw, &h)) {
    return 0;
  }
  return h.num_msg;
}

// uid is the number the next stored message will get, so the highest one given out is one less. It
// stays the same when that message is deleted.
uint32_t SquishBase::GetHighMsgNum() { return base_.uid > 0 ? base_.uid - 1 : 0; }

// --- Index and navigation ---

bool SquishBase::ReadIndex(uint32_t n, SquishIndexRecord* rec) {
  // Positions are 1-based and bounded by num_msg, not by the file's length, so records not yet
  // counted stay invisible. Positions 0 and num_msg + 1 both read as no message.
  if (!index_ || n < 1 || n > base_.num_msg) return false;
  std::array<std::byte, kSquishIndexSize> raw{};
  if (index_->ReadRecord(n, raw) != 0) return false;
  return DecodeSquishIndex(raw, rec);
}

bool SquishBase::WriteIndex(uint32_t n, const SquishIndexRecord& rec) {
  if (!index_) return false;
  auto raw = EncodeSquishIndex(rec);
  return index_->WriteRecord(n, raw) == 0;
}

uint32_t SquishBase::GetCurrentMsgNum() {
  SquishIndexRecord rec;
  return ReadIndex(pos_, &rec) ? rec.umsgid : kNoNumber;
}

uint32_t SquishBase::CurrentIndexOffset() {
  SquishIndexRecord rec;
  return ReadIndex(pos_, &rec) ? rec.ofs : kNoNumber;
}

uint32_t SquishBase::CurrentIndexHash() {
  SquishIndexRecord rec;
  return ReadIndex(pos_, &rec) ? rec.hash : 0;
}

void SquishBase::SeekMsg(uint32_t number) {
  loaded_ = false;
  // Walks from the first record to the first UMSGID that is not below number, which relies on
  // ascending order. With 3, 4 and 7 stored, seeking 5 stops at position 3, message 7; callers
  // wanting an exact match must compare. With no such record, or one that cannot be read, pos_
  // ends at num_msg + 1.
  for (pos_ = 1; pos_ <= base_.num_msg; ++pos_) {
    SquishIndexRecord rec;
    if (!ReadIndex(pos_, &rec)) break;
    if (rec.umsgid >= number) return;
  }
  pos_ = base_.num_msg + 1;
}

void SquishBase::NextMsg() {
  loaded_ = false;
  // Stops one past the last message, as PrevMsg stops at 0; from either end a single step the
  // other way is back on a message.
  if (pos_ <= base_.num_msg) ++pos_;
}

void SquishBase::PrevMsg() {
  loaded_ = false;
  if (pos_ > 0) --pos_;
}

bool SquishBase::MsgFound() { return GetCurrentMsgNum() != kNoNumber; }

// --- Frames ---

bool SquishBase::ReadFrameHeader(uint32_t offset, SquishFrameHeader* header) {
  std::array<std::byte, kSquishFrameHeaderSize> raw{};
  size_t got = 0;
  io_result_ = sqd_.ReadAt(offset, raw.data(), raw.size(), &got);
  if (io_result_ != plat::kDosOk || got != raw.size()) return false;
  // Checking the frame's id keeps a wrong offset from being taken for a frame and rewritten by the
  // link code.
  return DecodeSquishFrameHeader(raw, header) && header->IdOk();
}

bool SquishBase::WriteFrameHeader(uint32_t offset, const SquishFrameHeader& header) {
  auto raw = EncodeSquishFrameHeader(header);
  io_result_ = sqd_.WriteAt(offset, raw.data(), raw.size());
  return io_result_ == plat::kDosOk;
}

// Joins the two neighbours around the frame; at either end the matching chain end in base_ moves
// instead. The header passed in must hold the links as they are on disk. base_ changes in memory
// here, so the caller has to write the base header.
bool SquishBase::UnlinkFrame(const SquishFrameHeader& header) {
  SquishFrameHeader f;
  if (header.prev_frame != 0) {
    if (!ReadFrameHeader(header.prev_frame, &f)) return false;
    f.next_frame = header.next_frame;
    if (!WriteFrameHeader(header.prev_frame, f)) return false;
  } else {
    base_.begin_frame = header.next_frame;
  }
  if (header.next_frame != 0) {
    if (!ReadFrameHeader(header.next_frame, &f)) return false;
    f.prev_frame = header.prev_frame;
    if (!WriteFrameHeader(header.next_frame, f)) return false;
  } else {
    base_.last_frame = header.prev_frame;
  }
  return true;
}

void SquishBase::BuildFreeList() {
  free_.clear();
  // Set even when the chain turns out empty, so that later stores do not walk it again under the
  // same lock.
  free_built_ = true;
  uint32_t at = base_.free_frame;
  // The table holds at most kFreeTableSize frames; those further down the chain stay linked on
  // disk but are not offered.
  while (at != 0 && free_.size() < kFreeTableSize) {
    SquishFrameHeader f;
    // Only frames that really are free: a frame a kill left half taken
    // ends the walk instead of being handed out over a message.
    if (at < base_len_ || !ReadFrameHeader(at, &f) || f.frame_type != kSquishFrameFree) break;
    if (std::any_of(free_.begin(), free_.end(),
                    [at](const FreeEntry& e) { return e.offset == at; })) {
      break;  // a loop in the chain
    }
    free_.push_back(FreeEntry{at, f.frame_length});
    at = f.next_frame;
  }
}

bool SquishBase::TakeFreeFrame(const FreeEntry& entry) {
  SquishFrameHeader f, n;
  // The links are read afresh: the table keeps just offset and length, and the neighbours may have
  // changed since it was built.
  if (!ReadFrameHeader(entry.offset, &f)) return false;
  if (f.prev_frame != 0) {
    if (!ReadFrameHeader(f.prev_frame, &n)) return false;
    n.next_frame = f.next_frame;
    if (!WriteFrameHeader(f.prev_frame, n)) return false;
  } else {
    base_.free_frame = f.next_frame;
  }
  if (f.next_frame != 0) {
    if (!ReadFrameHeader(f.next_frame, &n)) return false;
    n.prev_frame = f.prev_frame;
    if (!WriteFrameHeader(f.next_frame, n)) return false;
  } else {
    base_.last_free_frame = f.prev_frame;
  }
  // Committed before the frame is overwritten: no free chain ever leads
  // into a live message.
  return WriteBaseHeader();
}

bool SquishBase::FindFreeFrame(uint32_t needed, uint32_t* offset, uint32_t* length) {
  if (!free_built_) BuildFreeList();
  auto best = free_.end();
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    // Best fit with a strict comparison. With free lengths 300, 500 and 400, a need of 350 picks
    // 400, and a need of 400 picks 500.
    if (it->length > needed && (best == free_.end() || it->length < best->length)) best = it;
  }
  if (best == free_.end()) return false;
  FreeEntry entry = *best;
  free_.erase(best);
  if (!TakeFreeFrame(entry)) {
    // The chain may be partly rewritten by now, so the table is no longer trusted and the next
    // search reads it again.
    free_built_ = false;
    return false;
  }
  *offset = entry.offset;
  *length = entry.length;
  return true;
}

// Appends the frame at the tail of the free chain, keeping its frame_length so the full room can
// be reused. The frame is written before the old tail points to it. The new chain ends are in
// base_ alone until the caller writes the base header.
bool SquishBase::AddToFreeChain(uint32_t offset, SquishFrameHeader frame) {
  frame.frame_type = kSquishFrameFree;
  frame.next_frame = 0;
  frame.prev_frame = base_.last_free_frame;
  if (!WriteFrameHeader(offset, frame)) return false;
  if (base_.last_free_frame != 0) {
    SquishFrameHeader last;
    if (!ReadFrameHeader(base_.last_free_frame, &last)) return false;
    last.next_frame = offset;
    if (!WriteFrameHeader(base_.last_free_frame, last)) return false;
  } else {
    base_.free_frame = offset;
  }
  base_.last_free_frame = offset;
  if (free_built_ && free_.size() < kFreeTableSize) {
    free_.push_back(FreeEntry{offset, frame.frame_length});
  }
  return true;
}

// --- Headers ---

void SquishBase::SetAttr(bool on, uint32_t mask) {
  xmsg_.attr = on ? (xmsg_.attr | mask) : (xmsg_.attr & ~mask);
}

void SquishBase::SetHeader(const MsgHeader& h) {
  // The attributes are rebuilt from the header given, so bits set earlier through SetAttr do not
  // survive this call.
  xmsg_.attr = 0;
  xmsg_.orig = h.OrigAddr;
  xmsg_.dest = h.DestAddr;
  PutField(xmsg_.from, h.FromName, 35);
  PutField(xmsg_.to, h.ToName, 35);
  PutField(xmsg_.subj, h.Subject, 72);
  xmsg_.date_written = ScomboFromDateTime(h.DateWritten);
  xmsg_.date_arrived = ScomboFromDateTime(h.DateProcessed);
  PutField(xmsg_.ftsc_date, FtscDate(h.DateWritten), 19);
  xmsg_.replyto = h.ReplyTo;
  // Zero clears the whole reply list. Any other number goes into the first empty slot unless it is
  // already listed: with 10 and 20 stored, 30 takes the third slot. When no slot is empty, the
  // list stays as it is.
  if (h.FirstReply == 0) {
    xmsg_.replies.fill(0);
    xmsg_.umsgid = 0;
  } else if (std::find(xmsg_.replies.begin(), xmsg_.replies.end(), h.FirstReply) ==
             xmsg_.replies.end()) {
    auto empty = std::find(xmsg_.replies.begin(), xmsg_.replies.end(), 0u);
    if (empty != xmsg_.replies.end()) *empty = h.FirstReply;
  }
  for (const AttrBit& b : kAttrBits) {
    if (h.Attributes & b.flag) xmsg_.attr |= b.attr;
  }
}

void SquishBase::GetHeader(MsgHeader& h) {
  h.OrigAddr = xmsg_.orig;
  h.DestAddr = xmsg_.dest;
  h.FromName = FieldText(xmsg_.from, 35);
  h.ToName = FieldText(xmsg_.to, 35);
  h.Subject = FieldText(xmsg_.subj, 72);
  h.DateWritten = DateTimeFromScombo(xmsg_.date_written);
  h.DateProcessed = DateTimeFromScombo(xmsg_.date_arrived);
  h.ReplyTo = xmsg_.replyto;
  h.FirstReply = xmsg_.replies[0];
  h.Attributes = 0;
  for (const AttrBit& b : kAttrBits) {
    if (xmsg_.attr & b.attr) h.Attributes |= b.flag;
  }
}

void SquishBase::LoadCurrentHeader() {
  loaded_ = false;
  SquishIndexRecord rec;
  if (!ReadIndex(pos_, &rec)) return;
  frame_ofs_ = rec.ofs;
  hash_ = rec.hash;
  // Frame header and XMSG are fetched in one read, sized by this base's own frame header length.
  std::vector<std::byte> raw(frame_len_ + kSquishXmsgSize);
  size_t got = 0;
  io_result_ = sqd_.ReadAt(rec.ofs, raw.data(), raw.size(), &got);
  SquishFrameHeader f;
  SquishXmsg x;
  // The order matters: f is decoded before its fields are tested, and msg_length is known to cover
  // the XMSG before that size is subtracted, so the unsigned subtraction cannot wrap. ReadText
  // relies on these checks for its own arithmetic.
  if (io_result_ != plat::kDosOk || got != raw.size() || rec.ofs < base_len_ ||
      !DecodeSquishFrameHeader(raw, &f) || !f.IdOk() ||
      f.frame_type != kSquishFrameNormal || f.msg_length < kSquishXmsgSize ||
      f.clen > f.msg_length - kSquishXmsgSize ||
      !DecodeSquishXmsg(std::span(raw).subspan(frame_len_), &x)) {
    status_ = MsgStatus::kReadError;
    return;
  }
  // frame_ and xmsg_ are replaced together once all checks have passed. After a failure loaded_
  // stays false, which stops ReadText and UpdateHeader from using them.
  frame_ = f;
  xmsg_ = x;
  loaded_ = true;
}

void SquishBase::ReadText(MEMMSG* msg) {
  if (msg == nullptr || !msg->has_buffer() || !loaded_) return;
  uint32_t clen = std::min(frame_.clen, kMaxControlRead);
  // msg_length covers the XMSG, the control block and the text, so the text is what remains. The
  // read below is limited to the buffer's capacity whatever the frame claims.
  uint32_t body = frame_.msg_length - kSquishXmsgSize - frame_.clen;
  size_t want = clen + std::min<size_t>(body, msg->capacity());
  std::string raw(want, '\0');
  size_t got = 0;
  int64_t at = static_cast<int64_t>(frame_ofs_) + frame_len_ + kSquishXmsgSize;
  io_result_ = sqd_.ReadAt(at, raw.data(), want, &got);
  if (io_result_ != plat::kDosOk) {
    status_ = MsgStatus::kReadError;
    return;
  }
  // A short read is accepted; the views below are cut to what really arrived.
  raw.resize(got);
  std::string_view all(raw);
  std::string_view control = all.substr(0, std::min<size_t>(clen, all.size()));
  std::string_view text = all.substr(control.size());
  // When clen was cut, the rest of the control block is skipped.
  if (frame_.clen > clen) text = std::string_view();
  text = text.substr(0, text.find('\0'));
  std::string out;
  // Control lines can stand in the separate block or at the head of the text itself. AppendFrame
  // stores the text in one piece, so such messages take the second branch. Both deliver control
  // lines first, each ended by CR, and then the text.
  if (!control.empty()) {
    out = SplitControlLines(control.substr(0, control.find('\0')));
    if (!out.empty() && out.back() != '\r') out += '\r';
    out += text;
  } else {
    size_t end = ControlBlockEnd(text);
    out = SplitControlLines(text.substr(0, end));
    out += text.substr(end);
  }
  msg->SetText(out);
  msg->SetCursor(0);
}

// --- Writing ---

bool SquishBase::WriteFrame(uint32_t offset, const SquishFrameHeader& frame,
                            std::string_view text) {
  std::vector<std::byte> raw;
  raw.reserve(frame_len_ + kSquishXmsgSize + text.size() + 1);
  auto head = EncodeSquishFrameHeader(frame);
  raw.insert(raw.end(), head.begin(), head.end());
  // Pads with zeros when this base's frame header is longer than the known fields, so the XMSG
  // starts at frame_len_, where LoadCurrentHeader looks for it.
  raw.resize(frame_len_, std::byte{0});
  auto x = EncodeSquishXmsg(xmsg_);
  raw.insert(raw.end(), x.begin(), x.end());
  auto t = AsBytes(text);
  raw.insert(raw.end(), t.begin(), t.end());
  raw.push_back(std::byte{0});
  io_result_ = sqd_.WriteAt(offset, raw.data(), raw.size());
  return io_result_ == plat::kDosOk;
}

// Under the lock: the frame, the link to it, its index record, then the
// base header.
int16_t SquishBase::AppendFrame(std::string_view text) {
  // The extra byte is the NUL that WriteFrame puts after the text: 100 bytes of text need
  // kSquishXmsgSize + 101. The frame header is not part of this length.
  uint32_t needed = static_cast<uint32_t>(text.size() + kSquishXmsgSize + 1);
  SquishBaseHeader before = base_;
  uint32_t offset = 0, length = 0;
  bool reused = FindFreeFrame(needed, &offset, &length);
  if (!reused) {
    offset = base_.end_frame;
    length = needed;
    if (offset < base_len_ ||
        static_cast<uint64_t>(offset) + frame_len_ + needed > 0x7FFFFFFFu) {
      return MsgStatus::kWriteError;
    }
  }
  // A later failure restores before. With the old chain ends in it, the free chain would lead back
  // to a frame already taken.
  before.free_frame = base_.free_frame;  // the taking is committed already
  before.last_free_frame = base_.last_free_frame;
  SquishFrameHeader frame;
  frame.prev_frame = base_.last_frame;
  // A reused frame keeps its full length, so the spare room is not lost when it is freed again;
  // msg_length tells how much of it is in use.
  frame.frame_length = length;
  frame.msg_length = needed;
  bool ok = WriteFrame(offset, frame, text);
  if (ok && base_.last_frame != 0) {
    SquishFrameHeader prev;
    ok = ReadFrameHeader(base_.last_frame, &prev);
    prev.next_frame = offset;
    ok = ok && WriteFrameHeader(base_.last_frame, prev);
  } else if (ok) {
    base_.begin_frame = offset;
  }
  base_.last_frame = offset;
  if (!reused) base_.end_frame = offset + frame_len_ + needed;
  // The current uid becomes the UMSGID, and the counters rise only after the record is flushed.
  // With num_msg 3 and uid 8, record 4 gets UMSGID 8, then num_msg is 4 and uid 9.
  SquishIndexRecord rec{offset, base_.uid, HashName(FieldText(xmsg_.to, 35))};
  ok = ok && WriteIndex(base_.num_msg + 1, rec) && FlushIndex();
  if (!ok) {
    base_ = before;
    return MsgStatus::kWriteError;
  }
  ++base_.num_msg;
  ++base_.uid;
  base_.high_msg = base_.num_msg;
  // The stored message becomes the current one, so it can be read back without a seek.
  pos_ = base_.num_msg;
  frame_ = frame;
  frame_ofs_ = offset;
  hash_ = rec.hash;
  loaded_ = true;
  if (!WriteBaseHeader()) {
    base_ = before;
    return MsgStatus::kWriteError;
  }
  return MsgStatus::kOk;
}

int16_t SquishBase::StoreMsg(MEMMSG* msg) {
  if (msg == nullptr || !msg->has_buffer()) {
    status_ = MsgStatus::kWriteError;  // nothing stored is no success
    return status_;
  }
  if ((!data_open_ || !index_) && Open() != 0) return status_;
  // Open leaves the lock held until Close, so this normally finds it taken. If it was released in
  // between, it is taken for this one store and given back afterwards.
  bool was_locked = locked_;
  if (!was_locked && !Lock()) {
    status_ = SquishStatus::kLockFailed;
    return status_;
  }
  xmsg_ = SquishXmsg{};  // nothing of a message read before carries over
  SetHeader(msg->header());
  status_ = AppendFrame(msg->text());
  if (!was_locked) (void)Unlock();
  return status_;
}

bool SquishBase::UpdateHeader(uint32_t number, const MsgHeader& header) {
  SeekMsg(number);
  // SeekMsg may stop at the next higher number, so the exact number is checked before anything is
  // overwritten.
  if (!MsgFound() || GetCurrentMsgNum() != number) return false;
  // Loading first supplies frame_ofs_ and the stored XMSG, whose fields that SetHeader does not
  // touch are written back unchanged.
  LoadCurrentHeader();
  if (!loaded_) return false;
  if (!Lock()) {
    status_ = MsgStatus::kMissingOrLocked;
    return false;
  }
  SetHeader(header);
  auto x = EncodeSquishXmsg(xmsg_);
  // The XMSG has a fixed size, so it is overwritten in place; the text and the frame's links stay
  // as they are.
  io_result_ = sqd_.WriteAt(static_cast<int64_t>(frame_ofs_) + frame_len_, x.data(), x.size());
  SquishIndexRecord rec;
  bool ok = io_result_ == plat::kDosOk && ReadIndex(pos_, &rec);
  if (ok) {
    // A received message gets hash 0, so its index record no longer matches the addressee's name.
    rec.hash = (header.Attributes & MsgFlags::Received) ? 0 : HashName(FieldText(xmsg_.to, 35));
    ok = WriteIndex(pos_, rec) && FlushIndex();
    hash_ = rec.hash;
  }
  if (!ok) status_ = MsgStatus::kWriteError;
  return ok;
}

// The index record goes first (committed with the counters), so no index
// record ever leads to a freed frame; the frame is then moved to the free
// chain.
bool SquishBase::DeleteAt(uint32_t position) {
  SquishIndexRecord rec;
  SquishFrameHeader frame;
  if (!ReadIndex(position, &rec) || rec.ofs < base_len_ || !ReadFrameHeader(rec.ofs, &frame) ||
      frame.frame_type != kSquishFrameNormal) {
    status_ = MsgStatus::kReadError;
    return false;
  }
  // Closes the gap by moving each later record down one place. Deleting position 2 of 4 copies
  // record 3 to 2 and record 4 to 3; the old record 4 remains until the Truncate below, and
  // num_msg is 3 by then.
  for (uint32_t k = position; k < base_.num_msg; ++k) {
    SquishIndexRecord next;
    if (!ReadIndex(k + 1, &next) || !WriteIndex(k, next)) return false;
  }
  if (!FlushIndex()) return false;
  --base_.num_msg;
  base_.high_msg = base_.num_msg;
  if (!WriteBaseHeader()) return false;
  (void)index_->Truncate(base_.num_msg);
  // The header read at the start still holds the right links, since the steps in between touched
  // the index and the counters but no frame.
  bool ok = UnlinkFrame(frame) && AddToFreeChain(rec.ofs, frame);
  ok = WriteBaseHeader() && ok;
  // Deleting the current message leaves pos_ on the one that followed it; pos_ is pulled back only
  // if it now lies beyond one past the end.
  if (pos_ > base_.num_msg + 1) pos_ = base_.num_msg + 1;
  loaded_ = false;
  return ok;
}

bool SquishBase::DeleteMsg(uint32_t number) {
  // Cleared so that a code set by DeleteAt can be told from none. A number that is not found
  // returns false with status 0.
  status_ = 0;
  if (!data_open_ || !Lock()) {
    status_ = MsgStatus::kMissingOrLocked;
    return false;
  }
  for (uint32_t k = 1; k <= base_.num_msg; ++k) {
    SquishIndexRecord rec;
    if (!ReadIndex(k, &rec)) break;
    if (rec.umsgid == number) {
      bool ok = DeleteAt(k);
      if (!ok && status_ == 0) status_ = MsgStatus::kWriteError;
      return ok;
    }
  }
  return false;
}

void SquishBase::Purge() {
  if (!index_) {
    status_ = SquishStatus::kNoIndex;
    return;
  }
  // A max_msg of 0 means no limit. The first skip_msg messages are exempt, so a limit that does
  // not exceed them leaves nothing to do. With max_msg 100, skip_msg 10 and 103 messages, position
  // 11 is deleted three times.
  if (base_.max_msg == 0 || base_.max_msg <= base_.skip_msg) return;
  while (base_.num_msg > base_.max_msg) {
    // A message that cannot be removed ends the purge instead of looping.
    if (!DeleteAt(base_.skip_msg + 1)) break;
  }
}

// --- Last-read ---

uint32_t SquishBase::GetLastRead(uint32_t user_key) {
  if (user_key > kMaxLastReadUser) return 0;
  std::array<std::byte, 4> raw{};
  size_t got = 0;
  // Records are 4 bytes each, indexed by user key: user 3 is at bytes 12 to 15. A missing or too
  // short file reads as 0, nothing read yet.
  io_result_ = ReadFileAt(FileName("sql"), raw.data(), raw.size(),
                          static_cast<int64_t>(user_key) * 4, &got);
  if (io_result_ != 0 || got != raw.size()) return 0;
  ByteReader r(raw);
  uint32_t value = 0;
  return r.ReadU32(&value) ? value : 0;
}

void SquishBase::SetLastRead(uint32_t user_key, uint32_t number) {
  if (user_key > kMaxLastReadUser) return;
  int64_t at = static_cast<int64_t>(user_key) * 4;
  // The size asked for ends with this user's record: for user 3, at is 12 and the size is 16.
  io_result_ = ZeroFillToSize(FileName("sql"), at + 4);
  if (io_result_ != 0) return;
  std::vector<std::byte> raw;
  ByteWriter w(&raw);
  w.PutU32(number);
  io_result_ = WriteFileAt(FileName("sql"), raw.data(), raw.size(), at);
}

// --- Repair after a kill ---

void SquishBase::TrimAfterKill() {
  // Names the damage for the log and doubles as the flag that something must be written; if
  // several kinds are found, the last one is reported.
  std::string what;
  int64_t size = 0;
  if (sqd_.Size(&size) != plat::kDosOk) return;
  uint32_t records = index_->RecordCount();
  int64_t sqi_size = 0;
  plat::FileInfo info;
  if (plat::GetFileInfo(FileName("sqi"), &info) == plat::kDosOk) sqi_size = info.size;
  // With 12-byte records a file of 40 bytes leaves 4 over, the start of a record that was never
  // finished.
  if (sqi_size % static_cast<int64_t>(kSquishIndexSize) != 0) what = "partial index record";
  if (records > base_.num_msg) what = "index records not counted";
  if (records < base_.num_msg) {
    // A message without an index record cannot be reached, so the count follows the index down;
    // extra records are cut off by the Truncate below instead.
    base_.num_msg = records;
    what = "message count past the index";
  }
  // Index records at the end whose frame is not wholly in .sqd.
  while (base_.num_msg > 0) {
    // Works back from the end until a record points to a readable frame that fits in the file,
    // message included. Earlier records are not examined.
    SquishIndexRecord rec;
    SquishFrameHeader f;
    bool whole = ReadIndex(base_.num_msg, &rec) && rec.ofs >= base_len_ &&
                 ReadFrameHeader(rec.ofs, &f) &&
                 static_cast<int64_t>(rec.ofs) + frame_len_ + f.msg_length <= size;
    if (whole) break;
    --base_.num_msg;
    what = "index past the end of the data file";
  }
  // A kill inside a deletion can leave the last record twice.
  SquishIndexRecord a, b;
  // Two records with the same offset name one frame. DeleteAt leaves this when it stops after
  // shifting the records but before the file is cut.
  if (base_.num_msg >= 2 && ReadIndex(base_.num_msg, &a) && ReadIndex(base_.num_msg - 1, &b) &&
      a.ofs == b.ofs) {
    --base_.num_msg;
    what = "index record twice";
  }
  SquishFrameHeader last;
  // AppendFrame links the old last frame to the new one before the base header is committed. If it
  // stops in between, last_frame still names the old frame, whose link must be cleared to end the
  // chain there.
  if (base_.last_frame != 0 && ReadFrameHeader(base_.last_frame, &last) &&
      last.next_frame != 0) {
    last.next_frame = 0;
    if (WriteFrameHeader(base_.last_frame, last)) what = "link to an unfinished frame";
  }
  if (what.empty()) return;
  base_.high_msg = base_.num_msg;
  (void)index_->Truncate(base_.num_msg);
  bool ok = WriteBaseHeader();
  MsgLog(ok ? 1 : -1,
         "Squish base " + path_ + " trimmed to its last whole message (" + what + ")", 1);
}
