// The help compiler and the help index file.
//
// Help index "<base>.idx", little-endian:
//   offset  size        content
//   0       4           keyword section position (16 + 12 * count)
//   4       4           notes section position
//   8       2           table index of the root topic
//   10      2           topic count
//   12      4           colours: normal, topic link, popup link, selected
//   16      12 * count  topic entries ascending by number:
//                         +0 u16 number, +2 u32 title position in the source,
//                         +6 kind 'T'/'D', +7 note flag, +8 u16 left, +10 u16 right
//   keywords            per keyword: u8 k (1..255), k u16 table indexes,
//                       u8 length + text; ascending by bytes; ended by u8 0
//   notes               per note: u16 n (1..2000), n bytes, u16 topic number;
//                       ended by u16 0 and two more bytes

#include "cfgprog/help_index.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
#include <system_error>

#include "baselib/log_hook.h"

namespace {

// Compiles a help source into a binary index and answers lookups from it. HelpFiles::Check loads
// an index that is up to date or calls BuildHelpIndex, which runs HelpCompiler over a
// HelpSourceReader, links the sorted topics into a search tree, writes the encoded index and loads
// it back. After that FindTopic works on the table in memory, ReadTitle goes back to the source by
// stored position, and the keyword and note functions read the index file again. Lookups therefore
// need a successful Check or load first. Notes are kept only in the index file, which WriteNote
// rewrites.
constexpr size_t kKeywordPosOffset = 0;
constexpr size_t kNotesPosOffset = 4;
constexpr size_t kRootOffset = 8;
constexpr size_t kCountOffset = 10;
constexpr size_t kColoursOffset = 12;
static_assert(kColoursOffset + 4 == kHelpIndexHeaderSize);
// EncodeIndex and LoadHelpIndex handle the header field by field without using these offsets; the
// assertions tie the offsets to that order.
static_assert(kKeywordPosOffset + 4 == kNotesPosOffset && kNotesPosOffset + 4 == kRootOffset &&
              kRootOffset + 2 == kCountOffset && kCountOffset + 2 == kColoursOffset);
// The number of topics is stored in one byte, and 0 in its place ends the keyword section, which
// leaves 1 to 255.
constexpr size_t kMaxKeywordTopics = 255;
// Has to stay within 255, because a keyword's length is stored in one byte.
constexpr size_t kMaxText = 250;

// Bounded little-endian reader.
class ByteReader {
 public:
  // The start position may lie beyond the data, as it can come from a file; the bounds check in
  // each read then fails.
  explicit ByteReader(std::span<const uint8_t> data, size_t pos = 0) : data_(data), pos_(pos) {}
  size_t pos() const { return pos_; }
  [[nodiscard]] bool U8(uint8_t* v) {
    // A failed read changes neither the position nor the target. The other readers below keep the
    // same rule.
    if (pos_ + 1 > data_.size()) return false;
    *v = data_[pos_++];
    return true;
  }
  [[nodiscard]] bool U16(uint16_t* v) {
    if (pos_ + 2 > data_.size()) return false;
    *v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  [[nodiscard]] bool U32(uint32_t* v) {
    if (pos_ + 4 > data_.size()) return false;
    *v = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
         (static_cast<uint32_t>(data_[pos_ + 2]) << 16) |
         (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return true;
  }
  [[nodiscard]] bool Bytes(size_t n, std::string* s) {
    if (pos_ + n > data_.size()) return false;
    s->assign(reinterpret_cast<const char*>(data_.data() + pos_), n);
    pos_ += n;
    return true;
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_;
};

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes that must already be in the buffer; used to fill in a position that
// becomes known later.
void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Writes 2 + 4 + 1 + 1 + 2 + 2 = 12 bytes. ReadEntry has to follow the same order, and WriteNote
// relies on the note flag being at offset 7.
void PutEntry(std::vector<uint8_t>& out, const HelpTopicEntry& e) {
  PutU16(out, e.number);
  PutU32(out, e.position);
  out.push_back(static_cast<uint8_t>(e.kind));
  out.push_back(e.note);
  PutU16(out, e.left);
  PutU16(out, e.right);
}

bool ReadEntry(ByteReader& r, HelpTopicEntry* e) {
  uint8_t kind = 0;
  // The chain stops at the first failed read. The comma expression at its end stores the kind once
  // all the reads have succeeded and yields true.
  return r.U16(&e->number) && r.U32(&e->position) && r.U8(&kind) && r.U8(&e->note) &&
         r.U16(&e->left) && r.U16(&e->right) && ((e->kind = static_cast<char>(kind)), true);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes name.tmp and renames it over name.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data) {
  const std::string tmp = path + ".tmp";
  {
    // The inner block closes the stream before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Pushes the buffered bytes out first, so that a full disk shows up in the stream state tested
    // next.
    out.flush();
    if (!out) {
      out.close();
      std::remove(tmp.c_str());
      return false;
    }
  }
  // When this fails, the previous file at path is still there unchanged.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// Balanced search tree over the sorted range [low, high); returns its root.
uint16_t Balance(std::vector<HelpTopicEntry>& t, size_t low, size_t high) {
  // An empty range becomes a missing child, which also ends the recursion.
  if (low >= high) return kNoHelpTopic;
  // With five topics the root is 2. The range [0, 2) gives child 1 with 0 on its left, and [3, 5)
  // gives child 4 with 3 on its left.
  const size_t mid = (low + high) / 2;
  t[mid].left = Balance(t, low, mid);
  t[mid].right = Balance(t, mid + 1, high);
  return static_cast<uint16_t>(mid);
}

// Changes only the part after the last slash, so directory names keep their case: "Dir/HELP.HLP"
// becomes "Dir/help.hlp".
std::string LowerFileName(const std::string& path) {
  std::string s = path;
  const size_t slash = s.find_last_of('/');
  for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < s.size(); ++i) {
    s[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
  }
  return s;
}

// Pass 1: reads the source and collects topics and keywords.
class HelpCompiler {
 public:
  HelpCompiler(HelpSourceReader& in, std::vector<std::string>& messages)
      : in_(in), messages_(messages) {}

  void Run();
  bool failed() const { return failed_; }
  std::map<uint16_t, HelpTopicEntry>& topics() { return topics_; }
  std::map<std::string, std::vector<uint16_t>>& keywords() { return keywords_; }
  HelpColors& colors() { return colors_; }
  // Records the message and lets the pass go on, so one run can report several mistakes. Once set,
  // failed_ is not reset.
  void Error(const std::string& text) {
    messages_.push_back("Fehler : " + text);
    failed_ = true;
  }

 private:
  void TopicCommand(char kind);
  void KeywordCommand();
  void ColourCommand();

  HelpSourceReader& in_;
  std::vector<std::string>& messages_;
  std::map<uint16_t, HelpTopicEntry> topics_;
  std::map<std::string, std::vector<uint16_t>> keywords_;  // topic numbers, latest first
  HelpColors colors_;
  // The topic that keywords are attached to, set by T and D commands but not by R.
  uint16_t current_ = kNoHelpTopic;
  bool failed_ = false;
};

// Skips plain text up to a "{" and dispatches on the letter after it. Each handler must leave the
// reader on the character that ended its last argument, since the check for "}" after the switch
// looks at exactly that one.
void HelpCompiler::Run() {
  while (in_.Next() != HelpSourceReader::kEnd) {
    if (in_.current() != '{') continue;
    const int letter = in_.Next();
    if (letter == HelpSourceReader::kEnd) {
      Error("Fehlendes }");
      break;
    }
    switch (letter) {
      case 'T':
      case 'D':
      case 'R':
        TopicCommand(static_cast<char>(letter));
        break;
      case 'K':
        KeywordCommand();
        break;
      case 'C':
        // A missing number comes back as kNoHelpTopic, which is also above 255, so this test
        // covers it too. The same holds for the indent below.
        if (in_.ReadNumber() > 255) Error("Ung\x81ltige Farbenzahl [0..255]");
        // An optional text argument is read past and dropped, which brings the reader to the
        // closing brace.
        if (in_.current() == kHelpArgSeparator) in_.ReadText();
        break;
      case 'I':
        if (in_.ReadNumber() > 70) Error("Zu gro\xE1" "er Einzugwert [0..70]");
        break;
      case 'N':
        ColourCommand();
        break;
      default:
        Error("Ung\x81ltiges Zeichen nach {");
        break;
    }
    if (in_.current() != '}') Error("Fehlendes }");
  }
  if (topics_.empty()) Error("Kein Hilfethema vorhanden");
}

void HelpCompiler::TopicCommand(char kind) {
  const uint16_t n = in_.ReadNumber();
  if (in_.current() != kHelpArgSeparator) Error("\xB3 erwartet.");
  if (n == kNoHelpTopic) {
    // 65535 means "no topic" everywhere; a source cannot use it.
    Error("Hilfenummer fehlt");
  } else if (auto it = topics_.find(n); it == topics_.end()) {
    if (topics_.size() >= kMaxHelpTopics) {
      Error("Zu viele Hilfethemen");
    } else {
      HelpTopicEntry e;
      e.number = n;
      // Taken after the separator and before ReadText below, so that it points at the title, where
      // ReadTitle later starts reading.
      e.position = in_.position();
      e.kind = kind;
      topics_.emplace(n, e);
    }
  } else if (kind != 'R') {
    // An R command may name a topic before its definition. The entry made for it is then turned
    // into the real topic, with the position of the real title. A second T or D for the same
    // number is an error.
    if (it->second.kind == 'R') {
      it->second.kind = kind;
      it->second.position = in_.position();
    } else {
      Error("Hilfenummer schon verwendet");
    }
  }
  if (kind != 'R') current_ = n;
  // The title is only read past here; the index stores its position, not its text.
  in_.ReadText();
}

void HelpCompiler::KeywordCommand() {
  // Each separator brings a further keyword for the same topic, so the loop runs until another
  // character ends the text.
  do {
    const std::string word = in_.ReadText();
    if (current_ == kNoHelpTopic) {
      Error("Schl\x81sselwort steht vor Hilfethema");
    } else if (!word.empty()) {
      auto& list = keywords_[word];
      if (list.size() >= kMaxKeywordTopics) {
        Error("Zu viele Themen zum Schl\x81sselwort " + word);
      } else {
        // Inserted at the front, which keeps the latest topic first.
        list.insert(list.begin(), current_);
      }
    }
  } while (in_.current() == kHelpArgSeparator);
}

void HelpCompiler::ColourCommand() {
  uint8_t* slots[4] = {&colors_.normal, &colors_.topic_link, &colors_.popup_link,
                       &colors_.selected};
  for (int i = 0; i < 4; ++i) {
    const uint16_t c = in_.ReadNumber();
    if (c > 255) {
      Error("Ung\x81ltige Farbenzahl [0..255]");
    } else {
      *slots[i] = static_cast<uint8_t>(c);
    }
    // Fewer than four colours are allowed; the remaining ones keep their defaults.
    if (in_.current() != kHelpArgSeparator) break;
  }
}

std::vector<uint8_t> EncodeIndex(const std::vector<HelpTopicEntry>& table, uint16_t root,
                                 const HelpColors& colors,
                                 const std::map<std::string, std::vector<uint16_t>>& keywords,
                                 const std::map<uint16_t, uint16_t>& index_of) {
  std::vector<uint8_t> out;
  // The keywords start right after the table: with three topics at 16 + 36 = 52.
  const uint32_t keyword_pos = static_cast<uint32_t>(kHelpIndexHeaderSize + 12 * table.size());
  PutU32(out, keyword_pos);
  PutU32(out, keyword_pos);  // placeholder for the notes position
  PutU16(out, root);
  PutU16(out, static_cast<uint16_t>(table.size()));
  for (uint8_t c : {colors.normal, colors.topic_link, colors.popup_link, colors.selected}) {
    out.push_back(c);
  }
  for (const auto& e : table) PutEntry(out, e);
  for (const auto& [word, numbers] : keywords) {
    // A count of 0 would be read as the end of the section and hide the keywords after it.
    if (numbers.empty()) continue;
    out.push_back(static_cast<uint8_t>(numbers.size()));
    // The file stores table indexes, not topic numbers. at() needs each number to be in the table;
    // a topic that the compiler refused sets its failed flag, and BuildHelpIndex then stops before
    // encoding.
    for (uint16_t n : numbers) PutU16(out, index_of.at(n));
    out.push_back(static_cast<uint8_t>(word.size()));
    out.insert(out.end(), word.begin(), word.end());
  }
  out.push_back(0);
  // The keywords vary in length, so the notes position is known only now and replaces the
  // placeholder.
  SetU32(out, kNotesPosOffset, static_cast<uint32_t>(out.size()));
  // Four zero bytes make an empty notes chain: the zero length and the two bytes after it.
  PutU32(out, 0);
  return out;
}

}  // namespace

// --- source reader ---

bool HelpSourceReader::Open(const std::string& path) {
  in_.close();
  // Drops the error state of an earlier file, so that the result of this open is what gets
  // reported.
  in_.clear();
  in_.open(path, std::ios::binary);
  buf_.clear();
  start_ = pos_ = 0;
  ch_ = kEnd;
  return static_cast<bool>(in_);
}

void HelpSourceReader::Fill(uint32_t pos) {
  buf_.assign(kWindow, 0);
  start_ = pos;
  // A short read leaves the stream in a failed state, in which the seek and the read would do
  // nothing.
  in_.clear();
  in_.seekg(pos);
  in_.read(buf_.data(), static_cast<std::streamsize>(kWindow));
  // A full window keeps its size and a short read shrinks it to the bytes received. An empty
  // buffer therefore means that pos is at or past the end.
  buf_.resize(in_ ? kWindow : static_cast<size_t>(std::max<std::streamsize>(in_.gcount(), 0)));
}

// At the end pos_ does not advance, so further calls return kEnd again.
int HelpSourceReader::Next() {
  if (pos_ < start_ || pos_ - start_ >= buf_.size()) {
    Fill(pos_);
    if (buf_.empty()) return ch_ = kEnd;
  }
  // The cast gives bytes above 127 the values 128 to 255 instead of negative ones.
  ch_ = static_cast<uint8_t>(buf_[pos_ - start_]);
  ++pos_;
  return ch_;
}

// Moves the position but leaves the current character as it was until the next call of Next.
void HelpSourceReader::Seek(uint32_t pos) {
  pos_ = pos;
  if (pos < start_ || pos - start_ >= buf_.size()) Fill(pos);
}

// Starts with the character after the current one, skips blanks on both sides of the digits and
// stops on the first other character. No digits, or a value above 65535 such as 70000, gives
// kNoHelpTopic.
uint16_t HelpSourceReader::ReadNumber() {
  Next();
  while (ch_ == ' ') Next();
  uint32_t value = 0;
  bool digits = false;
  while (ch_ >= '0' && ch_ <= '9') {
    // Beyond 0xFFFFF the value stops growing, so a long row of digits cannot overflow it. The
    // digits are still consumed, and the value stays too large to pass the final test.
    if (value <= 0xFFFFF) value = value * 10 + static_cast<uint32_t>(ch_ - '0');
    digits = true;
    Next();
  }
  while (ch_ == ' ') Next();
  return !digits || value > 0xFFFF ? kNoHelpTopic : static_cast<uint16_t>(value);
}

std::string HelpSourceReader::ReadText() {
  std::string s;
  Next();
  while (ch_ == ' ') Next();
  // The ending character is not stored and stays current for the caller. A text longer than 250
  // characters stops on its next character, so Run goes on to report a missing brace.
  while (ch_ != kEnd && ch_ != '}' && ch_ != kHelpArgSeparator && s.size() < kMaxText) {
    s.push_back(static_cast<char>(ch_));
    Next();
  }
  return s;
}

// --- help files ---

HelpFiles::HelpFiles(std::string base, std::string writable_dir)
    : source_path_(LowerFileName(base + ".hlp")), index_path_(LowerFileName(base + ".idx")) {
  // The order is the order of preference, both for finding an index and for writing one.
  index_places_.push_back(index_path_);
  if (!writable_dir.empty()) {
    if (writable_dir.back() != '/') writable_dir += '/';
    const std::string other =
        writable_dir + std::filesystem::path(index_path_).filename().string();
    if (other != index_path_) index_places_.push_back(other);
  }
}

bool HelpFiles::WriteIndex(const std::vector<uint8_t>& data) {
  for (const std::string& place : index_places_) {
    if (WriteWholeFile(place, data)) {
      // Remembers the place that worked, because loading and the note functions use index_path_.
      index_path_ = place;
      return true;
    }
  }
  return false;
}

void HelpFiles::Clear() {
  table_.clear();
  root_ = kNoHelpTopic;
  colors_ = HelpColors{};
}

bool HelpFiles::Check() {
  Clear();
  std::error_code ec;
  const auto src_time = std::filesystem::last_write_time(source_path_, ec);
  // Without a source there is no help, even if an index exists: the titles are read from the
  // source.
  if (ec) return false;
  // The first index that is not older than the source is used.
  for (const std::string& place : index_places_) {
    const auto idx_time = std::filesystem::last_write_time(place, ec);
    // A missing index sets ec and is passed over. Equal times count as up to date.
    if (ec || idx_time < src_time) continue;
    index_path_ = place;
    return LoadHelpIndex();
  }
  return BuildHelpIndex();
}

bool HelpFiles::BuildHelpIndex() {
  std::string line = "erstelle Hilfe-Index";
  LogHook(0, line, 4);
  Clear();
  messages_.clear();
  HelpSourceReader in;
  if (!in.Open(source_path_)) return false;
  HelpCompiler compiler(in, messages_);
  compiler.Run();
  std::vector<HelpTopicEntry> table;
  std::map<uint16_t, uint16_t> index_of;
  // The map runs through the numbers in ascending order, so the table comes out sorted, as Balance
  // and FindTopic require.
  for (auto& [n, e] : compiler.topics()) {
    // An entry still of kind R was referred to but never defined. Its number goes out as a message
    // of its own ahead of the error text.
    if (e.kind == 'R') {
      messages_.push_back(std::to_string(n));
      compiler.Error("Nur als Verweis vorhanden.");
    }
    index_of[n] = static_cast<uint16_t>(table.size());
    table.push_back(e);
  }
  const uint16_t root = Balance(table, 0, table.size());
  for (const auto& m : messages_) LogHook(-1, m, 4);
  if (compiler.failed()) {
    // After a failed compile no index is left in any of the places, so the next Check compiles
    // again.
    for (const std::string& place : index_places_) std::remove(place.c_str());
    return false;
  }
  if (!WriteIndex(EncodeIndex(table, root, compiler.colors(), compiler.keywords(), index_of))) {
    LogHook(-1, "Hilfe-Index nicht schreibbar: " + index_places_.back(), 4);
    return false;
  }
  // Reads the new file back, so a built index passes the same checks as an existing one.
  return LoadHelpIndex();
}

bool HelpFiles::LoadHelpIndex() {
  Clear();
  std::vector<uint8_t> data;
  if (!ReadWholeFile(index_path_, &data)) return false;
  ByteReader r(data);
  uint32_t keyword_pos = 0, notes_pos = 0;
  uint16_t root = 0, count = 0;
  if (!r.U32(&keyword_pos) || !r.U32(&notes_pos) || !r.U16(&root) || !r.U16(&count)) return false;
  uint8_t c[4];
  for (auto& v : c) {
    if (!r.U8(&v)) return false;
  }
  std::vector<HelpTopicEntry> table(count);
  for (auto& e : table) {
    // A damaged entry or a child outside the table would send the lookup
    // astray: such an index is refused.
    if (!ReadEntry(r, &e)) return false;
    if ((e.left != kNoHelpTopic && e.left >= count) || (e.right != kNoHelpTopic && e.right >= count)) {
      return false;
    }
  }
  if (count == 0 || root >= count) return false;
  // The members are set only after all checks have passed; a refused index leaves the empty state
  // made by Clear.
  table_ = std::move(table);
  root_ = root;
  colors_ = {c[0], c[1], c[2], c[3]};
  return true;
}

// Returns the index into the table, not the topic number. For topics 10, 20, 30, 40 and 50 the
// search for 40 starts at index 2, goes right to 4 (50) and left to 3.
uint16_t HelpFiles::FindTopic(uint16_t n) const {
  uint16_t i = root_;
  // Bounded by the table size, so a cyclic tree cannot loop forever.
  for (size_t steps = 0; i != kNoHelpTopic && i < table_.size() && steps <= table_.size(); ++steps) {
    const auto& e = table_[i];
    if (e.number == n) return i;
    i = e.number < n ? e.right : e.left;
  }
  return kNoHelpTopic;
}

std::vector<HelpKeyword> HelpFiles::ReadKeywords() const {
  std::vector<HelpKeyword> out;
  std::vector<uint8_t> data;
  if (!ReadWholeFile(index_path_, &data)) return out;
  ByteReader head(data);
  uint32_t pos = 0;
  if (!head.U32(&pos)) return out;
  ByteReader r(data, pos);
  uint8_t k = 0;
  while (r.U8(&k) && k != 0) {
    HelpKeyword kw;
    for (uint8_t i = 0; i < k; ++i) {
      uint16_t t = 0;
      if (!r.U16(&t)) return out;
      // An index outside the loaded table is dropped, while the keyword itself is kept.
      if (t < table_.size()) kw.topics.push_back(t);
    }
    uint8_t len = 0;
    // A record that is cut short ends the reading; the keywords completed before it are returned.
    if (!r.U8(&len) || !r.Bytes(len, &kw.text)) return out;
    out.push_back(std::move(kw));
  }
  return out;
}

std::string HelpFiles::ReadTitle(uint16_t index) const {
  if (index >= table_.size()) return {};
  HelpSourceReader in;
  if (!in.Open(source_path_)) return {};
  in.Seek(table_[index].position);
  return in.ReadText();
}

namespace {

struct NoteRecord {
  std::string text;
  // The topic number, not the table index that the keyword section uses.
  uint16_t topic = 0;
};

// The notes chain; false when the index cannot be read at all.
bool ReadNotes(const std::vector<uint8_t>& data, uint32_t* notes_pos,
               std::vector<NoteRecord>* notes) {
  ByteReader head(data, kNotesPosOffset);
  // A position equal to the file size is accepted and gives an empty chain.
  if (!head.U32(notes_pos) || *notes_pos > data.size()) return false;
  ByteReader r(data, *notes_pos);
  uint16_t len = 0;
  // A damaged record ends the chain there.
  while (r.U16(&len) && len != 0 && len <= kMaxHelpNote) {
    NoteRecord n;
    if (!r.Bytes(len, &n.text) || !r.U16(&n.topic)) break;
    notes->push_back(std::move(n));
  }
  return true;
}

}  // namespace

std::string HelpFiles::ReadNote(uint16_t n) const {
  std::vector<uint8_t> data;
  uint32_t pos = 0;
  std::vector<NoteRecord> notes;
  if (!ReadWholeFile(index_path_, &data) || !ReadNotes(data, &pos, &notes)) return {};
  for (const auto& note : notes) {
    if (note.topic == n) return note.text;
  }
  return {};
}

// Replaces the topic's note, or deletes it if the text is empty, by rebuilding the whole notes
// section. Fails for an unknown topic or an unreadable index.
bool HelpFiles::WriteNote(uint16_t n, const std::string& text) {
  const uint16_t index = FindTopic(n);
  if (index == kNoHelpTopic) return false;
  std::vector<uint8_t> data;
  uint32_t pos = 0;
  std::vector<NoteRecord> notes;
  if (!ReadWholeFile(index_path_, &data) || !ReadNotes(data, &pos, &notes)) return false;
  const size_t entry_at = kHelpIndexHeaderSize + kHelpTopicEntrySize * index;
  // The entry has to lie wholly before the notes, because the data is cut at pos next and the flag
  // is then patched inside what remains.
  if (entry_at + kHelpTopicEntrySize > pos) return false;
  data.resize(pos);
  const std::string kept = text.substr(0, kMaxHelpNote);
  for (const auto& note : notes) {
    // Leaves out the old note of this topic; the new one, if any, goes to the end of the chain.
    if (note.topic == n) continue;
    PutU16(data, static_cast<uint16_t>(note.text.size()));
    data.insert(data.end(), note.text.begin(), note.text.end());
    PutU16(data, note.topic);
  }
  if (!kept.empty()) {
    PutU16(data, static_cast<uint16_t>(kept.size()));
    data.insert(data.end(), kept.begin(), kept.end());
    PutU16(data, n);
  }
  PutU32(data, 0);
  const uint8_t flag = kept.empty() ? 0 : 1;
  // The flag follows the number, position and kind, 2 + 4 + 1 bytes. For table index 2 the entry
  // starts at 16 + 24 = 40 and the flag is byte 47.
  data[entry_at + 7] = flag;
  if (!WriteWholeFile(index_path_, data)) return false;
  // The table in memory changes only once the file has been written, so the two agree after a
  // failure.
  table_[index].note = flag;
  return true;
}

bool HelpLink::Contains(int col, int line) const {
  if (line < start_line || line > end_line) return false;
  if (line == start_line && col < start_col) return false;
  if (line == end_line && col >= end_col) return false;
  return true;
}

std::string HelpBaseName(const std::string& file_name) {
  std::string s = file_name;
  // Only the file name: a dot in a directory name is no extension.
  const size_t slash = s.find_last_of("/\\");
  const size_t dot = s.find('.', slash == std::string::npos ? 0 : slash + 1);
  // Removes the dot and up to three characters after it: "dir.d/zlm.hlp" becomes "dir.d/zlm".
  if (dot != std::string::npos) s.erase(dot, 4);
  return s;
}
