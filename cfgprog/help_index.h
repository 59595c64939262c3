#pragma once

// ZLMCFG's online help: the help source "<base>.hlp" written in brace
// commands, compiled into the help index "<base>.idx" that holds the topic
// table, the help colours, the keywords and the users' notes. Topic texts
// stay in the source and are read from there when shown.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

inline constexpr uint16_t kNoHelpTopic = 0xFFFF;
inline constexpr uint8_t kHelpArgSeparator = 0xB3;  // the CP437 vertical line
inline constexpr size_t kHelpTopicEntrySize = 12;
inline constexpr size_t kHelpIndexHeaderSize = 16;
inline constexpr size_t kMaxHelpTopics = 1000;
inline constexpr size_t kMaxHelpNote = 2000;

struct HelpTopicEntry {
  uint16_t number = kNoHelpTopic;
  uint32_t position = 0;  // the title start in the source
  char kind = 'T';        // 'T' topic, 'D' popup topic, 'R' only referenced
  uint8_t note = 0;
  uint16_t left = kNoHelpTopic;
  uint16_t right = kNoHelpTopic;
};

struct HelpColors {
  uint8_t normal = 112;
  uint8_t topic_link = 127;
  uint8_t popup_link = 122;
  uint8_t selected = 32;  // only the background nibble is used
};

struct HelpKeyword {
  std::string text;
  std::vector<uint16_t> topics;  // table indexes, latest K command first
};

// Reads the help source through a window of 5000 bytes.
class HelpSourceReader {
 public:
  static constexpr size_t kWindow = 5000;
  static constexpr int kEnd = -1;

  bool Open(const std::string& path);
  // The next character (0..255), or kEnd; it also becomes current().
  int Next();
  int current() const { return ch_; }
  // Position of the next character to read.
  uint32_t position() const { return pos_; }
  void Seek(uint32_t pos);
  // Blanks, digits, blanks; kNoHelpTopic when there are no digits or the
  // number does not fit 16 bits.
  uint16_t ReadNumber();
  // Blanks, then up to 250 characters before "}" or the separator.
  std::string ReadText();

 private:
  void Fill(uint32_t pos);

  std::ifstream in_;
  std::vector<char> buf_;
  uint32_t start_ = 0;
  uint32_t pos_ = 0;
  int ch_ = kEnd;
};

// The help files of one base name and the loaded topic table.
class HelpFiles {
 public:
  // base is the help file base name without extension; the files are the
  // lower-case names base.hlp and base.idx. The index lies beside the
  // source where the program may write there, else in writable_dir (the
  // configuration directory), so that help works from an installed,
  // read-only program directory.
  explicit HelpFiles(std::string base, std::string writable_dir = {});

  const std::string& source_path() const { return source_path_; }
  const std::string& index_path() const { return index_path_; }
  const std::vector<HelpTopicEntry>& table() const { return table_; }
  uint16_t root() const { return root_; }
  const HelpColors& colors() const { return colors_; }
  // The compiler's messages of the last build ("Fehler : ..." lines).
  const std::vector<std::string>& messages() const { return messages_; }

  // Index check: loads the index when it is not older than the source,
  // else rebuilds it. False on any failure; the table is then empty.
  bool Check();
  // Compiles the source into the index (via index.tmp) and loads it.
  bool BuildHelpIndex();
  bool LoadHelpIndex();
  void Clear();

  // Table index of topic n, or kNoHelpTopic.
  uint16_t FindTopic(uint16_t n) const;
  std::vector<HelpKeyword> ReadKeywords() const;
  std::string ReadTitle(uint16_t index) const;
  // The note of topic n, empty when it has none.
  std::string ReadNote(uint16_t n) const;
  // Replaces the note of topic n (an empty text removes it), rewriting the
  // index as a whole; sets the topic's note flag.
  bool WriteNote(uint16_t n, const std::string& text);

 private:
  // Writes the index to the first place that takes it; index_path_ then
  // names it.
  bool WriteIndex(const std::vector<uint8_t>& data);

  std::string source_path_;
  std::string index_path_;
  // Where the index may be: beside the source, then the writable directory.
  std::vector<std::string> index_places_;
  std::vector<HelpTopicEntry> table_;
  uint16_t root_ = kNoHelpTopic;
  HelpColors colors_;
  std::vector<std::string> messages_;
};

// One laid-out topic: lines of coloured segments and the links.
struct HelpSegment {
  uint8_t colour = 0;
  std::string text;
};
using HelpLine = std::vector<HelpSegment>;
struct HelpLink {
  uint16_t topic = kNoHelpTopic;
  int start_col = 0;
  int start_line = 0;
  int end_col = 0;
  int end_line = 0;
  bool Contains(int col, int line) const;
};
struct HelpTopicText {
  std::string title;
  std::vector<HelpLine> lines;  // at most kMaxHelpLines
  std::vector<HelpLink> links;  // in ring order
};
inline constexpr size_t kMaxHelpLines = 4000;
inline constexpr int kHelpWrapColumn = 77;

// Reads and lays out the topic at table index i.
HelpTopicText LayoutHelpTopic(const HelpFiles& files, uint16_t index);

// Help window entry point: the first "." of file_name and the three
// characters behind it are dropped to give the base name.
std::string HelpBaseName(const std::string& file_name);
void ShowHelp(const std::string& title, const std::string& file_name, uint16_t context);
bool HelpWindowOpen();
