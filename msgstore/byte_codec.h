#pragma once

// Bounded little-endian reading and writing of foreign binary records.
// Decoders read through ByteReader, which never reads past its span; every
// Read call returns false and consumes nothing when too few bytes remain.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::byte> data) : data_(data) {}

  size_t position() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }

  [[nodiscard]] bool ReadU8(uint8_t* value) {
    if (remaining() < 1) return false;
    *value = static_cast<uint8_t>(data_[pos_++]);
    return true;
  }
  [[nodiscard]] bool ReadU16(uint16_t* value) {
    if (remaining() < 2) return false;
    *value = static_cast<uint16_t>(Byte(0) | (Byte(1) << 8));
    pos_ += 2;
    return true;
  }
  [[nodiscard]] bool ReadU32(uint32_t* value) {
    if (remaining() < 4) return false;
    *value = Byte(0) | (Byte(1) << 8) | (Byte(2) << 16) | (Byte(3) << 24);
    pos_ += 4;
    return true;
  }
  [[nodiscard]] bool ReadBytes(void* out, size_t count) {
    if (remaining() < count) return false;
    if (count > 0) std::memcpy(out, data_.data() + pos_, count);
    pos_ += count;
    return true;
  }
  [[nodiscard]] bool Skip(size_t count) {
    if (remaining() < count) return false;
    pos_ += count;
    return true;
  }

 private:
  uint32_t Byte(size_t at) const {
    return static_cast<uint32_t>(static_cast<uint8_t>(data_[pos_ + at]));
  }

  std::span<const std::byte> data_;
  size_t pos_ = 0;
};

// Appends little-endian fields to a byte vector.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::byte>* out) : out_(out) {}

  void PutU8(uint8_t v) { out_->push_back(static_cast<std::byte>(v)); }
  void PutU16(uint16_t v) {
    PutU8(static_cast<uint8_t>(v));
    PutU8(static_cast<uint8_t>(v >> 8));
  }
  void PutU32(uint32_t v) {
    PutU16(static_cast<uint16_t>(v));
    PutU16(static_cast<uint16_t>(v >> 16));
  }
  void PutBytes(const void* data, size_t count) {
    const auto* p = static_cast<const std::byte*>(data);
    out_->insert(out_->end(), p, p + count);
  }
  void PutZeros(size_t count) { out_->insert(out_->end(), count, std::byte{0}); }
  // A text into a fixed field of `width` bytes, zero-padded; cut to the
  // field (without a NUL) when it is as long as the field or longer.
  void PutFixedText(std::string_view text, size_t width) {
    size_t n = text.size() < width ? text.size() : width;
    PutBytes(text.data(), n);
    PutZeros(width - n);
  }

 private:
  std::vector<std::byte>* out_;
};

// The text of a fixed NUL-padded field: up to the first NUL, at most the
// field's width.
inline std::string FixedFieldText(const char* field, size_t width) {
  size_t n = 0;
  while (n < width && field[n] != '\0') ++n;
  return std::string(field, n);
}

inline std::span<const std::byte> AsBytes(std::string_view s) {
  return std::as_bytes(std::span<const char>(s.data(), s.size()));
}
