/*
 * Holds one message in memory, a header record and a text, and lets callers search, edit and read
 * the text line by line or wrapped to a width. The text lies in one buffer of fixed size: end_ is
 * its length, a NUL follows it, and cursor_ is where reading, writing and deleting take place.
 * Searches set the cursor for the edit that follows. line_closed_ remembers whether the last
 * operation ended at a line end, which tells the wrapping reader if it continues a line. When no
 * buffer could be had, text operations do nothing or report failure.
 */
#include "msgstore/mem_msg.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "baselib/zllib.h"
#include "msgstore/msg_log.h"

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
// ReadWrapped treats this byte as a blank at which a line may be broken.
constexpr char kSoftBreak = static_cast<char>(0x8D);

std::string Cut255(std::string_view s) {
  return std::string(s.substr(0, kMaxHeaderString));
}

DateTimeRec Now() {
  DateTimeRec dt{};
  GETACTDATETIME16(dt);
  return dt;
}

// Control characters go as well as blanks. The cast matters where char is signed: bytes from 0x80
// up would be negative and be trimmed as if they were blanks.
std::string TrimTrailBlanks(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.pop_back();
  return s;
}

}  // namespace

MEMMSG::MEMMSG(uint32_t buffer_size) {
  header_.DateWritten = Now();
  header_.DateProcessed = header_.DateWritten;
  SetBufferSize(buffer_size);
}

std::unique_ptr<MEMMSG> MEMMSG::InitCopy(const MEMMSG* source) {
  return std::unique_ptr<MEMMSG>(new MEMMSG(CopyTag{}, source));
}

// Copies header and text into a buffer of its own; the cursor starts at 0 and the status is not
// taken over. If only a smaller buffer could be had, the text is cut to fit. A null source gives
// an empty message with the largest buffer.
MEMMSG::MEMMSG(CopyTag, const MEMMSG* source) {
  if (source == nullptr) {
    SetBufferSize(kMaxMsgBuffer);
    header_.DateProcessed = Now();
    return;
  }
  header_ = source->header_;
  SetBufferSize(source->size_);
  if (!buf_) return;
  size_t n = std::min(source->end_, capacity());
  if (n > 0) std::memcpy(buf_.get(), source->buf_.get(), n);
  SetTextLength(n);
}

MEMMSG::~MEMMSG() = default;

void MEMMSG::ClearStatus() { status_ = 0; }

// Discards the present text. The size is rounded down to a multiple of 16, so 1000 becomes 992; a
// size below 16 or above kMaxMsgBuffer is replaced by kMaxMsgBuffer and logged.
void MEMMSG::SetBufferSize(uint32_t size) {
  buf_.reset();
  uint32_t n = size & ~uint32_t{15};
  if (size > kMaxMsgBuffer || n == 0) {
    MsgLog(0, "Dos Message Buffer limited to 64kB, auto corrected", 1);
    n = kMaxMsgBuffer;
  }
  buf_.reset(new (std::nothrow) char[n]);
  if (!buf_) {
    // One more try with half the size, so callers must go by capacity() and not by the size they
    // asked for.
    n /= 2;
    buf_.reset(new (std::nothrow) char[n]);
  }
  if (!buf_) {
    size_ = 0;
    end_ = cursor_ = 0;
    status_ = MsgStatus::kNoMemory;
    return;
  }
  size_ = n;
  EmptyText();
}

void MEMMSG::EmptyText() {
  end_ = cursor_ = 0;
  if (buf_) buf_[0] = '\0';
}

// The bytes must already be in the buffer; this only sets the end, writes the NUL and moves the
// cursor to the start. A length above capacity() is cut.
void MEMMSG::SetTextLength(size_t length) {
  if (!buf_) return;
  end_ = std::min(length, capacity());
  buf_[end_] = '\0';
  cursor_ = 0;
}

// Text that does not fit is cut without a log line. It must not point into this message's own
// buffer, as memcpy does not allow overlap.
void MEMMSG::SetText(std::string_view text) {
  if (!buf_) return;
  size_t n = std::min(text.size(), capacity());
  if (n > 0) std::memcpy(buf_.get(), text.data(), n);
  SetTextLength(n);
}

void MEMMSG::SetFlag(uint32_t mask, bool on) {
  if (on) {
    header_.Attributes |= mask;
  } else {
    header_.Attributes &= ~mask;
  }
}

// True when at least one bit of the mask is set, not only when all are.
bool MEMMSG::TestFlag(uint32_t mask) const {
  return (header_.Attributes & mask) != 0;
}

// The search is bounded by end_ and not by the NUL, so a stray NUL inside the text does not hide
// what follows it.
size_t MEMMSG::FindFrom(size_t from, std::string_view text) const {
  if (!buf_ || from > end_) return std::string_view::npos;
  return std::string_view(buf_.get(), end_).find(text, from);
}

// Backwards by one byte of the text (memrchr), its first non-blank one,
// so that looking for " * Origin:" does not stop at every blank.
size_t MEMMSG::FindLast(std::string_view text) const {
  if (!buf_ || text.empty() || text.size() > end_) return std::string_view::npos;
  size_t k = text.find_first_not_of(' ');
  if (k == std::string_view::npos) k = 0;
  const char* p = buf_.get();
  size_t limit = end_ - text.size() + 1;  // candidates start below this
  while (limit > 0) {
    // Looks for the byte at k, not the first one. For " * Origin:" (10 bytes, k = 1) in a text of
    // 30, limit is 21 and bytes 1 to 21 are searched for '*'; a hit at byte 8 means a candidate at
    // 7. If that fails, limit becomes 7, so each round looks strictly further left.
    const void* hit = memrchr(p + k, text[k], limit);
    if (hit == nullptr) return std::string_view::npos;
    size_t at = static_cast<size_t>(static_cast<const char*>(hit) - p) - k;
    if (std::memcmp(p + at, text.data(), text.size()) == 0) return at;
    limit = at;
  }
  return std::string_view::npos;
}

// Any byte below 14 before the position counts as a line end: CR, LF and NUL, but also a tab or
// \x01.
bool MEMMSG::AtLineStart(size_t position) const {
  return position == 0 || static_cast<unsigned char>(buf_[position - 1]) < 14;
}

// A miss leaves the cursor where it was, here and in FindNextText.
bool MEMMSG::FindText(std::string_view text) {
  size_t at = FindFrom(0, text);
  if (at == std::string_view::npos) return false;
  cursor_ = at;
  return true;
}

// Starts one byte past the cursor so that the present hit is not found again. A match at the
// cursor itself is therefore missed; begin with FindText.
bool MEMMSG::FindNextText(std::string_view text) {
  size_t at = FindFrom(cursor_ + 1, text);
  if (at == std::string_view::npos) return false;
  cursor_ = at;
  return true;
}

// Room for count more text bytes under the insert rule, which keeps one
// byte beyond the NUL free.
bool MEMMSG::FitsInsert(size_t count) const {
  if (!buf_) return false;
  size_t last = size_ - 1;
  // Keeps the unsigned subtraction below from wrapping. With size_ 16 and end_ 10, last is 15 and
  // 4 more bytes fit: the NUL moves to 14 and byte 15 stays free.
  if (end_ + 1 > last) return false;
  return last - end_ - 1 >= count;
}

void MEMMSG::LogNoRoom(std::string_view s) const {
  MsgLog(-1, "MEMMSG insertline -> MsgTxt zu lang", 1);
  if (!MsgDebugMode()) return;
  size_t rest = end_ - std::min(cursor_, end_);
  // The literal is split before "e" because that letter is a hex digit and would become part of
  // the escape.
  MsgLog(-1,
         "Buffergr\x94\xE1" "e : " + std::to_string(size_) +
             "  Textl\x84nge   : " + std::to_string(end_ + rest),
         1);
  if (s.empty()) {
    MsgLog(-1, "Inserttext  : <LEER>", 1);
  } else {
    MsgLog(-1, "Inserttext  : " + std::string(s.substr(0, 60)), 1);
  }
}

// Opens a gap at position and fills it with bytes and, when asked, a CR;
// the caller checked the room.
void MEMMSG::InsertAt(size_t position, std::string_view bytes, bool add_cr) {
  char* p = buf_.get();
  size_t n = bytes.size() + (add_cr ? 1 : 0);
  // The + 1 moves the NUL along, so the text stays terminated. Inserting "X" with a CR at 3 in
  // "AB\rCD" moves three bytes up by two and gives "AB\rX\rCD".
  std::memmove(p + position + n, p + position, end_ - position + 1);
  if (!bytes.empty()) std::memcpy(p + position, bytes.data(), bytes.size());
  if (add_cr) p[position + bytes.size()] = kCr;
  end_ += n;
}

// Closes the gap, NUL included. The cursor is only pulled back to the new end; a caller that needs
// it elsewhere sets it itself.
void MEMMSG::EraseRange(size_t from, size_t to) {
  if (from >= to) return;
  char* p = buf_.get();
  std::memmove(p + from, p + to, end_ - to + 1);
  end_ -= to - from;
  if (cursor_ > end_) cursor_ = end_;
}

// The line goes in before the cursor, which then stands behind its CR, so repeated calls keep
// their order. With the cursor inside a line, that line is split.
bool MEMMSG::InsertLine(std::string_view s) {
  if (!buf_) return false;
  if (!FitsInsert(s.size() + 1)) {
    LogNoRoom(s);
    return false;
  }
  if (cursor_ > end_) cursor_ = end_;
  InsertAt(cursor_, s, true);
  cursor_ += s.size() + 1;
  line_closed_ = true;
  return true;
}

void MEMMSG::InsertTextLine(std::string_view s) { (void)InsertLine(s); }

bool MEMMSG::AppendLine(std::string_view s) {
  if (!buf_) return false;
  // An unfinished last line is closed first. Its CR is part of the room check, so either
  // everything is added or nothing: "ab" plus the line "c" needs 3 bytes and becomes "ab\rc\r".
  bool close_last = end_ > 0 && buf_[end_ - 1] != kCr;
  size_t need = s.size() + 1 + (close_last ? 1 : 0);
  if (need > capacity() - end_) {
    LogNoRoom(s);
    return false;
  }
  cursor_ = end_;
  if (close_last) PutChar(kCr);
  return PutLine(s);
}

// Overwrites inside the text and lengthens it only at the end; it does not insert. The last byte
// is kept for the NUL: a buffer of 16 takes 15 characters, and further ones are dropped.
void MEMMSG::PutChar(char c) {
  if (!buf_ || cursor_ >= size_ - 1) return;
  buf_[cursor_++] = c;
  if (cursor_ > end_) {
    end_ = cursor_;
    buf_[end_] = '\0';
  }
  line_closed_ = (c == kCr);
}

// The room is checked for the whole string first, since PutChar would drop the excess without a
// sign.
bool MEMMSG::PutString(std::string_view s) {
  if (!buf_ || cursor_ + s.size() > capacity()) return false;
  for (char c : s) PutChar(c);
  return true;
}

bool MEMMSG::PutLine(std::string_view s) {
  if (!buf_ || cursor_ + s.size() + 1 > capacity()) return false;
  for (char c : s) PutChar(c);
  PutChar(kCr);
  return true;
}

void MEMMSG::DeleteChar() {
  if (!buf_ || cursor_ >= end_) return;
  EraseRange(cursor_, cursor_ + 1);
}

// Returns the position behind the CR, or behind CR LF. A NUL ends the line but is not included, so
// the result can equal from.
size_t MEMMSG::LineEnd(size_t from) const {
  size_t i = from;
  while (i < end_ && buf_[i] != kCr && buf_[i] != '\0') ++i;
  if (i < end_ && buf_[i] == kCr) {
    ++i;
    if (i < end_ && buf_[i] == kLf) ++i;
  }
  return i;
}

// Deletes from the cursor on, so the cursor has to be at the line start for the whole line to go.
void MEMMSG::DeleteCurrentLine() {
  if (!buf_ || cursor_ >= end_) return;
  size_t from = cursor_;
  size_t to = LineEnd(from);
  if (to == from) to = from + 1;  // a stray NUL: drop it
  EraseRange(from, to);
  cursor_ = from;
  line_closed_ = true;
}

// Only the first occurrence is looked at; if it lies inside a line, nothing is deleted and the
// cursor stays on it.
bool MEMMSG::DeleteLineWith(std::string_view s) {
  if (!FindText(s)) return false;
  if (!AtLineStart(cursor_)) return false;
  DeleteCurrentLine();
  return true;
}

// Every line that starts with s goes; an s inside a line (a quoted
// "SEEN-BY:", say) is passed over instead of ending the search.
void MEMMSG::DeleteAllLinesWith(std::string_view s) {
  // An empty s would match at every position and delete the whole text.
  if (!buf_ || s.empty()) return;
  size_t at = FindFrom(0, s);
  while (at != std::string_view::npos) {
    cursor_ = at;
    if (AtLineStart(at)) {
      DeleteCurrentLine();
      // The following text has moved up to at, so the search goes on from there; adding one would
      // miss a matching line directly behind.
      at = FindFrom(at, s);
    } else {
      at = FindFrom(at + 1, s);
    }
  }
}

// A '\0' can mean the end or a stray NUL in the text; only the latter moves the cursor.
char MEMMSG::GetChar() {
  if (!buf_ || cursor_ >= end_) return '\0';
  return buf_[cursor_++];
}

bool MEMMSG::AtEnd() const {
  return !buf_ || cursor_ >= end_ || buf_[cursor_] == '\0';
}

// A line longer than max_length is handed out in pieces, since the cursor stays behind the last
// byte taken. One of exactly max_length has its CR consumed too, so no empty line follows.
void MEMMSG::ReadLine(std::string& s, size_t max_length) {
  s.clear();
  line_closed_ = true;
  if (!buf_) return;
  size_t i = cursor_;
  while (i < end_ && s.size() < max_length) {
    char c = buf_[i];
    if (c == kCr) break;
    if (c == '\0') {
      buf_[i] = kCr;  // a stray NUL inside the text ends the line
      break;
    }
    s.push_back(c);
    ++i;
  }
  if (i < end_ && buf_[i] == kCr) {
    ++i;
    if (i < end_ && buf_[i] == kLf) ++i;
  }
  cursor_ = i;
}

// Steps back over the line break, walks to the start of that line, reads it and returns the cursor
// to its start, so repeated calls move up the text. In "ab\rcd\r" with the cursor at 3 it gives
// "ab" and leaves the cursor at 0. Of a longer line only the last max_length bytes are read.
void MEMMSG::ReadPrevLine(std::string& s, size_t max_length) {
  s.clear();
  if (!buf_ || cursor_ == 0) return;
  size_t i = std::min(cursor_, end_);
  if (i > 0 && buf_[i - 1] == kLf) --i;
  if (i > 0 && buf_[i - 1] == kCr) --i;
  size_t steps = 0;
  while (i > 0 && buf_[i - 1] != kCr && buf_[i - 1] != kLf &&
         steps < max_length) {
    --i;
    ++steps;
  }
  cursor_ = i;
  ReadLine(s, max_length);
  cursor_ = i;
}

// Takes up to width characters and goes back to the last blank if the line did not end there. With
// width 8, "one two three" gives "one two" and then "three".
void MEMMSG::ReadWrapped(std::string& s, size_t width, bool keep_blank) {
  s.clear();
  if (AtEnd()) return;
  // Blanks are dropped only when continuing a wrapped line; after a CR they are the indentation of
  // a new line and stay.
  if (!keep_blank && !line_closed_) {
    while (cursor_ < end_ && (buf_[cursor_] == kLf || buf_[cursor_] == ' ' ||
                              buf_[cursor_] == kSoftBreak)) {
      ++cursor_;
    }
  }
  line_closed_ = false;
  size_t break_len = 0;     // length of s up to and including the break
  size_t break_cursor = 0;  // cursor just after the break
  bool ended = false;       // CR or NUL seen
  while (s.size() < width) {
    if (cursor_ >= end_ || buf_[cursor_] == '\0') {
      ended = true;
      break;
    }
    char c = buf_[cursor_++];
    if (c == kLf) continue;
    if (c == kCr) {
      line_closed_ = true;
      ended = true;
      break;
    }
    if (c == ' ' || c == kSoftBreak) {
      // A soft break turns into a blank unless one is already there, so that it does not double
      // the gap.
      if (c == ' ' || s.empty() || s.back() != ' ') s.push_back(' ');
      break_len = s.size();
      break_cursor = cursor_;
      continue;
    }
    s.push_back(c);
  }
  if (!ended) {
    // A line of exactly width characters is no wrap.
    if (cursor_ >= end_ || buf_[cursor_] == '\0') {
      ended = true;
    } else if (buf_[cursor_] == kCr) {
      ++cursor_;
      line_closed_ = true;
      ended = true;
    }
  }
  if (keep_blank && line_closed_ && cursor_ < end_ && buf_[cursor_] == kLf) {
    ++cursor_;
  }
  // Without a blank to break at, a word longer than width is cut hard and continues with the next
  // call.
  if (ended || break_len == 0) return;
  s.resize(break_len);
  // Characters read past the break are given back and read again by the next call.
  cursor_ = break_cursor;
  s = TrimTrailBlanks(std::move(s));
  // The blank is restored only if it leaves the line shorter than width allows: "one two" gets it
  // at width 9 but not at 8.
  if (keep_blank && s.size() + 1 < width) s.push_back(' ');
}

void MEMMSG::ReadWrappedLine(std::string& s, size_t width) {
  ReadWrapped(s, width, false);
}

void MEMMSG::ReadWrappedLineKeepBlank(std::string& s, size_t width) {
  ReadWrapped(s, width, true);
}

bool MEMMSG::LineOpen() const { return !line_closed_; }

// Passes over lines that begin with \x01. If the text ends on such a line, s comes back empty.
void MEMMSG::ReadTextLine(std::string& s, size_t max_length) {
  do {
    ReadLine(s, max_length);
  } while (!s.empty() && s[0] == '\x01' && !AtEnd());
  if (!s.empty() && s[0] == '\x01') s.clear();
}

uint16_t MEMMSG::GetBodyLength() {
  if (!buf_) return 0;
  size_t body = SeekBodyStart();
  return static_cast<uint16_t>(end_ - body);
}

FtnAddress MEMMSG::GetOrigAddr() const { return header_.OrigAddr; }
FtnAddress MEMMSG::GetDestAddr() const { return header_.DestAddr; }

bool MEMMSG::IsDeletedOrScanned() const {
  return TestFlag(MsgFlags::Deleted | MsgFlags::Scanned);
}

// The limit holds only for these setters; a name written through header() is not cut.
void MEMMSG::SetFromName(std::string_view s) { header_.FromName = Cut255(s); }
void MEMMSG::SetToName(std::string_view s) { header_.ToName = Cut255(s); }
void MEMMSG::SetSubject(std::string_view s) { header_.Subject = Cut255(s); }
void MEMMSG::SetReplyTo(uint32_t number) { header_.ReplyTo = number; }
void MEMMSG::SetFirstReply(uint32_t number) { header_.FirstReply = number; }
void MEMMSG::SetDestAddr(const FtnAddress& a) { header_.DestAddr = a; }
void MEMMSG::SetOrigAddr(const FtnAddress& a) { header_.OrigAddr = a; }

void MEMMSG::SetDestAddrText(std::string_view text) {
  FtnAddress a{};
  ADDRSTRTOADDR(text, a);
  SetDestAddr(a);
}

void MEMMSG::SetOrigAddrText(std::string_view text) {
  FtnAddress a{};
  ADDRSTRTOADDR(text, a);
  SetOrigAddr(a);
}

void MEMMSG::SetDateWritten(const DateTimeRec& dt) { header_.DateWritten = dt; }

// Unlike Clear, this sets no current dates and no kind. Both keep the buffer and its size.
void MEMMSG::Reset() {
  EmptyText();
  status_ = 0;
  line_closed_ = true;
  header_ = MsgHeader{};
}

void MEMMSG::Clear(uint8_t kind) {
  header_ = MsgHeader{};
  status_ = 0;
  EmptyText();
  line_closed_ = true;
  header_.DateWritten = Now();
  header_.DateProcessed = header_.DateWritten;
  header_.Kind = kind;
}

void MEMMSG::SetKind(uint8_t kind) { header_.Kind = kind; }

std::string MEMMSG::GetFromName() const { return header_.FromName; }
std::string MEMMSG::GetToName() const { return header_.ToName; }
std::string MEMMSG::GetSubject() const { return header_.Subject; }

std::string MEMMSG::MsgDebug() const {
  std::string s = "MsgDebug: ";
  if (header_.Kind == kKindNetmail) {
    s += " Typ:Netmsg";
  } else if (header_.Kind == kKindEchomail) {
    s += " Typ:Echo  ";
  } else {
    // Any kind other than netmail and echomail is shown as local.
    s += " Typ:Local ";
  }
  s += " Flags:";
  struct Name {
    uint32_t bit;
    const char* text;
  };
  static constexpr Name kNames[] = {
      {MsgFlags::Local, " loc"},       {MsgFlags::Private, " priv"},
      {MsgFlags::Direct, " dir"},      {MsgFlags::Hold, " hold"},
      {MsgFlags::FileAttach, " Fatt"}, {MsgFlags::Received, " rcvd"},
      {MsgFlags::Sent, " sent"},       {MsgFlags::Scanned, " scanned"},
      {MsgFlags::Deleted, " del"},
  };
  // Flags appear in table order; a bit without an entry is left out of the text.
  for (const Name& n : kNames) {
    if (header_.Attributes & n.bit) s += n.text;
  }
  return s;
}
