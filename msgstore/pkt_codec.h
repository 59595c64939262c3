#pragma once

// Records of FTN packets (type 2 and the 2+ extension) and the date text of
// packed messages. Pure codecs: no files, no logging.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kPktHeaderSize = 58;
inline constexpr size_t kPackedMsgHeaderSize = 34;
inline constexpr size_t kPktDateSize = 20;
inline constexpr size_t kPktToNameField = 36;
inline constexpr size_t kPktFromNameField = 36;
inline constexpr size_t kPktSubjectField = 72;

// Packet kinds as GetPktKind reports them.
inline constexpr uint16_t kPktKindUnknown = 0;
inline constexpr uint16_t kPktKindType2 = 2;
inline constexpr uint16_t kPktKindType2Plus = 3;

// The 58-byte packet header, field by field.
struct PktHeader {
  uint16_t OrigNode = 0;
  uint16_t DestNode = 0;
  uint16_t Year = 0;
  uint16_t Month = 0;  // 0 to 11
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint16_t Baud = 0;
  uint16_t PktType = 0;
  uint16_t OrigNet = 0;
  uint16_t DestNet = 0;
  uint8_t ProductCodeLo = 0;
  uint8_t RevisionMajor = 0;
  std::array<uint8_t, 8> Password{};
  uint16_t QOrigZone = 0;
  uint16_t QDestZone = 0;
  uint16_t AuxNet = 0;
  uint16_t CapWordCopy = 0;
  uint8_t ProductCodeHi = 0;
  uint8_t RevisionMinor = 0;
  uint16_t CapWord = 0;
  uint16_t OrigZone = 0;
  uint16_t DestZone = 0;
  uint16_t OrigPoint = 0;
  uint16_t DestPoint = 0;
  std::array<uint8_t, 4> ProductData{};

  bool operator==(const PktHeader&) const = default;
};

std::array<std::byte, kPktHeaderSize> EncodePktHeader(const PktHeader& h);
// False when fewer than 58 bytes are given.
[[nodiscard]] bool DecodePktHeaderRecord(std::span<const std::byte> data,
                                         PktHeader* h);

// The fixed 34 bytes in front of each packed message.
struct PackedMsgHeader {
  uint16_t MsgType = 0;
  uint16_t OrigNode = 0;
  uint16_t DestNode = 0;
  uint16_t OrigNet = 0;
  uint16_t DestNet = 0;
  uint16_t Attribute = 0;
  uint16_t Cost = 0;
  std::array<char, kPktDateSize> DateTime{};

  bool operator==(const PackedMsgHeader&) const = default;
};

void EncodePackedMsgHeader(const PackedMsgHeader& h, std::vector<std::byte>* out);
[[nodiscard]] bool DecodePackedMsgHeader(std::span<const std::byte> data,
                                         PackedMsgHeader* h);

// A NUL-terminated string of a packed message as written: the text cut to
// its first NUL; n + 1 bytes when n < field, otherwise `field` bytes
// without a NUL. Callers cut names to 35 and subjects to 71 characters
// before, so that every field carries its NUL.
void AppendPacketString(std::string_view text, size_t field,
                        std::vector<std::byte>* out);

// Date and time parts of a packet date text (a DateTimeRec in other words).
struct PktDateParts {
  uint16_t Year = 0;
  uint16_t Month = 0;  // 1 to 12
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  bool operator==(const PktDateParts&) const = default;
};

// "DD NNN YY  HH:II:SS" and a NUL byte.
std::array<char, kPktDateSize> FormatPktDate(const PktDateParts& d);
// Reads the fixed positions of that text into *d; a piece that does not
// convert (or an unknown month name) leaves its part as it was. Two-digit
// years below 80 are 20xx, the others 19xx.
void ParsePktDate(std::span<const char> text, PktDateParts* d);
