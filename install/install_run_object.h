#pragma once

// The installer's run object. An installation moves the configuration
// directory to the target chosen by the sysop, long after start-up, so the
// settings, the packer file and the lists are written into that directory
// instead of the one the start-up found.

#include <string>
#include <string_view>

#include "config/tosser_base.h"

inline constexpr std::string_view kInstallerVersion = "2.40B08";

class InstallRunObject : public TosserBase {
 public:
  explicit InstallRunObject(uint16_t flags);

  // The configuration directory the files go to (trailing separator).
  const std::string& target_dir() const { return target_dir_; }
  void set_target_dir(std::string dir) { target_dir_ = std::move(dir); }

  // Writes the lists that are marked changed (INI file and cache) into the
  // target directory, then releases everything.
  void Done() override;
  void SaveSettings() override;
  void SavePackers() override;
  void SaveAreaCache() override;

 protected:
  void StartUp() override;

 private:
  std::string target_dir_;
};

// Where the files of an import go: the target directory of an installer
// run object, else the run object's configuration directory.
std::string ImportConfigDir(TosserBase& run);
