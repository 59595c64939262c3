#pragma once

// The import of FastEcho 1.45 and 1.46 ("fastecho.cfg", layout revision 6):
// directories and options into the settings, the AKAs, the group names,
// the netmail routing into "zlmroute.cfg", the areas and the nodes with
// their exports.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "install/config_importer.h"
#include "install/fastecho_common.h"

class Area;

// Appends the line of one 128-byte route record (16 addresses) to
// "zlmroute.cfg": address 0, then the patterns of the addresses
// first_pattern to last_pattern. Address 0 itself is left out as a
// pattern when there is a link for it.
void AppendFastEchoRouteRule(TosserBase& run, std::span<const std::byte> rec, size_t first_pattern,
                             size_t last_pattern);

inline constexpr uint16_t kMailerMcMail = 0x203;

class FastEchoImporter : public ConfigImporter {
 public:
  static constexpr size_t kHeaderSize = fastecho::kHeaderSize;
  static constexpr size_t kAreaReadSize = 190;
  static constexpr size_t kAkaEntrySize = fastecho::kAkaEntrySize;
  static constexpr size_t kAkaTableSize = 32;
  static constexpr size_t kRouteSize = 128;
  static constexpr int16_t kOpenFailed = -2;
  static constexpr int16_t kShortHeader = -3;
  static constexpr int16_t kWrongRevision = -4;

  // What 1.45 and 1.46 do differently.
  struct Version {
    uint16_t max_conference;
    size_t node_size;
    size_t bitmap_size;
    bool digits_after_z;  // group letters after 'Z': '1', '2', ...
    const char* banner;
    const char* version_tail;
    const char* open_tail;
  };

  ~FastEchoImporter() override;

  void ImportAll();
  void TakeOverSettings();
  void ImportArea(std::span<const std::byte> rec);
  void ImportNode(std::span<const std::byte> rec);
  void TakeOverAkaTable();
  void AppendRouteRule(std::span<const std::byte> rec);

 protected:
  FastEchoImporter(TosserBase& run, const std::string& file_name, const Version& version);

 private:
  bool ReadAt(uint64_t offset, size_t count, std::vector<std::byte>* out);
  void ReadBlocks();
  void ReadGroupNames(uint64_t at, uint32_t size);
  void ReadAkas(uint64_t at, uint32_t size);
  void ReadRoutes(uint64_t at, uint32_t size);
  void ReadAreas();
  void ReadNodes();
  char GroupLetter(size_t index) const;
  uint8_t AkaCount() const;

  Version version_;
  fastecho::CfgFile file_;
  std::vector<std::byte> header_;
  std::vector<Area*> conferences_;
  std::vector<std::byte> akas_;
};

class FastEcho146Importer : public FastEchoImporter {
 public:
  FastEcho146Importer(TosserBase& run, const std::string& file_name);
};

class FastEcho145Importer : public FastEchoImporter {
 public:
  FastEcho145Importer(TosserBase& run, const std::string& file_name);
};
