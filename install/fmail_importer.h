#pragma once

// The FMail 1.00g and 1.22 imports: "FMAIL.CFG" (directories, archiver
// programs, sizes, mailer and BBS kind, options, addresses), "FMail.Nod"
// (links) and "FMail.AR" (areas with their exports).

#include <cstdint>
#include <span>
#include <string>

#include "install/config_importer.h"

class Area;
class Link;

enum class FMailVersion : uint8_t { k100, k122 };

class FMailImporter : public ConfigImporter {
 public:
  FMailImporter(TosserBase& run, const std::string& file_name, FMailVersion version);

  void TakeOverFMailConfig();
  void ImportFMailNodes(const std::string& dir);
  void ImportFMailAreas(const std::string& dir);

  // One record each; exposed for the tests.
  void TakeOverFMailConfigRecord(std::span<const std::byte> record);
  void TakeOverFMailNode(Link* link, std::span<const std::byte> record);
  void TakeOverFMailArea(Area* area, std::span<const std::byte> record);

  size_t config_size() const;
  size_t node_size() const;
  size_t area_size() const;

 private:
  bool v122() const { return version_ == FMailVersion::k122; }
  FMailVersion version_;
};

class FMail100Importer : public FMailImporter {
 public:
  FMail100Importer(TosserBase& run, const std::string& file_name)
      : FMailImporter(run, file_name, FMailVersion::k100) {}
};

class FMail122Importer : public FMailImporter {
 public:
  FMail122Importer(TosserBase& run, const std::string& file_name)
      : FMailImporter(run, file_name, FMailVersion::k122) {}
};

// The whole operation on dir (with its trailing separator).
void ImportFMail(TosserBase& run, const std::string& dir, FMailVersion version);
