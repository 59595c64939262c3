/*
 * Checks OptionStore through parameters and through real files in a temporary directory. The table
 * of written forms runs without the fixture, as it needs no file; the other tests load option
 * files from the fixture's directory with Init, then look at Lookup results and the stored
 * entries. The fixture makes a fresh directory for each test and removes it afterwards.
 */
#include "msgstore/option_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class OptionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/zl_opt_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    // Binary mode keeps the line ends exactly as the test gives them.
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out << text;
    return dir_ + "/" + name;
  }

  std::string dir_;
};

// value is what Lookup must leave behind, which is empty when found is false.
struct Form {
  const char* entry;
  const char* key;
  bool found;
  const char* value;
};

// "- debug" fails because removing the dash leaves a leading blank, which then becomes the
// separator at index 0, ahead of the keyword. "XINBOUND 1" contains the key, but its first word is
// not equal to it.
TEST(OptionStoreLookup, WrittenForms) {
  const Form forms[] = {
      {"Debug", "Debug", true, ""},
      {"-debug", "Debug", true, ""},
      {"/DEBUG", "Debug", true, ""},
      {"debug=1", "Debug", true, "1"},
      {"DEBUG:1", "Debug", true, "1"},
      {"debug 1", "Debug", true, "1"},
      {"  debug   1  ", "DEBUG", true, "1"},
      {"-Group:AbCD", "group", true, "AbCD"},
      {"Inbound C:\\MAIL\\IN", "INBOUND", true, "C:\\MAIL\\IN"},
      {"Inbound=C:\\MAIL\\IN", "inbound", true, "C:\\MAIL\\IN"},
      {"INBOUNDX 1", "INBOUND", false, ""},
      {"XINBOUND 1", "INBOUND", false, ""},
      {"IN", "INBOUND", false, ""},
      {"=Debug", "Debug", false, ""},
      {":Debug", "Debug", false, ""},
      {"- debug", "Debug", false, ""},
      {"Sysop Ann Example", "SYSOP", true, "Ann Example"},
      {"Debug", "", false, ""},
  };
  for (const Form& f : forms) {
    const std::vector<std::string> params = {f.entry};
    OptionStore store = OptionStore::Init("/nonexistent/none.cfg", params);
    // A value set beforehand shows that Lookup clears it even when it finds nothing.
    std::string value = "stale";
    EXPECT_EQ(store.Lookup(f.key, value), f.found) << f.entry << " / " << f.key;
    EXPECT_EQ(value, f.value) << f.entry << " / " << f.key;
  }
}

TEST_F(OptionStoreTest, FileLinesCommentsAndOrder) {
  const std::string cfg = Write("old.cfg",
                                "Sysop Name ; note\r\n"
                                "NOZIP 0\r\n"
                                "   ; only a comment\r\n"
                                "Dup line\r\n"
                                "Dup line\r\n"
                                "Plain  \r\n");
  const std::vector<std::string> params = {"-NoZip", "TOSS"};
  OptionStore store = OptionStore::Init(cfg, params);
  std::string value;
  EXPECT_TRUE(store.Lookup("sysop", value));
  EXPECT_EQ(value, "Name");
  // "-NoZip" sorts before "NOZIP 0" by character code.
  EXPECT_TRUE(store.Lookup("nozip", value));
  // The empty value proves that "-NoZip" won, as "NOZIP 0" would give "0".
  EXPECT_EQ(value, "");
  EXPECT_TRUE(store.Lookup("TOSS", value));
  // Two parameters and the four distinct lines Sysop, NOZIP, Dup and Plain; the line that holds
  // just a comment becomes empty and is dropped.
  EXPECT_EQ(store.entries().count(), 6);  // the repeated line once
  EXPECT_TRUE(store.entries().Contains("Dup line"));
  EXPECT_TRUE(store.entries().Contains("Plain  "));  // no ";": kept as read
  for (int i = 1; i < store.entries().count(); ++i) {
    EXPECT_LT(store.entries()[i - 1], store.entries()[i]);
  }
}

TEST_F(OptionStoreTest, IncludeAsNamedBesideTheFileOrIgnored) {
  fs::create_directory(dir_ + "/sub");
  Write("sub/beside.cfg", "Beside yes\r\nINCLUDE deeper.cfg\r\n");
  Write("sub/deeper.cfg", "Deeper yes\r\n");
  const std::string direct = Write("direct.cfg", "Direct yes ; c\r\n");
  // direct.cfg is found by its full path, beside.cfg through the directory of main.cfg. The
  // INCLUDE without a name and the one for a missing file leave no entry.
  const std::string cfg = Write("sub/main.cfg", "INCLUDE " + direct +
                                                    "\r\n"
                                                    "include beside.cfg\r\n"
                                                    "INCLUDE missing.cfg\r\n"
                                                    "INCLUDE\r\n"
                                                    "Main yes\r\n");
  OptionStore store = OptionStore::Init(cfg);
  std::string value;
  EXPECT_TRUE(store.Lookup("Direct", value));
  EXPECT_EQ(value, "yes");
  EXPECT_TRUE(store.Lookup("beside", value));
  EXPECT_TRUE(store.Lookup("main", value));
  // Includes do not nest: the nested INCLUDE line is an entry, not followed.
  EXPECT_FALSE(store.Lookup("deeper", value));
  EXPECT_TRUE(store.entries().Contains("INCLUDE deeper.cfg"));
  EXPECT_FALSE(store.entries().Contains("INCLUDE missing.cfg"));
  // Direct, Beside, Main and the INCLUDE line that was not followed.
  EXPECT_EQ(store.entries().count(), 4);
}

TEST_F(OptionStoreTest, IncludeLoopsAndOddTargetsEnd) {
  const std::string a = dir_ + "/a.cfg";
  const std::string b = dir_ + "/b.cfg";
  Write("a.cfg", "INCLUDE " + a + "\r\nINCLUDE " + b + "\r\nA 1\r\n");
  Write("b.cfg", "INCLUDE " + a + "\r\nB 1\r\n");
  // Opening a FIFO for reading blocks while it has no writer, so the store has to check the file
  // type before it opens anything.
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  Write("c.cfg", "INCLUDE " + dir_ + "/fifo\r\nINCLUDE " + dir_ + "\r\nC 1\r\n");
  OptionStore store = OptionStore::Init(a);
  std::string value;
  EXPECT_TRUE(store.Lookup("A", value));
  EXPECT_TRUE(store.Lookup("B", value));
  OptionStore odd = OptionStore::Init(dir_ + "/c.cfg");
  EXPECT_TRUE(odd.Lookup("C", value));
  EXPECT_EQ(odd.entries().count(), 1);
  OptionStore fifo = OptionStore::Init(dir_ + "/fifo");  // not a plain file
  EXPECT_EQ(fifo.entries().count(), 0);
}

TEST_F(OptionStoreTest, EmptyStore) {
  OptionStore store = OptionStore::Init(dir_ + "/none.cfg");
  std::string value = "x";
  EXPECT_FALSE(store.Lookup("Debug", value));
  EXPECT_EQ(value, "");
}

}  // namespace
