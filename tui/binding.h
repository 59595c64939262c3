#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace tui {

// Where a control keeps the number it edits: any integer field, or a part
// of one (the low word of a flag set, say). Controls load it when bound and
// write it back on StoreBinding().
class IntRef {
 public:
  IntRef() = default;
  template <class T>
  explicit IntRef(T* field)
      : get_([field] { return static_cast<uint32_t>(*field); }),
        set_([field](uint32_t v) { *field = static_cast<T>(v); }) {}
  IntRef(std::function<uint32_t()> get, std::function<void(uint32_t)> set)
      : get_(std::move(get)), set_(std::move(set)) {}

  // The bits of *field selected by mask, shifted down by shift.
  template <class T>
  static IntRef Bits(T* field, int shift, uint32_t mask) {
    return IntRef([=] { return (static_cast<uint32_t>(*field) >> shift) & mask; },
                  [=](uint32_t v) {
                    const uint32_t keep = static_cast<uint32_t>(*field) & ~(mask << shift);
                    *field = static_cast<T>(keep | ((v & mask) << shift));
                  });
  }

  bool bound() const { return static_cast<bool>(get_); }
  uint32_t Get() const { return get_ ? get_() : 0; }
  void Set(uint32_t v) const {
    if (set_) set_(v);
  }

 private:
  std::function<uint32_t()> get_;
  std::function<void(uint32_t)> set_;
};

}  // namespace tui
