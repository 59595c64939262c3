#pragma once

// Small helpers for the line-oriented text files of the configuration.

#include <string>
#include <string_view>
#include <vector>

// Reads a text file (stored path) into lines without their CR/LF ends, each
// cut to 255 characters. False when it cannot be opened or read; *error
// then holds the DOS error.
bool ReadTextLines(std::string_view stored_path, std::vector<std::string>* lines,
                   int* error = nullptr);

// Replaces a whole file: writes name.tmp, flushes, renames it over the old
// file. On failure the old file stays, the temporary file is removed and the
// DOS error is returned; 0 on success. New files get `mode`; a rewrite keeps
// the old file's permissions.
int WriteFileAtomic(std::string_view stored_path, std::string_view content,
                    unsigned mode = 0644);
