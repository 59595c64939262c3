// Compiled data-file header, 14 bytes, little-endian:
//
//   offset  size  type    meaning
//   0       10    char    signature, no length byte, no NUL
//   10      2     uint16  data level (14)
//   12      2     uint16  record count (per file kind)
//
// A file is: header, records, the same 14 header bytes again.

#include "config/data_file_header.h"

#include <algorithm>
#include <cstring>

#include "msgstore/ini_file.h"

namespace {

constexpr size_t kSignatureOffset = 0;
constexpr size_t kLevelOffset = 10;
constexpr size_t kCountOffset = 12;
// These checks tie the offsets to the sizes from the header file: 12 + 2 = 14 and 0 + 10 = 10.
// Changing one side alone stops the build.
static_assert(kCountOffset + 2 == kDataFileHeaderSize);
static_assert(kLevelOffset == kSignatureOffset + kDataFileSignatureSize);

// Putting the value together byte by byte, low byte first, gives the same result on any host byte
// order and needs no alignment: 0E 00 reads as 14. There is no bounds check, so the caller must
// make sure that `at` + 1 lies within the span.
uint16_t GetU16(std::span<const std::byte> b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) |
                               (static_cast<uint8_t>(b[at + 1]) << 8));
}

void PutU16(std::byte* p, uint16_t v) {
  p[0] = static_cast<std::byte>(v & 0xFF);
  p[1] = static_cast<std::byte>(v >> 8);
}

// The record count is left out on purpose; this is the looser trailer comparison, used when the
// rules do not ask for all fields.
bool SameSignatureAndLevel(const DataFileHeader& a, const DataFileHeader& b) {
  return a.signature == b.signature && a.data_level == b.data_level;
}

}  // namespace

// The length must match exactly, so a signature that was padded when written has to be given here
// with its blanks.
bool DataFileHeader::HasSignature(std::string_view sig) const {
  return sig.size() == kDataFileSignatureSize &&
         std::memcmp(signature.data(), sig.data(), kDataFileSignatureSize) == 0;
}

DataFileHeader MakeDataFileHeader(std::string_view signature, uint16_t count) {
  DataFileHeader h;
  // Blanks go in first, so a short signature ends up padded to 10 characters; a longer one is cut
  // there.
  h.signature.fill(' ');
  std::memcpy(h.signature.data(), signature.data(),
              std::min(signature.size(), kDataFileSignatureSize));
  h.data_level = kDataLevel;
  h.count = count;
  return h;
}

std::array<std::byte, kDataFileHeaderSize> EncodeDataFileHeader(const DataFileHeader& header) {
  std::array<std::byte, kDataFileHeaderSize> out{};
  std::memcpy(out.data() + kSignatureOffset, header.signature.data(), kDataFileSignatureSize);
  PutU16(out.data() + kLevelOffset, header.data_level);
  PutU16(out.data() + kCountOffset, header.count);
  return out;
}

void AppendDataFileHeader(const DataFileHeader& header, std::vector<std::byte>* out) {
  const auto bytes = EncodeDataFileHeader(header);
  out->insert(out->end(), bytes.begin(), bytes.end());
}

// Only the length is checked; signature, level and count are taken as they stand and left to
// CheckDataFile. On false the target header is unchanged.
bool DecodeDataFileHeader(std::span<const std::byte> bytes, DataFileHeader* header) {
  if (bytes.size() < kDataFileHeaderSize) return false;
  std::memcpy(header->signature.data(), bytes.data() + kSignatureOffset, kDataFileSignatureSize);
  header->data_level = GetU16(bytes, kLevelOffset);
  header->count = GetU16(bytes, kCountOffset);
  return true;
}

// The count is stored as given and not compared with the record bytes, so the caller must keep the
// two in step: a reader with a fixed record size uses the count to locate the trailing header.
// Three records of 100 bytes make 14 + 300 + 14 = 328 bytes.
std::vector<std::byte> BuildDataFile(std::string_view signature, uint16_t count,
                                     std::span<const std::byte> records) {
  const DataFileHeader header = MakeDataFileHeader(signature, count);
  std::vector<std::byte> out;
  out.reserve(2 * kDataFileHeaderSize + records.size());
  AppendDataFileHeader(header, &out);
  out.insert(out.end(), records.begin(), records.end());
  AppendDataFileHeader(header, &out);
  return out;
}

int WriteDataFile(std::string_view stored_path, std::string_view signature, uint16_t count,
                  std::span<const std::byte> records, unsigned new_mode) {
  // The buffer has to stay alive through the call below, since the string view only points into
  // it.
  const std::vector<std::byte> file = BuildDataFile(signature, count, records);
  return ReplaceFileAtomically(
      stored_path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
      new_mode);
}

const char* DataFileStatusText(DataFileStatus status) {
  switch (status) {
    case DataFileStatus::kOk:
      return "ok";
    case DataFileStatus::kTooShort:
      return "header missing";
    case DataFileStatus::kBadSignature:
      return "wrong signature";
    case DataFileStatus::kBadLevel:
      return "wrong data level";
    case DataFileStatus::kBadCount:
      return "record count too high";
    case DataFileStatus::kTruncated:
      return "records missing";
    case DataFileStatus::kNoTrailer:
      return "trailing header missing";
    case DataFileStatus::kTrailerMismatch:
      return "trailing header differs";
  }
  // Reached only by a value outside the enum, as each listed status returns above.
  return "unknown";
}

namespace {

// The first failed test decides the status, in the order signature, level, count. An empty
// signature in the rules accepts any signature, and a level rule other than the two tested here
// accepts any level.
DataFileStatus CheckLeading(const DataFileHeader& h, const DataFileRules& rules) {
  if (!rules.signature.empty() && !h.HasSignature(rules.signature)) {
    return DataFileStatus::kBadSignature;
  }
  if (rules.level == DataLevelRule::kExact && h.data_level != kDataLevel) {
    return DataFileStatus::kBadLevel;
  }
  if (rules.level == DataLevelRule::kNotAbove && h.data_level > kDataLevel) {
    return DataFileStatus::kBadLevel;
  }
  if (h.count > rules.max_count) return DataFileStatus::kBadCount;
  return DataFileStatus::kOk;
}

}  // namespace

DataFileStatus CheckDataFile(std::span<const std::byte> file, const DataFileRules& rules,
                             DataFileView* view) {
  DataFileHeader header;
  if (!DecodeDataFileHeader(file, &header)) return DataFileStatus::kTooShort;
  if (DataFileStatus s = CheckLeading(header, rules); s != DataFileStatus::kOk) {
    return s;
  }
  std::span<const std::byte> rest = file.subspan(kDataFileHeaderSize);

  size_t body_size = rest.size();
  // With a fixed record size the count determines the body: 3 records of 100 bytes need 300 bytes
  // behind the header. With size 0 the body is all that follows, less the trailing header if that
  // is read.
  if (rules.record_size > 0) {
    body_size = size_t{header.count} * rules.record_size;
    if (rest.size() < body_size) return DataFileStatus::kTruncated;
  }
  if (rules.trailer != TrailerRule::kNotRead) {
    if (rules.record_size == 0) {
      if (rest.size() < kDataFileHeaderSize) return DataFileStatus::kNoTrailer;
      // Without a record size the trailer can only be found from the end, as the last 14 bytes.
      body_size = rest.size() - kDataFileHeaderSize;
    } else if (rest.size() - body_size < kDataFileHeaderSize) {
      return DataFileStatus::kNoTrailer;
    }
    DataFileHeader trailer;
    if (!DecodeDataFileHeader(rest.subspan(body_size), &trailer)) {
      return DataFileStatus::kNoTrailer;
    }
    const bool same = rules.trailer == TrailerRule::kAllFields
                          ? trailer == header
                          : SameSignatureAndLevel(trailer, header);
    if (!same) return DataFileStatus::kTrailerMismatch;
  }
  // The view is filled only once every check has passed, so a failure leaves it untouched. Its
  // body refers to the caller's bytes, which must outlive it; a null view asks for the status
  // alone.
  if (view != nullptr) {
    view->header = header;
    view->body = rest.first(body_size);
  }
  return DataFileStatus::kOk;
}
