// The Hudson pack: runs of the real zlmclean program on a Hudson base of
// several boards written through HudsonBase, and the file swap on its own
// with a step that fails half-way.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/zllib.h"
#include "msgstore/hudson_base.h"
#include "msgstore/mem_msg.h"

// Runs the installed zlmclean binary as a child process against a throwaway Hudson base, then
// reopens the base and compares it with what was there before. HudsonSetup builds the directory
// tree and the config, WriteHudson fills the base, Run starts the program, and ReadHudson and
// BaseBytes take the snapshots that the checks compare. The base must be closed before Run,
// because the program works on the same files. The last test skips the program and calls the file
// swap directly on a staged set that cannot go in completely.
extern char** environ;

// Declared by hand and outside the anonymous namespace, which would give it internal linkage. If
// the parameters of the definition change, this line must follow, or the test no longer links.
bool ReplaceHudsonFiles(const std::string& pack_dir, const std::string& base_dir);

namespace {

namespace fs = std::filesystem;

const char* const kFiles[] = {"msgtxt", "msghdr", "msgidx", "msginfo", "msgtoidx"};

// A file that cannot be opened gives an empty string, so a missing file and an empty one look the
// same to callers such as BaseBytes.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The day is counted back from the date at the time of the call, and the program under test takes
// its own date later. The ages used lie well away from the 30 day limit (1 or 2 against 45, 60 and
// 90), so a run across midnight changes no result.
DateTimeRec DaysAgo(int days) {
  DateTimeRec dt{};
  DATETODMY(TODAY() - days, dt.day, dt.month, dt.year);
  dt.hour = 12;
  return dt;
}

struct Post {
  uint16_t board;
  std::string body;
  int age_days = 1;
};

// With create false the posts are appended to the base already in dir. A failing ASSERT leaves
// only this helper, not the test that called it.
void WriteHudson(const std::string& dir, const std::vector<Post>& posts, bool create = true) {
  HudsonBase base;
  base.SetPath(dir);
  ASSERT_EQ(create ? base.Create(0, 0) : base.Open(), 0) << dir;
  MEMMSG msg;
  for (const Post& p : posts) {
    msg.Clear(kKindEchomail);
    msg.header().FromName = "Otto";
    msg.header().ToName = "All";
    msg.header().Subject = "Board " + std::to_string(p.board);
    msg.header().DateWritten = DaysAgo(p.age_days);
    msg.SetText("\x01MSGID: 2:240/5810 " + std::to_string(p.board) + "\r" + p.body + "\r");
    // A reply link is set on purpose in each message: the pack test later expects 0 there, which
    // would prove nothing if the field had been 0 from the start.
    msg.header().ReplyTo = 1;
    base.SetBoard(p.board);
    ASSERT_EQ(base.WriteMsg(&msg), 0);
  }
  (void)base.Close();
}

struct Stored {
  uint32_t number;
  std::string text;
  uint32_t reply_to;
};

// Board -> its messages in order.
std::map<uint16_t, std::vector<Stored>> ReadHudson(const std::string& dir) {
  // Only boards that hold a message get an entry, so at() on a board that was emptied throws and
  // fails the test.
  std::map<uint16_t, std::vector<Stored>> out;
  HudsonBase base;
  base.SetPath(dir);
  EXPECT_EQ(base.Open(), 0) << dir;
  MEMMSG msg;
  for (base.SeekMsg(1); base.MsgFound(); base.NextMsg()) {
    EXPECT_EQ(base.ReadMsg(&msg), 0);
    // The board comes from the header of the message just read, as the walk goes through the whole
    // base and not through one board.
    out[base.msg_header().Board].push_back(
        {base.GetCurrentMsgNum(), std::string(msg.text()), msg.header().ReplyTo});
  }
  (void)base.Close();
  return out;
}

// Skips the first `from` messages, which is how a purge by count is expressed: Texts(before.at(1),
// 3) is board 1 without its three oldest.
std::vector<std::string> Texts(const std::vector<Stored>& msgs, size_t from = 0) {
  std::vector<std::string> out;
  for (size_t i = from; i < msgs.size(); ++i) out.push_back(msgs[i].text);
  return out;
}

std::map<std::string, std::string> BaseBytes(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const char* f : kFiles) out[f] = ReadFile(dir + f + ".bbs");
  return out;
}

// Owns one temporary tree with a copy of the program in bin/, its config in cfg/ and the Hudson
// base in cfg/hmb/. Everything goes away with the object, so paths from hmb() must not be used
// after it.
class HudsonSetup {
 public:
  HudsonSetup() {
    std::string tmpl = (fs::temp_directory_path() / "zlmhudsonXXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    bin_ = root_ + "/bin/";
    cfg_ = root_ + "/cfg/";
    hmb_ = cfg_ + "hmb/";
    for (const char* d : {"work", "netmail", "hmb"}) fs::create_directories(cfg_ + d);
    fs::create_directories(bin_);
    const std::string built = std::string(ZELMOR_BINARY_DIR) + "/bin/";
    for (const char* f : {"zlmclean", "libzllib.so", "libzlmlib.so"}) {
      fs::copy_file(built + f, bin_ + f);
    }
    fs::copy_file(std::string(ZELMOR_SOURCE_DIR) + "/examples/zlmlng.cfg", bin_ + "zlmlng.cfg");
    WriteFile(cfg_ + "zelmor.ini",
              "[ZLMAKA]\nMainAka=2:240/5810\n[ZLMPATH]\nWorkPath=" + cfg_ + "work/\nHMBPath=" +
                  hmb_ + "\n[NETMAILFOLDER]\nBaseTyp=N\nPath=" + cfg_ +
                  "netmail/\n[ZLMFLAGS]\nMULTILINE=1\n");
    WriteFile(cfg_ + "zlmlink.ini", "");
  }
  ~HudsonSetup() {
    // The error_code form reports a failure without throwing, which a destructor must not do.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  struct Board {
    std::string tag;
    uint16_t nr;
    int maxmsgs, minmsgs, daysold;
  };
  // Replaces the whole area file on each call. Path stays empty because the boards share the one
  // directory given as HMBPath, and Nr alone tells them apart.
  void WriteAreas(const std::vector<Board>& boards) {
    std::string ini;
    for (const Board& b : boards) {
      ini += "[" + b.tag + "]\r\nNr=" + std::to_string(b.nr) + "\r\nPath=\r\nBasetyp=H\r\n" +
             "Group=A\r\nTyp=E\r\nMainaka=2:240/5810\r\nMaxmsgs=" + std::to_string(b.maxmsgs) +
             "\r\nMinmsgs=" + std::to_string(b.minmsgs) + "\r\nDaysold=" +
             std::to_string(b.daysold) + "\r\n\r\n";
    }
    WriteFile(cfg_ + "zlmarea.ini", ini);
  }

  void Run(const std::vector<std::string>& args) const {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      // Drops an inherited ZELMOR setting, so that the entry added below is the only one and the
      // child cannot pick up a real installation. The test is for a prefix including the equals
      // sign; a variable that merely starts with the same letters is kept.
      if (std::string(*e).rfind("ZELMOR=", 0) != 0) env.push_back(*e);
    }
    env.push_back("ZELMOR=" + cfg_);
    pid_t pid = fork();
    if (pid == 0) {
      int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      // The pending alarm survives execve, so a program that hangs is ended by SIGALRM after 20
      // seconds. WIFEXITED is then false and the check at the end of Run fails with the output so
      // far.
      alarm(20);
      std::vector<char*> argv{const_cast<char*>("zlmclean")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (std::string& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve((bin_ + "zlmclean").c_str(), argv.data(), envp.data());
      // Reached only when execve fails. _exit keeps the forked copy of the test from running exit
      // handlers or flushing buffers that belong to the parent.
      _exit(127);
    }
    // The parent must give up its write end first, otherwise read would never see end of file.
    // Reading to the end before waitpid also matters: a child with more output than the pipe holds
    // would block while the parent waits for it.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  }

  std::string Log() const { return ReadFile(cfg_ + "ZELMOR.LOG"); }
  const std::string& hmb() const { return hmb_; }

 private:
  std::string root_, bin_, cfg_, hmb_;
};

// Boards interleaved: board b's i-th message is "b<b> m<i>".
std::vector<Post> Interleaved(const std::map<uint16_t, std::vector<int>>& ages) {
  // Takes one message per board in each round; boards with shorter lists drop out, and a round
  // that adds nothing ends the loop. Ages {1: {1, 1}, 2: {1}} give b1 m1, b2 m1, b1 m2.
  std::vector<Post> posts;
  for (size_t i = 0;; ++i) {
    bool any = false;
    for (const auto& [board, list] : ages) {
      if (i >= list.size()) continue;
      any = true;
      posts.push_back({board, "b" + std::to_string(board) + " m" + std::to_string(i + 1), list[i]});
    }
    if (!any) return posts;
  }
}

TEST(HudsonPackTest, EachBoardIsPurgedByItsLimitsAndTheRestKeptVerbatim) {
  HudsonSetup s;
  // 1: count only; 2: Minmsgs below Maxmsgs; 3: only Daysold, never
  // purged; 4: count, then age over the rest; 9: no area, untouched.
  s.WriteAreas({{"COUNT", 1, 3, 0, 0},
                {"MIN", 2, 5, 2, 0},
                {"AGEONLY", 3, 0, 0, 30},
                {"AGED", 4, 4, 0, 30},
                {"UNDER", 5, 9, 0, 0}});
  WriteHudson(s.hmb(), Interleaved({{1, {1, 1, 1, 1, 1, 1}},
                                    {2, {1, 1, 1, 1, 1, 1, 1}},
                                    {3, {90, 90, 1}},
                                    {4, {1, 1, 60, 2, 45, 1}},
                                    {5, {1, 1}},
                                    {9, {1}}}));
  const auto before = ReadHudson(s.hmb());
  // The fifth message of board 1. Numbers run across the whole base, so with 6, 5, 4 and 3 posts
  // in the first four rounds this one is number 19.
  const uint32_t kept_of_1 = before.at(1)[4].number;
  {
    // The block ends the life of this object before the program opens the same files.
    HudsonBase base;
    base.SetPath(s.hmb());
    ASSERT_EQ(base.Open(), 0);
    base.SetBoard(1);
    base.SetLastRead(0, kept_of_1);
    base.SetBoard(2);
    base.SetLastRead(0, before.at(2)[2].number);  // a message the pack purges
    base.SetBoard(9);
    // Board 9 has no area, yet its messages are renumbered with the rest, so its pointer has to
    // move too.
    base.SetLastRead(2, before.at(9)[0].number);
  }
  s.Run({"PACK", "/HMB"});
  const std::string log = s.Log();
  EXPECT_TRUE(Has(log, "packe Hudson Messagebase")) << log;
  // The umlaut in the log is the single byte 0x94 of the DOS code page, not UTF-8.
  EXPECT_TRUE(Has(log, "COUNT  l\x94sche (3) Msgs")) << log;
  EXPECT_TRUE(Has(log, "MIN  l\x94sche (5) Msgs")) << log;
  EXPECT_FALSE(Has(log, "AGEONLY  l")) << log;

  const auto after = ReadHudson(s.hmb());
  EXPECT_EQ(Texts(after.at(1)), Texts(before.at(1), 3));
  EXPECT_EQ(Texts(after.at(2)), Texts(before.at(2), 5));
  EXPECT_EQ(Texts(after.at(3)), Texts(before.at(3)));
  // Six messages exceed the limit of 4, so the first two go by count. Of the remaining ages 60, 2,
  // 45 and 1 the limit of 30 days removes 60 and 45, which leaves the fourth and the sixth.
  EXPECT_EQ(Texts(after.at(4)), (std::vector<std::string>{
                                     before.at(4)[3].text, before.at(4)[5].text}));
  EXPECT_EQ(Texts(after.at(5)), Texts(before.at(5)));
  EXPECT_EQ(Texts(after.at(9)), Texts(before.at(9)));
  // Numbered 1..n across the boards in the old order, reply links cleared.
  std::vector<uint32_t> numbers;
  for (const auto& [board, list] : after) {
    for (const Stored& m : list) {
      numbers.push_back(m.number);
      EXPECT_EQ(m.reply_to, 0u);
    }
  }
  // The numbers were collected board by board and are not ascending yet. Sorted, they must be 1 to
  // 13 without gap or duplicate.
  std::sort(numbers.begin(), numbers.end());
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i + 1);

  HudsonBase base;
  base.SetPath(s.hmb());
  ASSERT_EQ(base.Open(), 0);
  EXPECT_EQ(base.GetTotalMsgs(), numbers.size());
  // ActiveMsgs is indexed by board number less one, as are the last-read records below.
  EXPECT_EQ(base.info().ActiveMsgs[0], 3u);
  EXPECT_EQ(base.info().ActiveMsgs[1], 2u);
  // Last-read follows its message; a purged one's pointer goes to the
  // last kept message at or below it, so no kept message becomes read.
  std::map<std::string, uint32_t> new_number;
  // Each body is unique ("b2 m3"), so the text identifies a message before and after the pack,
  // when its number has changed.
  for (const auto& [board, list] : after) {
    for (const Stored& m : list) new_number[m.text] = m.number;
  }
  // The purged message was number 13. Of the old numbers up to 13 the pack keeps 3, 5, 6, 9 and
  // 11, which become 1 to 5, so the expected pointer is 5, a message of another board.
  uint32_t below = 0;
  for (const auto& [board, list] : before) {
    for (const Stored& m : list) {
      if (m.number <= before.at(2)[2].number && new_number.count(m.text) != 0) {
        below = std::max(below, new_number[m.text]);
      }
    }
  }
  HudsonLastRead lr;
  base.ReadLastReadRecord(0, lr);
  EXPECT_EQ(lr[0], after.at(1)[1].number);
  EXPECT_EQ(lr[1], below);
  EXPECT_LT(lr[1], after.at(2)[0].number);
  EXPECT_EQ(lr[2], 0u);  // nothing read stays so
  base.ReadLastReadRecord(2, lr);
  EXPECT_EQ(lr[8], after.at(9)[0].number);
  (void)base.Close();

  for (const char* f : kFiles) {
    EXPECT_TRUE(fs::exists(s.hmb() + f + ".bak")) << f;
    EXPECT_FALSE(fs::exists(s.hmb() + f + ".bb$")) << f;
  }
  EXPECT_FALSE(fs::exists(s.hmb() + "zlm_tmp"));
}

// Covers both reasons for leaving a board alone: two messages under a limit of 5, and old messages
// in an area that has only Daysold. Equal bytes and no .bak show that no swap took place.
TEST(HudsonPackTest, NothingExceededLeavesTheBaseAlone) {
  HudsonSetup s;
  s.WriteAreas({{"UNDER", 1, 5, 0, 0}, {"AGEONLY", 2, 0, 0, 30}});
  WriteHudson(s.hmb(), Interleaved({{1, {1, 1}}, {2, {90, 90}}}));
  const auto bytes = BaseBytes(s.hmb());
  s.Run({"PACKALL"});
  EXPECT_TRUE(Has(s.Log(), "Hudson: nichts zu tun, keine Msg gel\x94scht")) << s.Log();
  EXPECT_EQ(BaseBytes(s.hmb()), bytes);
  EXPECT_FALSE(fs::exists(s.hmb() + "msgtxt.bak"));
}

TEST(HudsonPackTest, AFailedRewriteLeavesTheOldFiles) {
  HudsonSetup s;
  s.WriteAreas({{"COUNT", 1, 2, 0, 0}});
  WriteHudson(s.hmb(), Interleaved({{1, {1, 1, 1, 1}}, {2, {1}}}));
  // The scratch directory cannot be made: only the marks are written.
  WriteFile(s.hmb() + "zlm_tmp", "in the way");
  s.Run({"PACK"});
  EXPECT_TRUE(Has(s.Log(), "tempor\x84re Hudson-Messagebase konnte nicht erstellt werden"))
      << s.Log();
  auto marked = ReadHudson(s.hmb());
  EXPECT_EQ(marked.at(1).size(), 2u);
  // The posts are stored as b1, b2, b1, b1, b1, so the last one of board 1 is number 5. A finished
  // pack would have made it 3.
  EXPECT_EQ(marked.at(1).back().number, 5u);  // not renumbered
  fs::remove(s.hmb() + "zlm_tmp");

  // A staged file left by a killed run blocks the pack: it may be the only
  // copy of a base file.
  WriteHudson(s.hmb(), {{1, "late 1"}, {1, "late 2"}}, false);
  WriteFile(s.hmb() + "msghdr.bb$", "staged");
  // Board 1 again holds four messages against a limit of 2, so there is work to do. Unlike in the
  // first half even the marks must not be written, hence the comparison of whole files.
  const auto bytes = BaseBytes(s.hmb());
  s.Run({"PACK"});
  EXPECT_TRUE(Has(s.Log(), "msghdr.bb$ von einem abgebrochenen Lauf vorhanden")) << s.Log();
  EXPECT_EQ(BaseBytes(s.hmb()), bytes);
  EXPECT_EQ(ReadFile(s.hmb() + "msghdr.bb$"), "staged");
  for (const char* f : kFiles) EXPECT_FALSE(fs::exists(s.hmb() + f + ".bak")) << f;
}

// Stages a new set beside the old one and blocks only the lastread name, so the swap fails after
// other files can already have moved. Both arguments are the same directory, since staged and live
// files differ in extension only.
TEST(HudsonPackTest, ASwapFailingHalfWayPutsTheOldSetBack) {
  std::string tmpl = (fs::temp_directory_path() / "zlmhswapXXXXXX").string();
  const std::string root = mkdtemp(tmpl.data());
  const std::string dir = root + "/";
  WriteHudson(dir, {{1, "old one"}, {2, "old two"}});
  WriteHudson(dir + "new/", {{1, "new one"}});
  for (const char* f : kFiles) {
    fs::rename(dir + "new/" + f + ".bbs", dir + f + ".bb$");
  }
  WriteFile(dir + "lastread.bb$", std::string(400, '\0'));
  // The last target is taken (a dangling link the first pass does not see).
  fs::create_symlink(dir + "nowhere", dir + "lastread.bbs");
  WriteFile(dir + "msgidx.bak", "older backup");
  const auto bytes = BaseBytes(dir);

  EXPECT_FALSE(ReplaceHudsonFiles(dir, dir));
  EXPECT_EQ(BaseBytes(dir), bytes);
  for (const char* f : kFiles) {
    EXPECT_TRUE(fs::exists(dir + f + ".bb$")) << f;
    // This includes msgidx.bak, which was there before the call: after a failed swap no backup is
    // left, and the old set is found under its .bbs names.
    EXPECT_FALSE(fs::exists(dir + f + ".bak")) << f;
  }
  const auto base = ReadHudson(dir);
  // Board 2 exists only in the old set, so finding it shows that the old files are live again.
  EXPECT_EQ(base.at(2).front().text.find("old two") != std::string::npos, true);

  // Once the way is free the new set goes in and the old one is kept.
  fs::remove(dir + "lastread.bbs");
  EXPECT_TRUE(ReplaceHudsonFiles(dir, dir));
  const auto swapped = ReadHudson(dir);
  ASSERT_EQ(swapped.size(), 1u);
  EXPECT_NE(swapped.at(1).front().text.find("new one"), std::string::npos);
  // The backups must match the snapshot taken before the first attempt, so neither the failed swap
  // nor the good one changed the old files.
  for (const char* f : kFiles) EXPECT_EQ(ReadFile(dir + f + ".bak"), bytes.at(f)) << f;
  EXPECT_EQ(ReadFile(dir + "lastread.bbs"), std::string(400, '\0'));
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
