/*
 * Keeps messages as fixed-size header records plus a text file, and works on one decoded record,
 * record_, at the cursor current_. SeekMsg, NextMsg and PrevMsg only move the cursor;
 * LoadCurrentHeader must then fill record_ before GetHeader, ReadText or StatusBitsSet speak of
 * that message. StoreMsg and UpdateHeader go the other way, from a MsgHeader through SetHeader
 * into record_ and out to the file. status_ holds the outcome for callers, io_result_ the error
 * number behind it.
 */
#include "msgstore/hdr_dat_base.h"

#include <algorithm>
#include <cstring>

#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_log.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"

namespace plat = zelmor::platform;

namespace {

// Set by ReadText itself and not returned by a file call: the text offset of the record does not
// lie inside ".dat", or that file is not open.
constexpr int kIoBadTextOffset = 400;
constexpr int16_t kResultNotOpen = 9;
constexpr int16_t kResultNoBuffer = 8;
constexpr uint16_t kFts1Sent = 0x0008;

}  // namespace

HdrDatBase::HdrDatBase() = default;

HdrDatBase::~HdrDatBase() { Close(); }

char HdrDatBase::GetBaseType() { return 'R'; }
uint32_t HdrDatBase::GetReplyTo() { return record_.ReplyTo; }
uint32_t HdrDatBase::GetFirstReply() { return 0; }
uint32_t HdrDatBase::GetCurrentMsgNum() { return static_cast<uint32_t>(current_); }
uint32_t HdrDatBase::GetCurrentMsgId() { return GetCurrentMsgNum(); }
// No range check is made, and found_ and record_ keep what they had.
void HdrDatBase::SetCurrentMsgNum(uint32_t number) { current_ = number; }
bool HdrDatBase::MsgFound() { return found_; }
uint32_t HdrDatBase::GetLastRead(uint32_t) { return 0; }
void HdrDatBase::SetLastRead(uint32_t, uint32_t) {}

// Judges the record loaded last, not necessarily the one under the cursor.
bool HdrDatBase::StatusBitsSet() const {
  return (record_.Status & HdrDatStatus::kDeleted) || (record_.Attribute & kFts1Sent);
}

std::string HdrDatBase::FileName(const char* ext) const { return path_ + "." + ext; }

// Looks for ".hdr" only and does not count a directory of that name; Open asks for ".dat" as well.
bool HdrDatBase::Exists() {
  plat::FileInfo info;
  return !path_.empty() && plat::GetFileInfo(FileName("hdr"), &info) == plat::kDosOk &&
         !info.is_directory;
}

int16_t HdrDatBase::Open() {
  if (open_) Close();
  status_ = MsgStatus::kOk;
  current_ = 0;
  found_ = false;
  if (!Exists() || !plat::PathExists(FileName("dat"))) {
    status_ = MsgStatus::kOpenFailed;
    return status_;
  }
  io_result_ = hdr_.Open(FileName("hdr"), plat::OpenMode::kReadWrite);
  if (io_result_ == plat::kDosOk) {
    io_result_ = dat_.Open(FileName("dat"), plat::OpenMode::kReadWrite);
  }
  if (io_result_ != plat::kDosOk) {
    // Close looks at each file handle and not at open_, so it also gives back ".hdr" when only
    // ".dat" failed to open.
    Close();
    status_ = MsgStatus::kOpenFailed;
    return status_;
  }
  open_ = true;
  TrimPartialRecord();
  return status_;
}

void HdrDatBase::TrimPartialRecord() {
  int64_t size = 0;
  if (hdr_.Size(&size) != plat::kDosOk) return;
  // Integer division rounds down to whole records: with 325-byte records, 700 bytes give 2
  // records, and the file is cut to 650. If the cut fails, it is logged and the base stays open;
  // RecordCount rounds the same way, so the rest is never counted as a message.
  int64_t whole = size / static_cast<int64_t>(kHdrDatRecordSize) *
                  static_cast<int64_t>(kHdrDatRecordSize);
  if (whole == size) return;
  int err = hdr_.Truncate(whole);
  MsgLog(err == 0 ? 1 : -1,
         "message base " + FileName("hdr") +
             " trimmed to its last whole message (partial header record)",
         1);
}

int16_t HdrDatBase::Close() {
  if (hdr_.is_open()) (void)hdr_.Close();
  if (dat_.is_open()) (void)dat_.Close();
  open_ = false;
  return 0;
}

int16_t HdrDatBase::Erase() {
  // The handles are given up before the files are erased.
  int16_t result = Close();
  (void)plat::EraseFile(FileName("hdr"));
  (void)plat::EraseFile(FileName("dat"));
  return result;
}

int16_t HdrDatBase::Create(uint16_t max_msgs, uint16_t keep_days) {
  if (path_.empty() || MsgBase::Create(max_msgs, keep_days) != 0) {
    status_ = MsgStatus::kCreateFailed;
    return status_;
  }
  Close();
  // Files already there are kept: creating never wipes messages.
  for (const char* ext : {"hdr", "dat"}) {
    // Opened and closed at once, just to make the file exist; Open below then takes the lasting
    // handles.
    plat::File f;
    if (f.Open(FileName(ext), plat::OpenMode::kOpenOrCreate) != plat::kDosOk ||
        f.Close() != plat::kDosOk) {
      status_ = MsgStatus::kCreateFailed;
      return status_;
    }
  }
  return Open();
}

// Asks for the file size on each call, so a record just appended counts at once. It also works on
// a closed base, by name; there a missing file (-1) counts as no messages.
int64_t HdrDatBase::RecordCount() {
  int64_t size = 0;
  if (open_) {
    if (hdr_.Size(&size) != plat::kDosOk) return 0;
  } else {
    size = path_.empty() ? -1 : GetFileSize(FileName("hdr"));
    if (size < 0) return 0;
  }
  return size / static_cast<int64_t>(kHdrDatRecordSize);
}

uint32_t HdrDatBase::GetHighMsgNum() { return static_cast<uint32_t>(RecordCount()); }
uint32_t HdrDatBase::GetMsgCount() { return static_cast<uint32_t>(RecordCount()); }

// Steps to the place before the wanted message and lets NextMsg do the range check; 0 is taken as
// 1. With 3 messages, SeekMsg(5) leaves the cursor at 4 and found_ false, and PrevMsg then arrives
// at message 3.
void HdrDatBase::SeekMsg(uint32_t number) {
  current_ = static_cast<int64_t>(number == 0 ? 1 : number) - 1;
  NextMsg();
}

void HdrDatBase::NextMsg() {
  if (current_ < RecordCount()) {
    ++current_;
    found_ = true;
  } else {
    found_ = false;
  }
}

void HdrDatBase::PrevMsg() {
  if (current_ > 0) --current_;
  // Also after NextMsg ran past the end: the record reached is a message.
  found_ = current_ > 0 && current_ <= RecordCount();
}

void HdrDatBase::LoadCurrentHeader() {
  status_ = MsgStatus::kOk;
  // Outside the stored range nothing is read: record_ keeps its old content and status_ stays kOk.
  if (current_ < 1 || current_ > RecordCount()) return;
  std::array<std::byte, kHdrDatRecordSize> raw{};
  size_t got = 0;
  // Numbers start at 1 and offsets at 0, so message 3 is read from 2 * 325 = 650.
  io_result_ = hdr_.ReadAt((current_ - 1) * static_cast<int64_t>(kHdrDatRecordSize),
                           raw.data(), raw.size(), &got);
  // A short read is an error too, since half a record cannot be decoded.
  if (io_result_ != plat::kDosOk || got != raw.size() ||
      !DecodeHdrDatRecord(raw, &record_)) {
    status_ = MsgStatus::kReadError;
  }
}

void HdrDatBase::GetHeader(MsgHeader& h) {
  h.OrigAddr = record_.Orig;
  h.DestAddr = record_.Dest;
  h.FromName = PascalText(record_.From);
  h.ToName = PascalText(record_.To);
  h.Subject = PascalText(record_.Subject);
  // Bits 0..13 of the word are those of FTS-0001; Sent also means Scanned.
  h.Attributes = MsgFlagsFromFts1(record_.Attribute, false);
  // Deletion is kept in the Status field and not in the attribute word, so it is merged in
  // separately.
  if (record_.Status & HdrDatStatus::kDeleted) {
    h.Attributes |= MsgFlags::Deleted | MsgFlags::Scanned;
  }
}

void HdrDatBase::SetHeader(const MsgHeader& h) {
  // Status is rebuilt from zero, so a flag missing in h is cleared. TextOffset and TextLength are
  // not touched, which lets UpdateHeader rewrite a header that still points at its text.
  record_.Status = 0;
  record_.Attribute = Fts1FromMsgFlags(h.Attributes, false);
  SetPascalText(record_.From, h.FromName);
  SetPascalText(record_.From2, h.FromName);
  SetPascalText(record_.To, h.ToName);
  SetPascalText(record_.To2, h.ToName);
  record_.Orig = h.OrigAddr;
  record_.Dest = h.DestAddr;
  SetPascalText(record_.Subject, h.Subject);
  if (h.Attributes & MsgFlags::Deleted) record_.Status |= HdrDatStatus::kDeleted;
  if (h.Attributes & MsgFlags::Sent) record_.Status |= HdrDatStatus::kSent;
  if (h.Kind == kKindNetmail) record_.Status |= HdrDatStatus::kNetmail;
}

void HdrDatBase::ReadText(MEMMSG* msg) {
  if (msg == nullptr || !msg->has_buffer()) return;
  int64_t size = 0;
  // An offset equal to the file size is refused as well, because no byte of text could follow it.
  if (!dat_.is_open() || dat_.Size(&size) != plat::kDosOk ||
      static_cast<int64_t>(record_.TextOffset) >= size ||
      record_.TextOffset > 0x7FFFFFFFu) {
    io_result_ = kIoBadTextOffset;
    status_ = MsgStatus::kReadError;
    return;
  }
  // A text longer than the caller's buffer is cut to its capacity.
  size_t want = std::min<size_t>(record_.TextLength, msg->capacity());
  size_t got = 0;
  io_result_ = dat_.ReadAt(record_.TextOffset, msg->MsgTxt(), want, &got);
  // After a failed read the message gets an empty text instead of a partly filled buffer.
  if (io_result_ != plat::kDosOk) got = 0;
  // A stored text may end with its NUL; the text never holds one.
  const void* nul = std::memchr(msg->MsgTxt(), 0, got);
  if (nul != nullptr) got = static_cast<size_t>(static_cast<const char*>(nul) - msg->MsgTxt());
  msg->SetTextLength(got);
}

int16_t HdrDatBase::StoreMsg(MEMMSG* msg) {
  if (msg == nullptr) return 0;
  if (!open_) return kResultNotOpen;
  if (!msg->has_buffer()) return kResultNoBuffer;
  status_ = MsgStatus::kOk;
  // The text and one more byte: a CR that closes an open last line, else
  // the NUL.
  std::string bytes(msg->text());
  // "AB" is stored as "AB" and CR, while "AB" with its CR gets a NUL behind it, which ReadText
  // drops again. A text of one byte or none gets the NUL too.
  bytes += (bytes.size() > 1 && bytes.back() != '\r') ? '\r' : '\0';
  // Starts from a blank record, so that nothing of a message loaded earlier, such as its ReplyTo,
  // gets into the new one.
  record_ = HdrDatRecord{};
  SetHeader(msg->header());
  int64_t dat_size = 0, count = RecordCount();
  io_result_ = dat_.Size(&dat_size);
  // TextLength has 16 bits, so text and closing byte may take 65535 bytes together. The end of
  // ".dat" is held to 0x7FFFFFFF, in line with the offsets ReadText accepts.
  if (io_result_ == 0 && (bytes.size() > 0xFFFF ||
                          dat_size + static_cast<int64_t>(bytes.size()) > 0x7FFFFFFFLL)) {
    io_result_ = plat::kDosDiskFull;  // beyond what the record can point at
  }
  if (io_result_ == 0) {
    record_.TextOffset = static_cast<uint32_t>(dat_size);
    record_.TextLength = static_cast<uint16_t>(bytes.size());
    io_result_ = dat_.WriteAt(dat_size, bytes.data(), bytes.size());
  }
  if (io_result_ == 0) {
    auto raw = EncodeHdrDatRecord(record_);
    // Only this write makes the message count. If it fails, the text already in ".dat" is left
    // without a record pointing at it.
    io_result_ = hdr_.WriteAt(count * static_cast<int64_t>(kHdrDatRecordSize), raw.data(),
                              raw.size());
  }
  if (io_result_ != 0) {
    status_ = MsgStatus::kWriteError;  // the DOS error stays in last_io_result()
    return status_;
  }
  // The cursor moves to the new message, and record_ already holds its header.
  current_ = count + 1;
  found_ = true;
  return 0;
}

bool HdrDatBase::UpdateHeader(uint32_t number, const MsgHeader& header) {
  // The number goes to the base class only; the write below uses the cursor current_.
  if (!MsgBase::UpdateHeader(number, header)) return false;
  if (current_ < 1 || current_ > RecordCount()) return true;
  // A record that could not be read is never written back.
  if (status_ != 0) return true;
  SetHeader(header);
  auto raw = EncodeHdrDatRecord(record_);
  io_result_ = hdr_.WriteAt((current_ - 1) * static_cast<int64_t>(kHdrDatRecordSize),
                            raw.data(), raw.size());
  if (io_result_ != plat::kDosOk) status_ = MsgStatus::kWriteError;
  return true;
}
