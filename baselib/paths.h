#pragma once

// File names in the form settings and data files store them: an optional
// drive letter and ":", directories, an 8.3 name. Both "\" and "/" separate
// directories (plain Linux paths are allowed wherever a path is set); ":"
// ends a drive. Results are cut at 255 characters.

#include <string>
#include <string_view>

#include "baselib/export.h"

// `name` with its extension replaced by `ext` (given without dot), or ".ext"
// appended when it has none. A dot inside a directory name is no extension.
ZLLIB_API std::string FORCEEXTENSION(std::string_view name, std::string_view ext);
// The text behind the extension's dot; empty without extension.
ZLLIB_API std::string JUSTEXTENSION(std::string_view name);
// The text behind the last ":", "\" or "/", at most 64 characters.
ZLLIB_API std::string JUSTFILENAME(std::string_view name);
// The directory part: "C:\DIR\FILE" gives "C:\DIR", "C:\FILE" gives "C:\",
// "C:FILE" gives "C:", "FILE" gives "".
ZLLIB_API std::string JUSTPATHNAME(std::string_view name);
// Every component cut to 8.3: "C:\LONGDIRNAME\FILENAME.TEXT" gives
// "C:\LONGDIRN\FILENAME.TEX".
ZLLIB_API std::string CLEANPATHNAME(std::string_view path);
// `name` made absolute with the current directory. Names that are already
// absolute ("C:\...", "/...") come back unchanged; Linux keeps no current
// directory per drive, so "C:NAME" is taken from the root of C:.
ZLLIB_API std::string FULLPATHNAME(std::string_view name);
