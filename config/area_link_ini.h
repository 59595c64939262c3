#pragma once

// Reading the values of one section of zlmarea.ini or zlmlink.ini. Keys are
// found without regard to case (the first occurrence counts); an absent key
// reads as empty text or 0. Problems are logged with the file and section,
// never with the value (the link file holds passwords).

#include <cstdint>
#include <string>
#include <string_view>

#include "baselib/zllib.h"
#include "msgstore/ini_file.h"

// The character an INI line shows for a one-letter field: NUL and control
// characters are written as a blank, which reads back as "none".
inline char IniCharValue(char c) { return static_cast<unsigned char>(c) < 0x20 ? ' ' : c; }

class IniValueReader {
 public:
  // quote_values: problems may name the value (never for the link file).
  IniValueReader(const IniSection& section, std::string_view file_label, bool quote_values)
      : section_(section), label_(file_label), quote_values_(quote_values) {}
  // The first section of that name, or an empty one.
  IniValueReader(const IniFile& ini, const std::string& section, std::string_view file_label,
                 bool quote_values);

  // The trimmed value; empty when the key is absent.
  std::string Raw(std::string_view key) const;
  // Cut to max characters.
  std::string Text(std::string_view key, size_t max) const;
  // First character; blank when empty.
  char Char(std::string_view key) const;
  // A decimal number; empty gives 0; not a number is logged and gives 0; a
  // value outside [min, max] is logged and brought into the range.
  int32_t Number(std::string_view key, int32_t min, int32_t max) const;
  // An address; empty gives 0:0/0; one that does not parse is logged and
  // gives 0:0/0.
  FtnAddress Address(std::string_view key) const;
  // "dd.mm.yy"; empty gives 0; a date that is not valid is logged and -1.
  DayNumber Date(std::string_view key) const;
  // On when the trimmed value is "1".
  bool Flag(std::string_view key) const;
  // Every value of a repeated key, in file order.
  std::vector<std::string> All(std::string_view key) const;

  void Problem(const std::string& text) const;
  // Logs every key for which known() is false.
  void ReportUnknownKeys(bool (*known)(std::string_view key)) const;

  const IniSection& section() const { return section_; }

 private:
  const IniKey* Find(std::string_view key) const;
  void ValueProblem(std::string_view key, const std::string& value, std::string_view what) const;

  IniSection empty_;
  const IniSection& section_;
  std::string label_;
  bool quote_values_;
};
