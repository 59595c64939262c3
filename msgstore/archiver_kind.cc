/*
 * Translates archive kinds to names and letters and back, recognizes an archive by its first
 * bytes, and lists the members of a ZIP file. Names are looked up both ways in one table indexed
 * by kind, while letters go back through a switch, since two kinds share a letter. Detection from
 * a file reads a short head and passes the bytes it got to the same rules that serve callers with
 * bytes in memory. The member list works from the end of the file: end record, then directory,
 * then entry after entry. Failures show as the unknown kind or as a missing or shortened list,
 * without an error code.
 */
#include "msgstore/archiver_kind.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/file.h"

namespace pf = zelmor::platform;

namespace {

struct KindInfo {
  const char* name;
  char letter;
};

// Indexed by kind; 0 is the unknown kind.
constexpr std::array<KindInfo, kArchiverKindCount + 1> kKinds = {{
    {"", ' '},
    {"ZIP", 'Z'},
    {"ARJ", 'J'},
    {"ARC", 'A'},
    {"LHA", 'L'},
    {"LZH", 'L'},
    {"RAR", 'R'},
    {"SQZ", 'S'},
    {"UC2", 'U'},
    {"HYP", 'H'},
    {"ZOO", 'O'},
}};

constexpr size_t kHeadSize = 13;

bool Valid(int kind) { return kind >= 1 && kind <= kArchiverKindCount; }

// A position past the end reads as 0, so a rule may test a byte beyond the length it has checked;
// it fails there as long as it expects a nonzero value.
uint8_t At(std::span<const std::byte> head, size_t i) {
  return i < head.size() ? static_cast<uint8_t>(head[i]) : 0;
}

// The length of text decides how much is compared, so a signature containing a NUL must be passed
// with an explicit length.
bool Starts(std::span<const std::byte> head, std::string_view text) {
  if (head.size() < text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (At(head, i) != static_cast<uint8_t>(text[i])) return false;
  }
  return true;
}

bool IsHyper(std::span<const std::byte> head) {
  return Starts(head, "\x1AHP") || Starts(head, "\x1AST");
}

}  // namespace

ArchiverKind ArchiverIndex(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // The comparison is exact apart from case, and blanks are not trimmed. Kind 0 is left out of the
  // search; an empty name ends as kUnknown anyway.
  for (int kind = 1; kind <= kArchiverKindCount; ++kind) {
    if (upper == kKinds[static_cast<size_t>(kind)].name) {
      return static_cast<ArchiverKind>(kind);
    }
  }
  return ArchiverKind::kUnknown;
}

std::string ArchiverName(int kind) {
  return Valid(kind) ? kKinds[static_cast<size_t>(kind)].name : "";
}

std::string ArchiverName(ArchiverKind kind) { return ArchiverName(static_cast<int>(kind)); }

char ArchiverLetter(int kind) {
  return Valid(kind) ? kKinds[static_cast<size_t>(kind)].letter : ' ';
}

char ArchiverLetter(ArchiverKind kind) { return ArchiverLetter(static_cast<int>(kind)); }

// Not a full inverse of ArchiverLetter: kLzh gives 'L', and 'L' comes back as kLha.
ArchiverKind ArchiverIndexOfLetter(char letter) {
  switch (letter) {
    case 'A':
      return ArchiverKind::kArc;
    case 'H':
      return ArchiverKind::kHyp;
    case 'J':
      return ArchiverKind::kArj;
    case 'L':
      return ArchiverKind::kLha;
    case 'O':
      return ArchiverKind::kZoo;
    case 'R':
      return ArchiverKind::kRar;
    case 'S':
      return ArchiverKind::kSqz;
    case 'U':
      return ArchiverKind::kUc2;
    case 'Z':
      return ArchiverKind::kZip;
    default:
      return ArchiverKind::kUnknown;
  }
}

std::string ArchiverNameOfLetter(char letter) {
  return ArchiverName(ArchiverIndexOfLetter(letter));
}

ArchiverKind DetectArchiverBytes(std::span<const std::byte> head) {
  if (head.size() > kHeadSize) head = head.first(kHeadSize);
  const size_t n = head.size();
  if (n >= 4 && Starts(head, "PK\x03\x04")) return ArchiverKind::kZip;
  // Two marker bytes alone would match too easily, so the little-endian word after them must also
  // be below 2900: 53 0B is 2899 and passes, 54 0B is 2900 and does not.
  if (n >= 4 && At(head, 0) == 0x60 && At(head, 1) == 0xEA &&
      (At(head, 2) | (At(head, 3) << 8)) < 2900) {
    return ArchiverKind::kArj;
  }
  // Seven bytes are needed in effect: with five or six, byte 6 reads as 0 and is no '-'.
  if (n >= 5 && At(head, 2) == '-' && At(head, 3) == 'l' && At(head, 4) == 'h' &&
      At(head, 6) == '-') {
    return ArchiverKind::kLha;  // byte 5 is the method digit, any value
  }
  // HYP heads also begin with 0x1A and must be excluded here, or they would be taken for ARC. A
  // two-byte head 1A 'H' is too short for HYP and counts as ARC.
  if (n >= 2 && At(head, 0) == 0x1A && !IsHyper(head)) {
    return ArchiverKind::kArc;
  }
  if (n >= 3 && Starts(head, "ZOO")) return ArchiverKind::kZoo;
  if (n >= 5 && Starts(head, "HLSQZ")) return ArchiverKind::kSqz;
  if (n >= 3 && IsHyper(head)) return ArchiverKind::kHyp;
  // The length 7 keeps the final NUL in the signature. Without it six bytes would do, and a head
  // that goes on with 01 instead of 00 would match too.
  if (n >= 7 && Starts(head, std::string_view("Rar!\x1A\x07\x00", 7))) {
    return ArchiverKind::kRar;
  }
  if (n >= 4 && Starts(head, "UC2\x1A")) return ArchiverKind::kUc2;
  return ArchiverKind::kUnknown;
}

ArchiverKind DetectArchiver(std::string_view file_name) {
  pf::File file;
  if (file.Open(file_name, pf::OpenMode::kReadOnly) != 0) {
    return ArchiverKind::kUnknown;
  }
  std::array<std::byte, kHeadSize> head{};
  size_t n = 0;
  int err = file.Read(head.data(), head.size(), &n);
  (void)file.Close();
  if (err != 0 || n == 0) return ArchiverKind::kUnknown;
  // Only the n bytes read are passed on. With the zero fill included, a file holding just 0x1A
  // would look like a two-byte ARC head.
  return DetectArchiverBytes(std::span<const std::byte>(head.data(), n));
}

// ZIP end of central directory (the last record of the file, before an
// archive comment of up to 65535 bytes):
//   offset size  meaning
//   0      4     signature 50 4B 05 06
//   10     2     entries in the central directory
//   16     4     offset of the central directory
// central directory entry:
//   0      4     signature 50 4B 01 02
//   28     2     name length      30  2  extra length   32  2  comment length
//   46     n     name
namespace {

constexpr size_t kZipEndSize = 22;
constexpr size_t kZipCentralSize = 46;

// The bytes are widened to unsigned 32 bits first, so that Le32 can shift the upper half by 16
// without touching a sign bit.
uint32_t Le16(const std::byte* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
uint32_t Le32(const std::byte* p) { return Le16(p) | Le16(p + 2) << 16; }

bool IsSignature(const std::byte* p, uint8_t third, uint8_t fourth) {
  return p[0] == std::byte{0x50} && p[1] == std::byte{0x4B} && p[2] == std::byte{third} &&
         p[3] == std::byte{fourth};
}

}  // namespace

std::vector<std::string> ZipMemberNames(std::string_view file_name) {
  std::vector<std::string> names;
  pf::File file;
  if (file.Open(file_name, pf::OpenMode::kReadOnly) != 0) return names;
  int64_t size = 0;
  if (file.Size(&size) != 0 || size < static_cast<int64_t>(kZipEndSize)) return names;
  // The end record starts at most 22 + 65535 = 65557 bytes before the end of the file, so this
  // tail is long enough for the longest comment.
  const int64_t tail_size = std::min<int64_t>(size, kZipEndSize + 65535);
  std::vector<std::byte> tail(static_cast<size_t>(tail_size));
  size_t got = 0;
  if (file.ReadAt(size - tail_size, tail.data(), tail.size(), &got) != 0 || got != tail.size()) {
    return names;
  }
  // Searches backwards from the last offset where a whole record fits. For a 22-byte tail, end
  // starts at 1 and only offset 0 is tested. When nothing matches, the final decrement wraps end
  // to the largest size_t, which the check after the loop recognizes.
  size_t end = tail.size() - kZipEndSize + 1;
  while (end-- > 0 && !IsSignature(&tail[end], 0x05, 0x06)) {
  }
  if (end == static_cast<size_t>(-1)) return names;
  const uint32_t count = Le16(&tail[end + 10]);
  const int64_t central = Le32(&tail[end + 16]);
  // Turns the offset in the tail into one in the file: with 100000 bytes the tail starts at 34443,
  // and a record at tail offset 65535 lies at 99978.
  const int64_t central_end = size - tail_size + static_cast<int64_t>(end);
  // A directory offset behind the end record would make the difference negative, and the cast
  // below would turn it into a huge buffer size.
  if (central > central_end) return names;
  std::vector<std::byte> dir(static_cast<size_t>(central_end - central));
  if (file.ReadAt(central, dir.data(), dir.size(), &got) != 0 || got != dir.size()) return names;
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The subtraction cannot wrap, because at only advances by a skip already found to fit. A
    // damaged entry ends the list but keeps the names before it.
    if (dir.size() - at < kZipCentralSize || !IsSignature(&dir[at], 0x01, 0x02)) break;
    const size_t name_len = Le16(&dir[at + 28]);
    // Entries vary in length: a five-byte name without extra data or comment takes 46 + 5 = 51
    // bytes.
    const size_t skip = kZipCentralSize + name_len + Le16(&dir[at + 30]) + Le16(&dir[at + 32]);
    if (dir.size() - at < skip) break;
    std::string name(reinterpret_cast<const char*>(&dir[at + kZipCentralSize]), name_len);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names.push_back(std::move(name));
    at += skip;
  }
  return names;
}
