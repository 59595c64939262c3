/*
 * Gives a test its own uniquely named directory below the system's temporary directory, made by
 * the constructor and deleted by the destructor. Tests build paths in it with the / operator,
 * which only joins text, and exchange file contents through Write and Read.
 */
#pragma once

// A scratch directory for tests, removed with everything in it.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zelmor::platform {

class TestTempDir {
 public:
  TestTempDir() {
    // mkdtemp replaces the X characters in place, so it needs a writable string. If it fails,
    // path_ stays empty and the destructor has nothing to remove.
    std::string templ = (std::filesystem::temp_directory_path() / "zlplat-XXXXXX").string();
    char* made = mkdtemp(templ.data());
    if (made != nullptr) path_ = made;
  }
  ~TestTempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Read-only files would survive; make everything writable first.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
  }
  // Two objects with the same path would each delete the directory, one of them while the other
  // still uses it.
  TestTempDir(const TestTempDir&) = delete;
  TestTempDir& operator=(const TestTempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes a file (and its directories) below the scratch directory.
  void Write(const std::string& name, const std::string& content) const {
    std::filesystem::path full = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << content;
  }
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::string Read(const std::string& name) const {
    std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

}  // namespace zelmor::platform
