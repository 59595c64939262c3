// End-to-end runs of the real zlmpost program on temporary configuration
// directories: the packets and netmails it writes, read back through our
// own bases, its screen and log lines, and what it refuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "msgstore/mem_msg.h"
#include "msgstore/msg_base.h"
#include "msgstore/msg_factory.h"
#include "msgstore/pkt_base.h"

// Starts the built zlmpost in a child process against a throwaway configuration and compares what
// it leaves behind with what was asked for. PostSetup makes the directories, Run executes the
// program and captures its output, and the packets or netmails are then read back through
// ReadPacket and Netmails. The destructor of PostSetup deletes the whole tree, so files must be
// read while the object is alive. Message texts are compared line by line through TextLines and
// BodyLines. The expected addresses come from the zelmor.ini and zlmarea.ini that PostSetup
// writes, so expectations and setup have to change together.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR and high bytes as they are. A file that cannot be opened gives an empty
// string, so a missing log looks the same as an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces an existing file. The directory must exist already, and a failed write is not reported.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Ends every entry with CR LF, the last one too: {"a", ""} becomes "a\r\n\r\n", so an empty entry
// makes a blank line.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// The outcome of one run, with screen and error output merged in out. An exit_code of 1000 or more
// means that a signal ended the program.
struct Result {
  int exit_code = -1;
  std::string out;
};

// The lines of a message text (CR-ended).
std::vector<std::string> TextLines(const MEMMSG& msg) {
  std::vector<std::string> lines;
  std::string_view text = msg.text();
  size_t start = 0;
  // A CR at the very end adds no empty line, but two in a row do: "a\r\rb\r" gives "a", "" and
  // "b".
  while (start < text.size()) {
    size_t end = text.find('\r', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The lines that are not control lines or the AREA line.
std::vector<std::string> BodyLines(const MEMMSG& msg) {
  std::vector<std::string> out;
  for (const std::string& l : TextLines(msg)) {
    // Empty lines stay in the result, so the tests can also check the blank line before the tear
    // line.
    if (!l.starts_with('\x01') && !l.starts_with("AREA:")) out.push_back(l);
  }
  return out;
}

size_t CountLinesStarting(const MEMMSG& msg, const std::string& prefix) {
  std::vector<std::string> lines = TextLines(msg);
  return static_cast<size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

// A packet read into memory. It owns its messages, so it can be moved but not copied, and it stays
// usable after the file is gone.
struct Packet {
  std::string path;
  uint16_t kind = 0;
  FtnAddress orig{}, dest{};
  std::vector<std::unique_ptr<MEMMSG>> msgs;
};

// Uses EXPECT throughout, as ASSERT cannot leave a function that returns a value. After a failed
// open the reading therefore still goes on.
Packet ReadPacket(const std::string& path) {
  Packet p;
  p.path = path;
  PktBase pkt;
  pkt.SetPath(path);
  EXPECT_EQ(pkt.Open(), 0) << path;
  p.kind = pkt.GetPktKind();
  p.orig = pkt.GetOrigAddr();
  p.dest = pkt.GetDestAddr();
  for (;;) {
    auto msg = std::make_unique<MEMMSG>();
    // A nonzero return ends the loop for a regular end as well as for a broken packet; the
    // damaged() check after the loop tells the two apart.
    if (pkt.ReadNextMsg(msg.get()) != 0) break;
    EXPECT_EQ(pkt.status(), 0);
    p.msgs.push_back(std::move(msg));
  }
  EXPECT_FALSE(pkt.damaged());
  (void)pkt.Close();
  return p;
}

// The own addresses as zone, net, node and point, the same as in zelmor.ini. The area uses the
// second one as its Mainaka, so a test can tell the area's address from the main one.
const FtnAddress kMainAka{2, 240, 5810, 0};
const FtnAddress kAreaAka{2, 240, 5811, 0};
const FtnAddress kZone1Aka{1, 100, 200, 0};

// A program directory with its own copy of zlmpost, the libraries and the
// language source, and a configuration directory with one area, four
// links and a netmail folder.
class PostSetup {
 public:
  // Builds the tree from the root down: the directories must exist before the files are copied or
  // written, and WriteIni needs cfg_ to be set.
  PostSetup() {
    std::string tmpl = (fs::temp_directory_path() / "zlmpostXXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why it gets the writable buffer of a local
    // string.
    root_ = mkdtemp(tmpl.data());
    bin_ = root_ + "/bin/";
    cfg_ = root_ + "/cfg/";
    for (const char* d : {"work", "netmail", "in/local"}) fs::create_directories(cfg_ + d);
    fs::create_directories(bin_);
    const std::string built = std::string(ZELMOR_BINARY_DIR) + "/bin/";
    for (const char* f : {"zlmpost", "libzllib.so", "libzlmlib.so"}) {
      fs::copy_file(built + f, bin_ + f);
    }
    // Sets read, write and execute for the owner whatever mode the built file had, as execve needs
    // the execute bit.
    fs::permissions(bin_ + "zlmpost", fs::perms::owner_all);
    fs::copy_file(std::string(ZELMOR_SOURCE_DIR) + "/examples/zlmlng.cfg", bin_ + "zlmlng.cfg");
    WriteIni("LocalInbound=" + cfg_ + "in/local/\n");
    // Mainaka differs from the MainAka of zelmor.ini on purpose: an echomail from 2:240/5811 shows
    // that the area's address was taken.
    WriteFile(cfg_ + "zlmarea.ini",
              Crlf({"[FIDO.TEST]", "Path=" + cfg_ + "bases/test", "Basetyp=P", "Group=A", "Typ=E",
                    "Mainaka=2:240/5811", "Origin=Test origin"}));
    // The groups overlap so that a selection can be checked: AB matches 2:240/5, 2:240/7 and
    // 2:240/8.1 but not 2:240/6 in group C. The point 2:240/8.1 is there for the TOPT line.
    WriteFile(cfg_ + "zlmlink.ini",
              Crlf({"[2:240/5]", "sysop=Hans Meier", "group=AB", "", "[2:240/6]", "sysop=Eva",
                    "group=C", "", "[2:240/7]", "sysop=Otto", "group=B", "", "[2:240/8.1]",
                    "sysop=Paula Punkt", "group=A"}));
    // The second line holds bytes above 0x7F, which must reach the message unchanged.
    WriteFile(text_file(), "Hello world\r\nUmlaut \x84\x94\x81\r\n");
  }
  ~PostSetup() {
    std::error_code ec;
    // The overload with an error code does not throw, which matters in a destructor; a tree that
    // cannot be removed is just left behind.
    fs::remove_all(root_, ec);
  }

  // zelmor.ini with extra lines in its ZLMPATH section.
  void WriteIni(const std::string& path_lines) {
    // Writes the whole file anew, so a later call replaces the LocalInbound line set by the
    // constructor, and an empty argument leaves none. path_lines must end with a newline, or the
    // next section header would stick to its last line.
    WriteFile(cfg_ + "zelmor.ini",
              "[ZLMAKA]\nMainAka=2:240/5810\nAka=2:240/5811\nAka=1:100/200\n"
              "[ZLMPATH]\nWorkPath=" +
                  cfg_ + "work/\n" + path_lines + "[NETMAILFOLDER]\nBaseTyp=N\nPath=" + cfg_ +
                  "netmail/\n"
                  "[ZLMFLAGS]\nMULTILINE=1\n");
  }

  // Runs the program once, waits for its end and returns all it printed. A setup can be used for
  // several runs, which then see the files of the earlier ones.
  Result Run(const std::vector<std::string>& args) const {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      // An inherited ZELMOR is dropped, so that the one added below is the only one and the child
      // cannot pick up a configuration of the machine.
      if (std::string(*e).rfind("ZELMOR=", 0) != 0) env.push_back(*e);
    }
    env.push_back("ZELMOR=" + cfg_);
    pid_t pid = fork();
    if (pid == 0) {
      int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
      // Screen and error output share one pipe, so a message is found in Result::out whichever of
      // the two it went to.
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      alarm(20);  // a hung run fails its test instead of the whole binary
      // The pointers lead into args and env, so neither may be changed before execve. Both lists
      // must end with a null pointer.
      std::vector<char*> argv{const_cast<char*>("zlmpost")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (std::string& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve((bin_ + "zlmpost").c_str(), argv.data(), envp.data());
      // Reached only when execve failed. _exit leaves without running the exit handlers and
      // flushing the buffers that the child inherited from the test program.
      _exit(127);
    }
    // The parent has to give up its write end, or the read loop below would never see the end of
    // the output.
    close(fds[1]);
    Result r;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Comes after the pipe is drained: a child with more output than the pipe holds would block on
    // writing while the parent waited for it.
    waitpid(pid, &status, 0);
    // Adding 1000 keeps signals apart from normal exit codes, which go up to 255: on Linux a run
    // stopped by the alarm gives 1000 + 14 = 1014.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return r;
  }

  std::vector<std::string> PacketFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(cfg_ + "in/local")) out.push_back(e.path());
    // Directory order is unspecified, so the names are sorted for comparing. These are full paths,
    // whereas NetmailFiles returns bare file names.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> NetmailFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(cfg_ + "netmail")) {
      out.push_back(e.path().filename());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // Every message of the netmail folder, by number.
  std::vector<std::unique_ptr<MEMMSG>> Netmails() const {
    std::vector<std::unique_ptr<MEMMSG>> out;
    std::unique_ptr<MsgBase> base = OpenMsgBase('N', cfg_ + "netmail/", 0);
    EXPECT_NE(base, nullptr);
    // EXPECT_NE does not stop the function, so the null base is caught here before it is used.
    if (base == nullptr) return out;
    for (base->SeekMsg(1); base->MsgFound(); base->NextMsg()) {
      auto msg = std::make_unique<MEMMSG>();
      EXPECT_EQ(base->ReadMsg(msg.get()), 0);
      out.push_back(std::move(msg));
    }
    (void)CloseMsgBase(base);
    return out;
  }
  // Looks at the two target directories only; the program may still have written its log.
  bool NothingWritten() const { return PacketFiles().empty() && NetmailFiles().empty(); }

  std::string Log() const { return ReadFile(cfg_ + "ZELMOR.LOG"); }
  const std::string& cfg() const { return cfg_; }
  std::string text_file() const { return cfg_ + "text.txt"; }

 private:
  std::string root_, bin_, cfg_;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(PosterTest, UsageForTooFewParametersOrQuestionMark) {
  PostSetup s;
  // The runs share one setup, as none of them may leave a file behind; that is checked once after
  // the loop.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{s.text_file()},
                           std::vector<std::string>{"?", "FIDO.TEST"}}) {
    Result r = s.Run(args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(Has(r.out, " ZLMPost v2.50 ")) << r.out;
    EXPECT_TRUE(Has(r.out, "MailUtility zu Zelmor"));
    EXPECT_TRUE(Has(r.out, "textfilename NETMAIL[,gruppen|@akafile] [-parameter]"));
    // The umlaut may arrive as the single byte 0x81 or as UTF-8, so both forms are accepted.
    EXPECT_TRUE(Has(r.out, "<- f\x81r Gruppe A,B und C") ||
                Has(r.out, "<- f\xc3\xbcr Gruppe A,B und C"));
  }
  EXPECT_FALSE(fs::exists(s.cfg() + "ZELMOR.LOG"));
  EXPECT_TRUE(s.NothingWritten());
}

TEST(PosterTest, EchomailIsAType2PlusPacketInTheLocalInbound) {
  PostSetup s;
  // The area is given in lower case, yet the message has to carry FIDO.TEST. The underscore of the
  // subject must come back as a space.
  Result r = s.Run({s.text_file(), "fido.test", "-subj:Weekly_stats"});
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> files = s.PacketFiles();
  ASSERT_EQ(files.size(), 1u) << r.out;
  EXPECT_TRUE(files[0].ends_with(".pkt"));
  EXPECT_TRUE(Has(r.out, "lokales Echomail Packet erstellt " + files[0])) << r.out;
  EXPECT_TRUE(s.NetmailFiles().empty());
  // An absent log would pass this check too; that the posting worked is shown by the packet.
  EXPECT_FALSE(Has(s.Log(), "ERROR     > ZLMPost")) << s.Log();

  Packet p = ReadPacket(files[0]);
  EXPECT_EQ(p.kind, kPktKindType2Plus);
  EXPECT_EQ(p.orig, kAreaAka);  // the area's own address, both ways
  EXPECT_EQ(p.dest, kAreaAka);
  ASSERT_EQ(p.msgs.size(), 1u);
  MEMMSG& m = *p.msgs[0];
  EXPECT_EQ(m.GetArea(), "FIDO.TEST");
  EXPECT_EQ(m.GetFromName(), "ZLMPost");
  EXPECT_EQ(m.GetToName(), "All");
  EXPECT_EQ(m.GetSubject(), "Weekly stats");
  EXPECT_EQ(m.GetOrigAddr(), kAreaAka);
  // The space after the address is part of the check: without it, 2:240/58110 would match as well.
  EXPECT_TRUE(m.GetKludge("\x01MSGID:").starts_with("2:240/5811 ")) << m.MsgDebug();
  EXPECT_EQ(m.GetKludge("\x01PID:"), "ZLMPost 2.50");
  // The empty entry comes from the tear line, which starts with a CR of its own.
  EXPECT_EQ(BodyLines(m),
            (std::vector<std::string>{"Hello world", "Umlaut \x84\x94\x81", "", "--- ZLMPost v2.50",
                                      " * Origin: Test origin (2:240/5811)"}));
}

TEST(PosterTest, EchomailWithOwnOriginNamesAndUnusedAttachSwitch) {
  PostSetup s;
  // The given sender must win over the area's 2:240/5811 in the packet header, the MSGID and the
  // origin line. The -f is accepted without effect, and /FROM: shows that a slash and capitals
  // work for a switch.
  Result r = s.Run({s.text_file(), "FIDO.TEST", "-orig:2:240/5810", "-to:Alle_Points",
                    "/FROM:Hans_Muster", "-subj:x_y", "-f"});
  std::vector<std::string> files = s.PacketFiles();
  ASSERT_EQ(files.size(), 1u) << r.out;
  Packet p = ReadPacket(files[0]);
  EXPECT_EQ(p.orig, kMainAka);
  EXPECT_EQ(p.dest, kMainAka);
  ASSERT_EQ(p.msgs.size(), 1u);
  MEMMSG& m = *p.msgs[0];
  EXPECT_EQ(m.GetToName(), "Alle Points");
  EXPECT_EQ(m.GetFromName(), "Hans Muster");
  EXPECT_FALSE(m.TestFlag(MsgFlags::FileAttach));
  EXPECT_TRUE(m.GetKludge("\x01MSGID:").starts_with("2:240/5810 "));
  // The origin line names the sender's address too, not the area's.
  EXPECT_EQ(BodyLines(m).back(), " * Origin: Test origin (2:240/5810)");
}

TEST(PosterTest, NetmailToOneAddress) {
  struct Case {
    std::vector<std::string> extra;
    FtnAddress dest, orig;
    std::string to, intl, topt;
  };
  // INTL names destination and origin without points, and the point goes into TOPT: 1:100/5.3
  // gives "1:100/5 1:100/200" and "3". The origin is the own address in the destination's zone
  // unless -orig is given. A recipient of All, given or by default, becomes Sysop.
  const std::vector<Case> cases = {
      {{"-dest:1:100/5.3"}, {1, 100, 5, 3}, kZone1Aka, "Sysop", "1:100/5 1:100/200", "3"},
      {{"-dest:2:240/5", "-to:All"}, {2, 240, 5, 0}, kMainAka, "Sysop", "2:240/5 2:240/5810", ""},
      {{"-dest:2:240/6", "-to:Eva_Meier", "-orig:2:240/5811"},
       {2, 240, 6, 0},
       kAreaAka,
       "Eva Meier",
       "2:240/6 2:240/5811",
       ""},
      // No own address in zone 3: AKA 1, never 0:0/0.
      {{"-dest:3:30/3"}, {3, 30, 3, 0}, kMainAka, "Sysop", "3:30/3 2:240/5810", ""},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so that the netmail gets the number 1 and is the only one to
    // read back.
    PostSetup s;
    std::vector<std::string> args{s.text_file(), "NETMAIL", "-subj:Hallo_du"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Result r = s.Run(args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(s.NetmailFiles(), std::vector<std::string>{"1.msg"}) << r.out;
    EXPECT_TRUE(s.PacketFiles().empty());
    EXPECT_TRUE(Has(s.Log(), "COMMENT   > post Netmail to " + ADDRTOADDRSTR(c.dest))) << s.Log();
    auto msgs = s.Netmails();
    ASSERT_EQ(msgs.size(), 1u);
    MEMMSG& m = *msgs[0];
    SCOPED_TRACE(m.MsgDebug());
    EXPECT_EQ(m.header().Kind, kKindNetmail);
    EXPECT_EQ(m.GetDestAddr(), c.dest);
    EXPECT_EQ(m.GetOrigAddr(), c.orig);
    EXPECT_EQ(m.GetToName(), c.to);
    EXPECT_EQ(m.GetFromName(), "ZLMPost");
    EXPECT_EQ(m.GetSubject(), "Hallo du");
    EXPECT_EQ(m.GetKludge("\x01INTL"), c.intl);
    EXPECT_EQ(m.GetKludge("\x01TOPT"), c.topt);
    EXPECT_TRUE(m.GetKludge("\x01MSGID:").starts_with(ADDRTOADDRSTR(c.orig) + " "));
    EXPECT_EQ(m.GetKludge("\x01PID:"), "ZLMPost 2.50");
    EXPECT_TRUE(m.TestFlag(MsgFlags::Local));
    EXPECT_TRUE(m.TestFlag(MsgFlags::Private));
    EXPECT_FALSE(m.TestFlag(MsgFlags::FileAttach));
    EXPECT_EQ(BodyLines(m), (std::vector<std::string>{"Hello world", "Umlaut \x84\x94\x81", "",
                                                      "--- ZLMPost v2.50"}));
  }
}

TEST(PosterTest, FileAttachKeepsTheFileNameAsGiven) {
  PostSetup s;
  // The underscore in the name is the point here: in a normal subject it would become a space, and
  // the attach would then name a file that does not exist.
  const std::string file = s.cfg() + "my_file.zip";
  WriteFile(file, "data");
  Result r = s.Run({s.text_file(), "NETMAIL", "-dest:2:240/5", "-f", "-subj:" + file});
  auto msgs = s.Netmails();
  ASSERT_EQ(msgs.size(), 1u) << r.out;
  EXPECT_EQ(msgs[0]->GetSubject(), file);
  EXPECT_TRUE(msgs[0]->TestFlag(MsgFlags::FileAttach));
  EXPECT_TRUE(msgs[0]->TestFlag(MsgFlags::Direct));
}

TEST(PosterTest, NetmailToTheLinksOfGroups) {
  PostSetup s;
  Result r = s.Run({s.text_file(), "NETMAIL,AB"});
  auto msgs = s.Netmails();
  ASSERT_EQ(msgs.size(), 3u) << r.out;
  std::set<std::string> ids;
  std::set<std::string> dests;
  for (const auto& m : msgs) {
    SCOPED_TRACE(m->MsgDebug());
    const FtnAddress d = m->GetDestAddr();
    dests.insert(ADDRTOADDRSTR(d));
    EXPECT_TRUE(Has(s.Log(), "post Netmail to " + ADDRTOADDRSTR(d)));
    EXPECT_EQ(m->GetOrigAddr(), kMainAka);
    FtnAddress node = d;
    // INTL carries the node only, so the copy for 2:240/8.1 must say "2:240/8 2:240/5810".
    node.point = 0;
    EXPECT_EQ(m->GetKludge("\x01INTL"), ADDRTOADDRSTR(node) + " 2:240/5810");
    // One of each address line per copy; TOPT only for the point.
    EXPECT_EQ(CountLinesStarting(*m, "\x01INTL"), 1u);
    EXPECT_EQ(CountLinesStarting(*m, "\x01MSGID:"), 1u);
    EXPECT_EQ(CountLinesStarting(*m, "\x01TOPT"), d.point != 0 ? 1u : 0u);
    ids.insert(m->GetKludge("\x01MSGID:"));
  }
  EXPECT_EQ(dests, (std::set<std::string>{"2:240/5", "2:240/7", "2:240/8.1"}));
  // The set drops duplicates, so three entries mean that no two copies share a MSGID.
  EXPECT_EQ(ids.size(), 3u);
  for (const auto& m : msgs) {
    const std::string d = ADDRTOADDRSTR(m->GetDestAddr());
    const std::string want = d == "2:240/5"   ? "Hans Meier"
                             : d == "2:240/7" ? "Otto"
                                              : "Paula Punkt";
    EXPECT_EQ(m->GetToName(), want);
  }
}

TEST(PosterTest, NetmailToAnAddressList) {
  PostSetup s;
  const std::string list = s.cfg() + "mylinks.txt";
  // Comment and blank lines are skipped, text after a semicolon is cut, and spaces around address
  // and name are dropped. 240/5 lacks a zone and 2:x/1 has no number for the net, so three of the
  // five addresses remain.
  WriteFile(list, Crlf({"; only a comment", "", "2:240/9,Karl Kunde ; the boss", "240/5",
                        "2:x/1,Bad", "1:100/7", " 3:33/3.3 , Pointy "}));
  Result r = s.Run({s.text_file(), "netmail,@" + list});
  auto msgs = s.Netmails();
  ASSERT_EQ(msgs.size(), 3u) << r.out;
  // Checked by position, as the netmails are numbered in the order of the list.
  EXPECT_EQ(msgs[0]->GetDestAddr(), (FtnAddress{2, 240, 9, 0}));
  EXPECT_EQ(msgs[0]->GetToName(), "Karl Kunde");
  EXPECT_EQ(msgs[1]->GetDestAddr(), (FtnAddress{1, 100, 7, 0}));
  EXPECT_EQ(msgs[1]->GetToName(), "Sysop");
  EXPECT_EQ(msgs[1]->GetOrigAddr(), kZone1Aka);
  EXPECT_EQ(msgs[2]->GetDestAddr(), (FtnAddress{3, 33, 3, 3}));
  EXPECT_EQ(msgs[2]->GetToName(), "Pointy");
  // A line that fails is reported and skipped; it never inherits the
  // address of the line before.
  EXPECT_TRUE(Has(r.out, "Empf\x84nger-Aka falsch 240/5") ||
              Has(r.out, "Empf\xc3\xa4nger-Aka falsch 240/5"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "-Aka falsch 2:x/1,Bad"));

  // Needs a setup of its own, as the first one already holds three netmails and NothingWritten
  // would fail.
  PostSetup missing;
  r = missing.Run({missing.text_file(), "NETMAIL,@" + missing.cfg() + "none.txt"});
  EXPECT_TRUE(Has(r.out, "Fehler: Adressliste nicht vorhanden")) << r.out;
  EXPECT_TRUE(missing.NothingWritten());
}

TEST(PosterTest, BadInputIsRefusedAndWritesNothing) {
  struct Case {
    std::vector<std::string> args;  // after the text file
    std::string line;
  };
  // The expected texts that start with "nger" leave out the umlaut before it, so they match in
  // either encoding.
  const std::vector<Case> cases = {
      {{"NO.SUCH"}, "Ziel-Area <NO.SUCH> im Zelmor-AreaSetup nicht vorhanden"},
      {{"NETMAIL"}, "keine Gruppe angegeben, verwende   NETMAIL,gruppen"},
      {{"NETMAIL", "-dest:2:abc/1"}, "nger-Aka falsch 2:abc/1"},
      {{"FIDO.TEST", "-orig:240/5"}, "Absender-Aka falsch 240/5"},
      {{"NETMAIL", "-dest:2:240/5", "-f"},
       "bei Parameter -f muss im Subject ein Filename angegeben werden"},
  };
  for (const Case& c : cases) {
    PostSetup s;
    std::vector<std::string> args{s.text_file()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = s.Run(args);
    // A refusal also ends with exit code 0, so only the message and the absence of files show it.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(Has(r.out, c.line)) << c.line << "\n" << r.out;
    EXPECT_TRUE(s.NothingWritten()) << c.line;
  }
  PostSetup s;
  const std::string missing = s.cfg() + "missing.txt";
  Result r = s.Run({missing, "FIDO.TEST"});
  EXPECT_TRUE(Has(r.out, "Input-File <" + missing + "> nicht gefunden")) << r.out;
  EXPECT_TRUE(s.NothingWritten());
  EXPECT_FALSE(fs::exists(s.cfg() + "ZELMOR.LOG"));  // refused before any start
}

TEST(PosterTest, StartAndPacketFailuresWriteNothing) {
  {
    PostSetup s;  // another line holds the lock
    WriteFile(s.cfg() + "zelmor.bsy", "");
    // Both kinds of posting are tried, as each acquires its run object itself. The second run
    // still has to find the lock, so the first must not remove it.
    Result r = s.Run({s.text_file(), "FIDO.TEST"});
    EXPECT_TRUE(Has(r.out, "Zelmor Initialisierungsfehler")) << r.out;
    r = s.Run({s.text_file(), "NETMAIL", "-dest:2:240/5"});
    EXPECT_TRUE(Has(r.out, "Zelmor Initialisierungsfehler")) << r.out;
    EXPECT_TRUE(s.NothingWritten());
  }
  {
    PostSetup s;  // no local inbound: the packet would be lost
    // Rewrites zelmor.ini without a LocalInbound line.
    s.WriteIni("");
    Result r = s.Run({s.text_file(), "FIDO.TEST"});
    EXPECT_TRUE(Has(r.out, "kein LocalInbound eingestellt")) << r.out;
    EXPECT_TRUE(s.NothingWritten());
  }
  {
    PostSetup s;  // the local inbound cannot be made
    // A plain file stands where the path needs a directory, so plain/in/ cannot be created.
    WriteFile(s.cfg() + "plain", "");
    s.WriteIni("LocalInbound=" + s.cfg() + "plain/in/\n");
    Result r = s.Run({s.text_file(), "FIDO.TEST"});
    EXPECT_TRUE(Has(r.out, "ZLMPost: Packet nicht erstellt")) << r.out;
    EXPECT_TRUE(Has(s.Log(), "ERROR     > ZLMPost: Packet nicht erstellt"));
    EXPECT_TRUE(s.NothingWritten());
  }
}

std::string LongText() {
  std::string text;
  // Numbered lines let ExpectCut check that the start of the text was kept. The loop ends with the
  // first line that brings the size to 100000 bytes or more.
  for (int i = 0; text.size() < 100000; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// Cut near the buffer's end, with room left for the closing lines.
void ExpectCut(const MEMMSG& msg, const std::vector<std::string>& tail) {
  std::vector<std::string> body = BodyLines(msg);
  // Guards the access to body[0] and the iterator arithmetic below; the extra one asks for at
  // least one text line besides the closing lines. A failure leaves this helper only, not the
  // calling test.
  ASSERT_GE(body.size(), tail.size() + 1);
  EXPECT_EQ(body[0], "line 0");
  EXPECT_EQ(std::vector<std::string>(body.end() - static_cast<long>(tail.size()), body.end()),
            tail);
  EXPECT_LE(msg.text_length(), size_t{kMaxMsgBuffer} - 1);
  // AddBody keeps 256 bytes free beyond the closing lines, so 1024 leaves some slack but still
  // fails when far more text is dropped than needed.
  EXPECT_GT(msg.text_length(), size_t{kMaxMsgBuffer} - 1024);
}

TEST(PosterTest, LongNetmailTextIsCutButKeepsTheTearLine) {
  PostSetup s;
  WriteFile(s.text_file(), LongText());
  Result r = s.Run({s.text_file(), "NETMAIL", "-dest:2:240/5"});
  EXPECT_TRUE(Has(r.out, "> zu gro")) << r.out;
  auto msgs = s.Netmails();
  ASSERT_EQ(msgs.size(), 1u);
  ExpectCut(*msgs[0], {"", "--- ZLMPost v2.50"});
  // The INTL line is set before the body is added and must survive a text that fills the buffer.
  EXPECT_EQ(msgs[0]->GetKludge("\x01INTL"), "2:240/5 2:240/5810");
}

TEST(PosterTest, LongEchomailTextIsCutButKeepsTearAndOrigin) {
  PostSetup s;
  WriteFile(s.text_file(), LongText());
  Result r = s.Run({s.text_file(), "FIDO.TEST"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(Has(r.out, "> zu gro")) << r.out;
  std::vector<std::string> files = s.PacketFiles();
  ASSERT_EQ(files.size(), 1u);
  Packet p = ReadPacket(files[0]);
  ASSERT_EQ(p.msgs.size(), 1u);
  ExpectCut(*p.msgs[0], {"", "--- ZLMPost v2.50", " * Origin: Test origin (2:240/5811)"});
}

TEST(PosterTest, TextEndsAtCtrlZAndLosesNulBytes) {
  PostSetup s;
  // The length of 11 is given because the NUL would otherwise end the literal after "ab". From
  // these bytes "ab", NUL, "cd" becomes "abcd", "last" ends at the Ctrl-Z, and the garbage behind
  // it must not appear.
  WriteFile(s.text_file(), std::string("ab\0cd\nlast\x1a", 11) + "garbage\r\n");
  (void)s.Run({s.text_file(), "NETMAIL", "-dest:2:240/5"});
  auto msgs = s.Netmails();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(BodyLines(*msgs[0]),
            (std::vector<std::string>{"abcd", "last", "", "--- ZLMPost v2.50"}));
}

}  // namespace
