#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "dupedb/dupe_database.h"

enum class DupeFileResult {
  kOk,
  kBadHeader,   // too short for a header, or another signature
  kBadRecord,   // a negative block count or a key count outside 0..15
  kIncomplete,  // cut short, or the trailer missing or wrong
};

// The whole file for db: header, areas with their blocks, end marker,
// trailer. Areas without blocks are left out.
[[nodiscard]] std::vector<std::byte> EncodeDupeFile(const DupeDatabase& db);

// Reads a file image into db (expected empty). Areas read before damage
// stay in db; with kBadHeader nothing is added.
[[nodiscard]] DupeFileResult DecodeDupeFile(std::span<const std::byte> data, DupeDatabase* db);
