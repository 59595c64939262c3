#pragma once

// Rebuilding the index (".jdx") of a JAM base from its header file
// (".jhr"): the headers are read in file order and each gets the index
// record of its message number (CRC of the lower-cased recipient, header
// position). JamFileSet works on the files directly, not through JamBase,
// so that a base whose index is lost or damaged can still be repaired.
//
// Safety: the new index is written to "<index>.tmp" and renamed over the
// old one only when complete, so a failed rebuild leaves the old index in
// place. Damaged headers are skipped (and counted), never the rest of the
// file: the scan resynchronises on the next header signature.

#include <cstdint>
#include <span>
#include <string>

#include "msgstore/jam_codec.h"
#include "platform/file.h"

// Status values of JamFileSet.
namespace JamSetStatus {
inline constexpr int16_t kOk = 0;
inline constexpr int16_t kAlreadyOpen = 4;
inline constexpr int16_t kNotOpen = 5;
inline constexpr int16_t kNeedsLock = 6;
inline constexpr int16_t kSeekFailed = 7;
inline constexpr int16_t kCreateFailed = 8;  // the index file
inline constexpr int16_t kReadFailed = 9;
inline constexpr int16_t kWriteFailed = 10;
inline constexpr int16_t kLockFailed = 15;
}  // namespace JamSetStatus

// What the last RebuildIndex met.
struct JamRebuildCounts {
  uint32_t headers = 0;        // headers that got an index record
  uint32_t records = 0;        // index records written (gaps included)
  uint32_t active = 0;         // records of headers not deleted
  uint32_t damaged = 0;        // headers skipped as unusable
  uint32_t below_base = 0;     // numbers below BaseMsgNum: no record
  uint32_t duplicates = 0;     // a number met again; see RebuildIndex
  uint64_t skipped_bytes = 0;  // bytes passed over that held no header
};

// Makes 'A'..'Z' lower case.
void LowerCaseBuffer(std::span<char> buffer);

class JamFileSet {
 public:
  static constexpr size_t kMaxPath = 200;
  // A number this far above BaseMsgNum is taken as damage: it would make
  // an index of gigabytes.
  static constexpr uint32_t kMaxIndexRecords = 1u << 22;

  JamFileSet();
  virtual ~JamFileSet();  // Done: closes (and unlocks)
  JamFileSet(const JamFileSet&) = delete;
  JamFileSet& operator=(const JamFileSet&) = delete;

  // The base path without extension, cut to kMaxPath characters.
  void SetPath(const std::string& path);

  // Opens ".jhr" (read/write; its base header must be JAM's) and ".jdt";
  // the index is opened when present (its loss is what a rebuild repairs).
  // A second Open gives status 4 and true.
  bool Open();
  bool Close();  // always true; status 5 when not open
  // Takes the lock on the first byte of ".jhr" (with the usual retries);
  // with read_header the base header is read again under it.
  bool Lock(bool read_header);
  // Reads the base header, or (locked only) writes it with ModCounter + 1.
  bool TransferHeader(bool write);
  // Needs the set open and locked. Writes the new index, then corrects
  // ActiveMsgs in the base header when it disagrees. A later header of the
  // same number replaces the record of an earlier one (a JAM header that
  // grew is re-appended), except that a deleted one never hides a live one.
  bool RebuildIndex();

  int16_t status() const { return status_; }
  int last_error() const { return last_error_; }
  bool is_open() const { return open_; }
  bool is_locked() const { return locked_; }
  const std::string& path() const { return path_; }
  const JamBaseHeader& base_header() const { return base_header_; }
  const JamMsgHeader& msg_header() const { return msg_header_; }
  const JamRebuildCounts& counts() const { return counts_; }

 private:
  bool Fail(int16_t status, int error = 0);
  bool WriteIndexFile(std::span<const std::byte> data);

  std::string path_;
  bool open_ = false;
  bool locked_ = false;
  int last_error_ = 0;
  int16_t status_ = 0;
  zelmor::platform::File jhr_;
  zelmor::platform::File jdt_;
  zelmor::platform::File jdx_;
  JamMsgHeader msg_header_{};
  JamBaseHeader base_header_{};
  JamRebuildCounts counts_{};
};

// Re-indexes the JAM base at path (without extension) with the log lines
// of the cleaner's INDEX command; true when the index was rebuilt.
bool ReindexJamBase(const std::string& path);
