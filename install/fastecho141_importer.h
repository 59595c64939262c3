#pragma once

// The import of FastEcho 1.41 ("fastecho.cfg", layout revision 5): the
// same kinds of data as the 1.45/1.46 import, from smaller records, with
// the sysops' names and the group names in extension blocks of their own.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "install/config_importer.h"
#include "install/fastecho_common.h"

class Area;

class FastEcho141Importer : public ConfigImporter {
 public:
  static constexpr size_t kHeaderSize = fastecho::kHeaderSize;
  static constexpr size_t kNodeSize = 306;
  static constexpr size_t kAreaSize = 164;
  static constexpr size_t kAkaEntrySize = fastecho::kAkaEntrySize;
  static constexpr size_t kAkaTableSize = 16;
  static constexpr size_t kRouteSize = 128;
  static constexpr size_t kSysopSize = 36;
  static constexpr uint16_t kMaxConference = 2047;
  static constexpr int16_t kOpenFailed = -2;
  static constexpr int16_t kShortHeader = -3;
  static constexpr int16_t kWrongRevision = -4;

  FastEcho141Importer(TosserBase& run, const std::string& file_name);
  ~FastEcho141Importer() override;

  void ImportAll();
  void TakeOverSettings();
  // node_number counts the node records from 1; it picks the sysop name.
  void ImportNode(std::span<const std::byte> rec, size_t node_number);
  void ImportArea(std::span<const std::byte> rec);
  void TakeOverAkaTable(std::span<const std::byte> table);
  void AppendRouteRule(std::span<const std::byte> rec);

 private:
  bool ReadAt(uint64_t offset, size_t count, std::vector<std::byte>* out);
  uint64_t BlocksEnd() const;
  void ReadBlocks();
  void ReadGroupNames(uint64_t at, uint32_t size);
  void ReadSysopNames(uint64_t at, uint32_t size);
  void ReadAkas(uint64_t at, uint32_t size);
  void ReadRoutes(uint64_t at, uint32_t size);
  void ReadAreas();
  void ReadNodes();
  size_t AkaCount() const;

  fastecho::CfgFile file_;
  std::vector<std::byte> header_;
  bool have_sysops_ = false;
  std::vector<std::string> sysops_;
  std::vector<Area*> conferences_;
  std::vector<std::byte> akas_;
};
