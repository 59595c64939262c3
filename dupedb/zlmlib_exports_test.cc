// The dynamic symbol table of libzlmlib.so holds the library's interface
// and nothing else: no platform function and no copy of a standard-library
// template, which a program would otherwise bind to the library's copy.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// "nm -D --defined-only -C" names, one per line, without address and type.
bool DefinedDynamicSymbols(const std::string& library, std::set<std::string>* names) {
  const std::string command = "nm -D --defined-only -C '" + library + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // "<address> <type> <name>"
    const size_t type = s.find(' ');
    if (type == std::string::npos || type + 3 > s.size()) continue;
    names->insert(s.substr(type + 3));
  }
  return pclose(pipe) == 0;
}

TEST(ZlmLibExports, OnlyTheLibrarysOwnInterface) {
  const std::string library = std::string(ZELMOR_BINARY_DIR) + "/bin/libzlmlib.so";
  std::set<std::string> names;
  if (!DefinedDynamicSymbols(library, &names)) GTEST_SKIP() << "nm cannot read " << library;
  const std::set<std::string> interface = {
      "CRCINIT",        "CRCDONE",           "DLLCRCDUPECHECK", "CRCWRITEDATA",
      "CRCREADDATA",    "CRCDELAREA",        "CRCMEMCALC",      "CRCCRUNCH",
      "SETCRCAGELIMIT", "SETCRCMAXAREAMSGS", "GETCRCSTATUS",    "GETCRCSTATUSTEXT",
      "ZLMGETDLLVERSION"};
  std::set<std::string> found;
  for (const std::string& name : names) {
    // A C++ name is shown with its arguments (and an ABI tag).
    const std::string bare = name.substr(0, name.find_first_of("(["));
    EXPECT_TRUE(interface.count(bare) == 1) << "exported: " << name;
    found.insert(bare);
  }
  EXPECT_EQ(found, interface);
}

}  // namespace
