#pragma once

// The imports of the mailer's configuration: Binkley and Xenia text files,
// the T-Mail control file, and FrontDoor's binary setup with its routing
// file. They set the mailer type and directories, add the mailer's
// addresses as own AKAs and save the settings.

#include <cstdint>
#include <span>
#include <string>

#include "install/config_importer.h"

class TosserBase;

inline constexpr uint16_t kMailerFrontDoor = 0x100;
inline constexpr uint16_t kMailerInterMail = 0x101;
inline constexpr uint16_t kMailerTMail = 0x102;
inline constexpr uint16_t kMailerBinkley = 0x202;
inline constexpr uint16_t kMailerXenia = 0x204;
inline constexpr uint16_t kMailerTMailBink = 0x205;

void ImportBinkley(TosserBase& run, const std::string& file_name);
void ImportXenia(TosserBase& run, const std::string& file_name);

class TMailImporter : public ConfigImporter {
 public:
  TMailImporter(TosserBase& run, const std::string& file_name);
  // Takes the keys of the control file over, then saves the settings.
  void Read();

 private:
  std::string control_file_;
};

// The FrontDoor setup import from dir (with its trailing separator).
class FrontDoorImporter {
 public:
  static constexpr size_t kSetupSize = 14699;

  FrontDoorImporter(TosserBase& run, std::string dir) : run_(run), dir_(std::move(dir)) {}
  void ImportSetup();
  // The takeover of one setup record; false for a wrong version.
  bool TakeSetup(std::span<const std::byte> setup);
  // Links for the systems that "route.fd" names.
  void ScanRouteFile(const std::string& file_name);

 private:
  TosserBase& run_;
  std::string dir_;
};
