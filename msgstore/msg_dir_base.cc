#include "msgstore/msg_dir_base.h"

#include <algorithm>
#include <cstring>

#include "msgstore/byte_codec.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "msgstore/pkt_base.h"
#include "platform/dir_scan.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_ops.h"

namespace plat = zelmor::platform;

namespace {

constexpr uint16_t kHoldCrash = 0x0202;

DateTimeRec Now() {
  DateTimeRec dt{};
  GETACTDATETIME16(dt);
  return dt;
}

// The number of a "<n>.msg" name; false for any other name.
bool NumberOfName(const std::string& name, int32_t* number) {
  if (name.size() <= 4) return false;
  std::string stem = name.substr(0, name.size() - 4);
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".msg" || stem.empty() || stem.size() > 9) return false;
  int32_t v = 0;
  for (char c : stem) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v <= 0) return false;
  *number = v;
  return true;
}

template <size_t N>
void PutField(const std::string& s, std::array<char, N>& field) {
  // Zero-terminated when shorter than the field, else cut to it.
  field.fill(0);
  std::memcpy(field.data(), s.data(), std::min(s.size(), N));
}

}  // namespace

MsgDirBase::MsgDirBase() = default;
MsgDirBase::~MsgDirBase() = default;

char MsgDirBase::GetBaseType() { return 'N'; }

void MsgDirBase::SetPath(const std::string& path) {
  path_ = NormalizeDirectory(path);
}

std::string MsgDirBase::MsgFileName(int32_t number) const {
  return path_ + std::to_string(number) + ".msg";
}

bool MsgDirBase::Exists() { return !path_.empty() && plat::IsDirectory(path_); }

int16_t MsgDirBase::Open() {
  status_ = 0;
  if (Exists()) {
    ScanMsgNumbers();
  } else {
    status_ = MsgStatus::kNoDirectory;
  }
  return status_;
}

int16_t MsgDirBase::Create(uint16_t max_msgs, uint16_t keep_days) {
  if (Exists()) {
    status_ = 0;
    return 0;
  }
  status_ = MsgBase::Create(max_msgs, keep_days);
  return status_;
}

int16_t MsgDirBase::Erase() {
  int16_t result = Close();
  for (int32_t n : ScanNumbers()) (void)plat::EraseFile(MsgFileName(n));
  (void)plat::EraseFile(path_ + "lastread");
  bitmap_.reset();
  high_list_.clear();
  return result;
}

std::vector<int32_t> MsgDirBase::ScanNumbers() const {
  std::vector<int32_t> numbers;
  plat::ScanResult scan = plat::ScanDirectory(path_ + "*.msg", 0);
  for (const plat::DirEntry& e : scan.entries) {
    int32_t n = 0;
    if (NumberOfName(e.name, &n)) numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

void MsgDirBase::ScanMsgNumbers() {
  bitmap_.reset();
  high_list_.clear();
  for (int32_t n : ScanNumbers()) {
    if (n > kBitmapMax) {
      high_numbers_ = true;
      high_list_.push_back(n);
    } else {
      bitmap_.set(static_cast<size_t>(n));
    }
  }
}

bool MsgDirBase::MsgExists(int32_t number) {
  if (number <= 0) return false;
  if (number <= kBitmapMax) return bitmap_.test(static_cast<size_t>(number));
  return plat::PathExists(MsgFileName(number));
}

uint32_t MsgDirBase::GetHighMsgNum() {
  if (high_numbers_) {
    std::vector<int32_t> all = ScanNumbers();
    return all.empty() ? 0 : static_cast<uint32_t>(all.back());
  }
  for (int32_t n = kBitmapMax; n > 0; --n) {
    if (bitmap_.test(static_cast<size_t>(n))) return static_cast<uint32_t>(n);
  }
  return 0;
}

uint32_t MsgDirBase::GetLowMsgNum() {
  std::vector<int32_t> all = ScanNumbers();
  return all.empty() ? 2147483647u : static_cast<uint32_t>(all.front());
}

uint32_t MsgDirBase::GetMsgCount() {
  size_t count = bitmap_.count();
  if (high_numbers_) count += high_list_.size();
  return static_cast<uint32_t>(count);
}

void MsgDirBase::SetCurrent(int32_t number) {
  if (MsgExists(number)) {
    current_ = number;
    current_name_ = MsgFileName(number);
    found_ = true;
  } else {
    current_ = 0;
    found_ = false;
  }
}

void MsgDirBase::SeekMsg(uint32_t number) {
  current_ = static_cast<int32_t>(std::min<uint32_t>(number, kNumberLimit)) - 1;
  NextMsg();
}

void MsgDirBase::NextMsg() {
  int32_t n = current_ + 1;
  while (n <= kBitmapMax && !MsgExists(n)) ++n;
  if (n > kBitmapMax) {
    // Above the bitmap: the next number of the sorted scan, not a walk
    // through every number.
    auto it = std::lower_bound(high_list_.begin(), high_list_.end(), n);
    while (it != high_list_.end() && !MsgExists(*it)) ++it;
    if (it == high_list_.end()) {
      current_ = 0;
      found_ = false;
      return;
    }
    n = *it;
  }
  SetCurrent(n);
}

void MsgDirBase::PrevMsg() {
  int32_t n = current_ - 1;
  if (n > kBitmapMax) {
    auto it = std::lower_bound(high_list_.begin(), high_list_.end(), n + 1);
    while (it != high_list_.begin()) {
      --it;
      if (MsgExists(*it)) {
        SetCurrent(*it);
        return;
      }
    }
    n = kBitmapMax;
  }
  while (n > 0 && !MsgExists(n)) --n;
  SetCurrent(n);
}

bool MsgDirBase::MsgFound() { return found_ && current_ != 0; }
uint32_t MsgDirBase::GetCurrentMsgNum() { return static_cast<uint32_t>(current_); }
void MsgDirBase::SetCost(uint16_t cost) { cost_ = cost; header_.cost = cost; }
bool MsgDirBase::AuditFlag() const { return header_.Attribute & 0x4000; }

void MsgDirBase::ReadHeader(MEMMSG* msg) {
  status_ = 0;
  if (msg == nullptr) return;
  msg->Clear(kKindNetmail);
  cost_ = 0;
  plat::File f;
  int err = f.Open(current_name_, plat::OpenMode::kReadOnly);
  if (err != plat::kDosOk) {
    status_ = (err == plat::kDosAccessDenied || err == plat::kDosSharingViolation)
                  ? MsgStatus::kMissingOrLocked
                  : MsgStatus::kReadError;
    return;
  }
  std::array<std::byte, kMsgFileHeaderSize> raw{};
  size_t got = 0;
  if (f.Read(raw.data(), raw.size(), &got) != plat::kDosOk || got != raw.size() ||
      !DecodeMsgFileHeader(raw, &header_)) {
    status_ = MsgStatus::kReadError;
    int64_t size = -1;
    if (f.Size(&size) == plat::kDosOk && size == 0) {
      (void)f.Close();
      (void)plat::EraseFile(current_name_);
    }
    return;
  }
  if (msg->has_buffer()) {
    size_t text = 0;
    err = f.Read(msg->MsgTxt(), msg->capacity(), &text);
    if (err != plat::kDosOk) {
      status_ = static_cast<int16_t>(-err);
      return;
    }
    // The text ends at its NUL; a text stored without one keeps all its
    // bytes.
    const void* nul = std::memchr(msg->MsgTxt(), 0, text);
    if (nul != nullptr) text = static_cast<size_t>(static_cast<const char*>(nul) - msg->MsgTxt());
    msg->SetTextLength(text);
    msg->SetCursor(0);
  }
  (void)f.Close();
  GetHeader(msg->header());
  msg->ParseControlLines();
}

void MsgDirBase::GetHeader(MsgHeader& h) {
  h.Attributes = 0;
  h.OrigAddr = {0, header_.origNet, header_.origNode, 0};
  h.DestAddr = {0, header_.destNet, header_.destNode, 0};
  h.FromName = FixedFieldText(header_.fromUserName.data(), header_.fromUserName.size());
  h.ToName = FixedFieldText(header_.toUserName.data(), header_.toUserName.size());
  h.Subject = FixedFieldText(header_.subject.data(), header_.subject.size());
  PktBase::ParsePktDate(header_.DateTime, h.DateWritten);
  h.DateProcessed = Now();
  uint32_t flags = MsgFlagsFromFts1(header_.Attribute, true);
  if ((header_.Attribute & kHoldCrash) == kHoldCrash) {
    flags &= ~(MsgFlags::Hold | MsgFlags::Crash);
    flags |= MsgFlags::Direct;
  }
  h.Attributes = flags;
}

void MsgDirBase::SetHeader(const MsgHeader& h) {
  uint16_t attr = Fts1FromMsgFlags(h.Attributes, true);
  if (h.Attributes & (MsgFlags::Sent | MsgFlags::Scanned)) attr |= 0x0008;
  header_.Attribute = attr;
  header_.origNet = h.OrigAddr.net;
  header_.origNode = h.OrigAddr.node;
  header_.destNet = h.DestAddr.net;
  header_.destNode = h.DestAddr.node;
  header_.origZone = header_.destZone = 0;
  header_.origPoint = header_.destPoint = 0;
  header_.DateTime = PktBase::FormatPktDate(h.DateWritten);
  PutField(h.FromName, header_.fromUserName);
  PutField(h.ToName, header_.toUserName);
  PutField(h.Subject, header_.subject);
  header_.replyTo = static_cast<uint16_t>(h.ReplyTo);
  header_.nextReply = static_cast<uint16_t>(h.FirstReply);
}

int16_t MsgDirBase::StoreMsg(MEMMSG* msg) {
  status_ = 0;
  if (msg == nullptr) return status_;
  int32_t n = static_cast<int32_t>(GetHighMsgNum()) + 1;
  if (plat::PathExists(MsgFileName(n))) {
    ScanMsgNumbers();  // another program wrote into the directory
    n = static_cast<int32_t>(GetHighMsgNum()) + 1;
  }
  plat::File f;
  int err = plat::kDosFileExists;
  // O_EXCL: a name another program takes meanwhile is passed over.
  for (; n < kNumberLimit; ++n) {
    err = f.Open(MsgFileName(n), plat::OpenMode::kCreateExclusive);
    if (err != plat::kDosFileExists) break;
  }
  if (err != plat::kDosOk) {
    status_ = MsgStatus::kWriteError;
    return status_;
  }
  if (n <= kBitmapMax) {
    bitmap_.set(static_cast<size_t>(n));
  } else {
    high_numbers_ = true;
    high_list_.insert(std::upper_bound(high_list_.begin(), high_list_.end(), n), n);
  }
  current_ = n;
  current_name_ = MsgFileName(n);
  found_ = true;
  SetHeader(msg->header());
  header_.timesRead = 0;
  header_.cost = cost_;
  auto raw = EncodeMsgFileHeader(header_);
  std::string_view text = msg->text();
  const char nul = 0;
  if (f.Write(raw.data(), raw.size()) != plat::kDosOk ||
      f.Write(text.data(), text.size()) != plat::kDosOk ||
      f.Write(&nul, 1) != plat::kDosOk) {
    status_ = MsgStatus::kWriteError;
  }
  if (f.Close() != plat::kDosOk) status_ = MsgStatus::kWriteError;
  return status_;
}

bool MsgDirBase::UpdateHeader(uint32_t number, const MsgHeader& header) {
  SeekMsg(number);
  if (!MsgFound()) return false;
  SetHeader(header);
  plat::File f;
  auto raw = EncodeMsgFileHeader(header_);
  if (f.Open(current_name_, plat::OpenMode::kReadWrite) != plat::kDosOk ||
      f.WriteAt(0, raw.data(), raw.size()) != plat::kDosOk) {
    status_ = MsgStatus::kWriteError;
  }
  if (f.is_open() && f.Close() != plat::kDosOk) status_ = MsgStatus::kWriteError;
  return true;
}

bool MsgDirBase::DeleteMsg(uint32_t number) {
  int32_t n = static_cast<int32_t>(std::min<uint32_t>(number, kNumberLimit));
  current_name_ = MsgFileName(n);
  bool deleted = plat::EraseFile(current_name_) == plat::kDosOk;
  if (n >= 1 && n <= kBitmapMax) bitmap_.reset(static_cast<size_t>(n));
  if (n > kBitmapMax && deleted) {
    auto it = std::lower_bound(high_list_.begin(), high_list_.end(), n);
    if (it != high_list_.end() && *it == n) high_list_.erase(it);
  }
  return deleted;
}

uint32_t MsgDirBase::GetLastRead(uint32_t user_key) {
  std::array<std::byte, 2> raw{};
  size_t got = 0;
  if (ReadFileAt(path_ + "lastread", raw.data(), 2,
                 static_cast<int64_t>(user_key) * 2, &got) != 0 ||
      got != 2) {
    return 0;
  }
  uint16_t v = 0;
  ByteReader r(raw);
  (void)r.ReadU16(&v);
  return v;
}

void MsgDirBase::SetLastRead(uint32_t user_key, uint32_t number) {
  plat::File f;
  if (f.Open(path_ + "lastread", plat::OpenMode::kOpenOrCreate) != plat::kDosOk) return;
  int64_t size = 0;
  int64_t at = static_cast<int64_t>(user_key) * 2;
  if (f.Size(&size) == plat::kDosOk && size < at) (void)f.Truncate(at);
  uint16_t v = static_cast<uint16_t>(number % 65535u);
  const uint8_t out[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  (void)f.WriteAt(at, out, 2);
  (void)f.Close();
}
