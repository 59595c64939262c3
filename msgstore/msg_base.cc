/*
 * Supplies the behaviour that message base formats share, and the translation between the FTS-0001
 * attribute word and MsgFlags. Reading runs from ReadMsg through ReadHeader, which loads and
 * converts the current header, to ReadText, and then fills in missing zones. Writing runs through
 * WriteMsg, which brings the point lines of a netmail up to date before the format's StoreMsg.
 * Much of the rest are neutral defaults for formats without that feature. Errors travel in
 * status_, which several steps reset to 0, so it describes the latest operation only.
 */
#include "msgstore/msg_base.h"

#include <string>

#include "msgstore/mem_msg.h"
#include "platform/dir_scan.h"
#include "msgstore/file_tools.h"

namespace {

// One row pairs a bit of the stored word with its flag; the same table serves both directions.
struct Fts1Bit {
  uint16_t word;
  uint32_t flag;
};

// Direct travels separately (as Hold plus Crash) where a format carries it.
constexpr Fts1Bit kFts1Bits[] = {
    {0x0001, MsgFlags::Private},
    {0x0002, MsgFlags::Crash},
    {0x0004, MsgFlags::Received},
    {0x0008, MsgFlags::Sent},
    {0x0010, MsgFlags::FileAttach},
    {0x0020, MsgFlags::InTransit},
    {0x0040, MsgFlags::Orphan},
    {0x0080, MsgFlags::KillSent},
    {0x0100, MsgFlags::Local},
    {0x0200, MsgFlags::Hold},
    {0x0800, MsgFlags::FileRequest},
    {0x1000, MsgFlags::ReturnReceiptRequest},
    {0x2000, MsgFlags::IsReturnReceipt},
};

constexpr uint16_t kFts1HoldCrash = 0x0202;

}  // namespace

// Bits without a row, such as 0x0400, are dropped. Example: 0x0202 gives Crash and Hold, plus
// Direct when with_direct is set.
uint32_t MsgFlagsFromFts1(uint16_t word, bool with_direct) {
  uint32_t flags = 0;
  for (const Fts1Bit& b : kFts1Bits) {
    if (word & b.word) flags |= b.flag;
  }
  // A sent message also counts as scanned. This goes one way: Scanned has no bit of its own when
  // the word is written.
  if (word & 0x0008) flags |= MsgFlags::Scanned;
  // Both bits must be set; testing for a nonzero result would take Crash alone for Direct.
  if (with_direct && (word & kFts1HoldCrash) == kFts1HoldCrash) {
    flags |= MsgFlags::Direct;
  }
  return flags;
}

// Flags without a bit, such as Deleted and Scanned, are lost. Direct alone becomes 0x0202 and so
// reads back as Hold, Crash and Direct together.
uint16_t Fts1FromMsgFlags(uint32_t flags, bool with_direct) {
  uint16_t word = 0;
  for (const Fts1Bit& b : kFts1Bits) {
    if (flags & b.flag) word |= b.word;
  }
  if (with_direct && (flags & MsgFlags::Direct)) word |= kFts1HoldCrash;
  return word;
}

std::optional<MsgBaseKind> MsgBaseKindFromLetter(char letter) {
  // Plain ASCII arithmetic, independent of the locale: "h" is 104, less 32 gives 72, "H".
  char up = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32)
                                             : letter;
  switch (up) {
    case 'H': return MsgBaseKind::Hudson;
    case 'J': return MsgBaseKind::Jam;
    case 'S': return MsgBaseKind::Squish;
    case 'N': return MsgBaseKind::MsgDir;
    case 'E': return MsgBaseKind::Ezycom;
    case 'R': return MsgBaseKind::HdrDat;
    case 'L': return MsgBaseKind::Html;
    case 'K': return MsgBaseKind::Packet;
    case 'P': return MsgBaseKind::Passthrough;
    default: return std::nullopt;
  }
}

MsgBase::~MsgBase() { status_ = 0; }

void MsgBase::ClearStatus() { status_ = 0; }

void MsgBase::SetPath(const std::string& path) { path_ = path; }

void MsgBase::SetBaseName(const std::string&) {}

void MsgBase::SetBoard(uint16_t) {}

void MsgBase::SetDefaultZone(uint16_t zone) { default_zone_ = zone; }

int16_t MsgBase::Close() { return 0; }

// Close is virtual, so a format that overrides only Close gets its own version here.
int16_t MsgBase::Erase() { return Close(); }

int16_t MsgBase::Create(uint16_t, uint16_t) {
  return MakePath(path_) ? 0 : MsgStatus::kCreateFailed;
}

uint16_t MsgBase::CheckIntegrity() { return 0; }

bool MsgBase::AnyFileExists() {
  if (Exists()) return true;
  // Without a file name at the end, the pattern would be just ".*" and would not name a base. The
  // empty() test must come first, since back() needs a character.
  if (path_.empty() || path_.back() == '\\' || path_.back() == '/') return false;
  // Ordinary files only (attribute mask 0): not directories, not dot-files.
  return !zelmor::platform::ScanDirectory(path_ + ".*", 0).entries.empty();
}

uint32_t MsgBase::GetReplyTo() { return 0; }

uint32_t MsgBase::GetFirstReply() { return 0; }

uint32_t MsgBase::GetReplyNext() { return 0; }

void MsgBase::SetReplyNext(uint32_t) {}

void MsgBase::SeekMsg(uint32_t) {}

int16_t MsgBase::PrepareAppend() { return 0; }

void MsgBase::NextMsg() {}

void MsgBase::PrevMsg() {}

uint32_t MsgBase::GetHighMsgNum() { return 0; }

// Together with the high number 0 this makes an empty range, so a loop from low to high does not
// run.
uint32_t MsgBase::GetLowMsgNum() { return 1; }

uint16_t MsgBase::GetBoard() { return 0; }

bool MsgBase::UpdateHeader(uint32_t number, const MsgHeader&) {
  SeekMsg(number);
  if (!MsgFound()) return false;
  LoadCurrentHeader();
  return true;
}

bool MsgBase::DeleteMsg(uint32_t number) {
  // Cleared first, because the result at the end is read from status_ and an old error would make
  // it false.
  status_ = 0;
  SeekMsg(number);
  if (!MsgFound()) return false;
  LoadCurrentHeader();
  // SeekMsg settles on the next higher number when the wanted one is missing: asking for 5 where
  // only 4 and 7 exist finds 7, which must not be deleted.
  if (GetCurrentMsgNum() != number) return false;
  MsgHeader header;
  // The whole header is fetched and put back, so that only the Deleted bit changes.
  GetHeader(header);
  header.Attributes |= MsgFlags::Deleted;
  SetHeader(header);
  UpdateHeader(number, header);
  return status_ == 0;
}

uint32_t MsgBase::GetMsgCount() { return 0; }

uint32_t MsgBase::GetLastRead(uint32_t) { return 0; }

void MsgBase::SetLastRead(uint32_t, uint32_t) {}

uint32_t MsgBase::SeekLast() {
  SeekMsg(GetHighMsgNum());
  // The highest number may have no message behind it; then one step back is tried.
  if (!MsgFound()) PrevMsg();
  return MsgFound() ? GetCurrentMsgNum() : 0;
}

int16_t MsgBase::ReadMsg(MEMMSG* msg) {
  if (msg == nullptr) return 1;
  // The header has to come first: ReadHeader clears the message and would wipe a text already
  // loaded.
  ReadHeader(msg);
  if (status_ == 0) ReadText(msg);
  MsgHeader& h = msg->header();
  // Zone 0 means the format gave none. Filling in comes last, so a zone set by an earlier step is
  // kept; it also happens after a failed read.
  if (h.OrigAddr.zone == 0) h.OrigAddr.zone = default_zone_;
  if (h.DestAddr.zone == 0) h.DestAddr.zone = default_zone_;
  return status_;
}

// Edits the caller's message: its point lines may have changed even when the result is an error.
int16_t MsgBase::WriteMsg(MEMMSG* msg) {
  if (msg == nullptr || !msg->has_buffer()) {
    status_ = MsgStatus::kWriteError;  // not stored: never report success
    return status_;
  }
  const MsgHeader& h = msg->header();
  // A netmail that cannot carry its point lines would reach the boss node
  // instead of the point: it is not stored.
  bool ok = true;
  if (h.Kind == kKindNetmail) {
    // A point line left from an earlier address would make the netmail
    // read back as from or to that point.
    if (h.OrigAddr.point > 0) {
      // The literal is split because "F" is a hex digit and would be read as part of the escape.
      // For point 5 the value is "5".
      ok = msg->SetKludge("\x01" "FMPT", std::to_string(h.OrigAddr.point));
    } else {
      msg->DeleteAllLinesWith("\x01" "FMPT");
    }
    // A failure with the first line skips this step, so ok keeps the error.
    if (ok && h.DestAddr.point > 0) {
      ok = msg->SetKludge("\x01" "TOPT", std::to_string(h.DestAddr.point));
    } else if (ok) {
      msg->DeleteAllLinesWith("\x01" "TOPT");
    }
  }
  if (!ok) {
    status_ = MsgStatus::kWriteError;
    return status_;
  }
  status_ = StoreMsg(msg);
  return status_;
}

void MsgBase::ReadHeader(MEMMSG* msg) {
  status_ = 0;
  if (msg == nullptr) return;
  // Clear runs before GetHeader, so fields the format does not fill hold defaults and not values
  // of the previous message.
  msg->Clear(kKindLocal);
  LoadCurrentHeader();
  GetHeader(msg->header());
}

void MsgBase::ReadText(MEMMSG* msg) {
  if (msg != nullptr) msg->ParseControlLines();
}

void MsgBase::LoadCurrentHeader() { status_ = 0; }
