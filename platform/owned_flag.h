#pragma once

#include <string>
#include <string_view>

// Flag files that other programs test for by their existence (the BSO
// "<node>.bsy" of a mailer). Ours are created exclusively and hold a first
// line "<pid> <tag>", so that one left behind by a process that no longer
// runs can be told from a flag of the mailer. While held, a flag is also
// removed when the process ends by SIGTERM, SIGINT or SIGHUP.

namespace zelmor::platform {

enum class FlagTake {
  kTaken,  // created, ours until Remove()
  kHeld,   // exists and is not ours
  kError,  // could not be created (directory missing, no permission)
};

class OwnedFlagFile {
 public:
  OwnedFlagFile() = default;
  ~OwnedFlagFile();
  OwnedFlagFile(const OwnedFlagFile&) = delete;
  OwnedFlagFile& operator=(const OwnedFlagFile&) = delete;

  // native_path: the flag; tag: the word after the PID (our program).
  FlagTake Create(const std::string& native_path, std::string_view tag);
  // Removes the flag when it is still the file we created.
  void Remove();
  bool held() const { return slot_ >= 0; }

 private:
  int slot_ = -1;
};

// True when the flag file holds "<pid> <tag>" of a process that no longer
// runs; such a flag is removed. False for every other file.
bool RemoveIfOrphaned(const std::string& native_path, std::string_view tag);

}  // namespace zelmor::platform
