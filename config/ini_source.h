#pragma once

// The INI files a list of areas or links agrees with: the file it was read
// from (directly, or through a cache compiled from that file's content) and
// every file it was written to, each with what the file was then (size,
// modification time to the nanosecond). A list is written over an existing
// INI file only while that file is still as the list knew it, so that an
// edit made by somebody else in the meantime is never erased.

#include <cstdint>
#include <map>
#include <string>

struct IniStamp {
  bool exists = false;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const IniStamp&) const = default;
};

// The file as it is now; exists false when it is not there.
IniStamp StampOfFile(const std::string& file_name);

class IniSources {
 public:
  // Names are compared as absolute native paths.
  void Set(const std::string& file_name, const IniStamp& stamp);
  // Null when the list never read or wrote that file.
  const IniStamp* Find(const std::string& file_name) const;
  void Clear() { files_.clear(); }

 private:
  std::map<std::string, IniStamp> files_;
};
