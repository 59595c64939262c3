// The FTN control lines of a message text: the AREA line, kludges (lines
// that begin with 0x01), MSGID, INTL, Via, tear and origin lines, SEEN-BY
// and PATH. SEEN-BY and PATH entries are 2-D: "net/node", or the node alone
// when the net is that of the entry before; zones and points never appear.

#include "msgstore/control_lines.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "baselib/zllib.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_log.h"
#include "msgstore/msgid_serial_file.h"

namespace {

constexpr char kCr = '\r';
constexpr std::string_view kArea = "AREA:";
constexpr std::string_view kSeenBy = "SEEN-BY:";
constexpr std::string_view kPath = "\x01PATH:";
constexpr std::string_view kOrigin = " * Origin:";
constexpr std::string_view kMsgId = "\x01MSGID:";
constexpr size_t kMaxPathLine = 70;
constexpr size_t kMaxOriginLine = 78;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The n-th blank-separated word (1-based); runs of blanks are one gap.
std::string_view Word(std::string_view s, int n) {
  size_t i = 0;
  for (int w = 1;; ++w) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size()) return {};
    size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (w == n) return s.substr(start, i - start);
  }
}

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (true) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size()) return words;
    size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    words.push_back(s.substr(start, i - start));
  }
}

// The value of a digit run, saturating at 0xFFFFF so that a long run never
// overflows; callers keep the low 16 bits.
uint32_t DigitValue(std::string_view digits) {
  uint32_t v = 0;
  for (char c : digits) {
    v = v * 10 + static_cast<uint32_t>(c - '0');
    if (v > 0xFFFFF) v = 0xFFFFF;
  }
  return v;
}

void AppendNumber(std::string& s, uint16_t value) {
  char digits[8];
  auto r = std::to_chars(digits, digits + sizeof digits, value);
  s.append(digits, r.ptr);
}

void AppendNetNode(std::string& s, uint16_t net, uint16_t node) {
  AppendNumber(s, net);
  s += '/';
  AppendNumber(s, node);
}

std::string NetNodeText(uint16_t net, uint16_t node) {
  std::string s;
  AppendNetNode(s, net, node);
  return s;
}

// The digits at the start of a word, as a 16-bit word (0 without digits).
uint16_t LeadingNumber(std::string_view w) {
  size_t n = 0;
  while (n < w.size() && IsDigit(w[n])) ++n;
  return static_cast<uint16_t>(DigitValue(w.substr(0, n)));
}

// MSGID word 2 looks like an address: "z:n/..." with ':' at position 1..6
// and '/' after it before position 12 (1-based).
bool LooksLikeMsgIdAddress(std::string_view w) {
  if (w.size() <= 4 || !IsDigit(w[0])) return false;
  size_t colon = w.find(':');
  if (colon == std::string_view::npos || colon + 1 > 6) return false;
  size_t slash = w.find('/', colon + 1);
  return slash != std::string_view::npos && slash + 1 < 12;
}

uint16_t WordValue(std::string_view w) {
  uint16_t v = 0;
  return STR2WORD(w, v) ? v : 0;
}

// Where a new net/node goes into sorted SEEN-BY entries. The entries run
// across line ends up to the first byte below 2 (a PATH line's 0x01, or the
// end); digits followed by '/' are a net, other digit runs nodes.
struct SeenByPlace {
  bool listed = false;     // the address is there already
  size_t offset = 0;       // where the entry goes
  bool node_only = false;  // the net before it is the entry's net
};

SeenByPlace FindSeenByPlace(std::string_view s, NetNode want) {
  SeenByPlace r;
  uint16_t net = 0;
  bool have_net = false;
  bool have_entry = false;
  NetNode last{};      // the last complete entry
  size_t last_end = 0;  // the offset after it
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 2) {
    if (!IsDigit(s[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    uint16_t value = static_cast<uint16_t>(DigitValue(s.substr(start, i - start)));
    if (i < s.size() && s[i] == '/') {
      if (value > want.net) {  // a larger net starts here
        r.offset = start;
        r.node_only = have_entry && last.net == want.net;
        return r;
      }
      net = value;
      have_net = true;
      ++i;
      continue;
    }
    NetNode entry{have_net ? net : uint16_t{0}, value};
    if (entry == want || (have_entry && last == want)) {
      r.listed = true;
      return r;
    }
    if (!(entry < want)) {  // same net, larger node: just the node before it
      r.offset = start;
      r.node_only = true;
      return r;
    }
    last = entry;
    last_end = i;
    have_entry = true;
  }
  r.offset = have_entry ? last_end : i;  // the end of the block
  r.node_only = have_entry && last.net == want.net;
  return r;
}

// What ParseControlLines has learnt so far.
struct AddressScan {
  bool dest_known = false;
  bool orig_known = false;
  uint16_t fmpt = 0;
  uint16_t topt = 0;
};

// One control line (0x01 included) of the block after the AREA line.
void ScanKludge(std::string_view line, MsgHeader& h, AddressScan& scan) {
  if (line.starts_with("\x01" "FLAGS")) {
    if (line.find("DIR") != std::string_view::npos) h.Attributes |= MsgFlags::Direct;
  } else if (line.starts_with(kMsgId)) {
    std::string_view w = Word(line, 2);
    if (!scan.orig_known && LooksLikeMsgIdAddress(w)) {
      ADDRSTRTOADDR(w, h.OrigAddr);
      scan.orig_known = true;
      if (!scan.dest_known) h.DestAddr.zone = h.OrigAddr.zone;
    }
  } else if (line.starts_with("\x01" "INTL")) {
    if (h.Kind != kKindEchomail) h.Kind = kKindNetmail;
    if (!scan.dest_known) ADDRSTRTOADDR(Word(line, 2), h.DestAddr);
    if (!scan.orig_known) ADDRSTRTOADDR(Word(line, 3), h.OrigAddr);
    scan.dest_known = scan.orig_known = true;
  } else if (line.starts_with("\x01" "TOPT")) {
    scan.topt = WordValue(Word(line, 2));
  } else if (line.starts_with("\x01" "FMPT")) {
    scan.fmpt = WordValue(Word(line, 2));
  } else if (line.starts_with("\x01" "REPLYTO")) {
    std::string_view w = Word(line, 2);
    size_t colon = w.find(':');
    if (!scan.dest_known && h.DestAddr.zone == 0 && colon != std::string_view::npos &&
        colon >= 1) {
      h.DestAddr.zone = WordValue(w.substr(0, colon));
    }
  }
}

// The address between the last '(' of an origin line and the ')' after it.
// An origin line without '(' leaves the address alone: false.
bool OriginLineAddress(std::string_view line, FtnAddress& a) {
  size_t open = line.rfind('(');
  if (open == std::string_view::npos) return false;
  std::string_view rest = line.substr(open + 1);
  size_t close = rest.find(')');
  if (close != std::string_view::npos) rest = rest.substr(0, close);
  a = FtnAddress{};
  ADDRSTRTOADDR(rest, a);
  return true;
}

// Zones one address lacks come from the other; points from FMPT/TOPT.
void FillMissingZones(MsgHeader& h, const AddressScan& scan) {
  if (!scan.dest_known && h.DestAddr.zone == 0 && h.OrigAddr.zone != 0 &&
      (h.DestAddr.net != 0 || h.DestAddr.node != 0)) {
    h.DestAddr.zone = h.OrigAddr.zone;
  }
  if (!scan.orig_known && h.OrigAddr.zone == 0 && h.DestAddr.zone != 0 &&
      (h.OrigAddr.net != 0 || h.OrigAddr.node != 0)) {
    h.OrigAddr.zone = h.DestAddr.zone;
  }
  if (scan.fmpt != 0) h.OrigAddr.point = scan.fmpt;
  if (scan.topt != 0) h.DestAddr.point = scan.topt;
}

// The last MSGID serial issued and the serial base of the original rule.
uint32_t g_last_base = 0;
uint32_t g_counter = 0;
bool g_issued = false;
uint32_t g_last_issued = 0;

}  // namespace

std::vector<NetNode> ParseNetNodeList(std::string_view text) {
  std::vector<NetNode> list;
  uint16_t net = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (!IsDigit(text[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    uint16_t value = static_cast<uint16_t>(DigitValue(text.substr(start, i - start)));
    if (i < text.size() && text[i] == '/') {
      net = value;
      ++i;
    } else {
      list.push_back({net, value});
    }
  }
  return list;
}

uint32_t NextMsgIdSerial(uint32_t unix_written, int32_t second_of_day) {
  uint32_t serial = unix_written + static_cast<uint32_t>(second_of_day);
  if (g_counter != 0 && g_last_base == serial) {
    serial = (serial << 12) + g_counter;
    ++g_counter;
  } else {
    g_last_base = serial;
    g_counter = 1;
  }
  if (g_issued && serial <= g_last_issued) serial = g_last_issued + 1;
  // Other programs and processes of the system draw from the same file.
  uint32_t system_serial = 0;
  if (ReserveSystemMsgIdSerial(serial, &system_serial)) serial = system_serial;
  g_issued = true;
  g_last_issued = serial;
  return serial;
}

// --- helpers of MEMMSG ---

// The line at position, without its CR.
std::string MEMMSG::LineAt(size_t position) const {
  if (!buf_ || position >= end_) return {};
  size_t i = position;
  while (i < end_ && buf_[i] != kCr && buf_[i] != '\0') ++i;
  return std::string(buf_.get() + position, i - position);
}

// Replaces the line at position (its CR kept) when the new one fits.
void MEMMSG::ReplaceLine(size_t position, std::string_view line) {
  size_t old_end = position;
  while (old_end < end_ && buf_[old_end] != kCr && buf_[old_end] != '\0') ++old_end;
  size_t old_len = old_end - position;
  if (line.size() > old_len && !FitsInsert(line.size() - old_len)) {
    LogNoRoom(line);
    return;
  }
  EraseRange(position, old_end);
  InsertAt(position, line, false);
  cursor_ = position;
}

// --- AREA line and kludges ---

void MEMMSG::SetArea(std::string_view tag) {
  if (!buf_) return;
  std::string line = std::string(kArea) + std::string(tag);
  size_t old_len = 0;
  bool replace = std::string_view(buf_.get(), end_).starts_with(kArea);
  if (replace) old_len = LineEnd(0);
  size_t need = line.size() + 1;
  if (need > old_len && !FitsInsert(need - old_len)) {
    LogNoRoom(line);
  } else {
    if (replace) EraseRange(0, old_len);
    cursor_ = 0;
    InsertLine(line);
  }
  header_.Kind = kKindEchomail;
}

std::string MEMMSG::GetArea() {
  if (!buf_) return {};
  std::string first = LineAt(0).substr(0, kMaxString);
  if (!first.starts_with(kArea)) return {};
  return STUPCASE(TRIM(EXTRACTWORD(2, first, MakeCharSet(" :"))));
}

size_t MEMMSG::SeekBodyStart() {
  if (!buf_) return 0;
  size_t pos = 0;
  if (std::string_view(buf_.get(), end_).starts_with(kArea)) pos = LineEnd(0);
  while (pos < end_ && buf_[pos] == '\x01') pos = LineEnd(pos);
  cursor_ = pos;
  return pos;
}

std::string MEMMSG::GetKludge(std::string_view name) {
  if (!buf_) return {};
  size_t at = FindFrom(0, name);
  if (at == std::string_view::npos || !AtLineStart(at)) return {};
  std::string line = LineAt(at);
  return TRIM(std::string_view(line).substr(name.size()));
}

bool MEMMSG::SetKludge(std::string_view name, std::string_view value) {
  if (!buf_) return false;
  std::string line = std::string(name) + " " + std::string(value);
  size_t at = FindFrom(0, name);
  bool replace = at != std::string_view::npos && AtLineStart(at);
  size_t old_len = replace ? LineEnd(at) - at : 0;
  size_t need = line.size() + 1;
  if (need > old_len && !FitsInsert(need - old_len)) {
    LogNoRoom(line);
    return false;
  }
  if (replace) {
    EraseRange(at, at + old_len);
    cursor_ = at;
  } else {
    SeekBodyStart();
  }
  return InsertLine(line);
}

void MEMMSG::StripControlLines() {
  if (!buf_) return;
  char* p = buf_.get();
  size_t out = 0;
  size_t i = 0;
  while (i < end_) {
    if (p[i] == '\x01') {
      size_t e = i;
      while (e < end_ && p[e] != kCr) ++e;
      i = e < end_ ? e + 1 : e;  // the line's CR goes with it, and a LF
      if (i < end_ && p[i] == '\n') ++i;
      continue;
    }
    p[out++] = p[i++];
  }
  end_ = out;
  p[end_] = '\0';
  cursor_ = 0;
  DeleteAllLinesWith(kSeenBy);
  DeleteAllLinesWith(kPath);
}

// --- reading the addresses of a packed message ---

void MEMMSG::ParseControlLines() {
  if (!buf_) return;
  std::string_view text(buf_.get(), end_);
  size_t pos = 0;
  if (text.starts_with(kArea)) {
    header_.Kind = kKindEchomail;
    pos = LineEnd(0);
  }
  AddressScan scan;
  scan.dest_known = header_.DestAddr.zone != 0 && header_.DestAddr.point != 0;
  scan.orig_known = header_.OrigAddr.zone != 0 && header_.OrigAddr.point != 0;
  while (pos < end_ && buf_[pos] == '\x01') {
    size_t len = 0;
    while (pos + len < end_ && buf_[pos + len] != kCr) ++len;
    if (len <= 1) break;
    ScanKludge(text.substr(pos, len), header_, scan);
    pos = LineEnd(pos);
  }
  if (!scan.orig_known) {
    size_t at = FindLast(kOrigin);
    if (at != std::string_view::npos && AtLineStart(at) &&
        OriginLineAddress(LineAt(at), header_.OrigAddr)) {
      scan.orig_known = true;
    }
  }
  FillMissingZones(header_, scan);
  cursor_ = 0;
}

// --- stamping messages ---

std::string MEMMSG::MakeMsgId() {
  uint32_t serial =
      NextMsgIdSerial(DTTOUNIXDATE(header_.DateWritten), SECOFDAY());
  return ADDRTOADDRSTR(header_.OrigAddr) + " " + HEXL(serial);
}

bool MEMMSG::SetMsgId() {
  if (!buf_ || header_.OrigAddr.zone == 0) return false;
  std::string id = MakeMsgId();
  size_t at = FindFrom(0, kMsgId);
  bool replace = at != std::string_view::npos && AtLineStart(at);
  size_t old_len = replace ? LineEnd(at) - at : 0;
  size_t need = kMsgId.size() + 1 + id.size() + 1;
  if (need > old_len && !FitsInsert(need - old_len)) {
    LogNoRoom(id);
    return false;
  }
  if (replace) EraseRange(at, at + old_len);
  return SetKludge(kMsgId, id);
}

void MEMMSG::SetIntlKludge() {
  FtnAddress dest = header_.DestAddr;
  FtnAddress orig = header_.OrigAddr;
  if (dest.zone == 0 || orig.zone == 0) return;
  dest.point = 0;
  orig.point = 0;
  std::string value = ADDRTOADDRSTR(dest) + " " + ADDRTOADDRSTR(orig);
  SetKludge("\x01" "INTL", value.substr(0, 80));
}

bool MEMMSG::AddViaLine(const FtnAddress& address, std::string_view text) {
  DateTimeRec now{};
  GETACTDATETIME16(now);
  std::string line = "\x01" "Via " + ADDRTOADDRSTR(address) + " @" +
                     FORMATTEDDATE(now, "yyyymmdd.HHIISS") + " " +
                     std::string(text);
  return AppendLine(line);
}

int MEMMSG::AddTearlineAndOrigin(std::string_view origin,
                                 const FtnAddress& address) {
  if (!buf_ || header_.Kind != kKindEchomail || origin.empty() ||
      address.zone == 0 || FindFrom(0, kOrigin) != std::string_view::npos) {
    return 0;
  }
  size_t place = end_;
  for (std::string_view mark : {kSeenBy, kPath}) {
    size_t at = FindFrom(0, mark);
    while (at != std::string_view::npos && !AtLineStart(at)) {
      at = FindFrom(at + 1, mark);
    }
    if (at != std::string_view::npos) {
      place = at;
      break;
    }
  }
  std::string addr = (" (" + ADDRTOADDRSTR(address) + ")").substr(0, kMaxOriginLine);
  size_t n = addr.size() + 12;
  std::string_view text = origin;
  if (n + text.size() > kMaxOriginLine) {
    text = text.substr(0, kMaxOriginLine - 1 > n ? kMaxOriginLine - 1 - n : 0);
  }
  std::string lines = place == 0 || buf_[place - 1] == kCr ? "" : "\r";
  lines += "---\r * Origin: " + std::string(text) + addr;
  cursor_ = place;
  return InsertLine(lines) ? 1 : 0;
}

// --- SEEN-BY ---

// Start of the SEEN-BY block after the origin line; creates an empty
// "SEEN-BY: " line before the PATH lines (or at the end) when there is
// none, and only when the first entry will fit behind it too. npos when
// there is no room.
size_t MEMMSG::SeenByBlockStart(size_t first_entry_size) {
  size_t origin = FindLast(kOrigin);
  size_t from = origin == std::string_view::npos ? 0 : origin;
  size_t at = FindFrom(from, kSeenBy);
  if (at != std::string_view::npos) return at;
  size_t place = FindFrom(0, kPath);
  if (place == std::string_view::npos) place = end_;
  std::string line = "SEEN-BY: ";
  if (place == end_ && end_ > 0 && buf_[end_ - 1] != kCr) line.insert(0, "\r");
  if (!FitsInsert(line.size() + 1 + first_entry_size)) {
    LogNoRoom(line);
    return std::string_view::npos;
  }
  cursor_ = place;
  if (!InsertLine(line)) return std::string_view::npos;
  return line[0] == kCr ? place + 1 : place;
}

bool MEMMSG::AddSeenBy(const FtnAddress& address) {
  if (!buf_) return true;
  size_t block = SeenByBlockStart(NetNodeText(address.net, address.node).size() + 1);
  if (block == std::string_view::npos) return true;
  size_t from = block + kSeenBy.size();
  const NetNode want{address.net, address.node};
  SeenByPlace found = FindSeenByPlace(std::string_view(buf_.get() + from, end_ - from), want);
  if (found.listed) return false;
  const char* p = buf_.get();
  size_t place = from + found.offset;
  std::string entry = found.node_only ? std::to_string(want.node)
                                      : NetNodeText(want.net, want.node);
  while (place > 0 && (p[place - 1] == kCr || p[place - 1] == '\n')) --place;
  if (place > 0 && p[place - 1] != ' ' && p[place - 1] != '/') entry.insert(0, " ");
  // A blank already behind the place separates the entry; another one
  // would end the line in two blanks.
  if (place >= end_ || p[place] != ' ') entry += ' ';
  if (!FitsInsert(entry.size())) {
    LogNoRoom(entry);
    return true;
  }
  InsertAt(place, entry, false);
  return true;
}

// Rebuilds the SEEN-BY lines after the origin into lines of at most
// max_line_length characters, each continuation starting with a full
// net/node.
void MEMMSG::RewrapSeenBy(size_t max_line_length) {
  if (!buf_) return;
  cursor_ = 0;
  size_t origin = FindFrom(0, "* Origin");
  if (origin == std::string_view::npos) return;
  size_t start = FindFrom(origin, kSeenBy);
  while (start != std::string_view::npos && !AtLineStart(start)) {
    start = FindFrom(start + 1, kSeenBy);
  }
  if (start == std::string_view::npos) return;
  size_t stop = start;
  std::string words;
  while (stop < end_ &&
         std::string_view(buf_.get() + stop, end_ - stop).starts_with(kSeenBy)) {
    words += LineAt(stop);
    words += ' ';
    stop = LineEnd(stop);
  }
  std::string out;
  std::string line(kSeenBy);
  uint16_t in_net = 0;
  bool written_any = false;
  uint16_t out_net = 0;
  std::string entry;
  for (std::string_view w : Words(words)) {
    size_t slash = w.find('/');
    std::string_view node_text = slash == std::string_view::npos ? w : w.substr(slash + 1);
    if (node_text.empty() || !IsDigit(node_text[0])) continue;
    if (slash != std::string_view::npos) in_net = LeadingNumber(w.substr(0, slash));
    uint16_t node = LeadingNumber(node_text);
    bool full = !written_any || in_net != out_net || line.size() == kSeenBy.size();
    entry.assign(1, ' ');
    if (full) AppendNetNode(entry, in_net, node);
    else AppendNumber(entry, node);
    if (line.size() > kSeenBy.size() && line.size() + entry.size() > max_line_length) {
      out += line;
      out += kCr;
      line.assign(kSeenBy);
      line += ' ';
      AppendNetNode(line, in_net, node);
    } else {
      line += entry;
    }
    out_net = in_net;
    written_any = true;
  }
  if (line.size() == kSeenBy.size()) return;  // no entries: left as it is
  out += line;
  out += kCr;
  size_t old_len = stop - start;
  if (out.size() > old_len && !FitsInsert(out.size() - old_len)) {
    LogNoRoom(out);
    return;
  }
  EraseRange(start, stop);
  InsertAt(start, out, false);
  cursor_ = start + out.size();
}

// --- PATH ---

void MEMMSG::AddPath(const FtnAddress& address) {
  if (!buf_) return;
  size_t at = FindLast(kPath);
  bool have_line = at != std::string_view::npos && AtLineStart(at);
  std::string entry = NetNodeText(address.net, address.node);
  if (have_line) {
    std::string line = TRIMTRAIL(LineAt(at));
    std::vector<std::string_view> words = Words(line);
    // The last entry: its node from the last word, its net from the last
    // word that carries one.
    bool found = false;
    NetNode last{};
    for (size_t k = words.size(); k-- > 1;) {
      std::string_view w = words[k];
      size_t slash = w.find('/');
      if (!found) {
        last.node = WordValue(slash == std::string_view::npos ? w : w.substr(slash + 1));
        found = true;
      }
      if (slash != std::string_view::npos) {
        last.net = WordValue(w.substr(0, slash));
        break;
      }
    }
    if (found && last.net == address.net) {
      if (last.node == address.node) return;
      entry = std::to_string(address.node);
    }
    if (line.size() + entry.size() <= kMaxPathLine) {
      ReplaceLine(at, line + " " + entry);
      return;
    }
    entry = NetNodeText(address.net, address.node);
    cursor_ = LineEnd(at);
  } else {
    cursor_ = end_;
  }
  std::string line = std::string(kPath) + " " + entry;
  if (cursor_ == end_ && end_ > 0 && buf_[end_ - 1] != kCr) {
    AppendLine(line);  // closes an unterminated last line first
    return;
  }
  InsertLine(line);
}
