/*
 * Stores messages as numbered files in one folder and reads them back. Open scans the names into
 * numbers_, which then answers the seeks and supplies the current file name, so SetPath and Open
 * come first and a seek precedes a read. Reading decodes the file into header_ and GetHeader turns
 * that into a MsgHeader; storing runs the other way through SetHeader, a temporary file and a link
 * to the next free number. header_ is shared by both directions and holds whatever was read or set
 * last. Results are left in status_, which several methods also return.
 */
#include "msgstore/msg_dir_base.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "msgstore/byte_codec.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "msgstore/pkt_base.h"
#include "platform/dir_scan.h"
#include "platform/dos_error.h"
#include "platform/fault_plan.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/path_map.h"

namespace plat = zelmor::platform;

namespace {

// Hold and crash set together stand for Direct in this format; GetHeader and SetHeader translate
// between the two.
constexpr uint16_t kHoldCrash = 0x0202;

DateTimeRec Now() {
  DateTimeRec dt{};
  GETACTDATETIME16(dt);
  return dt;
}

// The number of a "<n>.msg" name; false for any other name.
bool NumberOfName(const std::string& name, int32_t* number) {
  // At least one character must precede the four of ".msg".
  if (name.size() <= 4) return false;
  std::string stem = name.substr(0, name.size() - 4);
  std::string ext = name.substr(name.size() - 4);
  // Lower-casing lets "1.MSG" and "1.msg" both count. The cast matters because tolower is
  // undefined for negative char values.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Nine digits give at most 999999999, which fits an int32_t, so the loop below cannot overflow.
  if (ext != ".msg" || stem.empty() || stem.size() > 9) return false;
  int32_t v = 0;
  for (char c : stem) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // Numbers start at 1, since 0 means that there is no message.
  if (v <= 0) return false;
  *number = v;
  return true;
}

template <size_t N>
void PutField(const std::string& s, std::array<char, N>& field) {
  // Zero-terminated when shorter than the field, else cut to it.
  field.fill(0);
  // A name of 40 characters put into a 36-byte field keeps 36 and has no NUL, so readers must pass
  // the field size, as GetHeader does.
  std::memcpy(field.data(), s.data(), std::min(s.size(), N));
}

}  // namespace

// Both callbacks read path_ when they are called, so numbers_ follows a later SetPath without
// being rebuilt.
MsgDirBase::MsgDirBase()
    : numbers_([this](int32_t n) { return MsgFileName(n); }, [this] { return ScanNumbers(); }) {}
MsgDirBase::~MsgDirBase() = default;

char MsgDirBase::GetBaseType() { return 'N'; }

// Forgets the resolved native directory, which belonged to the old path. The numbers are not
// scanned here; that waits for Open or ScanMsgNumbers.
void MsgDirBase::SetPath(const std::string& path) {
  path_ = NormalizeDirectory(path);
  dir_native_.clear();
}

std::string MsgDirBase::MsgFileName(int32_t number) const {
  return path_ + std::to_string(number) + ".msg";
}

bool MsgDirBase::Exists() { return !path_.empty() && plat::IsDirectory(path_); }

int16_t MsgDirBase::Open() {
  status_ = 0;
  dir_native_.clear();
  if (Exists()) {
    ScanMsgNumbers();
  } else {
    status_ = MsgStatus::kNoDirectory;
  }
  return status_;
}

// A folder that is already there counts as success and is left untouched, so calling this twice
// does no harm to its messages.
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
  // Scans afresh instead of using numbers_, so messages other programs added since the last scan
  // go too. A file that cannot be erased does not stop the rest.
  for (int32_t n : ScanNumbers()) (void)plat::EraseFile(MsgFileName(n));
  (void)plat::EraseFile(path_ + "lastread");
  numbers_.Clear();
  return result;
}

std::vector<int32_t> MsgDirBase::ScanNumbers() const {
  return ScanNumberedNames(path_ + "*.msg", &NumberOfName);
}

void MsgDirBase::ScanMsgNumbers() { numbers_.Rescan(); }

bool MsgDirBase::MsgExists(int32_t number) { return numbers_.MsgExists(number); }
uint32_t MsgDirBase::GetHighMsgNum() { return numbers_.GetHighMsgNum(); }
uint32_t MsgDirBase::GetLowMsgNum() { return numbers_.GetLowMsgNum(); }
uint32_t MsgDirBase::GetMsgCount() { return numbers_.GetMsgCount(); }
void MsgDirBase::SeekMsg(uint32_t number) { numbers_.SeekMsg(number); }
void MsgDirBase::NextMsg() { numbers_.NextMsg(); }
void MsgDirBase::PrevMsg() { numbers_.PrevMsg(); }
bool MsgDirBase::MsgFound() { return numbers_.MsgFound(); }
uint32_t MsgDirBase::GetCurrentMsgNum() { return numbers_.GetCurrentMsgNum(); }
// The cost is kept twice because StoreMsg writes cost_, not the value in header_. ReadHeader
// resets cost_ to 0, so set the cost after a read and before the store it is meant for.
void MsgDirBase::SetCost(uint16_t cost) { cost_ = cost; header_.cost = cost; }
bool MsgDirBase::AuditFlag() const { return header_.Attribute & 0x4000; }

// Reads the file numbers_ calls current, so a seek must come first. The message is cleared before
// the open, and a failed read therefore leaves no text of an earlier message behind.
void MsgDirBase::ReadHeader(MEMMSG* msg) {
  status_ = 0;
  if (msg == nullptr) return;
  msg->Clear(kKindNetmail);
  cost_ = 0;
  plat::File f;
  int err = f.Open(numbers_.current_name(), plat::OpenMode::kReadOnly);
  if (err != plat::kDosOk) {
    // A file another program holds gets its own status, so a caller can tell it from one that is
    // gone or damaged.
    status_ = (err == plat::kDosAccessDenied || err == plat::kDosSharingViolation)
                  ? MsgStatus::kMissingOrLocked
                  : MsgStatus::kReadError;
    return;
  }
  std::array<std::byte, kMsgFileHeaderSize> raw{};
  size_t got = 0;
  // A file shorter than the 190 header bytes fails here too, even though the read itself
  // succeeded.
  if (f.Read(raw.data(), raw.size(), &got) != plat::kDosOk || got != raw.size() ||
      !DecodeMsgFileHeader(raw, &header_)) {
    status_ = MsgStatus::kReadError;
    // An empty file may be one another program has just created: it is
    // skipped, and removed only when it has stayed empty for an hour.
    int64_t size = -1, mtime = 0;
    // Only a size of 0 qualifies, so a file cut off after 50 bytes stays. At 3600 seconds the file
    // is still kept, at 3601 it goes. If size or time cannot be read, nothing is removed.
    if (f.Size(&size) == plat::kDosOk && size == 0 && f.GetTime(&mtime) == plat::kDosOk &&
        ::time(nullptr) - mtime > kEmptyFileAge) {
      (void)f.Close();
      (void)plat::EraseFile(numbers_.current_name());
    }
    return;
  }
  if (msg->has_buffer()) {
    size_t text = 0;
    // Reads no more than the buffer holds; the rest of a longer text stays in the file.
    err = f.Read(msg->MsgTxt(), msg->capacity(), &text);
    if (err != plat::kDosOk) {
      // This status is the DOS error with its sign reversed, not one of the MsgStatus values.
      status_ = static_cast<int16_t>(-err);
      return;
    }
    // The text ends at its NUL; a text stored without one keeps all its
    // bytes.
    const void* nul = std::memchr(msg->MsgTxt(), 0, text);
    // A stored "Hello\r" with its NUL is read as 7 bytes and gets length 6. The length must be set
    // before ParseControlLines looks at the text.
    if (nul != nullptr) text = static_cast<size_t>(static_cast<const char*>(nul) - msg->MsgTxt());
    msg->SetTextLength(text);
    msg->SetCursor(0);
  }
  (void)f.Close();
  // GetHeader sets both points to 0 and ParseControlLines then fills them from the FMPT and TOPT
  // lines; in the other order the points would be lost.
  GetHeader(msg->header());
  msg->ParseControlLines();
}

// Zones and points are returned as 0 whatever the file holds. The point comes from the control
// lines afterwards, and a zone of 0 leaves room for the default zone.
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
  // The conversion reports Hold, Crash and Direct for this pair, and just Direct is kept: 0x0203
  // becomes Private and Direct, while 0x0200 alone stays Hold.
  if ((header_.Attribute & kHoldCrash) == kHoldCrash) {
    flags &= ~(MsgFlags::Hold | MsgFlags::Crash);
    flags |= MsgFlags::Direct;
  }
  h.Attributes = flags;
}

void MsgDirBase::SetHeader(const MsgHeader& h) {
  uint16_t attr = Fts1FromMsgFlags(h.Attributes, true);
  // The conversion gives no bit for Scanned alone, so 0x0008 is added here for a message that was
  // scanned but not marked sent.
  if (h.Attributes & (MsgFlags::Sent | MsgFlags::Scanned)) attr |= 0x0008;
  header_.Attribute = attr;
  header_.origNet = h.OrigAddr.net;
  header_.origNode = h.OrigAddr.node;
  header_.destNet = h.DestAddr.net;
  header_.destNode = h.DestAddr.node;
  // The header carries no zone or point; for netmail the point travels in the control lines
  // WriteMsg puts into the text.
  header_.origZone = header_.destZone = 0;
  header_.origPoint = header_.destPoint = 0;
  header_.DateTime = PktBase::FormatPktDate(h.DateWritten);
  PutField(h.FromName, header_.fromUserName);
  PutField(h.ToName, header_.toUserName);
  PutField(h.Subject, header_.subject);
  header_.replyTo = static_cast<uint16_t>(h.ReplyTo);
  header_.nextReply = static_cast<uint16_t>(h.FirstReply);
}

// The native directory, resolved once: a new name needs no lookup of the
// directory's spelling for every message.
bool MsgDirBase::ResolveDirectory() {
  // The POSIX calls below need a native path. A failed lookup is not remembered, so the next store
  // tries again.
  if (!dir_native_.empty()) return true;
  plat::MappedPath mapped = plat::MapPath(path_);
  if (mapped.error != 0 || mapped.native.empty()) return false;
  dir_native_ = mapped.native;
  if (dir_native_.back() != '/') dir_native_ += '/';
  return true;
}

// Writes the whole message under a temporary name of the folder; false
// (and nothing left behind) when any byte could not be written.
bool MsgDirBase::WriteTemporary(const std::string& temp, std::string_view bytes) {
  // The POSIX calls are preceded by a question to the fault plan, which lets tests make the open
  // or the write fail.
  if (plat::fault::BeforeOpen(temp) != 0) return false;
  // O_EXCL refuses a name that already exists, so a file left by someone else is not overwritten.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = plat::fault::BeforeWrite(temp) == 0;
  // write may take fewer bytes than asked: after 1000 of 3191 the loop goes on at byte 1000. An
  // interrupted call is repeated, while a result of 0 counts as failure and cannot loop forever.
  for (size_t done = 0; ok && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a full disk only on close, so its result decides as well.
  if (::close(fd) != 0) ok = false;
  if (!ok) (void)::unlink(temp.c_str());
  return ok;
}

// Gives the written temporary file the name of number n without replacing
// a file of that name: 0 done, 1 the name is taken, -1 failed.
int MsgDirBase::LinkToNumber(const std::string& temp, int32_t n) {
  const std::string stem = dir_native_ + std::to_string(n);
  struct stat st;
  // On a case-sensitive file system the link below would not notice "5.MSG" and would make a
  // second message 5 beside it.
  if (::lstat((stem + ".MSG").c_str(), &st) == 0) return 1;  // an old DOS spelling
  const std::string target = stem + ".msg";
  // link fails when the target exists, in one step, so two programs cannot both take the number; a
  // plain rename would replace the other file.
  if (::link(temp.c_str(), target.c_str()) == 0) {
    (void)::unlink(temp.c_str());
    return 0;
  }
  if (errno == EEXIST) return 1;
  // These errors mean that hard links are not possible here, and the rename is tried. Others, such
  // as a full disk, end the attempt.
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV) return -1;
  // A file system without hard links: a rename that never replaces.
  int err = plat::RenameNoReplace(temp, target);
  if (err == plat::kDosOk) return 0;
  return err == plat::kDosFileExists ? 1 : -1;
}

int16_t MsgDirBase::StoreMsg(MEMMSG* msg) {
  status_ = 0;
  if (msg == nullptr) return status_;
  if (!ResolveDirectory()) {
    status_ = MsgStatus::kWriteError;
    return status_;
  }
  SetHeader(msg->header());
  // header_ may still hold the counters of a message read earlier, and SetHeader does not touch
  // them.
  header_.timesRead = 0;
  header_.cost = cost_;
  auto raw = EncodeMsgFileHeader(header_);
  std::string_view text = msg->text();
  std::string bytes;
  bytes.reserve(raw.size() + text.size() + 1);
  bytes.append(reinterpret_cast<const char*>(raw.data()), raw.size());
  bytes.append(text);
  bytes.push_back('\0');
  // The message is complete before it gets its number: a failed write
  // leaves no torn or empty "<n>.msg" for a mailer to send.
  const std::string temp =
      dir_native_ + "zlm" + std::to_string(::getpid()) + "-" + std::to_string(++temp_serial_) + ".tmp";
  // The ".tmp" ending keeps the file out of the "*.msg" scan. The process id separates programs,
  // the serial the messages of this object.
  if (!WriteTemporary(temp, bytes)) {
    status_ = MsgStatus::kWriteError;
    return status_;
  }
  // The numbers known since the scan: a name another program took meanwhile
  // is met by the link and makes one new scan.
  int32_t n = static_cast<int32_t>(numbers_.KnownHighMsgNum()) + 1;
  bool rescanned = false;
  // Starts as "taken", so running out of numbers below kNumberLimit ends as a write error.
  int result = 1;
  for (; n < kNumberLimit; ++n) {
    if (n <= kBitmapMax && MsgExists(n)) continue;
    result = LinkToNumber(temp, n);
    if (result != 1) break;
    if (!rescanned) {
      // Another program wrote into the directory since it was scanned.
      rescanned = true;
      ScanMsgNumbers();
      // If the scan knew 1 and others since added 2 and 3, the link to 2 fails, the new scan
      // reports 3, and the loop's increment leads to 4. Later collisions just move up by one.
      n = std::max(n, static_cast<int32_t>(GetHighMsgNum()));
    }
  }
  if (result != 0) {
    (void)::unlink(temp.c_str());
    status_ = MsgStatus::kWriteError;
    return status_;
  }
  // Noting the number spares the next store a scan: it starts at n + 1.
  numbers_.Note(n);
  numbers_.MarkCurrent(n);
  return status_;
}

bool MsgDirBase::UpdateHeader(uint32_t number, const MsgHeader& header) {
  SeekMsg(number);
  if (!MsgFound()) return false;
  SetHeader(header);
  plat::File f;
  // Just the header bytes at the start of the file are rewritten; the text behind them stays. A
  // write error shows in status_, since the return value tells whether a message was found.
  auto raw = EncodeMsgFileHeader(header_);
  if (f.Open(numbers_.current_name(), plat::OpenMode::kReadWrite) != plat::kDosOk ||
      f.WriteAt(0, raw.data(), raw.size()) != plat::kDosOk) {
    status_ = MsgStatus::kWriteError;
  }
  if (f.is_open() && f.Close() != plat::kDosOk) status_ = MsgStatus::kWriteError;
  return true;
}

bool MsgDirBase::DeleteMsg(uint32_t number) {
  // Limits the number before the conversion, because 4000000000 would turn negative as an int32_t.
  int32_t n = static_cast<int32_t>(std::min<uint32_t>(number, kNumberLimit));
  numbers_.set_current_name(MsgFileName(n));
  bool deleted = plat::EraseFile(numbers_.current_name()) == plat::kDosOk;
  // A high number whose file stays is kept in the list.
  if (n <= kBitmapMax || deleted) numbers_.Forget(n);
  return deleted;
}

// The file holds one 16-bit word per user, low byte first, so key 3 is at offset 6. A missing file
// or one too short for the key gives 0.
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
  // Extends a short file up to the user's word, so users in between read as 0.
  if (f.Size(&size) == plat::kDosOk && size < at) (void)f.Truncate(at);
  // The result lies between 0 and 65534: 65534 is kept, 65535 becomes 0 and 65536 becomes 1.
  uint16_t v = static_cast<uint16_t>(number % 65535u);
  const uint8_t out[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  (void)f.WriteAt(at, out, 2);
  (void)f.Close();
}
