/*
 * Reads and writes mail packets: a fixed header, packed messages one behind the other, and a zero
 * word as the end. Open decodes the header and ReadNextMsg then takes the messages in file order
 * into a MEMMSG. For writing, Create or CreateNewPkt starts a packet, or OpenForAppend finds the
 * old end word; StoreMsg adds messages and Close puts the end word behind them. The stream
 * position, positioned_ and status_ tie these calls together, and DoneTossed uses status_ and
 * damaged_ to choose between deleting a read packet and keeping it under another extension.
 */
#include "msgstore/pkt_base.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "msgstore/byte_codec.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_log.h"
#include "msgstore/pkt_stream.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"

namespace plat = zelmor::platform;

namespace {

// The packet attribute word has no IsReturnReceipt and no Direct.
constexpr uint16_t kPktAttrMask = 0x1FFF & ~0x2000 & ~0x0400;
// The second value is the first with its two bytes swapped. DecodePktHeader takes a packet as type
// 2+ when both words match.
constexpr uint16_t kCapWord2Plus = 0x0001;
constexpr uint16_t kCapWordCopy2Plus = 0x0100;
constexpr size_t kMaxNameChars = kPktToNameField - 1;     // 35
constexpr size_t kMaxSubjectChars = kPktSubjectField - 1;  // 71
constexpr int kMaxNameTries = 4096;

DateTimeRec Now() {
  DateTimeRec dt{};
  GETACTDATETIME16(dt);
  return dt;
}

PktDateParts ToParts(const DateTimeRec& dt) {
  return {dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second};
}

bool AccessDenied(int err) {
  return err == plat::kDosAccessDenied || err == plat::kDosSharingViolation ||
         err == plat::kDosLockViolation;
}

std::string EightHex(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

// The name with its extension replaced by ext (the part after the last
// '.' of the file name, or appended).
std::string WithExtension(const std::string& path, const std::string& ext) {
  // A dot counts only behind the last separator, so "in.dir/abc" with "bad" becomes
  // "in.dir/abc.bad" and the directory name stays whole.
  size_t slash = path.find_last_of("\\/");
  size_t dot = path.find_last_of('.');
  std::string stem = (dot != std::string::npos &&
                      (slash == std::string::npos || dot > slash))
                         ? path.substr(0, dot)
                         : path;
  return stem + "." + ext;
}

// Packets this process closed with their end word, as they were then. A
// link's packet is closed and opened again many times in a run; one that
// nobody touched since needs no new parse before the next append.
struct PacketStamp {
  // Device and inode show that the path still names the same file; size and time show that it was
  // not written since.
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  friend bool operator==(const PacketStamp&, const PacketStamp&) = default;
};

constexpr size_t kMaxStamps = 4096;

// One table for the whole process, so a packet closed by one PktBase object can be reopened by
// another without a new parse.
std::unordered_map<std::string, PacketStamp>& ClosedPackets() {
  static std::unordered_map<std::string, PacketStamp> stamps;
  return stamps;
}

bool StampOf(const std::string& native, PacketStamp* stamp) {
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp->dev = st.st_dev;
  stamp->ino = st.st_ino;
  stamp->size = st.st_size;
  stamp->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

void RememberClosed(const std::string& native) {
  auto& stamps = ClosedPackets();
  PacketStamp stamp;
  if (!StampOf(native, &stamp)) return;
  // Emptying the table loses no data: a packet without a stamp is just parsed again by
  // ScanForAppendOffset before the next append.
  if (stamps.size() >= kMaxStamps) stamps.clear();
  stamps[native] = stamp;
}

bool ClosedUnchanged(const std::string& native) {
  auto& stamps = ClosedPackets();
  auto it = stamps.find(native);
  if (it == stamps.end()) return false;
  PacketStamp now;
  return StampOf(native, &now) && now == it->second;
}

}  // namespace

// Gives header_ a type 2+ form with zero addresses, so that Create has a header to write even when
// BuildPktHeader was not called.
PktBase::PktBase() {
  BuildPktHeader(kPktKindType2Plus, FtnAddress{}, FtnAddress{}, " ", false);
}

PktBase::~PktBase() { Close(); }

char PktBase::GetBaseType() { return 'K'; }

uint32_t PktBase::GetCurrentMsgNum() { return counter_; }

bool PktBase::Exists() { return open_ || plat::PathExists(path_); }

int64_t PktBase::GetPktSize() const { return stream_ ? stream_->size() : 0; }

// Goes by the bytes left, not by their content: an end word of two bytes is shorter than a message
// header and so counts as no message.
bool PktBase::MsgFound() {
  return stream_ &&
         stream_->size() - stream_->position() >=
             static_cast<int64_t>(kPackedMsgHeaderSize);
}

int16_t PktBase::Open() {
  append_at_ = -1;
  status_ = MsgStatus::kOpenFailed;
  counter_ = 0;
  damaged_ = msg_truncated_ = at_end_ = false;
  if (stream_) Close();
  // Set again because Close may have put its own failure into status_.
  status_ = MsgStatus::kOpenFailed;
  if (path_.empty()) return status_;
  stream_ = std::make_unique<PktStream>(kPktReadBufferSize);
  int err = stream_->Open(path_, plat::OpenMode::kReadWrite);
  if (err != plat::kDosOk) {
    stream_.reset();
    status_ = AccessDenied(err) ? MsgStatus::kMissingOrLocked
                                : MsgStatus::kOpenFailed;
    return status_;
  }
  if (stream_->size() < static_cast<int64_t>(kPktHeaderSize)) {
    (void)stream_->Close();
    stream_.reset();
    status_ = MsgStatus::kShortPacket;
    return status_;
  }
  std::array<std::byte, kPktHeaderSize> raw{};
  size_t got = 0;
  err = stream_->Read(raw.data(), raw.size(), &got);
  if (err != plat::kDosOk || got != raw.size() ||
      !DecodePktHeaderRecord(raw, &header_)) {
    (void)stream_->Close();
    stream_.reset();
    status_ = MsgStatus::kReadError;
    return status_;
  }
  // From here on the stream stays open, even when DecodePktHeader then reports a packet of another
  // type.
  open_ = true;
  positioned_ = false;
  status_ = MsgStatus::kOk;
  DecodePktHeader();  // 110 for a packet that is not of type 2
  return status_;
}

int16_t PktBase::Close() {
  int16_t result = 0;
  if (stream_) {
    int err = plat::kDosOk;
    // Create and StoreMsg set positioned_. A packet that was only read keeps its own end word and
    // gets no second one.
    const bool written = open_ && positioned_;
    if (written) {
      const uint8_t end_word[2] = {0, 0};
      err = stream_->Seek(stream_->size());
      if (err == plat::kDosOk) err = stream_->Write(end_word, 2);
    }
    // The path is copied while the stream exists, and the stamp is taken after the stream is
    // closed, when size and time are those the file was left with.
    const std::string native = stream_->native_path();
    int close_err = stream_->Close();
    if (err == plat::kDosOk) err = close_err;
    if (err != plat::kDosOk) {
      status_ = MsgStatus::kCloseFailed;
      result = MsgStatus::kCloseFailed;
      ClosedPackets().erase(native);
    } else if (written && !write_failed_) {
      RememberClosed(native);
    } else if (written) {
      ClosedPackets().erase(native);
    }
    stream_.reset();
  }
  open_ = false;
  positioned_ = false;
  append_at_ = -1;
  write_failed_ = false;
  return result;
}

// Closes the stream directly, not through Close, so that no end word is written to a file about to
// be deleted. A file that is already gone counts as success.
int16_t PktBase::Erase() {
  if (stream_) {
    (void)stream_->Close();
    stream_.reset();
  }
  open_ = positioned_ = false;
  int err = plat::EraseFile(path_);
  return (err == plat::kDosOk || err == plat::kDosFileNotFound) ? 0 : 5;
}

int16_t PktBase::Create(uint16_t max_msgs, uint16_t keep_days) {
  if (MsgBase::Create(max_msgs, keep_days) != 0) {
    status_ = MsgStatus::kCreateFailed;
    return status_;
  }
  if (stream_) Close();
  status_ = MsgStatus::kCreateFailed;
  counter_ = 0;
  damaged_ = msg_truncated_ = at_end_ = false;
  // The stream stays local until the header is written and flushed; on failure stream_ remains
  // empty and status_ reports the failed creation.
  auto stream = std::make_unique<PktStream>(kPktWriteBufferSize);
  if (stream->Open(path_, plat::OpenMode::kCreate) != plat::kDosOk) {
    return status_;
  }
  auto raw = EncodePktHeader(header_);
  if (stream->Write(raw.data(), raw.size()) != plat::kDosOk ||
      stream->Flush() != plat::kDosOk) {
    (void)stream->Close();
    return status_;
  }
  stream_ = std::move(stream);
  // The stream stands right behind the header and there is no end word to write over yet, so
  // StoreMsg may write at once. Close adds the end word even if no message follows.
  open_ = positioned_ = true;
  status_ = MsgStatus::kOk;
  return status_;
}

int16_t PktBase::CreateNewPkt(std::string& name, uint16_t kind,
                              const std::string& directory,
                              const FtnAddress& orig, const FtnAddress& dest,
                              const std::string& password) {
  counter_ = 0;
  name.clear();
  if (stream_) Close();
  DateTimeRec now = Now();
  // The upper half comes from the two addresses, and the time of day is added to it. Node 100 and
  // net 2432 give 2532, or 0x09E4; at 01:02:03 the time adds 372300, or 0x5AE4C, so the first name
  // tried is "09e9ae4c.pkt".
  uint32_t value = static_cast<uint32_t>(static_cast<uint16_t>(orig.node + dest.net)) *
                       65536u +
                   now.hour * 360000u + now.minute * 6000u + now.second * 100u;
  // A step of 0 would try the same name again on every pass.
  uint32_t step = now.second != 0 ? now.second : 1;
  std::string dir = directory;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '/';
  if (!dir.empty() && !plat::IsDirectory(dir)) {
    (void)plat::MakeDirectoryPath(dir);
  }
  // Must come before Create, which writes header_ as it stands.
  BuildPktHeader(kind, orig, dest, password, false);
  for (int tries = 0; tries < kMaxNameTries; ++tries, value += step) {
    std::string candidate = dir + EightHex(value) + ".pkt";
    if (plat::PathExists(candidate)) continue;
    // O_EXCL: another program may take the same name between the test and
    // the creation.
    plat::File probe;
    int err = probe.Open(candidate, plat::OpenMode::kCreateExclusive);
    if (err == plat::kDosFileExists) continue;
    if (err != plat::kDosOk) break;
    (void)probe.Close();
    // The exclusive creation left an empty file that holds the name; Create opens the same path
    // again and writes the header. name is filled only on success, so it stays empty for the
    // caller otherwise.
    SetPath(candidate);
    if (Create(0, 0) == 0) name = candidate;
    return status_;
  }
  status_ = MsgStatus::kCreateFailed;
  return status_;
}

void PktBase::BuildPktHeader(uint16_t kind, const FtnAddress& orig,
                             const FtnAddress& dest,
                             const std::string& password, bool write) {
  orig_ = orig;
  dest_ = dest;
  header_ = PktHeader{};
  DateTimeRec now = Now();
  header_.OrigNode = orig.node;
  header_.DestNode = dest.node;
  header_.Year = now.year;
  // The packet counts months from 0, so January is stored as 0 and December as 11; GetPktDateTime
  // adds the 1 back.
  header_.Month = static_cast<uint16_t>(now.month > 0 ? now.month - 1 : 0);
  header_.Day = now.day;
  header_.Hour = now.hour;
  header_.Minute = now.minute;
  header_.Second = now.second;
  header_.PktType = 2;
  header_.OrigNet = orig.net;
  header_.DestNet = dest.net;
  // A longer password is cut to the field, and the bytes behind a shorter one stay zero from the
  // fresh PktHeader, which is where GetPassword stops.
  for (size_t i = 0; i < header_.Password.size() && i < password.size(); ++i) {
    header_.Password[i] = static_cast<uint8_t>(password[i]);
  }
  header_.QOrigZone = orig.zone;
  header_.QDestZone = dest.zone;
  kind_ = kPktKindType2;
  // Any other kind is built as plain type 2, which keeps the zones in the Q fields but has no
  // place for points.
  if (kind == kPktKindType2Plus) {
    header_.RevisionMajor = 2;
    header_.CapWordCopy = kCapWordCopy2Plus;
    header_.RevisionMinor = 2;
    header_.CapWord = kCapWord2Plus;
    header_.OrigZone = orig.zone;
    header_.DestZone = dest.zone;
    header_.OrigPoint = orig.point;
    header_.DestPoint = dest.point;
    header_.ProductData = {'Z', 'L', 'M', 0};
    kind_ = kPktKindType2Plus;
  }
  if (write) RewritePktHeader();
}

int16_t PktBase::RewritePktHeader() {
  if (!stream_) return status_ = MsgStatus::kWriteError;
  int64_t former = stream_->position();
  auto raw = EncodePktHeader(header_);
  int err = stream_->Seek(0);
  if (err == plat::kDosOk) err = stream_->Write(raw.data(), raw.size());
  // Puts the stream back where a reader or writer had it. From a place within the header there is
  // nothing to restore, and the stream stays where the write ended.
  if (err == plat::kDosOk && former > static_cast<int64_t>(kPktHeaderSize)) {
    err = stream_->Seek(former);
  }
  if (err != plat::kDosOk) status_ = MsgStatus::kWriteError;
  return err == plat::kDosOk ? 0 : MsgStatus::kWriteError;
}

void PktBase::DecodePktHeader() {
  orig_ = FtnAddress{};
  dest_ = FtnAddress{};
  if (header_.PktType != 2) {
    kind_ = kPktKindUnknown;
    status_ = MsgStatus::kNotType2;
    if (MsgDebugMode()) MsgLog(1, "PKT kein Typ 2", 1);
    return;
  }
  // Plain type 2 is assumed first, with zones from the Q fields and point 0; the type 2+ fields
  // replace these when the capability words agree.
  kind_ = kPktKindType2;
  orig_ = {header_.QOrigZone, header_.OrigNet, header_.OrigNode, 0};
  dest_ = {header_.QDestZone, header_.DestNet, header_.DestNode, 0};
  // The mask leaves the top bit of the copy out of the comparison, so 0x8100 matches as well as
  // 0x0100.
  if ((header_.CapWordCopy & 0x7FFF) == kCapWordCopy2Plus &&
      header_.CapWord == kCapWord2Plus) {
    kind_ = kPktKindType2Plus;
    orig_.zone = header_.OrigZone;
    dest_.zone = header_.DestZone;
    orig_.point = header_.OrigPoint;
    dest_.point = header_.DestPoint;
    // An origin net of 0xFFFF says that the real net is in AuxNet: 0xFFFF with AuxNet 2432 gives
    // net 2432. With AuxNet 0 the 0xFFFF stays.
    if (header_.OrigNet == 0xFFFF && header_.AuxNet != 0) {
      orig_.net = header_.AuxNet;
    }
  }
}

uint16_t PktBase::GetPktKind() {
  // For a packet that is not type 2 this decodes again at each call and sets status_ again, which
  // DoneTossed then takes as a reason to keep the file.
  if (kind_ == kPktKindUnknown) DecodePktHeader();
  return kind_;
}

// The result is in upper case whatever the packet holds, so "abc" comes back as "ABC"; a
// comparison has to allow for that.
std::string PktBase::GetPassword() const {
  std::string pw;
  for (uint8_t c : header_.Password) {
    if (c == 0) break;
    pw += static_cast<char>(std::toupper(c));
  }
  return pw;
}

DateTimeRec PktBase::GetPktDateTime() const {
  return DateTimeRec{header_.Year, static_cast<uint16_t>(header_.Month + 1),
                     header_.Day,  header_.Hour,
                     header_.Minute, header_.Second};
}

uint16_t PktBase::GetProductCode() const {
  return static_cast<uint16_t>(header_.ProductCodeHi * 256 + header_.ProductCodeLo);
}

uint16_t PktBase::GetProductRevision() const {
  return static_cast<uint16_t>(header_.RevisionMajor * 256 + header_.RevisionMinor);
}

std::array<char, kPktDateSize> PktBase::FormatPktDate(const DateTimeRec& dt) {
  // The leading :: picks the free function; without it the name would mean this member, which
  // takes a DateTimeRec.
  return ::FormatPktDate(ToParts(dt));
}

void PktBase::ParsePktDate(std::span<const char> field, DateTimeRec& dt) {
  PktDateParts p = ToParts(dt);
  ::ParsePktDate(field, &p);
  dt = DateTimeRec{p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second};
}

// The packed header has just net and node, so zone and point start as 0 here. ReadMsgBody
// completes the zones after the control lines were parsed.
void PktBase::GetHeader(MsgHeader& h) {
  h.OrigAddr = {0, packed_.OrigNet, packed_.OrigNode, 0};
  h.DestAddr = {0, packed_.DestNet, packed_.DestNode, 0};
  ParsePktDate(packed_.DateTime, h.DateWritten);
  h.DateProcessed = Now();
  h.ToName = FixedFieldText(to_name_.data(), to_name_.size());
  h.FromName = FixedFieldText(from_name_.data(), from_name_.size());
  h.Subject = FixedFieldText(subject_.data(), subject_.size());
  h.Attributes = MsgFlagsFromFts1(packed_.Attribute & kPktAttrMask, false);
}

void PktBase::SetHeader(const MsgHeader& h) {
  packed_ = PackedMsgHeader{};
  packed_.MsgType = 2;
  packed_.OrigNode = h.OrigAddr.node;
  packed_.DestNode = h.DestAddr.node;
  packed_.OrigNet = h.OrigAddr.net;
  packed_.DestNet = h.DestAddr.net;
  packed_.DateTime = FormatPktDate(h.DateWritten);
  // The mask comes to 0x1BFF and is applied on reading as well, so the two missing attributes pass
  // in neither direction.
  packed_.Attribute = Fts1FromMsgFlags(h.Attributes, false) & kPktAttrMask;
  // Other tossers refuse a whole packet whose names fill their fields
  // without a NUL: names are cut to 35 characters, the subject to 71.
  auto put = [](const std::string& s, size_t max, auto& field) {
    // Clears what a longer name of the message before left in the field, and with the cut length
    // guarantees a NUL at the end.
    field.fill(0);
    size_t n = s.size() < max ? s.size() : max;
    std::memcpy(field.data(), s.data(), n);
  };
  put(h.ToName, kMaxNameChars, to_name_);
  put(h.FromName, kMaxNameChars, from_name_);
  put(h.Subject, kMaxSubjectChars, subject_);
}

// at_end_ stops further reading, as the stream no longer stands at the start of a message.
// damaged_ lasts until the next Open or Create, so DoneTossed still knows of the cut after
// ReadNextMsg has set status_ back to kOk.
void PktBase::MarkCut() {
  status_ = MsgStatus::kReadError;
  damaged_ = true;
  msg_truncated_ = true;
  at_end_ = true;
}

// True means that msg was given something, which may be a cut message or data behind the end word;
// false means the end or an error. The caller needs status_ to tell these apart.
bool PktBase::ReadPackedMsg(MEMMSG* msg) {
  packed_ = PackedMsgHeader{};
  to_name_.fill(0);
  from_name_.fill(0);
  subject_.fill(0);
  msg_truncated_ = false;
  if (msg == nullptr || !msg->has_buffer() || !stream_ || !open_) {
    status_ = MsgStatus::kReadError;
    return false;
  }
  ++counter_;
  msg->Clear(kKindNetmail);
  if (at_end_) return false;
  std::array<std::byte, kPackedMsgHeaderSize> raw{};
  size_t got = 0;
  if (stream_->Read(raw.data(), raw.size(), &got) != plat::kDosOk) {
    MsgLog(-1, "Fehler: Lesefehler in PKT " + path_, 1);
    status_ = MsgStatus::kReadError;
    return false;
  }
  if (got < raw.size()) {
    // The end word, or nothing at all, ends a packet. Anything else is a
    // message cut off inside its header.
    (void)DecodePackedMsgHeader(raw, &packed_);  // zero-filled tail
    at_end_ = true;
    if (got == 0 || (got >= 2 && raw[0] == std::byte{0} && raw[1] == std::byte{0})) {
      return false;
    }
    MarkCut();
    // A single byte cannot even hold the message type, so the packet counts as damaged but no
    // message is handed out.
    if (got < 2) return false;
    GetHeader(msg->header());
    return true;
  }
  (void)DecodePackedMsgHeader(raw, &packed_);
  // An end word with a whole header's length of data behind it also lands here, as its type reads
  // as 0.
  if (packed_.MsgType != 2) return ReadAfterEnd(msg);
  if (!ReadMsgStrings()) {
    if (!msg_truncated_) return false;  // stream error: 106, nothing read
    GetHeader(msg->header());
    return true;
  }
  return ReadMsgBody(msg);
}

bool PktBase::ReadAfterEnd(MEMMSG* msg) {
  MsgLog(-1, "Fehler: Daten in PKT " + path_ + " nach logischem Dateiende", 1);
  status_ = MsgStatus::kDataAfterEnd;
  char* buf = msg->MsgTxt();
  size_t cap = msg->capacity();
  size_t got = 0;
  bool nul = false;
  if (cap > 0) buf[0] = '\r';
  // The text begins with a return of its own, so one byte less is free for the data: a capacity of
  // 100 takes up to 99 bytes, and the length set below is got + 1.
  int err = stream_->ReadUntilNul(buf + 1, cap > 1 ? cap - 1 : 0, &got, &nul);
  msg->SetTextLength(cap > 0 ? got + 1 : 0);
  if (err == plat::kDosOk && !nul && got + 1 >= cap) {
    size_t skipped = 0;
    err = stream_->SkipPastNul(&skipped, &nul);
  }
  return err == plat::kDosOk;
}

// False has two meanings, which ReadPackedMsg tells apart by msg_truncated_: a stream error leaves
// it false, while a file that ends inside a field sets it through MarkCut, and the part read is
// still delivered.
bool PktBase::ReadMsgStrings() {
  struct Field {
    char* out;
    size_t size;
  } fields[] = {{to_name_.data(), to_name_.size()},
                {from_name_.data(), from_name_.size()},
                {subject_.data(), subject_.size()}};
  for (const Field& f : fields) {
    size_t got = 0;
    bool nul = false;
    // A field of full width without a NUL: the next byte starts the next
    // field, as other packet readers take it too.
    if (stream_->ReadUntilNul(f.out, f.size, &got, &nul) != plat::kDosOk) {
      MsgLog(-1, "Fehler: Lesefehler in PKT " + path_, 1);
      status_ = MsgStatus::kReadError;
      return false;
    }
    if (!nul && got < f.size) {
      MarkCut();
      return false;
    }
  }
  return true;
}

bool PktBase::ReadMsgBody(MEMMSG* msg) {
  char* buf = msg->MsgTxt();
  size_t cap = msg->capacity();
  size_t got = 0;
  bool nul = false;
  int err = stream_->ReadUntilNul(buf, cap, &got, &nul);
  status_ = MsgStatus::kOk;
  if (err != plat::kDosOk) {
    MsgLog(-1, "Fehler: Lesefehler in PKT " + path_, 1);
    MarkCut();
  } else if (!nul && got < cap) {
    // Without a NUL, fewer bytes than asked for mean the end of the file, while a full buffer
    // means a text that goes on.
    MarkCut();  // the file ends inside the text
  } else if (!nul) {
    // Longer than the buffer: the text is cut, and the rest of it up to
    // its NUL is passed over so that the next message is read intact.
    status_ = MsgStatus::kDataAfterEnd;
    size_t skipped = 0;
    if (stream_->SkipPastNul(&skipped, &nul) != plat::kDosOk || !nul) {
      MarkCut();
    }
  }
  msg->SetTextLength(got);
  msg->SetCursor(0);
  // The order matters: GetHeader sets the zones to 0, then the control lines may supply them. A
  // zone still 0 falls back, for the sender to the packet's QOrigZone and for the recipient to the
  // sender's zone, so with QOrigZone 2 and nothing else both become 2.
  GetHeader(msg->header());
  msg->ParseControlLines();
  MsgHeader& h = msg->header();
  if (h.OrigAddr.zone == 0) h.OrigAddr.zone = header_.QOrigZone;
  if (h.DestAddr.zone == 0) h.DestAddr.zone = h.OrigAddr.zone;
  msg->SetCursor(0);
  return true;
}

uint16_t PktBase::ReadNextMsg(MEMMSG* msg) {
  status_ = MsgStatus::kOk;
  return ReadPackedMsg(msg) ? 0 : 1;
}

void PktBase::ReadHeader(MEMMSG* msg) { (void)ReadPackedMsg(msg); }

// Nothing is left to do, as ReadHeader already took the text along with the header; the stream has
// moved on to the next message.
void PktBase::ReadText(MEMMSG*) {}

// Walks the packed messages as a reader does. Two zero bytes at the end of
// a file prove nothing: they may be the NULs of an empty subject and an
// empty text that a killed writer left without the end word.
int64_t PktBase::ScanForAppendOffset() {
  const int64_t size = stream_->size();
  if (stream_->Seek(static_cast<int64_t>(kPktHeaderSize)) != plat::kDosOk) return -1;
  if (size == static_cast<int64_t>(kPktHeaderSize)) return size;  // a bare header
  std::array<char, kPktSubjectField> field{};
  for (;;) {
    std::array<std::byte, kPackedMsgHeaderSize> raw{};
    size_t got = 0;
    if (stream_->Read(raw.data(), 2, &got) != plat::kDosOk || got != 2) return -1;
    // The low byte comes first: the bytes 02 00 give type 2.
    const auto type = static_cast<uint16_t>(std::to_integer<uint16_t>(raw[0]) |
                                            std::to_integer<uint16_t>(raw[1]) << 8);
    if (type == 0) {
      // The word just read starts two bytes back. In a file of 1000 bytes an end word at 998 is
      // accepted and 998 returned, where the next message is to begin.
      const int64_t at = stream_->position() - 2;
      return at + 2 == size ? at : -1;  // anything behind the end word: no
    }
    if (type != 2) return -1;
    if (stream_->Read(raw.data() + 2, raw.size() - 2, &got) != plat::kDosOk ||
        got != raw.size() - 2) {
      return -1;
    }
    for (size_t width : {kPktToNameField, kPktFromNameField, kPktSubjectField}) {
      bool nul = false;
      if (stream_->ReadUntilNul(field.data(), width, &got, &nul) != plat::kDosOk) return -1;
      // As in ReadMsgStrings, a field of full width needs no NUL, but a short one without it means
      // that the file ended.
      if (!nul && got < width) return -1;
    }
    size_t skipped = 0;
    bool nul = false;
    if (stream_->SkipPastNul(&skipped, &nul) != plat::kDosOk || !nul) return -1;
  }
}

int64_t PktBase::FindAppendOffset() {
  const int64_t size = stream_->size();
  if (size >= static_cast<int64_t>(kPktHeaderSize) + 2 &&
      ClosedUnchanged(stream_->native_path())) {
    // The stamp vouches that this process closed the packet with its end word, so the last two
    // bytes are the place to write over.
    return size - 2;
  }
  const int64_t at = ScanForAppendOffset();
  if (at < 0) {
    MsgLog(-1, "Fehler: PKT " + path_ + " endet nicht hinter einer ganzen Msg, nicht angeh\x84ngt",
           1);
  }
  return at;
}

int16_t PktBase::PositionForAppend() {
  // Over the end word of the packet, so that no byte of a header or a
  // text is overwritten; a packet without a sound end is left as it is.
  const int64_t target = append_at_ >= 0 ? append_at_ : FindAppendOffset();
  // The offset holds for one use: once a message is written there, the end of the packet lies
  // elsewhere.
  append_at_ = -1;
  if (target < 0) return MsgStatus::kWriteError;
  return stream_->Seek(target) == plat::kDosOk ? 0 : MsgStatus::kWriteError;
}

int16_t PktBase::OpenForAppend() {
  if (Open() != 0) return status_;
  // Finding the place now tells the caller of an unusable packet before the first StoreMsg, which
  // then uses the stored offset and does not search again.
  append_at_ = FindAppendOffset();
  if (append_at_ < 0) {
    (void)Close();
    // Set after Close, which may change status_. As positioned_ is still false, Close writes
    // nothing and the refused packet stays as it was.
    status_ = MsgStatus::kWriteError;
  }
  return status_;
}

int16_t PktBase::StoreMsg(MEMMSG* msg) {
  if (!stream_) {
    MsgLog(-1, "Error Packet " + path_ + " nicht zum schreiben ge\x94" "ffnet", 1);
    status_ = MsgStatus::kWriteError;
    return status_;
  }
  status_ = MsgStatus::kOk;
  ++counter_;
  if (!positioned_ && PositionForAppend() != 0) {
    status_ = MsgStatus::kWriteError;
    return status_;
  }
  // Without a msg the fields of the last SetHeader or read message are written again, followed by
  // an empty text.
  if (msg != nullptr) SetHeader(msg->header());
  if (WritePackedMsgHeader() != 0 || WriteMsgText(msg) != 0) {
    status_ = MsgStatus::kWriteError;
    write_failed_ = true;
  }
  // Set even after a failed write, so that Close still ends the packet with its end word;
  // write_failed_ keeps it from getting a stamp.
  positioned_ = true;
  return status_;
}

int16_t PktBase::WritePackedMsgHeader() {
  // The header and the three strings are gathered first and go to the stream in a single Write.
  std::vector<std::byte> out;
  out.reserve(kPackedMsgHeaderSize + 146);
  EncodePackedMsgHeader(packed_, &out);
  AppendPacketString(std::string_view(to_name_.data(), to_name_.size()),
                     kPktToNameField, &out);
  AppendPacketString(std::string_view(from_name_.data(), from_name_.size()),
                     kPktFromNameField, &out);
  AppendPacketString(std::string_view(subject_.data(), subject_.size()),
                     kPktSubjectField, &out);
  if (!stream_ || stream_->Write(out.data(), out.size()) != plat::kDosOk) {
    status_ = MsgStatus::kWriteError;
    return status_;
  }
  return 0;
}

int16_t PktBase::WriteMsgText(const MEMMSG* msg) {
  const char nul = 0;
  int err = plat::kDosOk;
  if (!stream_) {
    err = plat::kDosInvalidHandle;
  } else if (msg != nullptr && msg->has_buffer()) {
    std::string_view text = msg->text();
    err = stream_->Write(text.data(), text.size());
    if (err == plat::kDosOk) err = stream_->Write(&nul, 1);
  } else {
    // A message without a buffer still needs its NUL, as readers find the next message behind it.
    err = stream_->Write(&nul, 1);
  }
  if (err != plat::kDosOk) {
    status_ = MsgStatus::kWriteError;
    return status_;
  }
  return 0;
}

int PktBase::RenameWithExtension(const std::string& extension) {
  Close();
  std::string ext = extension.substr(0, 3);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string target = WithExtension(path_, ext);
  int err = plat::RenameNoReplace(path_, target);
  // Never replace an earlier refused packet: "bad" becomes "ba0".."ba9".
  for (char last = '0'; err == plat::kDosFileExists && last <= '9' && !ext.empty();
       ++last) {
    std::string alt = ext;
    alt.back() = last;
    target = WithExtension(path_, alt);
    err = plat::RenameNoReplace(path_, target);
  }
  if (err == plat::kDosOk) {
    // The object no longer stands for a file; a later Open without a new path fails at its empty
    // path check. After a failed rename path_ stays, so the caller can try again.
    path_.clear();
    status_ = 0;
  } else {
    MsgLog(-1, "Error: rename " + path_ + " -> " + target + " failed", 1);
  }
  return err;
}

int PktBase::DoneTossed() {
  // status_ speaks for the last operation, damaged_ for a cut message met earlier. Both are looked
  // at before RenameWithExtension can set status_ to 0.
  bool keep = status_ != 0 || damaged_;
  if (stream_) {
    (void)stream_->Close();
    stream_.reset();
  }
  open_ = positioned_ = false;
  if (keep) return RenameWithExtension("BAD");
  int err = plat::EraseFile(path_);
  return err == plat::kDosFileNotFound ? plat::kDosOk : err;
}
