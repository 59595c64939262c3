#pragma once

// Mailbox export: writes the message areas into the message-area file of
// the configured BBS. MailboxExporter is the frame: the export loop that
// places every area on its board record, and backup/restore of the BBS
// file. The concrete exporters fill one foreign record each and touch only
// their own fields.
//
// BBS files are changed in memory (BbsRecordFile) and replaced in one go
// (name.tmp + rename) by Commit at the end of a clean export, so a failed
// write never leaves a half-written BBS file; the ".bak" copy is kept.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class Area;
class ConfigEditor;

// A BBS file held in memory: fixed-size records read and written by index
// (byte-wise files use record size 1). Nothing reaches the disk before
// Commit.
class BbsRecordFile {
 public:
  BbsRecordFile() = default;
  explicit BbsRecordFile(size_t record_size) : record_size_(record_size) {}

  // Reads the whole file. A missing file is an empty one when create is
  // set, else an error. 0 or the DOS error.
  int Load(std::string_view stored_path, bool create);
  bool loaded() const { return loaded_; }
  const std::string& path() const { return path_; }
  size_t record_size() const { return record_size_; }
  size_t size_bytes() const { return data_.size(); }
  // Whole records; a partial record at the end is kept but not counted.
  size_t record_count() const { return record_size_ == 0 ? 0 : data_.size() / record_size_; }

  // Record index (0-based) into out (record_size bytes); false beyond the end.
  bool ReadRecord(size_t index, std::span<std::byte> out) const;
  // Writes record index, first appending zeroed records up to it.
  void WriteRecord(size_t index, std::span<const std::byte> record);
  // Raw bytes (the index file).
  std::span<const std::byte> bytes() const { return data_; }
  void SetBytes(std::vector<std::byte> bytes);
  bool dirty() const { return dirty_; }

  // Replaces the file atomically when it was changed. 0 or the DOS error.
  int Commit();
  // The two halves of Commit, for files that must change together:
  // Stage writes name.tmp, Publish renames it in, Discard removes it.
  int Stage();
  int Publish();
  void Discard();

 private:
  std::string path_;
  size_t record_size_ = 1;
  std::vector<std::byte> data_;
  bool loaded_ = false;
  bool dirty_ = false;
  bool staged_ = false;
};

// Commits several BBS files as one: every changed file is first written
// beside itself as name.tmp, and only when all of them were written are
// they renamed in. A failed write leaves every file as it was. 0 or the
// DOS error.
int CommitBbsFiles(std::initializer_list<BbsRecordFile*> files);

class MailboxExporter {
 public:
  static constexpr int16_t kOk = 0;
  static constexpr int16_t kOpenFailed = 1;
  static constexpr int16_t kFileError = 100;
  static constexpr int16_t kNoPath = 101;
  static constexpr int16_t kFilesNotFound = 102;
  static constexpr int16_t kWrongVersion = 103;
  static constexpr int16_t kUserOnline = 1000;
  static constexpr int16_t kWriteError = -999;
  static constexpr int16_t kBackupFailed = -900;

  // Sets Status 0 and makes the backup when config_file is set and exists.
  MailboxExporter(std::string main_config, std::string config_file);
  // Done: Restore when Status is -999.
  virtual ~MailboxExporter();
  MailboxExporter(const MailboxExporter&) = delete;
  MailboxExporter& operator=(const MailboxExporter&) = delete;

  // --- the operations, in their table order ---
  virtual bool UserOnline() = 0;
  virtual bool RecordMatchesArea(const Area& area) = 0;
  virtual bool ReadBoard(uint32_t n) = 0;
  virtual bool WriteBoard(uint32_t n) = 0;
  virtual void ClearBoard(uint32_t n) = 0;
  // Nr not 0, base type "H" at most 200, ExcludeBBS clear.
  virtual bool AreaQualifies(const Area& area);
  virtual void SetName(const Area& /*area*/) {}
  virtual void SetBase(const Area& /*area*/) {}
  virtual void SetKind(const Area& /*area*/) {}
  virtual void SetDefaults(const Area& /*area*/) {}
  virtual void SetOriginAndAka(const Area& /*area*/) {}
  virtual void SetLimits(const Area& /*area*/) {}
  virtual void SetExtra(const Area& /*area*/) {}
  virtual std::string GetRecordName() { return {}; }
  virtual void FillRecord(const Area& area);
  // Every qualifying area onto its board, then Commit.
  virtual void Export(ConfigEditor& editor);
  virtual void Backup();
  virtual void Restore();
  // Writes the changed BBS files back (atomically). False on a failed
  // write; the old files then stay as they were.
  virtual bool Commit() { return true; }

  int16_t status() const { return status_; }
  void set_status(int16_t status) { status_ = status; }
  uint32_t current_board() const { return current_board_; }
  const std::string& config_file() const { return config_file_; }
  const std::string& main_config() const { return main_config_; }

 protected:
  // For constructors that learn the board file only after reading the
  // main configuration.
  void set_config_file(std::string file) { config_file_ = std::move(file); }
  // False (and a log line) when the area's number lies above the highest
  // board the BBS file can hold; such an area is left out, the others are
  // exported.
  bool BoardFits(const Area& area, uint32_t highest) const;
  // One area onto its board: the search of the export loop.
  void ExportArea(const Area& area);
  // The area's log line of the export loop.
  static void LogArea(const Area& area);
  // Sets Status -999 when the write failed.
  bool WriteOrFail(uint32_t n);

  int16_t status_ = kOk;
  uint32_t current_board_ = 0;
  std::string config_file_;
  std::string main_config_;
  // The BBS file existed (and was copied to ".bak") before the export; a
  // restore of a file that did not exist removes it again.
  bool config_backed_up_ = false;
};

// --- helpers shared by the exporters ---

// Directory form: trailing characters up to code 32 dropped, ".\" when
// empty, a backslash appended.
std::string MailboxDirectoryForm(std::string_view dir);
// Length-prefixed string field at offset (capacity max characters).
std::string GetPascalString(std::span<const std::byte> rec, size_t offset, size_t max);
void PutPascalString(std::span<std::byte> rec, size_t offset, size_t max, std::string_view text);
// Zero-terminated text field of width bytes (STR2AZ / AZ2STR).
std::string GetAzString(std::span<const std::byte> rec, size_t offset, size_t width);
void PutAzString(std::span<std::byte> rec, size_t offset, size_t width, std::string_view text);
uint16_t GetWord(std::span<const std::byte> rec, size_t offset);
void PutWord(std::span<std::byte> rec, size_t offset, uint16_t value);
// True when a file matching the DOS pattern exists in dir (stored form).
bool AnyFileMatches(const std::string& dir, std::string_view pattern);

// The concrete exporters (ra_exporter.cc, pb_exporter.cc, ezy_exporter.cc,
// max_exporter.cc ...). `dir` is the BBS directory with its backslash.
std::unique_ptr<MailboxExporter> MakeRemoteAccessExporter(const std::string& dir);
std::unique_ptr<MailboxExporter> MakeRemoteAccess250Exporter(const std::string& dir);
std::unique_ptr<MailboxExporter> MakeProboardExporter(const std::string& dir);
std::unique_ptr<MailboxExporter> MakeProboard200Exporter(const std::string& dir);
// version: 110, 120 or 148.
std::unique_ptr<MailboxExporter> MakeEzycomExporter(const std::string& dir, int version);
// Defined in max_exporter.cc, concord_exporter.cc, telegard_exporter.cc.
std::unique_ptr<MailboxExporter> MakeMaximusExporter(const std::string& dir);
std::unique_ptr<MailboxExporter> MakeConcordExporter(const std::string& dir);
std::unique_ptr<MailboxExporter> MakeTelegardExporter(const std::string& dir);

// The error line of a Status code.
std::string MailboxStatusText(int16_t status);
// Null (after logging why) or an exporter whose Status is 0.
std::unique_ptr<MailboxExporter> CreateMailboxExporter(ConfigEditor& editor, uint16_t type);
// The entry point of the Export menu and the batch word MAILBOX.
void ExportToMailbox(ConfigEditor& editor, uint16_t type);
// Takes the board numbers of an Ezycom MESSAGES.EZY into the areas.
void ImportEzycomBoardNumbers(ConfigEditor* editor);
