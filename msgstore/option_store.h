#pragma once

// Keyword files of the old line-oriented kind plus the program's command-line
// parameters, answering for one setting in all its written forms: "K v",
// "K=v", "K:v", "K" alone, each also as "-K" or "/K".

#include <span>
#include <string>
#include <string_view>

#include "msgstore/record_collection.h"

class OptionStore {
 public:
  // Every parameter becomes an entry, then every line of file_name (text
  // behind ";" removed). An "INCLUDE name" line pulls in that file (as named,
  // else beside file_name); includes do not nest. A missing file adds
  // nothing. file_name is a stored (DOS or Linux) path.
  static OptionStore Init(std::string_view file_name, std::span<const std::string> params = {});
  static OptionStore InitFromFile(std::string_view file_name,
                                  std::span<const std::string> params = {});

  // True when an entry carries the keyword; value gets its trimmed value
  // (empty when it has none or nothing matched). The entry that sorts first
  // by character code wins.
  bool Lookup(std::string_view key, std::string& value) const;

  const SortedStringCollection& entries() const { return entries_; }

 private:
  void AddLine(std::string line);
  void ReadFile(const std::string& native, bool follow_includes, std::string_view option_file);

  SortedStringCollection entries_;
};
