#include "msgstore/archiver_kind.h"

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

uint8_t At(std::span<const std::byte> head, size_t i) {
  return i < head.size() ? static_cast<uint8_t>(head[i]) : 0;
}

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
  if (n >= 4 && At(head, 0) == 0x60 && At(head, 1) == 0xEA &&
      (At(head, 2) | (At(head, 3) << 8)) < 2900) {
    return ArchiverKind::kArj;
  }
  if (n >= 5 && At(head, 2) == '-' && At(head, 3) == 'l' && At(head, 4) == 'h' &&
      At(head, 6) == '-') {
    return ArchiverKind::kLha;  // byte 5 is the method digit, any value
  }
  if (n >= 2 && At(head, 0) == 0x1A && !IsHyper(head)) {
    return ArchiverKind::kArc;
  }
  if (n >= 3 && Starts(head, "ZOO")) return ArchiverKind::kZoo;
  if (n >= 5 && Starts(head, "HLSQZ")) return ArchiverKind::kSqz;
  if (n >= 3 && IsHyper(head)) return ArchiverKind::kHyp;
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
  return DetectArchiverBytes(std::span<const std::byte>(head.data(), n));
}
