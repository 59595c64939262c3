#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

enum class FileLoad {
  kRead,
  kMissing,     // no such file
  kUnreadable,  // exists, but is no regular file or fails to open or read
};

[[nodiscard]] FileLoad ReadWholeFile(const std::string& path, std::vector<std::byte>* data);

// Writes path + ".tmp", flushes it to disk and renames it over path, so
// that path holds either the old or the new contents. A rewrite keeps the
// old file's mode. False, with path untouched, on any failure.
[[nodiscard]] bool ReplaceFile(const std::string& path, std::span<const std::byte> data);
