#pragma once

// Helpers of the archiver, outbound and semaphore tests: a run object with
// a temporary configuration, stand-in programs, a stored-zip writer and a
// listing of every file below a directory.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "baselib/zllib.h"
#include "config/packer_defs.h"
#include "config/test_support.h"
#include "config/tosser_base.h"

namespace arctest {

inline const bool kUnitReady = (InitTosserBaseUnit(), true);

inline FtnAddress A(const char* text) {
  FtnAddress a{};
  (void)PARSEADDR(text, FtnAddress{}, a);
  return a;
}

class TestRun : public TosserBase {
 public:
  TestRun() : TosserBase(kQuietStart) {}

 protected:
  void StartUp() override {
    SetDirectories();
    LoadSettings();
  }
};

// in/, tmpin/, local/, unsec/, out/, sem/ and tools/ below a fresh
// configuration directory, the settings pointing at them, the packers
// found along PATH.
struct ArcSetup {
  cfgtest::TempDir dir;
  cfgtest::ScopedEnv env{"ZELMOR", dir.path()};
  TestRun run;
  std::string root, in, tmpin, local, unsec, out, sem, tools;

  ArcSetup() {
    root = dir.dir();
    in = root + "in/";
    tmpin = root + "tmpin/";
    local = root + "local/";
    unsec = root + "unsec/";
    out = root + "out/";
    sem = root + "sem/";
    tools = root + "tools/";
    for (const std::string* d : {&in, &tmpin, &local, &unsec, &out, &sem, &tools}) {
      std::filesystem::create_directories(*d);
    }
    run.Start();
    GlobalSettings& s = run.settings();
    s.Inbound = in;
    s.TmpInbound = tmpin;
    s.LocalInbound = local;
    s.UnsecInbound = unsec;
    s.Outbound = out;
    s.SemaphorePath = sem;
    s.MinDiskSpace = 0;
    (void)run.AddAka(A("2:240/1"));
    run.DefaultPackers();
  }
  ~ArcSetup() { run.Done(); }

  // A shell stand-in in tools/.
  std::string Tool(const std::string& name, const std::string& body) const {
    const std::string path = tools + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }
};

// Every regular file and link below dir, as paths relative to it.
inline std::set<std::string> AllFiles(const std::string& dir) {
  std::set<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_directory()) {
      files.insert(std::filesystem::relative(it->path(), dir).string());
    }
  }
  return files;
}

// A zip archive of stored members with the names as given ("../x",
// "/abs"), which the zip program itself would never write.
inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string local, central;
  auto u16 = [](std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::string& s, uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  for (const auto& [name, data] : members) {
    const uint32_t crc = ~JCRC32(data.data(), static_cast<uint16_t>(data.size()), 0xFFFFFFFFu);
    const uint32_t offset = static_cast<uint32_t>(local.size());
    u32(local, 0x04034b50);
    u16(local, 10);
    u16(local, 0);
    u16(local, 0);
    u16(local, 0);
    u16(local, 0x21);
    u32(local, crc);
    u32(local, static_cast<uint32_t>(data.size()));
    u32(local, static_cast<uint32_t>(data.size()));
    u16(local, static_cast<uint32_t>(name.size()));
    u16(local, 0);
    local += name + data;
    u32(central, 0x02014b50);
    u16(central, 0x031e);
    u16(central, 10);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0x21);
    u32(central, crc);
    u32(central, static_cast<uint32_t>(data.size()));
    u32(central, static_cast<uint32_t>(data.size()));
    u16(central, static_cast<uint32_t>(name.size()));
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u32(central, 0100644u << 16);
    u32(central, offset);
    central += name;
  }
  std::string end;
  u32(end, 0x06054b50);
  u16(end, 0);
  u16(end, 0);
  u16(end, static_cast<uint32_t>(members.size()));
  u16(end, static_cast<uint32_t>(members.size()));
  u32(end, static_cast<uint32_t>(central.size()));
  u32(end, static_cast<uint32_t>(local.size()));
  u16(end, 0);
  return local + central + end;
}

}  // namespace arctest
