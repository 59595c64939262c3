#pragma once

// The IMail 1.60 import: "imail.cf" (settings and addresses), "imail.gr"
// (groups), "imail.nd" (nodes) and "imail.ar" (areas with their exports).
// A missing file is passed over.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class TosserBase;

class IMailImporter {
 public:
  static constexpr size_t kConfigSize = 6002;

  IMailImporter(const std::string& dir, TosserBase& run);

  void TakeOverIMailConfig();
  void ImportIMailGroups();
  void ImportIMailNodes();
  void ImportIMailAreas();
  // 0, or 2 when "imail.cf" was cut.
  uint16_t status() const { return status_; }

 private:
  uint16_t status_ = 0;
  std::string dir_;
  std::array<std::byte, kConfigSize> config_{};
  TosserBase& run_;
};

void ImportIMail(TosserBase& run, const std::string& dir);
