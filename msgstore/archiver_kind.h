#pragma once

// The archive formats of ARCmail bundles. A kind indexes the packer
// definitions, has a three-letter name for configuration files and a
// one-letter code stored in a link's record.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class ArchiverKind : uint8_t {
  kUnknown = 0,
  kZip = 1,
  kArj = 2,
  kArc = 3,
  kLha = 4,
  kLzh = 5,  // named, but never detected; its letter means LHA
  kRar = 6,
  kSqz = 7,
  kUc2 = 8,
  kHyp = 9,
  kZoo = 10,
};

inline constexpr int kArchiverKindCount = 10;  // kinds 1..10

// Kind whose name equals name in upper case; kUnknown otherwise.
ArchiverKind ArchiverIndex(std::string_view name);
// Name of the kind; empty for kUnknown and numbers outside 1..10.
std::string ArchiverName(ArchiverKind kind);
std::string ArchiverName(int kind);
// Letter of the kind; a blank for kUnknown and numbers outside 1..10.
char ArchiverLetter(ArchiverKind kind);
char ArchiverLetter(int kind);
// Upper-case letters only: A H J L O R S U Z; kUnknown otherwise.
ArchiverKind ArchiverIndexOfLetter(char letter);
std::string ArchiverNameOfLetter(char letter);

// Kind of an archive from its first bytes (up to 13 are looked at).
ArchiverKind DetectArchiverBytes(std::span<const std::byte> head);
// Kind of an existing archive file; kUnknown when unknown or unreadable.
ArchiverKind DetectArchiver(std::string_view file_name);

// Member names of a ZIP archive from its central directory, in upper case;
// empty when the file is no readable ZIP archive. Appending a packet whose
// name a bundle already holds would replace the older packet.
std::vector<std::string> ZipMemberNames(std::string_view file_name);
