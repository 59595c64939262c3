#pragma once

// The 14-byte header that begins and ends every compiled data file (area and
// link caches, compiled language texts, duplicate database): a 10-character
// signature, the data level and a record count. The trailing copy tells a
// complete file from one cut short.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

inline constexpr size_t kDataFileHeaderSize = 14;
inline constexpr size_t kDataFileSignatureSize = 10;
inline constexpr uint16_t kDataLevel = 14;

inline constexpr std::string_view kAreaCacheSignature = "ZLMAREACFG";
inline constexpr std::string_view kLinkCacheSignature = "ZLMLINKCFG";
inline constexpr std::string_view kLanguageSignature = "ZELMORLANG";
inline constexpr std::string_view kDupeDatabaseSignature = "ZLMDUPEREC";

struct DataFileHeader {
  std::array<char, kDataFileSignatureSize> signature{};
  uint16_t data_level = 0;
  uint16_t count = 0;

  bool HasSignature(std::string_view sig) const;
  bool operator==(const DataFileHeader&) const = default;
};

// A header for the signature (cut or blank-padded to 10), level 14.
DataFileHeader MakeDataFileHeader(std::string_view signature, uint16_t count);

std::array<std::byte, kDataFileHeaderSize> EncodeDataFileHeader(const DataFileHeader& header);
void AppendDataFileHeader(const DataFileHeader& header, std::vector<std::byte>* out);
// False, filling nothing, when fewer than 14 bytes are given.
[[nodiscard]] bool DecodeDataFileHeader(std::span<const std::byte> bytes, DataFileHeader* header);

// Header, records, the same header again: the whole file as written.
std::vector<std::byte> BuildDataFile(std::string_view signature, uint16_t count,
                                     std::span<const std::byte> records);

// Writes BuildDataFile's image as a whole-file replacement (".tmp" and a
// rename; the old file stays on failure). Returns a DOS error, 0 = written.
[[nodiscard]] int WriteDataFile(std::string_view stored_path, std::string_view signature,
                                uint16_t count, std::span<const std::byte> records,
                                unsigned new_mode = 0644);

enum class DataLevelRule : uint8_t {
  kAny,       // not tested
  kExact,     // must be 14
  kNotAbove,  // 14 or lower
};

enum class TrailerRule : uint8_t {
  kNotRead,
  kSignatureAndLevel,  // must match the leading header in these fields
  kAllFields,          // must equal the leading header
};

// What a reader tests before it uses a file.
struct DataFileRules {
  std::string_view signature;  // empty: not tested
  DataLevelRule level = DataLevelRule::kExact;
  uint32_t max_count = 0xFFFF;
  TrailerRule trailer = TrailerRule::kNotRead;
  // Fixed record size: the body must hold count records and the trailer
  // stands right behind them. 0: records of varying size, the trailer is
  // the last 14 bytes of the file.
  size_t record_size = 0;
};

// The readers of the suite.
inline constexpr DataFileRules kCompileNeededRules{
    {}, DataLevelRule::kExact, 0xFFFF, TrailerRule::kNotRead, 0};
inline constexpr DataFileRules kLanguageFileRules{kLanguageSignature, DataLevelRule::kExact, 4000,
                                                  TrailerRule::kNotRead, 0};
// Record sizes are filled in by the cache readers.
inline constexpr DataFileRules kAreaCacheRules{kAreaCacheSignature, DataLevelRule::kNotAbove,
                                               0xFFFF, TrailerRule::kAllFields, 0};
inline constexpr DataFileRules kLinkCacheRules{kLinkCacheSignature, DataLevelRule::kExact, 0xFFFF,
                                               TrailerRule::kSignatureAndLevel, 0};

enum class DataFileStatus : uint8_t {
  kOk,
  kTooShort,  // no complete leading header
  kBadSignature,
  kBadLevel,
  kBadCount,         // above max_count
  kTruncated,        // fewer bytes than count records
  kNoTrailer,        // the trailing header is missing
  kTrailerMismatch,  // the trailing header differs from the leading one
};

const char* DataFileStatusText(DataFileStatus status);

struct DataFileView {
  DataFileHeader header;
  std::span<const std::byte> body;  // the bytes between the two headers
};

// Tests a whole file image against the rules; on kOk view (when given)
// holds the header and the record bytes. With trailer kNotRead the body
// runs to the end of the file (or to count records with a record size).
[[nodiscard]] DataFileStatus CheckDataFile(std::span<const std::byte> file,
                                           const DataFileRules& rules,
                                           DataFileView* view = nullptr);
