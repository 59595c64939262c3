/*
 * Keeps the messages of one board in two files: fixed-size header records in one, the texts they
 * point to by offset and length in the other. A message number is the 1-based position of its
 * header record. SetPath and SetBoard choose the files, Open readies them, and the seek methods
 * move current_; LoadCurrentHeader then fills header_, on which GetHeader and ReadText work.
 * StoreMsg goes the other way, appending the text, then the header, then updating files shared by
 * the boards. Outcomes are left in status_, and file errors in io_result_.
 */
#include "msgstore/ezycom_base.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "msgstore/byte_codec.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_log.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"

namespace plat = zelmor::platform;

namespace {

constexpr char kCr = '\r';
// A CR with its high bit set (0x0D + 0x80). It marks a break made by wrapping, where kCr marks the
// real end of a line.
constexpr char kSoftBreak = static_cast<char>(0x8D);
// This and the next two are put into io_result_ by this class itself, when a check fails before
// any file call is made.
constexpr int kIoBadTextStart = 400;
constexpr int kIoNoBoard = 7;
constexpr int kIoNoHeaderFile = 9;
// Each unmark moves the rest of the text down by one, so this bounds the work on one message;
// marks beyond the limit stay in the text.
constexpr int kMaxSeenByUnmarks = 2000;

// Shared by every EzycomBase in the process. While it is empty, each base looks for the last-read
// file in its own path.
std::string g_lastread_dir;
int64_t g_lastread_record = kEzycomLastCombRecordSize;

struct NetBit {
  uint8_t bit;
  uint32_t flag;
};
// Read in both directions, by GetHeader and by SetHeader, so one entry here covers loading and
// storing a flag.
constexpr NetBit kNetBits[] = {
    {EzyNetAttr::kKillSent, MsgFlags::KillSent},
    {EzyNetAttr::kSent, MsgFlags::Sent},
    {EzyNetAttr::kFileAttach, MsgFlags::FileAttach},
    {EzyNetAttr::kCrash, MsgFlags::Crash},
    {EzyNetAttr::kFileRequest, MsgFlags::FileRequest},
    {EzyNetAttr::kReturnReceiptRequest, MsgFlags::ReturnReceiptRequest},
    {EzyNetAttr::kIsReturnReceipt, MsgFlags::IsReturnReceipt},
};
// The two pending bits are not listed, because they stand for the absence of Scanned and depend on
// the message kind; GetHeader and SetHeader treat them separately.
constexpr NetBit kMsgBits[] = {
    {EzyMsgAttr::kDeleted, MsgFlags::Deleted},
    {EzyMsgAttr::kPrivate, MsgFlags::Private},
    {EzyMsgAttr::kReceived, MsgFlags::Received},
    {EzyMsgAttr::kLocal, MsgFlags::Local},
};

std::string Digits5(uint16_t board) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%05u", static_cast<unsigned>(board));
  return buf;
}

// A year below 1900 is taken as counted from 1900, and a result before 1980 is moved on a century:
// 95 becomes 1995, 24 becomes 1924 and then 2024.
void FixYear(DateTimeRec& dt) {
  if (dt.year < 1900) {
    dt.year = static_cast<uint16_t>(dt.year + 1900);
    if (dt.year < 1980) dt.year = static_cast<uint16_t>(dt.year + 100);
  }
}

// Removes the 0x01 that marks a stored SEEN-BY line as a control line.
size_t UnmarkSeenBy(char* text, size_t length) {
  static constexpr std::string_view kSeenBy = "\x01SEEN-BY:";
  std::string_view view(text, length);
  int removed = 0;
  size_t at = view.find(kSeenBy);
  while (at != std::string_view::npos && removed < kMaxSeenByUnmarks) {
    std::memmove(text + at, text + at + 1, length - at - 1);
    --length;
    ++removed;
    view = std::string_view(text, length);
    // The search goes on from the place of the removed mark, so text already looked at is not
    // scanned again.
    at = view.find(kSeenBy, at);
  }
  return length;
}

}  // namespace

void EzycomBase::SetLastReadSource(const std::string& system_dir, int64_t record_size) {
  g_lastread_dir = system_dir.empty() ? std::string() : NormalizeDirectory(system_dir);
  g_lastread_record = record_size > 0 ? record_size : kEzycomLastCombRecordSize;
}

EzycomBase::EzycomBase() = default;

EzycomBase::~EzycomBase() { Close(); }

char EzycomBase::GetBaseType() { return 'E'; }
uint16_t EzycomBase::GetBoard() { return board_; }
uint32_t EzycomBase::GetReplyTo() { return header_.ReplyTo; }
uint32_t EzycomBase::GetFirstReply() { return header_.SeeAlso; }
uint32_t EzycomBase::GetCurrentMsgNum() { return static_cast<uint32_t>(current_); }
uint32_t EzycomBase::GetCurrentMsgId() { return GetCurrentMsgNum(); }
// Sets the position without checking it or touching found_; LoadCurrentHeader and UpdateHeader
// test the range before they use it.
void EzycomBase::SetCurrentMsgNum(uint32_t number) { current_ = number; }
bool EzycomBase::MsgFound() { return found_; }
bool EzycomBase::FalseStub() const { return false; }
bool EzycomBase::TestNetAttrBit5() const { return header_.NetAttr & 0x20; }
bool EzycomBase::TestNetAttrBit7() const { return header_.NetAttr & 0x80; }
bool EzycomBase::IsFileRequest() const { return header_.NetAttr & EzyNetAttr::kFileRequest; }
bool EzycomBase::TestMsgAttrBit4() const { return header_.MsgAttr & EzyMsgAttr::kReceived; }

// True when there is nothing to export: the message is deleted, or neither pending bit is set.
// UpdateBookkeeping flags the board for export when this is false.
bool EzycomBase::TestMsgAttrForExport() const {
  return (header_.MsgAttr & EzyMsgAttr::kDeleted) ||
         !(header_.MsgAttr & (EzyMsgAttr::kNetPending | EzyMsgAttr::kEchoPending));
}

// Files that are open stay open under the old path, so call this before Open.
void EzycomBase::SetPath(const std::string& path) {
  path_ = NormalizeDirectory(path);
  if (board_ != 0) area_dir_ = AreaDirectory(board_);
}

// A hundred boards share a directory: 1 to 100 give area1, 101 gives area2. Board 0 has to be
// caught first, as -1 / 100 is 0 and it would land in area1 too. The separator is copied from the
// end of path_ to match its style.
std::string EzycomBase::AreaDirectory(uint16_t board) const {
  if (board == 0) return {};
  char sep = path_.empty() ? '\\' : path_.back();
  return path_ + "area" + std::to_string((board - 1) / 100 + 1) + sep;
}

// Choosing the current board again keeps the files and the position. A real change resets both,
// and reopens only if the base was open; a failure of that shows in status_.
void EzycomBase::SetBoard(uint16_t board) {
  if (board == board_ && board != 0) return;
  bool was_open = open_;
  if (was_open) Close();
  board_ = board;
  area_dir_ = AreaDirectory(board);
  current_ = 0;
  found_ = false;
  if (was_open) (void)Open();
}

std::string EzycomBase::HeaderFileName() const {
  return area_dir_ + "mh" + Digits5(board_) + ".bbs";
}

std::string EzycomBase::TextFileName() const {
  return area_dir_ + "mt" + Digits5(board_) + ".bbs";
}

std::string EzycomBase::SharedFileName(const char* name) const { return path_ + name; }

// The header file alone decides, and a directory of that name does not count. AnyFileExists also
// finds a text file left without its header file.
bool EzycomBase::Exists() {
  if (board_ == 0) return false;
  plat::FileInfo info;
  return plat::GetFileInfo(HeaderFileName(), &info) == plat::kDosOk && !info.is_directory;
}

bool EzycomBase::AnyFileExists() {
  if (board_ == 0) return false;
  return Exists() || plat::PathExists(TextFileName());
}

int16_t EzycomBase::Open() {
  if (open_) Close();
  status_ = MsgStatus::kOk;
  current_ = 0;
  found_ = false;
  if (board_ == 0) {
    io_result_ = kIoNoBoard;
    status_ = MsgStatus::kOpenFailed;
    return status_;
  }
  if (!Exists()) {
    io_result_ = kIoNoHeaderFile;
    status_ = MsgStatus::kOpenFailed;
    return status_;
  }
  io_result_ = mh_.Open(HeaderFileName(), plat::OpenMode::kReadWrite);
  if (io_result_ == plat::kDosOk) {
    // Read-only is enough here, because AppendText writes through a handle of its own.
    io_result_ = mt_.Open(TextFileName(), plat::OpenMode::kReadOnly);
  }
  if (io_result_ != plat::kDosOk) {
    // The header file may be open already when the text file fails, so it is released here. Close
    // leaves io_result_ alone, and the error survives.
    Close();
    status_ = MsgStatus::kOpenFailed;
    return status_;
  }
  open_ = true;
  TrimPartialRecord();
  return status_;
}

// A header record cut off by a killed writer is removed; the records
// before it are whole messages.
void EzycomBase::TrimPartialRecord() {
  int64_t size = 0;
  if (mh_.Size(&size) != plat::kDosOk) return;
  // The division rounds down, so two and a half records give the size of two. If the cut fails,
  // that is logged and Open still succeeds, since RecordCount ignores the partial record as well.
  int64_t whole = size / static_cast<int64_t>(kEzycomHeaderSize) *
                  static_cast<int64_t>(kEzycomHeaderSize);
  if (whole == size) return;
  int err = mh_.Truncate(whole);
  MsgLog(err == 0 ? 1 : -1,
         "Ezycom base " + HeaderFileName() +
             " trimmed to its last whole message (partial message header)",
         1);
}

// Goes by the state of each file rather than by open_, which is still false when Open gives up
// halfway. It may be called at any time, also twice.
int16_t EzycomBase::Close() {
  if (mh_.is_open()) (void)mh_.Close();
  if (mt_.is_open()) (void)mt_.Close();
  open_ = false;
  return 0;
}

int16_t EzycomBase::Erase() {
  int16_t result = Close();
  if (board_ != 0) {
    (void)plat::EraseFile(HeaderFileName());
    (void)plat::EraseFile(TextFileName());
  }
  return result;
}

int16_t EzycomBase::Create(uint16_t max_msgs, uint16_t keep_days) {
  if (board_ == 0 || MsgBase::Create(max_msgs, keep_days) != 0 || !MakePath(area_dir_)) {
    status_ = MsgStatus::kCreateFailed;
    return status_;
  }
  Close();
  // Existing board files are kept: creating never wipes messages.
  bool ok = true;
  for (const std::string& name : {HeaderFileName(), TextFileName()}) {
    plat::File f;
    if (f.Open(name, plat::OpenMode::kOpenOrCreate) != plat::kDosOk ||
        f.Close() != plat::kDosOk) {
      ok = false;
    }
  }
  struct Shared {
    const char* name;
    int64_t size;
  };
  // These files serve all boards, so they are made only when missing. The first starts empty
  // because entries are appended to it; the other three are indexed by board number and therefore
  // start at full size, filled with zeros.
  for (const Shared& s : {Shared{"msgfast.bbs", 0},
                          Shared{"msgexprt.bbs", kEzycomExportFileSize},
                          Shared{"msgcount.bbs", kEzycomCountFileSize},
                          Shared{"msgreply.bbs", kEzycomReplyFileSize}}) {
    std::string name = SharedFileName(s.name);
    if (!plat::PathExists(name)) (void)ZeroFillToSize(name, s.size);
  }
  if (!ok) {
    status_ = MsgStatus::kCreateFailed;
    return status_;
  }
  return Open();
}

// Asks for the file size on each call, so records appended by another program are counted too.
// When the base is closed the size is looked up by name. A failure counts as no messages.
int64_t EzycomBase::RecordCount() {
  int64_t size = 0;
  if (open_) {
    if (mh_.Size(&size) != plat::kDosOk) return 0;
  } else {
    if (board_ == 0) return 0;
    size = GetFileSize(HeaderFileName());
    if (size < 0) return 0;
  }
  return size / static_cast<int64_t>(kEzycomHeaderSize);
}

uint32_t EzycomBase::GetHighMsgNum() { return static_cast<uint32_t>(RecordCount()); }
uint32_t EzycomBase::GetMsgCount() { return static_cast<uint32_t>(RecordCount()); }

// Steps to the place before the wanted number and lets NextMsg do the check. Number 0 is treated
// as 1. With three records, SeekMsg(3) goes from 2 to 3 and is found, while SeekMsg(5) leaves
// current_ at 4 and found_ false.
void EzycomBase::SeekMsg(uint32_t number) {
  current_ = static_cast<int64_t>(number == 0 ? 1 : number) - 1;
  NextMsg();
}

// At the last record the position stays where it is and only found_ drops to false.
void EzycomBase::NextMsg() {
  if (current_ < RecordCount()) {
    ++current_;
    found_ = true;
  } else {
    found_ = false;
  }
}

void EzycomBase::PrevMsg() {
  if (current_ > 0) --current_;
  // Also after NextMsg ran past the end: the record reached is a message.
  found_ = current_ > 0 && current_ <= RecordCount();
}

void EzycomBase::LoadCurrentHeader() {
  status_ = MsgStatus::kOk;
  // Outside the range header_ keeps its earlier content and status_ stays kOk, so callers have to
  // look at MsgFound first.
  if (current_ < 1 || current_ > RecordCount()) return;
  std::array<std::byte, kEzycomHeaderSize> raw{};
  size_t got = 0;
  io_result_ = mh_.ReadAt((current_ - 1) * static_cast<int64_t>(kEzycomHeaderSize),
                          raw.data(), raw.size(), &got);
  if (io_result_ != plat::kDosOk || got != raw.size() ||
      !DecodeEzycomHeader(raw, &header_)) {
    status_ = MsgStatus::kReadError;
  }
}

void EzycomBase::GetHeader(MsgHeader& h) {
  h.Attributes = 0;
  h.OrigAddr = header_.Orig;
  h.DestAddr = header_.Dest;
  h.FromName = header_.FromName;
  h.ToName = header_.ToName;
  h.Subject = header_.Subject;
  UnpackFileTime(header_.Posted, h.DateWritten);
  UnpackFileTime(header_.Received, h.DateProcessed);
  FixYear(h.DateWritten);
  FixYear(h.DateProcessed);
  h.FirstReply = header_.SeeAlso;
  h.ReplyTo = header_.ReplyTo;
  for (const NetBit& b : kMsgBits) {
    if (header_.MsgAttr & b.bit) h.Attributes |= b.flag;
  }
  if (!(header_.MsgAttr & (EzyMsgAttr::kNetPending | EzyMsgAttr::kEchoPending))) {
    h.Attributes |= MsgFlags::Scanned;
  }
  for (const NetBit& b : kNetBits) {
    if (header_.NetAttr & b.bit) h.Attributes |= b.flag;
  }
  if (IsFileRequest()) h.Attributes |= MsgFlags::FileRequest;
  // The record tells the kind: net attributes are stored for netmail only,
  // and an unexported message carries the pending bit of its kind. The
  // kind decides what SetHeader stores again, so a read netmail keeps its
  // net attributes through UpdateHeader.
  const bool net_pending = header_.MsgAttr & EzyMsgAttr::kNetPending;
  const bool echo_pending = header_.MsgAttr & EzyMsgAttr::kEchoPending;
  // With no net attributes and with both pending bits or neither, h.Kind stays as the caller
  // passed it. Both bits are what SetHeader writes for an unscanned message that is neither
  // netmail nor echomail.
  if (header_.NetAttr != 0 || (net_pending && !echo_pending)) {
    h.Kind = kKindNetmail;
  } else if (echo_pending && !net_pending) {
    h.Kind = kKindEchomail;
  }
}

// Rebuilds the record from h but leaves TextStart and TextLength alone. UpdateHeader relies on
// this: the rewritten record still points to its stored text.
void EzycomBase::SetHeader(const MsgHeader& h) {
  header_.MsgAttr = 0;
  header_.NetAttr = 0;
  header_.Posted = PackFileTime(h.DateWritten);
  header_.Received = PackFileTime(h.DateProcessed);
  header_.Dest = h.DestAddr;
  header_.Orig = h.OrigAddr;
  header_.ToName = h.ToName.substr(0, kEzycomToMax);
  header_.FromName = h.FromName.substr(0, kEzycomFromMax);
  header_.Subject = h.Subject.substr(0, kEzycomSubjectMax);
  header_.ReplyTo = static_cast<uint16_t>(h.ReplyTo);
  header_.SeeAlso = static_cast<uint16_t>(h.FirstReply);
  for (const NetBit& b : kMsgBits) {
    if (h.Attributes & b.flag) header_.MsgAttr |= b.bit;
  }
  if (!(h.Attributes & MsgFlags::Scanned)) {
    if (h.Kind == kKindNetmail) {
      header_.MsgAttr |= EzyMsgAttr::kNetPending;
    } else if (h.Kind == kKindEchomail) {
      header_.MsgAttr |= EzyMsgAttr::kEchoPending;
    } else {
      header_.MsgAttr |= EzyMsgAttr::kNetPending | EzyMsgAttr::kEchoPending;
    }
  }
  if (h.Kind == kKindNetmail) {
    for (const NetBit& b : kNetBits) {
      if (h.Attributes & b.flag) header_.NetAttr |= b.bit;
    }
  }
}

void EzycomBase::ReadText(MEMMSG* msg) {
  if (msg == nullptr || !msg->has_buffer()) return;
  int64_t size = 0;
  // The header must have been loaded before. An offset at or beyond the end of the text file, or
  // above 2^31 - 1, is refused before anything is read, and the buffer is left as it was.
  if (!mt_.is_open() || mt_.Size(&size) != plat::kDosOk ||
      static_cast<int64_t>(header_.TextStart) >= size ||
      header_.TextStart > 0x7FFFFFFFu) {
    io_result_ = kIoBadTextStart;
    status_ = MsgStatus::kReadError;
    return;
  }
  // A text longer than the buffer is cut to its capacity.
  size_t want = std::min<size_t>(header_.TextLength, msg->capacity());
  size_t got = 0;
  io_result_ = mt_.ReadAt(header_.TextStart, msg->MsgTxt(), want, &got);
  if (io_result_ != plat::kDosOk) got = 0;
  // The stored text ends with its NUL; the text never holds one.
  const void* nul = std::memchr(msg->MsgTxt(), 0, got);
  if (nul != nullptr) got = static_cast<size_t>(static_cast<const char*>(nul) - msg->MsgTxt());
  got = UnmarkSeenBy(msg->MsgTxt(), got);
  // The bytes were written straight into the buffer, so the length has to be set afterwards, when
  // the NUL and the removed marks are accounted for.
  msg->SetTextLength(got);
}

// Head (AREA and control lines) unchanged, then the body wrapped at 79:
// CR after a line that ended, 0x8D after a wrapped one; SEEN-BY lines
// become control lines; one NUL at the end.
std::string EzycomBase::BuildStoredText(MEMMSG* msg) {
  std::string_view text = msg->text();
  // The loop reads on from the body start found here. The limit keeps substr within the text.
  size_t body = std::min(msg->SeekBodyStart(), text.size());
  std::string out(text.substr(0, body));
  std::string line;
  while (!msg->AtEnd()) {
    msg->ReadWrappedLineKeepBlank(line, kWrapWidth);
    if (line.starts_with("SEEN-BY:")) out += '\x01';
    out += line;
    // The last line gets a CR even when the text ended without one, so a soft break is always
    // followed by more text.
    out += (msg->LineOpen() && !msg->AtEnd()) ? kSoftBreak : kCr;
  }
  out += '\0';
  return out;
}

// Appends the stored text under the text file's retrying open; the I/O
// result.
int EzycomBase::AppendText(const std::string& bytes) {
  FileVar mt;
  if (!AssignFileChecked(mt, TextFileName()) || !ResetFileRetry(mt)) return 5;
  int64_t size = 0;
  int err = mt.file.Size(&size);
  // Keeps the end of the file within 2^31 - 1, so that ReadText will accept the offset of each
  // text stored here.
  if (err == 0 && size + static_cast<int64_t>(bytes.size()) > 0x7FFFFFFFLL) {
    err = plat::kDosDiskFull;
  }
  if (err == 0) {
    // The place of the text is known only now, which is why StoreMsg encodes the header after this
    // call. The closing NUL is counted in TextLength.
    header_.TextStart = static_cast<uint32_t>(size);
    header_.TextLength = static_cast<uint32_t>(bytes.size());
    err = mt.file.WriteAt(size, bytes.data(), bytes.size());
  }
  int close_err = mt.file.Close();
  // A failed write outranks a failed close, but a failed close alone still counts as an error.
  return err != 0 ? err : close_err;
}

int16_t EzycomBase::StoreMsg(MEMMSG* msg) {
  if (msg == nullptr || !msg->has_buffer()) return 0;
  if (board_ == 0) return 10;
  if (!open_ && Open() != 0) {
    status_ = MsgStatus::kWriteError;
    return status_;
  }
  status_ = MsgStatus::kOk;
  int64_t count = RecordCount();
  if (count >= kMaxMessages) {
    // A further number would not fit the 16-bit bookkeeping records.
    status_ = MsgStatus::kWriteError;
    return status_;
  }
  header_ = EzycomHeader{};
  SetHeader(msg->header());
  // The text goes first: if the header cannot be written, unreferenced bytes remain in the text
  // file, but no record points to a text that is not there.
  io_result_ = AppendText(BuildStoredText(msg));
  if (io_result_ == 0) {
    auto raw = EncodeEzycomHeader(header_);
    io_result_ = mh_.WriteAt(count * static_cast<int64_t>(kEzycomHeaderSize), raw.data(),
                             raw.size());
  }
  if (io_result_ != 0) {
    status_ = MsgStatus::kWriteError;  // the DOS error stays in last_io_result()
    return status_;
  }
  current_ = count + 1;
  found_ = true;
  UpdateBookkeeping();
  return 0;
}

// The BBS's records of the new message; failures here are ignored.
void EzycomBase::UpdateBookkeeping() {
  auto open = [this](FileVar& f, const char* name) {
    return AssignFileChecked(f, SharedFileName(name)) && ResetFileRetry(f);
  };
  // Board 1 has slot 0. The slot is a byte offset in msgexprt.bbs and msgreply.bbs, and counts
  // two-byte words in msgcount.bbs.
  const int64_t slot = board_ - 1;
  // Only a message not yet received gets an entry in msgfast.bbs, which ties the recipient's key
  // to the board and message number.
  if (!TestMsgAttrBit4()) {
    FileVar f;
    int64_t size = 0;
    if (open(f, "msgfast.bbs") && f.file.Size(&size) == 0) {
      auto raw = EncodeEzycomFast(
          {EzycomRecipientKey(header_.ToName), board_, static_cast<uint16_t>(current_)});
      (void)f.file.WriteAt(size, raw.data(), raw.size());
    }
  }
  const uint8_t one = 1;
  if (!TestMsgAttrForExport()) {
    FileVar f;
    if (open(f, "msgexprt.bbs")) (void)f.file.WriteAt(slot, &one, 1);
  }
  {
    FileVar f;
    if (open(f, "msgreply.bbs")) (void)f.file.WriteAt(slot, &one, 1);
  }
  FileVar f;
  if (!open(f, "msgcount.bbs")) return;
  uint8_t raw[2] = {0, 0};
  size_t got = 0;
  if (f.file.ReadAt(slot * 2, raw, 2, &got) != 0 || got != 2) raw[0] = raw[1] = 0;
  // The count is stored low byte first: FF 00 is 255 and becomes 256, written as 00 01. A word
  // that could not be read counts as 0, so the message becomes the first.
  uint16_t count = static_cast<uint16_t>((raw[0] | (raw[1] << 8)) + 1);
  raw[0] = static_cast<uint8_t>(count);
  raw[1] = static_cast<uint8_t>(count >> 8);
  (void)f.file.WriteAt(slot * 2, raw, 2);
}

bool EzycomBase::UpdateHeader(uint32_t number, const MsgHeader& header) {
  if (!MsgBase::UpdateHeader(number, header)) return false;
  if (current_ < 1 || current_ > RecordCount()) return true;
  // A header that could not be read is never written back.
  if (status_ != 0) return true;
  // header_ still carries the text offset and length read from this record, which SetHeader
  // preserves. A failed write shows in status_, while the result stays true.
  SetHeader(header);
  auto raw = EncodeEzycomHeader(header_);
  io_result_ = mh_.WriteAt((current_ - 1) * static_cast<int64_t>(kEzycomHeaderSize),
                           raw.data(), raw.size());
  if (io_result_ != plat::kDosOk) status_ = MsgStatus::kWriteError;
  return true;
}

uint32_t EzycomBase::GetLastRead(uint32_t user_key) {
  std::string dir = g_lastread_dir.empty() ? path_ : g_lastread_dir;
  // Each user has one record and each board one word in it. The key is widened before the
  // multiplication, so a large key does not overflow 32 bits.
  int64_t at = static_cast<int64_t>(user_key) * g_lastread_record +
               2 * static_cast<int64_t>(EzycomLastReadWordIndex(board_));
  uint8_t raw[2] = {0, 0};
  size_t got = 0;
  io_result_ = ReadFileAt(dir + "lastcomb.bbs", raw, 2, at, &got);
  // A user whose record lies beyond the end of the file reads short and counts as having read
  // nothing.
  if (io_result_ != 0 || got != 2) return 0;
  uint16_t word = static_cast<uint16_t>(raw[0] | (raw[1] << 8));
  // A word of 0 is a board never read, not message 0xFFFFFFFF.
  return word == 0 ? 0 : word - 1u;
}

void EzycomBase::SetLastRead(uint32_t user_key, uint32_t number) {
  std::string dir = g_lastread_dir.empty() ? path_ : g_lastread_dir;
  FileVar f;
  if (!AssignFileChecked(f, dir + "lastcomb.bbs") || !ResetFileRetry(f)) return;
  int64_t at = static_cast<int64_t>(user_key) * g_lastread_record +
               2 * static_cast<int64_t>(EzycomLastReadWordIndex(board_));
  // The word holds the number plus one, which GetLastRead takes off again: 300 is stored as 301,
  // bytes 2D 01. This keeps 0 free for a board never read.
  uint16_t word = static_cast<uint16_t>(number + 1);
  const uint8_t raw[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
  io_result_ = f.file.WriteAt(at, raw, 2);
}
