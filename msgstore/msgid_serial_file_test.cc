/*
 * Checks that serials drawn through the shared file stay distinct across processes, follow the
 * stored value, and remain usable when the file is not. Tests either reserve from the file
 * directly or go through NextMsgIdSerial, then compare the results with the file's content and the
 * captured log lines. The file binding is global to the process, so each test binds its own path
 * and teardown unbinds it.
 */
#include "msgstore/msgid_serial_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "baselib/log_hook.h"
#include "msgstore/control_lines.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string>* g_lines = nullptr;

// Keeps the text alone; these tests don't look at level or detail.
void Capture(int16_t, std::string_view text, uint16_t) {
  if (g_lines != nullptr) g_lines->emplace_back(text);
}

class MsgIdSerialFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/zlserial.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    file_ = dir_ + "/zlmmsgid.dat";
    saved_ = LogHook;
    g_lines = &lines_;
    LogHook = Capture;
  }
  void TearDown() override {
    // Unbound before the directory goes, so no later caller in this process is left with a path
    // into it.
    SetMsgIdSerialFile("");
    LogHook = saved_;
    g_lines = nullptr;
    fs::remove_all(dir_);
  }
  std::string Content() const {
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir_;
  std::string file_;
  std::vector<std::string> lines_;
  LogHookProc saved_ = nullptr;
};

// Processes started from one state (as several runs in one second are)
// still hand out distinct serials, each process in rising order.
TEST_F(MsgIdSerialFileTest, ForkedProcessesNeverShareASerial) {
  // Bound before the fork, so every child inherits the path. Each reservation opens its own
  // descriptor, which is what lets the lock keep the children apart.
  SetMsgIdSerialFile(file_);
  constexpr int kChildren = 4;
  constexpr int kEach = 300;
  std::vector<pid_t> pids;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::vector<uint32_t> got;
      for (int i = 0; i < kEach; ++i) got.push_back(NextMsgIdSerial(1000000, 5));
      FILE* out = std::fopen((dir_ + "/child" + std::to_string(c)).c_str(), "wb");
      const bool ok = out != nullptr && std::fwrite(got.data(), 4, got.size(), out) == got.size() &&
                      std::fclose(out) == 0;
      // Leaves without running the fixture's teardown, which would delete the directory under the
      // other children. _exit doesn't flush stdio either, so the result counts as good only after
      // fclose has succeeded.
      _exit(ok ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<uint32_t> all;
  uint32_t highest = 0;
  for (int c = 0; c < kChildren; ++c) {
    std::ifstream in(dir_ + "/child" + std::to_string(c), std::ios::binary);
    std::vector<uint32_t> got(kEach);
    in.read(reinterpret_cast<char*>(got.data()), kEach * 4);
    ASSERT_EQ(in.gcount(), kEach * 4);
    // Sorted order still allows equal neighbours; the set size below rules those out, as it must
    // reach 4 * 300 = 1200.
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    all.insert(got.begin(), got.end());
    highest = std::max(highest, got.back());
  }
  EXPECT_EQ(all.size(), static_cast<size_t>(kChildren * kEach));
  char want[16];
  std::snprintf(want, sizeof want, "%08x\n", highest);
  // The file keeps the last serial handed out, which has to be the highest any child received.
  EXPECT_EQ(Content(), want);
  // The parent, started from the same state, goes on above them all.
  EXPECT_GT(NextMsgIdSerial(1000000, 5), highest);
  EXPECT_TRUE(lines_.empty());
}

struct StoredCase {
  const char* name;
  const char* content;  // nullptr: no file
  uint32_t wanted;
  uint32_t serial;
  bool logged;
};

// 0x1f3 is 499 and 0x1f4 is 500, so with 500 wanted the first leaves it alone and the second gives
// 501. Upper-case digits are read but written back in lower case. At ffffffff adding 1 would wrap
// to 0, so the wanted value is taken. An empty file counts as new, not as damaged.
TEST_F(MsgIdSerialFileTest, NextSerialIsAboveTheStoredOneAndTheClock) {
  const StoredCase cases[] = {
      {"no file", nullptr, 500, 500, false},
      {"empty file", "", 500, 500, false},
      {"stored below the clock", "000001f3\n", 500, 500, false},
      {"stored at the clock", "000001f4\n", 500, 501, false},
      {"stored above the clock", "0000ABCD\n", 500, 0xabce, false},
      {"damaged: no line end", "000001f4", 500, 500, true},
      {"damaged: not hex", "0000zz00\n", 500, 500, true},
      {"damaged: too long", "000001f40\n", 500, 500, true},
      {"top of the range starts again", "ffffffff\n", 500, 500, false},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file_);
    // The temporary stream closes at the end of this statement, so the content is on file before
    // the reservation reads it.
    if (c.content != nullptr) std::ofstream(file_, std::ios::binary) << c.content;
    // Binding again also resets the log-once flags; without it only the first damaged case would
    // log a line.
    SetMsgIdSerialFile(file_);
    lines_.clear();
    uint32_t serial = 0;
    ASSERT_TRUE(ReserveSystemMsgIdSerial(c.wanted, &serial));
    EXPECT_EQ(serial, c.serial);
    char want[16];
    std::snprintf(want, sizeof want, "%08x\n", c.serial);
    EXPECT_EQ(Content(), want);
    EXPECT_EQ(lines_.size(), c.logged ? 1u : 0u);
    // The next one follows it, whatever the clock says.
    ASSERT_TRUE(ReserveSystemMsgIdSerial(1, &serial));
    // Wanted is 1, below the stored serial, so the stored value decides: after 500 comes 501.
    EXPECT_EQ(serial, c.serial + 1);
  }
}

TEST_F(MsgIdSerialFileTest, UnusableFileLeavesSerialsUniqueWithinTheRun) {
  // Opening a directory for writing fails, whatever rights the test runs with.
  fs::create_directory(file_);  // a directory where the file belongs
  SetMsgIdSerialFile(file_);
  // An arbitrary value that shows the output is left alone on failure.
  uint32_t serial = 7;
  EXPECT_FALSE(ReserveSystemMsgIdSerial(100, &serial));
  EXPECT_EQ(serial, 7u);
  // Same arguments twice: the serials must differ even without the file.
  const uint32_t a = NextMsgIdSerial(3000000, 1);
  const uint32_t b = NextMsgIdSerial(3000000, 1);
  EXPECT_NE(a, b);
  ASSERT_EQ(lines_.size(), 1u);  // said once, not for every message
  EXPECT_NE(lines_[0].find(file_), std::string::npos);
  SetMsgIdSerialFile("");
  EXPECT_FALSE(ReserveSystemMsgIdSerial(100, &serial));
}

}  // namespace
