/*
 * Keeps a message area as a directory of numbered HTML pages plus an index page. StoreMsg picks
 * the next free number, has BuildPage turn the message into markup, writes the page and then
 * appends a block from BuildIndexBlock to the index. Numbering and positioning are delegated to
 * numbers_, which gets page paths and directory scans through callbacks into this object.
 * ReadHeader loads the page that numbers_ holds as current, so a seek comes before a read. SetPath
 * must come first, and Open scans the directory before numbers are relied on.
 */
#include "msgstore/html_base.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "platform/dir_scan.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_ops.h"

namespace plat = zelmor::platform;

namespace {

// Matches the "*.htm" scan too, but at 11 characters it fails the length test in NumberOfPage and
// is not taken for a page.
constexpr const char* kIndexPage = "areaidx.htm";
constexpr const char* kEol = "\r\n";
constexpr const char* kMetaType =
    "   <META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-1\">";
constexpr const char* kMetaGenerator = "   <META NAME=\"GENERATOR\" CONTENT=\"Zelmor\">";
constexpr size_t kPageDigits = 8;

// The number of an "<n:08>.htm" name; false for any other name (the index
// page among them).
bool NumberOfPage(const std::string& name, int32_t* number) {
  // Eight digits and ".htm" make 12 characters, so "12.htm" is refused.
  if (name.size() != kPageDigits + 4) return false;
  std::string ext = name.substr(kPageDigits);
  // Case is ignored, so "00000005.HTM" counts. The cast is needed because tolower is undefined for
  // negative char values.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".htm") return false;
  int32_t v = 0;
  for (size_t i = 0; i < kPageDigits; ++i) {
    char c = name[i];
    if (c < '0' || c > '9') return false;
    // Eight digits reach 99999999 at most, so an int32_t cannot overflow here.
    v = v * 10 + (c - '0');
  }
  // "00000000.htm" is no page. The output is written only after this last test and stays untouched
  // on failure.
  if (v <= 0) return false;
  *number = v;
  return true;
}

// The views may point into temporaries, such as an EscapeHtml result, since the characters are
// copied before the call returns.
void Line(std::string& out, std::string_view a, std::string_view b = {},
          std::string_view c = {}) {
  out.append(a);
  out.append(b);
  out.append(c);
  out.append(kEol);
}

}  // namespace

// The callbacks capture this and read path_ when they run, so a later SetPath takes effect. A
// copied or moved object would still call back into the old one.
HtmlBase::HtmlBase()
    : numbers_([this](int32_t n) { return PagePath(n); }, [this] { return ScanNumbers(); }) {}
HtmlBase::~HtmlBase() = default;

char HtmlBase::GetBaseType() { return 'L'; }
bool HtmlBase::FalseStub() const { return false; }

// PagePath appends the page name with nothing between, so the stored path has to end in a
// separator. The numbers are not rescanned here; Open does that.
void HtmlBase::SetPath(const std::string& path) { path_ = NormalizeDirectory(path); }

std::string HtmlBase::PageName(int32_t number) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08d", static_cast<int>(number));
  return std::string(buf) + ".htm";
}

std::string HtmlBase::PagePath(int32_t number) const { return path_ + PageName(number); }

bool HtmlBase::Exists() { return !path_.empty() && plat::IsDirectory(path_); }

int16_t HtmlBase::Open() {
  status_ = 0;
  if (Exists()) {
    ScanMsgNumbers();
  } else {
    status_ = MsgStatus::kNoDirectory;
  }
  return status_;
}

// An existing directory counts as success but is not scanned, so Open must follow before its pages
// are numbered.
int16_t HtmlBase::Create(uint16_t max_msgs, uint16_t keep_days) {
  if (Exists()) {
    status_ = 0;
    return 0;
  }
  status_ = MsgBase::Create(max_msgs, keep_days);
  return status_;
}

int16_t HtmlBase::Erase() {
  int16_t result = Close();
  // Scans afresh instead of using numbers_, so pages that other programs added are removed as
  // well. Failed deletions are ignored; the result is that of Close.
  for (int32_t n : ScanNumbers()) (void)plat::EraseFile(PagePath(n));
  (void)plat::EraseFile(path_ + kIndexPage);
  (void)plat::EraseFile(path_ + "lastread");
  numbers_.Clear();
  return result;
}

std::vector<int32_t> HtmlBase::ScanNumbers() const {
  return ScanNumberedNames(path_ + "*.htm", &NumberOfPage);
}

void HtmlBase::ScanMsgNumbers() { numbers_.Rescan(); }

bool HtmlBase::MsgExists(int32_t number) { return numbers_.MsgExists(number); }
uint32_t HtmlBase::GetHighMsgNum() { return numbers_.GetHighMsgNum(); }
uint32_t HtmlBase::GetLowMsgNum() { return numbers_.GetLowMsgNum(); }
uint32_t HtmlBase::GetMsgCount() { return numbers_.GetMsgCount(); }
void HtmlBase::SeekMsg(uint32_t number) { numbers_.SeekMsg(number); }
void HtmlBase::NextMsg() { numbers_.NextMsg(); }
void HtmlBase::PrevMsg() { numbers_.PrevMsg(); }
bool HtmlBase::MsgFound() { return numbers_.MsgFound(); }
uint32_t HtmlBase::GetCurrentMsgNum() { return numbers_.GetCurrentMsgNum(); }

void HtmlBase::GetHeader(MsgHeader& h) {
  // A page read back is never exported again.
  h.Attributes = MsgFlags::Sent | MsgFlags::Scanned;
  h.OrigAddr = FtnAddress{};
  h.DestAddr = FtnAddress{};
}

void HtmlBase::SetHeader(const MsgHeader&) {}

bool HtmlBase::UpdateHeader(uint32_t number, const MsgHeader& header) {
  SeekMsg(number);
  SetHeader(header);
  return MsgFound();
}

bool HtmlBase::DeleteMsg(uint32_t number) {
  // The clamp comes before the cast, so 4000000000 becomes kNumberLimit and not a negative number.
  int32_t n = static_cast<int32_t>(std::min<uint32_t>(number, kNumberLimit));
  if (n <= 0) return false;
  numbers_.set_current_name(PagePath(n));
  bool deleted = plat::EraseFile(numbers_.current_name()) == plat::kDosOk;
  numbers_.Forget(n);
  return deleted;
}

void HtmlBase::ReadHeader(MEMMSG* msg) {
  status_ = 0;
  if (msg == nullptr) return;
  msg->Clear(kKindLocal);
  if (msg->has_buffer()) {
    plat::File f;
    int err = f.Open(numbers_.current_name(), plat::OpenMode::kReadOnly);
    if (err != plat::kDosOk) {
      status_ = (err == plat::kDosAccessDenied || err == plat::kDosSharingViolation)
                    ? MsgStatus::kMissingOrLocked
                    : MsgStatus::kReadError;
      return;
    }
    size_t got = 0;
    // Takes at most the buffer's capacity; a longer page is cut there.
    err = f.Read(msg->MsgTxt(), msg->capacity(), &got);
    (void)f.Close();
    if (err != plat::kDosOk) {
      status_ = static_cast<int16_t>(-err);
      return;
    }
    // The text ends at the first NUL: seven bytes "abc\0def" give length 3.
    const void* nul = std::memchr(msg->MsgTxt(), 0, got);
    if (nul != nullptr) got = static_cast<size_t>(static_cast<const char*>(nul) - msg->MsgTxt());
    msg->SetTextLength(got);
  }
  GetHeader(msg->header());
  msg->ParseControlLines();
}

// One pass over the input, so the ampersands written here are not escaped again, while an "&amp;"
// already in the text becomes "&amp;amp;".
std::string HtmlBase::EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\0': break;
      default: out += c;
    }
  }
  return out;
}

// Links are relative: the pages and the index lie in one directory.
std::string HtmlBase::BuildPage(MEMMSG* msg) {
  const MsgHeader& h = msg->header();
  std::string out;
  Line(out, "<HTML>");
  Line(out, "<HEAD>");
  Line(out, kMetaType);
  Line(out, kMetaGenerator);
  Line(out, "</HEAD>");
  Line(out, "<BODY>");
  Line(out, "<B>From:</B> ", EscapeHtml(h.FromName),
       "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; <A HREF=\"areaidx.htm\">Back to Index</A> ");
  Line(out, "<BR><B>To&nbsp;&nbsp;:</B> ", EscapeHtml(h.ToName));
  Line(out, "<HR WIDTH=\"100%\">");
  Line(out, "<BR><B>Subject: ", EscapeHtml(h.Subject), "</B>");
  Line(out, "<HR WIDTH=\"100%\">");
  // Skips the control lines ahead of the body. This moves the message's read position, which is
  // why msg is not const.
  msg->SeekBodyStart();
  std::string line;
  while (!msg->AtEnd()) {
    msg->ReadLine(line, kMaxBodyLine);
    // Control lines after the body (PATH and the like) stay out too.
    if (!line.empty() && line[0] == '\x01') continue;
    // Escaping follows the split, so the 255 limit counts message characters and no character
    // reference is cut in two.
    Line(out, "<BR>", EscapeHtml(line));
  }
  Line(out, "<BR>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; <A HREF=\"htmidx.htm\">Back to Index</A> ");
  Line(out, "</BODY>");
  Line(out, "</HTML>");
  return out;
}

// page_name goes into the link unescaped. StoreMsg passes a PageName result, digits and ".htm";
// another caller must pass a name just as free of markup.
std::string HtmlBase::BuildIndexBlock(const std::string& page_name, const MsgHeader& h) {
  std::string stem = page_name.substr(0, page_name.find('.'));
  std::string out;
  Line(out, "<HTML>");
  Line(out, "<HEAD>");
  Line(out, kMetaType);
  Line(out, kMetaGenerator);
  Line(out, "</HEAD>");
  Line(out, "<BR><A HREF=\"" + page_name + "\">" + stem + "</A> ",
       EscapeHtml(h.FromName), "&nbsp;->" + EscapeHtml(h.Subject));
  Line(out, "</HTML>");
  return out;
}

int16_t HtmlBase::StoreMsg(MEMMSG* msg) {
  status_ = 0;
  if (msg == nullptr) return -1;
  int32_t n = static_cast<int32_t>(GetHighMsgNum()) + 1;
  if (plat::PathExists(PagePath(n))) {
    ScanMsgNumbers();  // another program wrote into the directory
    n = static_cast<int32_t>(GetHighMsgNum()) + 1;
  }
  plat::File f;
  // Starts as an error, so that a loop with no pass, when n has already reached the limit, ends as
  // a write error.
  int err = plat::kDosFileExists;
  // O_EXCL: a name another program takes meanwhile is passed over.
  for (; n < kNumberLimit; ++n) {
    err = f.Open(PagePath(n), plat::OpenMode::kCreateExclusive);
    if (err != plat::kDosFileExists) break;
  }
  if (err != plat::kDosOk) {
    status_ = MsgStatus::kWriteError;
    return status_;
  }
  SetHeader(msg->header());
  std::string page = msg->has_buffer() ? BuildPage(msg) : std::string();
  // Close is part of the test because a write error may show up only then. The file is closed
  // before it is erased.
  if (!msg->has_buffer() || f.Write(page.data(), page.size()) != plat::kDosOk ||
      f.Close() != plat::kDosOk) {
    // A half-written page is no message.
    if (f.is_open()) (void)f.Close();
    (void)plat::EraseFile(PagePath(n));
    status_ = MsgStatus::kWriteError;
    return status_;
  }
  // Noted only once the page is complete, so a failed store leaves the count alone and its number
  // can be used again.
  numbers_.Note(n);
  numbers_.MarkCurrent(n);
  plat::File index;
  std::string block = BuildIndexBlock(PageName(n), msg->header());
  // Without SeekEnd the block would overwrite the start of an existing index. A failure here
  // leaves status_ at 0, since the page itself is stored.
  if (index.Open(path_ + kIndexPage, plat::OpenMode::kOpenOrCreate) == plat::kDosOk &&
      index.SeekEnd() == plat::kDosOk) {
    (void)index.Write(block.data(), block.size());
  }
  return status_;
}

uint32_t HtmlBase::GetLastRead(uint32_t user_key) {
  uint8_t raw[2] = {0, 0};
  size_t got = 0;
  // The file is a row of 16-bit little-endian words, so key 3 lies at byte 6. Widening before the
  // multiplication keeps large keys from wrapping. A missing file or a short read gives 0.
  if (ReadFileAt(path_ + "lastread", raw, 2, static_cast<int64_t>(user_key) * 2, &got) != 0 ||
      got != 2) {
    return 0;
  }
  return static_cast<uint32_t>(raw[0] | (raw[1] << 8));
}

void HtmlBase::SetLastRead(uint32_t user_key, uint32_t number) {
  plat::File f;
  if (f.Open(path_ + "lastread", plat::OpenMode::kOpenOrCreate) != plat::kDosOk) return;
  int64_t size = 0;
  int64_t at = static_cast<int64_t>(user_key) * 2;
  // Extends a short file up to the user's slot first: key 3 on an empty file gives 6 bytes, then 8
  // with the word.
  if (f.Size(&size) == plat::kDosOk && size < at) (void)f.Truncate(at);
  uint16_t v = static_cast<uint16_t>(number % 65535u);
  const uint8_t out[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  (void)f.WriteAt(at, out, 2);
  (void)f.Close();
}
