#pragma once

// The installation into a directory tree: directories, the main settings,
// the empty link and area files, the packer file and the program files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class InstallRunObject;

// One group of program files copied together; skipped whole when its
// first file is in the target already.
struct ProgramFileGroup {
  std::vector<std::string> log_lines;  // one per file, empty for none
  std::vector<std::string> files;
};

struct InstallSources {
  // The DOS start-up file searched for "FILES=".
  std::string config_sys = "c:\\config.sys";
  // Where the program files come from (native, trailing "/"); empty: the
  // run object's program directory.
  std::string program_dir;
  std::vector<ProgramFileGroup> groups = DefaultProgramFiles();

  static std::vector<ProgramFileGroup> DefaultProgramFiles();
};

// MaxFilesOpen from the "FILES=" line of a config.sys: the value minus 5,
// 14 below 20, 14 when there is no such line or number.
uint16_t MaxFilesFromConfigSys(const std::string& file_name);

// The installation into dir (a directory with a trailing separator).
// False when the directory cannot be created; nothing is changed then.
bool RunInstall(InstallRunObject& run, std::string dir,
                const InstallSources& sources = InstallSources());
