/*
 * Exercises the factory from letter to open base: which letters give a base, what is logged on
 * refusal, and how open-or-create treats missing, partial and blocked bases. The fixtures swap the
 * global LogHook for a recorder, so a test can compare log lines with the returned status. Tests
 * that touch the disk use a fixture with a temporary directory, because the factory remembers
 * given-up paths for the life of the process and a path shared between tests could change how long
 * it waits.
 */
#include "msgstore/msg_factory.h"
#include "platform/test_temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "baselib/log_hook.h"
#include "msgstore/mem_msg.h"

namespace {

// The lines_ of the running fixture. Capture is a free function without access to the fixture, so
// it reaches the vector through this pointer; null means lines are dropped.
std::vector<std::string>* g_lines = nullptr;

// Joins the three arguments as "level|detail|text", so a call MsgLog(-1, "x", 4) is kept as
// "-1|4|x" and one string comparison checks all of them.
void Capture(int16_t level, std::string_view text, uint16_t detail) {
  if (g_lines) {
    g_lines->push_back(std::to_string(level) + "|" + std::to_string(detail) +
                       "|" + std::string(text));
  }
}

class LogCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines = &lines_;
    saved_ = LogHook;
    LogHook = Capture;
  }
  // Puts the earlier hook back and clears the pointer before lines_ is destroyed with the fixture,
  // so no later log call can write into a dead vector.
  void TearDown() override {
    LogHook = saved_;
    g_lines = nullptr;
  }
  std::vector<std::string> lines_;
  LogHookProc saved_ = nullptr;
};

using FactoryTest = LogCapture;

struct LetterCase {
  char letter;
  MsgFactoryStatus status;
  // Not compared for refused letters, hence the 0 in those rows.
  char type;  // GetBaseType of a built kind
};

TEST_F(FactoryTest, EveryLetter) {
  const LetterCase cases[] = {
      {'J', MsgFactoryStatus::kOk, 'J'},
      {'j', MsgFactoryStatus::kOk, 'J'},
      {'K', MsgFactoryStatus::kOk, 'K'},
      {'k', MsgFactoryStatus::kOk, 'K'},
      {'N', MsgFactoryStatus::kOk, 'N'},
      {'n', MsgFactoryStatus::kOk, 'N'},
      {'H', MsgFactoryStatus::kOk, 'H'},
      {'h', MsgFactoryStatus::kOk, 'H'},
      {'S', MsgFactoryStatus::kOk, 'S'},
      {'s', MsgFactoryStatus::kOk, 'S'},
      {'E', MsgFactoryStatus::kOk, 'E'},
      {'e', MsgFactoryStatus::kOk, 'E'},
      {'R', MsgFactoryStatus::kOk, 'R'},
      {'r', MsgFactoryStatus::kOk, 'R'},
      {'L', MsgFactoryStatus::kOk, 'L'},
      {'l', MsgFactoryStatus::kOk, 'L'},
      {'P', MsgFactoryStatus::kPassthrough, 0},
      {'X', MsgFactoryStatus::kUnknownLetter, 0},
      {'\0', MsgFactoryStatus::kUnknownLetter, 0},
  };
  for (const LetterCase& c : cases) {
    // Emptied for each letter, so the line counts below belong to this case alone.
    lines_.clear();
    MsgBaseMade made = MakeMsgBase(c.letter, "C:\\MAIL\\AREA1");
    EXPECT_EQ(made.status, c.status) << c.letter;
    if (c.status == MsgFactoryStatus::kOk) {
      ASSERT_NE(made.base, nullptr) << c.letter;
      EXPECT_EQ(made.base->GetBaseType(), c.type);
      // Kinds kept in a directory hold their path as one.
      bool dir = c.type == 'N' || c.type == 'E' || c.type == 'L' || c.type == 'H';
      EXPECT_EQ(made.base->path(), dir ? "C:\\MAIL\\AREA1\\" : "C:\\MAIL\\AREA1");
      EXPECT_TRUE(lines_.empty());
    } else {
      EXPECT_EQ(made.base, nullptr) << c.letter;
      ASSERT_EQ(lines_.size(), 1u) << c.letter;
      EXPECT_TRUE(lines_[0].starts_with("-1|4|")) << lines_[0];
    }
  }
}

// Holds the factory's two switches together: a kind added to Construct but not to
// MsgBaseKindAvailable, or the reverse, fails here once its letter is in the string. 'P' passes
// because both sides say no.
TEST_F(FactoryTest, AvailabilityAgreesWithConstruction) {
  for (char c : std::string("HJSNELRKP")) {
    std::optional<MsgBaseKind> kind = MsgBaseKindFromLetter(c);
    ASSERT_TRUE(kind.has_value()) << c;
    EXPECT_EQ(static_cast<char>(*kind), c);
    // In ASCII a lower-case letter is 32 above its capital: 'H' is 72, 'h' is 104.
    EXPECT_EQ(MsgBaseKindFromLetter(static_cast<char>(c + 32)), kind);
    EXPECT_EQ(MsgBaseKindAvailable(*kind), CreateMsgBase(c, "/x/y") != nullptr) << c;
  }
  EXPECT_FALSE(MsgBaseKindFromLetter('x').has_value());
}

// 'P' is a known kind with a status of its own, yet it is logged with the same words as an unknown
// letter.
TEST_F(FactoryTest, RefusalLogLines) {
  EXPECT_EQ(CreateMsgBase('X', "/m/a"), nullptr);
  EXPECT_EQ(CreateMsgBase('P', "/m/b"), nullptr);
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0], "-1|4|unknown area basetyp =X with path /m/a");
  EXPECT_EQ(lines_[1], "-1|4|unknown area basetyp =P with path /m/b");
}

// The path is checked before the letter is looked up, so even a valid letter gives nothing and
// logs nothing.
TEST_F(FactoryTest, EmptyPathGivesNullSilently) {
  MsgBaseMade made = MakeMsgBase('J', "");
  EXPECT_EQ(made.base, nullptr);
  EXPECT_EQ(made.status, MsgFactoryStatus::kEmptyPath);
  EXPECT_TRUE(lines_.empty());
}

// The two differ on null: disposing has nothing to do and succeeds, while closing reports false
// because no Close took place.
TEST_F(FactoryTest, DisposeAndCloseNull) {
  std::unique_ptr<MsgBase> none;
  EXPECT_TRUE(DisposeMsgBase(none));
  EXPECT_FALSE(CloseMsgBase(none));
  std::unique_ptr<MsgBase> jam = CreateMsgBase('J', "/nowhere/x");
  ASSERT_NE(jam, nullptr);
  EXPECT_TRUE(DisposeMsgBase(jam));
  EXPECT_EQ(jam, nullptr);
}

class FactoryFiles : public LogCapture {
 protected:
  void SetUp() override {
    // The base version must run as well, or the log lines of these tests would not be captured.
    LogCapture::SetUp();
    // A directory of its own: CTest runs the cases of this fixture at once.
    dir_ = temp_.path();
  }
  void TearDown() override {
    LogCapture::TearDown();
  }
  zelmor::platform::TestTempDir temp_;
  std::filesystem::path dir_;
};

TEST_F(FactoryFiles, OpenOrCreateMakesMissingJamBaseThenOpensIt) {
  // The parent "sub" has not been made by the test, so creation has to make the directory too.
  std::string path = (dir_ / "sub" / "area1").string();
  MsgBaseMade made = MakeOpenOrCreateMsgBase('J', path, 0);
  ASSERT_EQ(made.status, MsgFactoryStatus::kOk) << made.base_status;
  ASSERT_NE(made.base, nullptr);
  EXPECT_TRUE(made.base->Exists());
  MEMMSG msg(4096);
  msg.Clear(kKindEchomail);
  msg.SetText("AREA:X\rhello\r");
  EXPECT_EQ(made.base->WriteMsg(&msg), 0);
  // Closed before the second open, whose count of 1 then shows that the message is read back from
  // the files.
  EXPECT_TRUE(CloseMsgBase(made.base));
  std::unique_ptr<MsgBase> again = OpenMsgBase('J', path, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetMsgCount(), 1u);
}

TEST_F(FactoryFiles, OpenOrCreateEveryBuiltKindThenReopen) {
  for (char letter : {'J', 'N', 'K', 'R', 'L', 'S', 'H'}) {
    std::string path = (dir_ / "new" / std::string(1, letter)).string();
    if (letter == 'K') path += ".pkt";
    std::unique_ptr<MsgBase> base = OpenOrCreateMsgBase(letter, path, 0);
    ASSERT_NE(base, nullptr) << letter;
    EXPECT_TRUE(base->Exists()) << letter;
    EXPECT_TRUE(CloseMsgBase(base)) << letter;
    // The files are there now, so this call is meant to take the Open branch instead of creating
    // again.
    std::unique_ptr<MsgBase> again = OpenOrCreateMsgBase(letter, path, 0);
    EXPECT_NE(again, nullptr) << letter;
  }
}

TEST_F(FactoryFiles, OpenOrCreateRefusesPartialBase) {
  std::string path = (dir_ / "area2").string();
  {
    // The inner scope destroys the base before its files are removed and rewritten underneath it.
    std::unique_ptr<MsgBase> made = OpenOrCreateMsgBase('J', path, 0);
    ASSERT_NE(made, nullptr);
  }
  // The header file is lost; the texts must not be wiped by a new base.
  std::filesystem::remove(dir_ / "area2.jhr");
  // Mode "w" cuts the file to nothing, so it holds just the 5 bytes of "texts"; the size check
  // below would notice a base created over it.
  std::FILE* f = std::fopen((dir_ / "area2.jdt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("texts", f);
  std::fclose(f);
  lines_.clear();
  MsgBaseMade made = MakeOpenOrCreateMsgBase('J', path, 0);
  EXPECT_EQ(made.base, nullptr);
  EXPECT_EQ(made.status, MsgFactoryStatus::kIncomplete);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "area2.jhr"));
  EXPECT_EQ(std::filesystem::file_size(dir_ / "area2.jdt"), 5u);
  ASSERT_FALSE(lines_.empty());
  EXPECT_TRUE(lines_.back().starts_with("-1|")) << lines_.back();
  // Once waited for in vain, the same base is refused at once: every
  // message for the area would wait again otherwise.
  const auto start = std::chrono::steady_clock::now();
  MsgBaseMade again = MakeOpenOrCreateMsgBase('J', path, 0);
  EXPECT_EQ(again.status, MsgFactoryStatus::kIncomplete);
  // The first call looks five times with four sleeps of 100 ms between, about 400 ms. The second
  // finds the path in the given-up set and looks once without sleeping, so 300 ms tells the two
  // apart.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

// Another process creating the base this moment leaves it in part for a
// short while: the open waits for it instead of refusing it.
TEST_F(FactoryFiles, OpenOrCreateWaitsForABaseBeingCreated) {
  std::string path = (dir_ / "area3").string();
  {
    MsgBaseMade made = MakeOpenOrCreateMsgBase('J', path, 0);
    ASSERT_NE(made.base, nullptr);
    MEMMSG msg(4096);
    msg.Clear(kKindEchomail);
    msg.SetText("AREA:X\rkept\r");
    ASSERT_EQ(made.base->WriteMsg(&msg), 0);
  }
  const std::filesystem::path jhr = dir_ / "area3.jhr";
  const std::filesystem::path aside = dir_ / "aside.jhr";
  // Moved away before the thread starts, so the first look is sure to find the base in part.
  std::filesystem::rename(jhr, aside);
  std::thread creator([&] {
    // Looks come at roughly 0, 100, 200, 300 and 400 ms. With the header back after 150 ms, the
    // third should find the base whole, with two more to spare on a slow machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::filesystem::rename(aside, jhr);
  });
  MsgBaseMade made = MakeOpenOrCreateMsgBase('J', path, 0);
  // Joined before the assertions: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the program.
  creator.join();
  ASSERT_EQ(made.status, MsgFactoryStatus::kOk);
  ASSERT_NE(made.base, nullptr);
  // The message written earlier is still there, so the base was opened and not created anew.
  EXPECT_EQ(made.base->GetMsgCount(), 1u);
}

TEST_F(FactoryFiles, OpenOfMissingBaseGivesNull) {
  MsgBaseMade made = MakeOpenMsgBase('J', (dir_ / "none").string(), 0);
  EXPECT_EQ(made.base, nullptr);
  EXPECT_EQ(made.status, MsgFactoryStatus::kOpenFailed);
  // The status of the failed Open is passed on, although the base itself is already destroyed.
  EXPECT_NE(made.base_status, 0);
}

TEST_F(FactoryFiles, CreateFailsWhenDirectoryCannotBeMade) {
  // A regular file used as a parent directory, so nothing can be created below it. Creation is
  // retried like a partial base, which makes this test take about 400 ms.
  std::filesystem::path blocker = dir_ / "file";
  std::FILE* f = std::fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  MsgBaseMade made = MakeOpenOrCreateMsgBase('J', (blocker / "d" / "area").string(), 0);
  EXPECT_EQ(made.base, nullptr);
  EXPECT_EQ(made.status, MsgFactoryStatus::kOpenFailed);
}

}  // namespace
