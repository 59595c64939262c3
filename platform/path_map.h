#pragma once

#include <string>
#include <string_view>

// Stored paths keep the DOS form the sysop wrote ("C:\FIDO\IN\", "..\out");
// plain Linux paths ("/var/spool/ftn") are accepted as they stand.
//
// Mapping rules:
//  - "\" and "/" both separate components;
//  - "X:" maps through the environment variable ZELMOR_DRIVE_X (letter in
//    upper case); an unmapped drive or a UNC path ("\\server\...") is
//    kDosPathNotFound;
//  - every component that exists is found without regard to case (an exact
//    match wins); the first missing component and all after it are kept as
//    written, so new files get the name as the caller spelled it.

namespace zelmor::platform {

struct MappedPath {
  int error = 0;       // DOS error, 0 when native is usable
  std::string native;  // Linux path, empty on error
};

// Maps a stored (DOS or Linux) path to the native path of an existing file
// or of the file that would be created under that name.
MappedPath MapPath(std::string_view stored);

// Like MapPath but only rewrites separators and the drive; no directory
// lookups (for texts that name something on another machine).
MappedPath MapPathLexically(std::string_view stored);

// MapPath made absolute against the current directory: the form handed to
// programs that run elsewhere (archivers, the mailer reading flow files).
// An unmappable name comes back as it was stored.
std::string AbsoluteNativePath(std::string_view stored);

// True when the stored path begins with a drive letter and ':'.
bool HasDriveLetter(std::string_view stored);

// Case-insensitive lookup of one name inside an existing native directory.
// Returns the entry as spelled on disk, or empty when there is none.
std::string FindEntryNoCase(const std::string& native_dir, std::string_view name);

}  // namespace zelmor::platform
