#pragma once

// Records of Squish message bases: the base header at the start of .sqd,
// the frame header that begins every frame of .sqd, the XMSG message header
// after it, the 12-byte index record of .sqi. Pure codecs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/zllib.h"

inline constexpr size_t kSquishBaseHeaderSize = 256;
inline constexpr size_t kSquishMaxBaseHeaderSize = 356;  // longer: refused
inline constexpr size_t kSquishFrameHeaderSize = 28;
inline constexpr size_t kSquishXmsgSize = 238;
inline constexpr size_t kSquishIndexSize = 12;
inline constexpr size_t kSquishBaseNameSize = 80;
inline constexpr size_t kSquishReplies = 9;

inline constexpr uint32_t kSquishFrameId = 0xAFAE4453;
inline constexpr uint16_t kSquishFrameNormal = 0;
inline constexpr uint16_t kSquishFrameFree = 1;

struct SquishBaseHeader {
  uint16_t len = kSquishBaseHeaderSize;
  uint16_t rsvd1 = 0;
  uint32_t num_msg = 0;
  uint32_t high_msg = 0;
  uint32_t skip_msg = 0;
  uint32_t high_water = 0;
  uint32_t uid = 1;
  std::array<char, kSquishBaseNameSize> base{};
  uint32_t begin_frame = 0;
  uint32_t last_frame = 0;
  uint32_t free_frame = 0;
  uint32_t last_free_frame = 0;
  uint32_t end_frame = kSquishBaseHeaderSize;
  uint32_t max_msg = 0;
  uint16_t keep_days = 0;
  uint16_t sz_sqhdr = kSquishFrameHeaderSize;
  // Kept as read so that a rewrite keeps what another program put there.
  std::array<uint8_t, 124> rsvd2{};

  bool operator==(const SquishBaseHeader&) const = default;
};

struct SquishFrameHeader {
  uint32_t id = kSquishFrameId;
  uint32_t next_frame = 0;
  uint32_t prev_frame = 0;
  uint32_t frame_length = 0;  // room after the frame header
  uint32_t msg_length = 0;    // XMSG + control information + text
  uint32_t clen = 0;          // control information
  uint16_t frame_type = kSquishFrameNormal;
  uint16_t rsvd = 0;

  bool IdOk() const { return id == kSquishFrameId; }
  bool operator==(const SquishFrameHeader&) const = default;
};

struct SquishXmsg {
  uint32_t attr = 0;
  std::array<char, 36> from{};
  std::array<char, 36> to{};
  std::array<char, 72> subj{};
  FtnAddress orig{};
  FtnAddress dest{};
  uint32_t date_written = 0;  // SCOMBO: date word, then time word
  uint32_t date_arrived = 0;
  int16_t utc_ofs = 0;
  uint32_t replyto = 0;
  std::array<uint32_t, kSquishReplies> replies{};
  uint32_t umsgid = 0;
  std::array<char, 20> ftsc_date{};

  bool operator==(const SquishXmsg&) const = default;
};

struct SquishIndexRecord {
  uint32_t ofs = 0;
  uint32_t umsgid = 0;
  uint32_t hash = 0;
  bool operator==(const SquishIndexRecord&) const = default;
};

// Attribute bits of XMSG.attr.
namespace SquishAttr {
inline constexpr uint32_t kPrivate = 0x1;
inline constexpr uint32_t kUid = 0x4000;  // tested only
inline constexpr uint32_t kScanned = 0x10000;
}  // namespace SquishAttr

std::array<std::byte, kSquishBaseHeaderSize> EncodeSquishBaseHeader(
    const SquishBaseHeader& h);
[[nodiscard]] bool DecodeSquishBaseHeader(std::span<const std::byte> data,
                                          SquishBaseHeader* h);

std::array<std::byte, kSquishFrameHeaderSize> EncodeSquishFrameHeader(
    const SquishFrameHeader& h);
[[nodiscard]] bool DecodeSquishFrameHeader(std::span<const std::byte> data,
                                           SquishFrameHeader* h);

std::array<std::byte, kSquishXmsgSize> EncodeSquishXmsg(const SquishXmsg& x);
[[nodiscard]] bool DecodeSquishXmsg(std::span<const std::byte> data,
                                    SquishXmsg* x);

std::array<std::byte, kSquishIndexSize> EncodeSquishIndex(
    const SquishIndexRecord& r);
[[nodiscard]] bool DecodeSquishIndex(std::span<const std::byte> data,
                                     SquishIndexRecord* r);

// The Squish hash of a name in lower case.
uint32_t SquishHashName(std::string_view name);

// DateTimeRec <-> the SCOMBO value as it is read little-endian from the
// file (DOS date word in the low half, time word in the high half).
uint32_t ScomboFromDateTime(const DateTimeRec& dt);
DateTimeRec DateTimeFromScombo(uint32_t scombo);
