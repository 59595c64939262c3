// End-to-end runs of the real zlmclean program on temporary configuration
// directories whose bases are written and read back through our own base
// kinds; and the renumber table on its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "msgstore/jam_base.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_base.h"
#include "msgstore/msg_factory.h"
#include "tools/message_base_cleaner.h"

// Runs the cleaner as a child process on throwaway directories and checks the bases, last-read
// data, log and output it leaves behind. A test builds a CleanSetup, lists areas with WriteAreas,
// fills bases with WriteBase, calls Run, and compares what ReadBase or ReadFile returns with a
// snapshot or fixed numbers. The helpers let go of their bases before Run starts, so test and
// child share only the directory tree and one output pipe. The RenumberTable test works in-process
// and needs none of this.
extern char** environ;

namespace {

namespace fs = std::filesystem;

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

// Steps back in whole days from TODAY() and fixes the time at 12:00, so posts differ in date only
// by their day count.
DateTimeRec DaysAgo(int days) {
  DateTimeRec dt{};
  DATETODMY(TODAY() - days, dt.day, dt.month, dt.year);
  dt.hour = 12;
  return dt;
}

// One message to write: its body, age and control lines.
struct Post {
  // The defaults let {"text"} stand for a one-day-old post without control lines. In {"B", 1, "",
  // "x1"} the empty third value means no MSGID, while "x1" becomes the REPLY.
  Post(std::string b, int age = 1, std::string id = "", std::string re = "")
      : body(std::move(b)), age_days(age), msgid(std::move(id)), reply(std::move(re)) {}
  std::string body;
  int age_days;
  std::string msgid;
  std::string reply;
  bool deleted = false;
};

// Builds the stored form: control lines first, each opened by byte 1 and closed by a carriage
// return, then the body. TextOf({"A", 1, "x1"}) gives byte 1, "MSGID: x1", CR, "A", CR.
std::string TextOf(const Post& p) {
  std::string text;
  if (!p.msgid.empty()) text += "\x01MSGID: " + p.msgid + "\r";
  if (!p.reply.empty()) text += "\x01REPLY: " + p.reply + "\r";
  return text + p.body + "\r";
}

// The ASSERT macros need a void function and return only from this helper; the calling test goes
// on after a failure here.
void WriteBase(char type, const std::string& path, const std::vector<Post>& posts) {
  std::unique_ptr<MsgBase> base = OpenOrCreateMsgBase(type, path, 0);
  ASSERT_NE(base, nullptr) << path;
  MEMMSG msg;
  for (const Post& p : posts) {
    // One MEMMSG serves all posts, so it is cleared before the next post's header and text go in.
    msg.Clear(kKindEchomail);
    msg.header().FromName = "Otto";
    msg.header().ToName = "All";
    msg.header().Subject = "Test";
    msg.header().DateWritten = DaysAgo(p.age_days);
    msg.SetText(TextOf(p));
    ASSERT_EQ(base->WriteMsg(&msg), 0);
    // Deleting must follow its write at once, because the current message number is taken to be
    // that of the post just written.
    if (p.deleted) {
      ASSERT_TRUE(base->DeleteMsg(base->GetCurrentMsgNum()));
    }
  }
  (void)CloseMsgBase(base);
}

// One message as read back. The reply fields hold message numbers, with 0 for no link.
struct Stored {
  uint32_t number;
  std::string text;
  uint32_t reply_to, first_reply;
};

// Returns a value, so it can only use EXPECT: a base that does not open records a failure and
// yields an empty list.
std::vector<Stored> ReadBase(char type, const std::string& path) {
  std::vector<Stored> out;
  std::unique_ptr<MsgBase> base = OpenMsgBase(type, path, 0);
  EXPECT_NE(base, nullptr) << path;
  if (base == nullptr) return out;
  MEMMSG msg;
  // Walks by MsgFound and NextMsg instead of counting up, so numbers missing after a deletion do
  // not end the loop early.
  for (base->SeekMsg(1); base->MsgFound(); base->NextMsg()) {
    EXPECT_EQ(base->ReadMsg(&msg), 0);
    out.push_back({base->GetCurrentMsgNum(), std::string(msg.text()), msg.header().ReplyTo,
                   msg.header().FirstReply});
  }
  (void)CloseMsgBase(base);
  return out;
}

// Counts from 1, so the text names the original position even after a pack has renumbered. The
// posts are one day old, which keeps them clear of the 30-day limit used below.
std::vector<Post> Numbered(int n) {
  std::vector<Post> posts;
  for (int i = 1; i <= n; ++i) posts.push_back({"Message number " + std::to_string(i)});
  return posts;
}

// A JAM last-read record: user CRC, user id, last read, high read.
std::string JamLastRead(uint32_t last, uint32_t high) {
  // CRC and user id stay 0. Both pointers are stored lowest byte first, so a last read of 8 puts
  // 08 00 00 00 at offsets 8 to 11.
  std::string r(16, '\0');
  for (int i = 0; i < 4; ++i) {
    r[8 + i] = static_cast<char>((last >> (8 * i)) & 0xFF);
    r[12 + i] = static_cast<char>((high >> (8 * i)) & 0xFF);
  }
  return r;
}
// Reads four bytes, lowest first, by starting at the highest. The cast to uint8_t keeps a byte
// above 0x7F from being sign-extended over the rest of the value. The caller must make sure that
// at + 3 lies inside the string.
uint32_t U32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// One area section for WriteAreas. The type letter is the one the base helpers take as well, so an
// area and its WriteBase call must agree on it and on the path. Limits left out are written as 0.
struct AreaDef {
  AreaDef(std::string t, char k, std::string p, int max = 0, int min = 0, int days = 0)
      : tag(std::move(t)), type(k), path(std::move(p)), maxmsgs(max), minmsgs(min), daysold(days) {}
  std::string tag;
  char type;
  std::string path;
  int maxmsgs, minmsgs, daysold;
};

// Owns one temporary tree with a bin and a cfg directory, made in the constructor and removed in
// the destructor. A test that needs a fresh state builds another object.
class CleanSetup {
 public:
  CleanSetup() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer rather than
    // a literal.
    std::string tmpl = (fs::temp_directory_path() / "zlmcleanXXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    // The trailing slashes matter: file names are appended to these strings without a separator.
    bin_ = root_ + "/bin/";
    cfg_ = root_ + "/cfg/";
    for (const char* d : {"work", "netmail", "bases", "msgs"}) fs::create_directories(cfg_ + d);
    fs::create_directories(bin_);
    const std::string built = std::string(ZELMOR_BINARY_DIR) + "/bin/";
    for (const char* f : {"zlmclean", "libzllib.so", "libzlmlib.so"}) {
      fs::copy_file(built + f, bin_ + f);
    }
    fs::copy_file(std::string(ZELMOR_SOURCE_DIR) + "/examples/zlmlng.cfg", bin_ + "zlmlng.cfg");
    // The paths set here lie inside cfg_, which keeps runs apart. IMPORTLOG names the file that
    // the LINK /NEW test writes and later removes.
    WriteFile(cfg_ + "zelmor.ini",
              "[ZLMAKA]\nMainAka=2:240/5810\n[ZLMPATH]\nWorkPath=" + cfg_ +
                  "work/\nIMPORTLOG=" + cfg_ + "import.log\n[NETMAILFOLDER]\nBaseTyp=N\nPath=" +
                  cfg_ + "netmail/\n[ZLMFLAGS]\nMULTILINE=1\n");
    WriteFile(cfg_ + "zlmlink.ini", "");
  }
  ~CleanSetup() {
    // The error_code form does not throw on a failed removal; an exception leaving a destructor
    // would end the whole test program.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Rewrites the whole area file, so a second call replaces the earlier list instead of adding to
  // it.
  void WriteAreas(const std::vector<AreaDef>& areas) {
    std::string ini;
    for (const AreaDef& a : areas) {
      ini += "[" + a.tag + "]\r\nPath=" + a.path + "\r\nBasetyp=" + std::string(1, a.type) +
             "\r\nGroup=A\r\nTyp=E\r\nMainaka=2:240/5810\r\nMaxmsgs=" + std::to_string(a.maxmsgs) +
             "\r\nMinmsgs=" + std::to_string(a.minmsgs) + "\r\nDaysold=" +
             std::to_string(a.daysold) + "\r\n\r\n";
    }
    WriteFile(cfg_ + "zlmarea.ini", ini);
  }

  // Starts the copied program and returns its standard output and error output mixed in one
  // string. It also expects exit status 0, which covers runs that refuse to work: those tests have
  // to look at the text, the log or the bases.
  std::string Run(const std::vector<std::string>& args) const {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      // Drops an inherited ZELMOR entry so that the one added below is the only one. rfind with
      // position 0 matches at the start alone, so a variable that merely contains the text is
      // kept.
      if (std::string(*e).rfind("ZELMOR=", 0) != 0) env.push_back(*e);
    }
    env.push_back("ZELMOR=" + cfg_);
    pid_t pid = fork();
    if (pid == 0) {
      // With /dev/null as input, a program that asks for a key gets end of file instead of waiting
      // at the terminal.
      int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      // A pending alarm survives execve. Unless the program handles the signal, a hung run is
      // killed after 20 seconds, WIFEXITED is then false, and the test fails instead of blocking.
      alarm(20);
      std::vector<char*> argv{const_cast<char*>("zlmclean")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      // envp and argv hold bare pointers into env, args and this block's literals, which must live
      // until execve has taken over.
      for (std::string& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve((bin_ + "zlmclean").c_str(), argv.data(), envp.data());
      // Reached only when execve fails. _exit skips the exit handlers and buffered output copied
      // from the test process, and 127 trips the status check in the parent.
      _exit(127);
    }
    // The parent has to close its own write end, or the read loop below would never see end of
    // file.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
    // block in write and never exit.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    return out;
  }

  std::string Log() const { return ReadFile(cfg_ + "ZELMOR.LOG"); }
  // A path without extension for JAM and Squish bases; tests append ".jhr", ".jdx" or ".jlr" to
  // reach single files. msgs() is a directory and ends in a slash.
  std::string base(const std::string& name) const { return cfg_ + "bases/" + name; }
  std::string msgs() const { return cfg_ + "msgs/"; }
  const std::string& cfg() const { return cfg_; }

 private:
  std::string root_, bin_, cfg_;
};

std::vector<std::string> Texts(const std::vector<Stored>& msgs) {
  std::vector<std::string> out;
  for (const Stored& m : msgs) out.push_back(m.text);
  return out;
}
std::vector<uint32_t> Numbers(const std::vector<Stored>& msgs) {
  std::vector<uint32_t> out;
  for (const Stored& m : msgs) out.push_back(m.number);
  return out;
}

TEST(MessageBaseCleanerTest, RenumberTableStepsAndMapping) {
  // Kept: old 6 to 10 (new 1 to 5), 13 and 14 (6, 7), 20 (8); the others
  // were purged.
  RenumberTable t;
  // Five neighbours with the same difference of -5 must merge into one step. 13 to 6 and 14 to 7
  // share -7, and 20 to 8 has -12, which makes three steps in all.
  for (int32_t old_number = 6; old_number <= 10; ++old_number) {
    t.AddRenumberStep(old_number, old_number - 5);
  }
  t.AddRenumberStep(13, 6);
  t.AddRenumberStep(14, 7);
  t.AddRenumberStep(20, 8);
  ASSERT_EQ(t.steps().size(), 3u);
  EXPECT_EQ(t.steps()[0].old_number, 6);
  EXPECT_EQ(t.steps()[0].last_old, 10);
  EXPECT_EQ(t.steps()[0].difference, -5);
  // Inside a step the difference applies: 8 - 5 = 3. In a gap the last message of the step before
  // counts: 19 falls back to 14, and 14 - 7 = 7.
  const struct {
    int32_t old_pointer, new_pointer;
  } cases[] = {
      {0, 0},    // nothing read stays nothing read
      {3, 0},    // only purged messages at or below: nothing kept was read
      {6, 1},  {8, 3},  {10, 5},
      {11, 5},   // a purged message: the kept one before it, never a later one
      {12, 5},  {13, 6}, {14, 7},
      {19, 7},  {20, 8},
      {500, 8},  // beyond the end: the last kept
      {-1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(t.MapMsgNumber(c.old_pointer), c.new_pointer) << c.old_pointer;
  // Every old number a step of its own: no step is ever lost.
  RenumberTable full;
  // Old 2 * i becomes i, so the differences -1, -2, -3 and so on are all distinct and nothing can
  // merge. The odd 3999 was purged and falls back to 3998, new 1999.
  for (int32_t i = 1; i <= 3000; ++i) full.AddRenumberStep(2 * i, i);
  ASSERT_EQ(full.steps().size(), 3000u);
  EXPECT_EQ(full.MapMsgNumber(3998), 1999);
  EXPECT_EQ(full.MapMsgNumber(3999), 1999);
  EXPECT_EQ(full.MapMsgNumber(6000), 3000);
}

TEST(MessageBaseCleanerTest, UsageWithoutParametersAndNothingLogged) {
  CleanSetup s;
  std::string out = s.Run({});
  EXPECT_TRUE(Has(out, "Messagebase Cleaner")) << out;
  EXPECT_TRUE(Has(out, " PACKONE:areatag    ")) << out;
  EXPECT_FALSE(fs::exists(s.cfg() + "ZELMOR.LOG"));
}

TEST(MessageBaseCleanerTest, PackPurgesByCountAndAgeAndKeepsTheRestVerbatim) {
  CleanSetup s;
  // With a limit of 30 days the posts aged 60 and 45 go, and the deleted one goes as well. The
  // maximum of 100 keeps the count rule out of it.
  std::vector<Post> aged = {{"old 1", 60}, {"new 2", 2}, {"old 3", 45}, {"new 4", 1},
                            {"deleted 5", 1}};
  aged[4].deleted = true;
  // Ten messages go into each of the first three. COUNT is cut to its maximum of 5, MIN to its
  // minimum of 3, and UNDER, with a limit of 9, is expected to stay untouched by PACK.
  s.WriteAreas({{"COUNT", 'J', s.base("count"), 5, 0, 0},
                {"MIN", 'J', s.base("min"), 5, 3, 0},
                {"UNDER", 'J', s.base("under"), 9, 0, 0},
                {"AGED", 'J', s.base("aged"), 100, 0, 30}});
  for (const char* b : {"count", "min", "under"}) WriteBase('J', s.base(b), Numbered(10));
  WriteBase('J', s.base("aged"), aged);
  // Old 6 to 10 become 1 to 5. The first record, 8 and 3, must turn into 3 and 0; the second, 0
  // and 10, into 0 and 5.
  WriteFile(s.base("count") + ".jlr", JamLastRead(8, 3) + JamLastRead(0, 10));
  const std::vector<Stored> before = ReadBase('J', s.base("count"));
  const std::string under_jhr = ReadFile(s.base("under") + ".jhr");

  std::string out = s.Run({"PACK"});
  EXPECT_TRUE(Has(s.Log(), "Start pack message base")) << s.Log();

  std::vector<Stored> count = ReadBase('J', s.base("count"));
  EXPECT_EQ(Numbers(count), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  // The last five of the ten old texts, compared whole, so control lines and line ends count too.
  EXPECT_EQ(Texts(count), Texts(std::vector<Stored>(before.begin() + 5, before.end())));
  const std::string jlr = ReadFile(s.base("count") + ".jlr");
  // Two records of 16 bytes. The size has to be certain first, because the last U32At reads up to
  // byte 31.
  ASSERT_EQ(jlr.size(), 32u);
  EXPECT_EQ(U32At(jlr, 8), 3u);
  EXPECT_EQ(U32At(jlr, 12), 0u);  // only purged messages read: none now
  EXPECT_EQ(U32At(jlr, 24), 0u);  // nothing read stays so
  EXPECT_EQ(U32At(jlr, 28), 5u);

  EXPECT_EQ(ReadBase('J', s.base("min")).size(), 3u);
  // Comparing the header file byte for byte shows that the base was not rewritten at all, which
  // equal message counts could not show.
  EXPECT_EQ(ReadFile(s.base("under") + ".jhr"), under_jhr);
  std::vector<Stored> kept = ReadBase('J', s.base("aged"));
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].text, "new 2\r");
  EXPECT_EQ(kept[1].text, "new 4\r");
  // No working file with the zlm_ prefix may remain beside the bases after a successful pack.
  for (const auto& e : fs::directory_iterator(s.cfg() + "bases")) {
    EXPECT_FALSE(e.path().filename().string().starts_with("zlm_")) << e.path();
  }
}

// Squish numbers are UIDs: removed messages leave gaps, and the pack must
// still keep exactly the limit, the newest ones.
TEST(MessageBaseCleanerTest, SquishWithGapsKeepsExactlyTheLimit) {
  for (const char* command : {"PACK", "PACKALL"}) {
    SCOPED_TRACE(command);
    CleanSetup s;
    s.WriteAreas({{"SQUISH", 'S', s.base("sq"), 5}});
    std::vector<Post> posts = Numbered(10);
    // These are messages 2 and 3, which leaves eight: 1 and 4 to 10. With a limit of 5, messages
    // 1, 4 and 5 must go and 6 to 10 stay.
    posts[1].deleted = posts[2].deleted = true;
    WriteBase('S', s.base("sq"), posts);
    ASSERT_EQ(ReadBase('S', s.base("sq")).size(), 8u);
    s.Run({command});
    const std::vector<Stored> kept = ReadBase('S', s.base("sq"));
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept.front().text, "Message number 6\r");
    EXPECT_EQ(kept.back().text, "Message number 10\r");
  }
}

TEST(MessageBaseCleanerTest, FormatSwitchesRestrictThePack) {
  CleanSetup s;
  s.WriteAreas({{"JAMAREA", 'J', s.base("jam"), 3}, {"MSGAREA", 'N', s.msgs(), 3}});
  WriteBase('J', s.base("jam"), Numbered(6));
  WriteBase('N', s.msgs(), Numbered(6));
  s.Run({"PACKALL", "/MSG"});
  EXPECT_EQ(ReadBase('J', s.base("jam")).size(), 6u);
  EXPECT_EQ(ReadBase('N', s.msgs()).size(), 3u);
  // The lower-case switch must work like the upper-case one. The JAM base still has its six
  // messages here, since the /MSG run passed it by.
  s.Run({"PACKALL", "/jam"});
  EXPECT_EQ(ReadBase('J', s.base("jam")).size(), 3u);
}

TEST(MessageBaseCleanerTest, MsgDirectoryIsThinnedAndRenumbered) {
  CleanSetup s;
  s.WriteAreas({{"MSGAREA", 'N', s.msgs(), 3}});
  WriteBase('N', s.msgs(), Numbered(6));
  {
    // The inner block releases the base before the program runs on the same directory. Messages 4
    // to 6 survive as 1 to 3, so a pointer on 5 must end on 2.
    std::unique_ptr<MsgBase> b = OpenMsgBase('N', s.msgs(), 0);
    ASSERT_NE(b, nullptr);
    b->SetLastRead(0, 5);
  }
  // A name without a number is no message: the pack must neither count nor erase it.
  WriteFile(s.msgs() + "notes.msg", "not a message");
  const std::vector<Stored> before = ReadBase('N', s.msgs());
  s.Run({"PACK"});
  std::vector<Stored> after = ReadBase('N', s.msgs());
  EXPECT_EQ(Numbers(after), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Texts(after), Texts(std::vector<Stored>(before.begin() + 3, before.end())));
  EXPECT_TRUE(fs::exists(s.msgs() + "notes.msg"));
  std::unique_ptr<MsgBase> b = OpenMsgBase('N', s.msgs(), 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetLastRead(0), 2u);
}

// The pointer on a message the pack erases must not land on kept, unread
// mail.
TEST(MessageBaseCleanerTest, MsgDirectoryLastReadOnAnErasedMessage) {
  // The newest three of six are kept, so old 4, 5 and 6 become 1, 2 and 3. Message 2 has no kept
  // message before it and maps to 0.
  const struct {
    uint32_t before, after;
  } cases[] = {{2, 0}, {4, 1}, {6, 3}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    CleanSetup s;
    s.WriteAreas({{"MSGAREA", 'N', s.msgs(), 3}});
    WriteBase('N', s.msgs(), Numbered(6));
    {
      std::unique_ptr<MsgBase> b = OpenMsgBase('N', s.msgs(), 0);
      ASSERT_NE(b, nullptr);
      b->SetLastRead(0, c.before);
    }
    s.Run({"PACK"});
    std::unique_ptr<MsgBase> b = OpenMsgBase('N', s.msgs(), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetLastRead(0), c.after);
  }
}

TEST(MessageBaseCleanerTest, AFailedPackLeavesTheOldBase) {
  CleanSetup s;
  s.WriteAreas({{"BLOCKED", 'J', s.base("blocked"), 3}});
  WriteBase('J', s.base("blocked"), Numbered(6));
  // The snapshot serves the first half: a directory under the name of the new header file makes
  // creating that file fail, and the old header must stay identical.
  const std::string jhr = ReadFile(s.base("blocked") + ".jhr");
  // The new base cannot be made; then a backup of an interrupted swap.
  fs::create_directory(s.cfg() + "bases/zlm_tmp.jhr");
  s.Run({"PACK"});
  EXPECT_EQ(ReadFile(s.base("blocked") + ".jhr"), jhr);
  EXPECT_EQ(ReadBase('J', s.base("blocked")).size(), 6u);
  // The directory has to go first, so that the leftover backup file is the only obstacle in the
  // second run.
  fs::remove(s.cfg() + "bases/zlm_tmp.jhr");
  WriteFile(s.cfg() + "bases/zlm_bak.jdt", "");
  s.Run({"PACK"});
  EXPECT_EQ(ReadBase('J', s.base("blocked")).size(), 6u);
  EXPECT_TRUE(Has(s.Log(), "zlm_bak")) << s.Log();
}

TEST(MessageBaseCleanerTest, IndexRebuildsARemovedIndex) {
  CleanSetup s;
  s.WriteAreas({{"JAMAREA", 'J', s.base("jam")}});
  WriteBase('J', s.base("jam"), Numbered(4));
  const std::string jdx = ReadFile(s.base("jam") + ".jdx");
  // Four messages at 8 bytes for each JAM index record.
  ASSERT_EQ(jdx.size(), 32u);
  fs::remove(s.base("jam") + ".jdx");
  s.Run({"INDEX"});
  EXPECT_TRUE(Has(s.Log(), "Start re-index areas")) << s.Log();
  // The rebuilt index must equal the removed one byte for byte, not merely open again.
  EXPECT_EQ(ReadFile(s.base("jam") + ".jdx"), jdx);
}

TEST(MessageBaseCleanerTest, LinkBuildsTheReplyChain) {
  CleanSetup s;
  s.WriteAreas({{"JAMAREA", 'J', s.base("jam")}});
  // B and C both answer A, so A has two replies. C has no MSGID of its own and must be linked all
  // the same.
  WriteBase('J', s.base("jam"),
            {{"A", 1, "2:240/1 0001"}, {"B", 1, "2:240/2 0002", "2:240/1 0001"},
             {"C", 1, "", "2:240/1 0001"}});
  s.Run({"LINK"});
  std::vector<Stored> m = ReadBase('J', s.base("jam"));
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].reply_to, 0u);
  // JAM chains further answers through the first one's ReplyNext.
  EXPECT_TRUE(m[0].first_reply == 2u || m[0].first_reply == 3u) << m[0].first_reply;
  EXPECT_EQ(m[1].reply_to, 1u);
  EXPECT_EQ(m[2].reply_to, 1u);
}

TEST(MessageBaseCleanerTest, FormatSwitchesRestrictTheLink) {
  // The second message answers the first, so a linked base shows reply number 1 there and an
  // unlinked one 0.
  const std::vector<Post> chain = {{"A", 1, "x1"}, {"B", 1, "", "x1"}};
  const struct {
    const char* format_switch;  // nullptr: none
    uint32_t jam_linked, msg_linked;
  } cases[] = {{"/JAM", 1, 0}, {"/MSG", 0, 1}, {nullptr, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format_switch ? c.format_switch : "none");
    CleanSetup s;
    s.WriteAreas({{"JAMAREA", 'J', s.base("jam")}, {"MSGAREA", 'N', s.msgs()}});
    WriteBase('J', s.base("jam"), chain);
    WriteBase('N', s.msgs(), chain);
    std::vector<std::string> args = {"LINK"};
    if (c.format_switch != nullptr) args.push_back(c.format_switch);
    s.Run(args);
    EXPECT_EQ(ReadBase('J', s.base("jam"))[1].reply_to, c.jam_linked);
    // The message file keeps replyTo at 184 without reading it back.
    const std::string second = ReadFile(s.msgs() + "2.msg");
    ASSERT_GT(second.size(), 186u);
    // Only the low byte is compared, which is enough for the expected values 0 and 1.
    EXPECT_EQ(static_cast<uint8_t>(second[184]), c.msg_linked);
  }
}

TEST(MessageBaseCleanerTest, LinkNewTakesOnlyTheImportLogAreas) {
  CleanSetup s;
  s.WriteAreas({{"LISTED", 'J', s.base("listed")}, {"OTHER", 'J', s.base("other")}});
  const std::vector<Post> chain = {{"A", 1, "x1"}, {"B", 1, "", "x1"}};
  WriteBase('J', s.base("listed"), chain);
  WriteBase('J', s.base("other"), chain);
  // The unknown tag must not stop the run, and " listed " must match LISTED in spite of its blanks
  // and lower case.
  WriteFile(s.cfg() + "import.log", "NO.SUCH.AREA\r\n listed \r\n");
  s.Run({"LINK", "/NEW"});
  EXPECT_EQ(ReadBase('J', s.base("listed"))[1].reply_to, 1u);
  EXPECT_EQ(ReadBase('J', s.base("other"))[1].reply_to, 0u);
  // Without the import log the run must still end with status 0 and leave a line in the log.
  fs::remove(s.cfg() + "import.log");
  s.Run({"LINK", "/NEW"});
  EXPECT_TRUE(Has(s.Log(), "kein import.log vorhanden")) << s.Log();
}

TEST(MessageBaseCleanerTest, HeldLockOrBadCommandLineRunsNothing) {
  CleanSetup s;
  s.WriteAreas({{"JAMAREA", 'J', s.base("jam"), 3}});
  WriteBase('J', s.base("jam"), Numbered(6));
  // The mere presence of this file counts as a lock held by another program, so the run must
  // neither pack nor remove it.
  WriteFile(s.cfg() + "zelmor.bsy", "");
  std::string out = s.Run({"PACK"});
  EXPECT_TRUE(Has(out, "Init Fehler -777")) << out;
  EXPECT_TRUE(Has(out, "Programm nicht ausgefuehrt....")) << out;
  EXPECT_EQ(ReadBase('J', s.base("jam")).size(), 6u);
  EXPECT_TRUE(fs::exists(s.cfg() + "zelmor.bsy"));
  fs::remove(s.cfg() + "zelmor.bsy");
  // PACKONE without a tag spoils the whole command line; the valid PACK after it must not run
  // either.
  out = s.Run({"PACKONE:", "PACK"});
  EXPECT_TRUE(Has(out, "Init Fehler -9")) << out;
  EXPECT_EQ(ReadBase('J', s.base("jam")).size(), 6u);
  // The same area packs once the lock and the bad parameter are gone, which proves that the
  // earlier counts of 6 came from the refusals.
  out = s.Run({"PACKONE:jamarea"});
  EXPECT_EQ(ReadBase('J', s.base("jam")).size(), 3u) << out;
}

}  // namespace

namespace {

TEST(MessageBaseCleanerTest, PackWithLinkLinksTheCopiedBase) {
  CleanSetup s;
  s.WriteAreas({{"JAMAREA", 'J', s.base("jam"), 2}});
  // A limit of 2 drops the first two posts, and A and B move from 3 and 4 to 1 and 2. The links
  // must carry the new numbers: A points to 2 and B back to 1.
  WriteBase('J', s.base("jam"),
            {{"gone", 1, "x0"}, {"gone too", 1, "x9"}, {"A", 1, "x1"}, {"B", 1, "", "x1"}});
  s.Run({"PACK", "/LINK"});
  std::vector<Stored> m = ReadBase('J', s.base("jam"));
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].text, TextOf({"A", 1, "x1"}));
  EXPECT_EQ(m[0].first_reply, 2u);
  EXPECT_EQ(m[1].reply_to, 1u);
}

}  // namespace
