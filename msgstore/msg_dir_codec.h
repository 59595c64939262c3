/*
 * Models the header as a plain value and converts it to and from a fixed-size byte array. The
 * members stand in file order, and the two functions walk them in that same order.
 */
#pragma once

// The 190-byte stored-message header of a "<n>.msg" file. Pure codec.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t kMsgFileHeaderSize = 190;

struct MsgFileHeader {
  std::array<char, 36> fromUserName{};
  std::array<char, 36> toUserName{};
  std::array<char, 72> subject{};
  std::array<char, 20> DateTime{};  // "DD NNN YY  HH:II:SS" NUL
  uint16_t timesRead = 0;
  uint16_t destNode = 0;
  uint16_t origNode = 0;
  uint16_t cost = 0;
  uint16_t origNet = 0;
  uint16_t destNet = 0;
  uint16_t destZone = 0;
  uint16_t origZone = 0;
  uint16_t destPoint = 0;
  uint16_t origPoint = 0;
  uint16_t replyTo = 0;
  uint16_t Attribute = 0;
  uint16_t nextReply = 0;

  // Compares whole arrays, so text fields that differ only after their NUL are unequal.
  bool operator==(const MsgFileHeader&) const = default;
};

std::array<std::byte, kMsgFileHeaderSize> EncodeMsgFileHeader(
    const MsgFileHeader& h);
// False when data is shorter than 190 bytes; *h is then unchanged.
[[nodiscard]] bool DecodeMsgFileHeader(std::span<const std::byte> data,
                                       MsgFileHeader* h);
