/*
 * Runs packing, cleaning and the busy and rescan semaphores against real directories built by
 * ArcSetup, and judges them by the files left on disk, the run's status, g_errorlevel and the
 * captured log. The packing tests write packets with MakePacket, address them to a link from
 * ZipLink and call PackOutbound. Two of them need the installed zip and are skipped without it;
 * the others put a small shell script into the packer table, so that each case can choose the
 * archiver's exit code and what it writes. Working directory and g_errorlevel belong to the whole
 * process, so tests that use them restore or reset them.
 */
#include "engine/pack.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <ctime>
#include <sstream>

#include "config/arcmail_bundles.h"
#include "engine/arc_test_support.h"
#include "engine/semaphores.h"
#include "engine/tosser.h"
#include "engine/unpack.h"
#include "msgstore/pkt_base.h"
#include "platform/process.h"

namespace {

using arctest::A;
using arctest::AllFiles;
using arctest::ArcSetup;
using cfgtest::LogCapture;
using cfgtest::ReadFile;
using cfgtest::WriteFile;

// Creates a packet without messages and returns the full name that CreateNewPkt chose. It is
// closed before the name is handed out, so the packer meets a finished file. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value.
std::string MakePacket(const std::string& dir, const char* from, const char* to) {
  PktBase pkt;
  std::string name;
  EXPECT_EQ(pkt.CreateNewPkt(name, 3, dir, A(from), A(to), ""), 0);
  EXPECT_EQ(pkt.Close(), 0);
  return name;
}

// The packer letter 'Z' leads to entry 0 of the dos packer table, which some tests replace with a
// script. PackOutbound takes pointers, so the returned link must be kept in a variable for the
// whole call.
SimpleArcmailLink ZipLink(const char* address) {
  SimpleArcmailLink l;
  l.address_ = A(address);
  l.useaka_ = A("2:240/1");
  l.packer_ = 'Z';
  return l;
}

// The names inside a zip archive, by the real unzip.
std::set<std::string> ZipMembers(const ArcSetup& s, const std::string& bundle) {
  // The list is written to the root, not the outbound, so it cannot show up where a test checks
  // the outbound's files.
  const std::string list = s.root + "members.txt";
  // With sh -c the first argument after the script becomes $0 and the next $1. The names thus
  // reach the shell as data, and blanks or quotes in them do no harm.
  std::vector<std::string> argv = {"/bin/sh", "-c", "unzip -Z1 \"$0\" > \"$1\"", bundle, list};
  (void)zelmor::platform::RunProgram(argv);
  // A set counts two members of the same name once, so a size check also proves that the names
  // differ.
  std::set<std::string> names;
  std::istringstream in(ReadFile(list));
  for (std::string line; std::getline(in, line);) names.insert(line);
  return names;
}

std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Three nodes share one outbound: 7 has a link and is free, 8 has a link but is busy, 9 has no
// link. Only the packets for 7 may be packed; the later steps add to the same bundle, so their
// order matters.
TEST(PackTest, LinksGetRealZipBundlesAndFlowLinesBusyNodesWait) {
  if (zelmor::platform::FindProgram("zip").empty()) GTEST_SKIP() << "zip not installed";
  ArcSetup s;
  s.run.settings().MailerType = kMailerMcMail;
  SimpleArcmailLink a = ZipLink("2:240/7"), b = ZipLink("2:240/8");
  const std::string a1 = MakePacket(s.out, "2:240/1", "2:240/7");
  const std::string a2 = MakePacket(s.out, "2:240/1", "2:240/7");
  const std::string b1 = MakePacket(s.out, "2:240/1", "2:240/8");
  const std::string c1 = MakePacket(s.out, "2:240/1", "2:240/9");
  // Flag and flow files are named by net and node as four hex digits each: 240 is 00f0 and 8 is
  // 0008, hence 00f00008.
  WriteFile(s.out + "00f00008.bsy", "");  // the mailer is talking to b
  g_errorlevel = 0;
  LogCapture log;
  EXPECT_TRUE(PackOutbound(s.run, {&a, &b}));
  EXPECT_TRUE(log.Contains("Node 2:240/8 ist online"));
  // The bit is masked out because g_errorlevel can carry other bits as well.
  EXPECT_EQ(g_errorlevel & kErrorlevelBundle, kErrorlevelBundle);
  EXPECT_FALSE(std::filesystem::exists(a1));
  EXPECT_FALSE(std::filesystem::exists(a2));
  EXPECT_TRUE(std::filesystem::exists(b1));
  EXPECT_TRUE(std::filesystem::exists(c1));  // no link: stays
  const std::string flow = ReadFile(s.out + "00f00007.flo");
  // Has to stop the test on an empty flow file: the sizes computed below would wrap around and
  // substr would throw.
  ASSERT_EQ(flow.substr(0, 1), "#");
  // The file is "#", the bundle name, CR and LF; leaving out one character in front and two at the
  // end gives size - 3.
  const std::string bundle = flow.substr(1, flow.size() - 3);
  EXPECT_EQ(flow.substr(flow.size() - 2), "\r\n");
  EXPECT_TRUE(HasArcmailExtension(bundle));
  EXPECT_EQ(ZipMembers(s, bundle), (std::set<std::string>{BaseName(a1), BaseName(a2)}));
  EXPECT_FALSE(std::filesystem::exists(s.out + "00f00008.flo"));
  EXPECT_TRUE(std::filesystem::exists(s.sem + "mcmscan.all"));

  // The next run appends to the waiting bundle; its line stays single.
  const std::string a3 = s.out + "12345678.pkt";
  // The fixed name keeps this packet apart from a1 and a2, whatever name CreateNewPkt picks now
  // that those files are gone.
  std::filesystem::rename(MakePacket(s.out, "2:240/1", "2:240/7"), a3);
  EXPECT_TRUE(PackOutbound(s.run, {&a}));
  EXPECT_FALSE(std::filesystem::exists(a3));
  // Equal text proves two things at once: the same bundle was used again and no second line was
  // added.
  EXPECT_EQ(ReadFile(s.out + "00f00007.flo"), flow);
  EXPECT_EQ(ZipMembers(s, bundle).size(), 3u);

  // A later packet under a name the bundle already holds must not replace
  // that member: it goes in under the next free name.
  const std::string again = s.out + BaseName(a1);
  std::filesystem::rename(MakePacket(s.out, "2:240/1", "2:240/7"), again);
  // The added bytes make this file differ from the packed member, so replacing that member would
  // lose mail.
  WriteFile(again, ReadFile(again) + "later");
  EXPECT_TRUE(PackOutbound(s.run, {&a}));
  EXPECT_FALSE(std::filesystem::exists(again));
  std::set<std::string> members = ZipMembers(s, bundle);
  // Three members were there before; had the new packet replaced one, the count would still be 3.
  EXPECT_EQ(members.size(), 4u);
  EXPECT_EQ(members.count(BaseName(a1)), 1u);
  EXPECT_TRUE(log.Contains("(Name im Archiv belegt)"));
}

// Runs the rest of a scope in another directory.
class ScopedCwd {
 public:
  // Falls back to "/" when the current directory cannot be read. A constructor returns nothing, so
  // a failed chdir is kept for ok(), which the test must ask before it relies on relative paths.
  explicit ScopedCwd(const std::string& dir) {
    char buf[4096];
    old_ = getcwd(buf, sizeof buf) != nullptr ? buf : "/";
    ok_ = chdir(dir.c_str()) == 0;
  }
  ~ScopedCwd() { (void)chdir(old_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

// A setup of relative directories, run from its own directory: the
// archivers run elsewhere and the mailer reads the flow file from its own
// directory, so both must get absolute native paths.
TEST(PackTest, RelativeDirectoriesReachArchiversAndMailerAsAbsolutePaths) {
  // unzip is needed as well, since the test lists the bundle's members and later has the bundle
  // unpacked again.
  if (zelmor::platform::FindProgram("zip").empty() ||
      zelmor::platform::FindProgram("unzip").empty()) {
    GTEST_SKIP() << "zip or unzip not installed";
  }
  ArcSetup s;
  // Declared after s, so it is destroyed first and the old directory is back before the setup goes
  // away.
  ScopedCwd cwd(s.root);
  ASSERT_TRUE(cwd.ok());
  GlobalSettings& g = s.run.settings();
  g.MailerType = kMailerBinkley;
  // Relative to s.root, which is the current directory by now, so this is the same place as s.out.
  g.Outbound = "./out/";
  g.Inbound = "./in/";
  // With the other inbounds empty, UnpackInbound has just the relative one to work on.
  g.TmpInbound.clear();
  g.LocalInbound.clear();
  g.UnsecInbound.clear();
  SimpleArcmailLink a = ZipLink("2:240/7");
  const std::string packet = MakePacket(s.out, "2:240/1", "2:240/7");
  const std::string content = ReadFile(packet);
  // An empty packet would make the comparison at the end of the round trip prove nothing.
  ASSERT_FALSE(content.empty());
  g_errorlevel = 0;
  EXPECT_TRUE(PackOutbound(s.run, {&a}));
  EXPECT_EQ(s.run.status(), 0);
  EXPECT_FALSE(std::filesystem::exists(packet));

  // The one line of the flow file names the bundle by its absolute path.
  const std::string flow = ReadFile(s.out + "00f00007.flo");
  // Keeps the substr calls below within the text.
  ASSERT_GT(flow.size(), 4u);
  ASSERT_EQ(flow.substr(flow.size() - 2), "\r\n");
  const std::string line = flow.substr(0, flow.size() - 2);
  ASSERT_EQ(line.substr(0, 2), "#/") << line;
  const std::string bundle = line.substr(1);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(bundle, s.out + BaseName(bundle));
  EXPECT_TRUE(HasArcmailExtension(bundle));
  EXPECT_EQ(ZipMembers(s, bundle), std::set<std::string>{BaseName(packet)});
  // The complete set of names: no busy flag, list file or leftover packet may remain beside the
  // flow file and the bundle.
  EXPECT_EQ(AllFiles(s.out), (std::set<std::string>{"00f00007.flo", BaseName(bundle)}));

  // The bundle arrives in the relative inbound and is unpacked right there.
  std::filesystem::rename(bundle, s.in + BaseName(bundle));
  UnpackInbound(s.run);
  EXPECT_EQ(s.run.status(), 0);
  EXPECT_EQ(AllFiles(s.in), std::set<std::string>{BaseName(packet)});
  EXPECT_EQ(ReadFile(s.in + BaseName(packet)), content);
}

// Packets are erased only when the archiver ended with 0 and the bundle
// exists and grew; without a list sign the packer runs once per packet.
TEST(PackTest, PacketsAreErasedOnlyWhenTheBundleGrew) {
  // Each body breaks a different condition. ": >" makes a bundle of 0 bytes, which exists but has
  // not grown; the last one grows by 4 bytes, but exit code 1 still keeps the packets.
  struct Case {
    const char* what;
    const char* body;  // $1 archive, $2 packet
    bool erased;
  } cases[] = {
      {"appends", "printf 'PK\\003\\004%s' \"$2\" >> \"$1\"", true},
      {"exit 0, no bundle", "exit 0", false},
      {"exit 0, empty bundle", ": > \"$1\"", false},
      {"exit 1 after writing", "printf 'PK\\003\\004' >> \"$1\"; exit 1", false},
  };
  for (const Case& c : cases) {
    ArcSetup s;
    s.run.settings().MailerType = kMailerBinkley;
    const std::string calls = s.root + "calls.txt";
    // The script notes the packet name before the body runs, so a call is recorded even when the
    // body fails.
    PackerTablesOf(s.run).dos[0] = {
        s.Tool("pk", std::string("echo \"$2\" >> ") + calls + "\n" + c.body) + " %a %f", "", ""};
    SimpleArcmailLink a = ZipLink("2:240/7");
    const std::string p1 = MakePacket(s.out, "2:240/1", "2:240/7");
    const std::string p2 = MakePacket(s.out, "2:240/1", "2:240/7");
    LogCapture log;
    (void)PackOutbound(s.run, {&a});
    EXPECT_EQ(std::filesystem::exists(p1), !c.erased) << c.what;
    EXPECT_EQ(std::filesystem::exists(p2), !c.erased) << c.what;
    // Each call got a bare packet name and ran in the packets' directory.
    std::istringstream in(ReadFile(calls));
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);) got.push_back(line);
    if (c.erased) {
      // This order holds because the outbound is read sorted by name and the second packet's name
      // sorts after the first.
      EXPECT_EQ(got, (std::vector<std::string>{BaseName(p1), BaseName(p2)}));
      EXPECT_EQ(s.run.status(), 0);
    } else {
      // After the first failure the packer is not called for the second packet, so a single name
      // is recorded.
      EXPECT_EQ(got, std::vector<std::string>{BaseName(p1)}) << c.what;
      EXPECT_EQ(s.run.status(), kStatusUnzipError) << c.what;
      // A failed bundle must not be announced, or the mailer would be sent after a file that is
      // missing or incomplete.
      EXPECT_FALSE(std::filesystem::exists(s.out + "00f00007.flo")) << c.what;
    }
  }
}

// Returns the PID of a process that has ended. Without waitpid the child would remain as a zombie
// and its PID would still count as existing. _exit leaves out the exit handlers and buffers
// inherited from the test program.
pid_t DeadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// With a Binkley-style outbound zlm holds the node's busy flag while it
// writes the bundle and the flow file; a flag of the mailer makes the
// packets wait, one a dead zlm left behind is taken over.
TEST(PackTest, BsoBusyFlagIsOursWhileTheBundleIsWritten) {
  // PackOutbound runs inside the test process, so its flag carries the test's own PID.
  const std::string own = std::to_string(getpid()) + " zlm\n";
  // The last two cases show that the "zlm" mark counts: the PID in the final one is alive and even
  // our own, but without the mark the flag is the mailer's.
  struct Case {
    const char* what;
    bool flag;             // a flag exists before
    std::string content;   // its content
    bool packed;
  } cases[] = {
      {"no flag", false, "", true},
      {"left by a dead zlm", true, std::to_string(DeadPid()) + " zlm\n", true},
      {"the mailer's, empty", true, "", false},
      {"the mailer's, with its PID", true, std::to_string(getpid()) + "\n", false},
  };
  for (const Case& c : cases) {
    ArcSetup s;
    s.run.settings().MailerType = kMailerBinkley;
    const std::string flag = s.out + "00f00007.bsy";
    const std::string seen = s.root + "seen.txt";
    // The script copies the flag while the archiver runs, the one moment at which the test can see
    // it being held.
    PackerTablesOf(s.run).dos[0] = {
        s.Tool("pk", "cat " + flag + " >> " + seen + "; printf 'PK\\003\\004%s' \"$2\" >> \"$1\"") +
            " %a %f",
        "", ""};
    if (c.flag) WriteFile(flag, c.content);
    SimpleArcmailLink a = ZipLink("2:240/7");
    const std::string p1 = MakePacket(s.out, "2:240/1", "2:240/7");
    LogCapture log;
    (void)PackOutbound(s.run, {&a});
    EXPECT_EQ(std::filesystem::exists(p1), !c.packed) << c.what;
    if (c.packed) {
      // There is one packet and so one packer run; a second run would have appended the text
      // twice.
      EXPECT_EQ(ReadFile(seen), own) << c.what;  // ours while packing
      EXPECT_FALSE(std::filesystem::exists(flag)) << c.what;
      EXPECT_TRUE(std::filesystem::exists(s.out + "00f00007.flo")) << c.what;
    } else {
      // A flag of the mailer must be neither removed nor overwritten.
      EXPECT_EQ(ReadFile(flag), c.content) << c.what;
      EXPECT_FALSE(std::filesystem::exists(seen)) << c.what;
      EXPECT_FALSE(std::filesystem::exists(s.out + "00f00007.flo")) << c.what;
      EXPECT_TRUE(log.Contains("Node 2:240/7 ist online")) << c.what;
    }
  }
}

TEST(PackTest, BusyFlagsOfADeadZlmAreRemovedAtStart) {
  ArcSetup s;
  s.run.settings().MailerType = kMailerBinkley;
  // Zone 3 has its own outbound, with the zone as three hex digits in the extension; a node's
  // points have a .pnt directory named like the node.
  const std::string zone = s.root + "out.003/";
  const std::string point = s.out + "00f00007.pnt/";
  std::filesystem::create_directories(zone);
  std::filesystem::create_directories(point);
  const std::string dead = std::to_string(DeadPid()) + " zlm\n";
  WriteFile(s.out + "00f00001.bsy", dead);
  WriteFile(zone + "00f00002.bsy", dead);
  WriteFile(point + "00000001.bsy", dead);
  WriteFile(s.out + "00f00003.bsy", "");                                   // the mailer's
  WriteFile(s.out + "00f00004.bsy", std::to_string(getpid()) + " zlm\n");  // runs
  RemoveStaleBusyFlags(s.run);
  // The empty flag lacks the mark and the other one names this running process, so both stay.
  EXPECT_EQ(AllFiles(s.out), (std::set<std::string>{"00f00003.bsy", "00f00004.bsy"}));
  EXPECT_TRUE(AllFiles(zone).empty());
}

// Sets both file times back by whole days of 86400 seconds; 0 means now. A failing ASSERT leaves
// only this function, not the calling test.
void SetAge(const std::string& path, int days) {
  struct utimbuf t {};
  t.actime = t.modtime = std::time(nullptr) - days * 86400;
  ASSERT_EQ(utime(path.c_str(), &t), 0);
}

TEST(CleanTest, EmptyBundlesOfEarlierDaysGo) {
  ArcSetup s;
  s.run.settings().MailerType = kMailerBinkley;
  (void)s.run.AddAka(A("3:1/1"));
  std::filesystem::create_directories(s.root + "out.003");
  // One file per condition: abcd.tu1 is empty but of today, abcd.we0 is old but holds a byte,
  // abcd.pkt has no bundle extension. x.SA9 shows that capitals match and that the outbound of
  // zone 3 is cleaned too.
  struct File {
    std::string path;
    const char* content;
    int age;
    bool stays;
  } files[] = {
      {s.out + "abcd.tu0", "", 1, false},       {s.out + "abcd.tu1", "", 0, true},
      {s.out + "abcd.we0", "x", 2, true},       {s.out + "abcd.pkt", "", 2, true},
      {s.root + "out.003/x.SA9", "", 3, false},
  };
  for (const File& f : files) {
    // Writing sets the time to now, so the age has to be set afterwards.
    WriteFile(f.path, f.content);
    SetAge(f.path, f.age);
  }
  CleanOutbound(s.run);
  for (const File& f : files) EXPECT_EQ(std::filesystem::exists(f.path), f.stays) << f.path;
}

// One setup goes through the mailer types in turn, and files of earlier steps stay in the
// semaphore directory. The count of 5 further down depends on that order.
TEST(SemaphoreTest, BusyFilesAndRescanFlagsByMailerType) {
  ArcSetup s;
  GlobalSettings& g = s.run.settings();
  const FtnAddress node = A("2:240/7"), other = A("2:240/8");
  g.MailerType = kMailerFrontDoor;
  g.MailerPath = s.root + "mailer/";
  std::filesystem::create_directories(g.MailerPath);
  // The busy file is named by the hex CRC of the address written as text, not by net and node.
  const std::string crc = HEXL(STRCRC("2:240/7"));
  WriteFile(g.MailerPath + crc + ".7", "");
  EXPECT_TRUE(CheckMailerBusy(&s.run, node));
  EXPECT_FALSE(CheckMailerBusy(&s.run, other));
  EXPECT_FALSE(CheckMailerBusy(&s.run, A("0:240/7")));
  // The first file must go, or the next check would pass without the semaphore directory being
  // looked at.
  std::filesystem::remove(g.MailerPath + crc + ".7");
  WriteFile(s.sem + crc + ".BSY", "");  // or else in the semaphore directory
  EXPECT_TRUE(CheckMailerBusy(&s.run, node));
  g.MailerType = kMailerInterMail;
  // The .BSY file is still there; only the mailer type has changed.
  EXPECT_FALSE(CheckMailerBusy(&s.run, node));
  g.MailerType = kMailerXenia;
  WriteFile(s.out + "00f00007.bsy", "");
  EXPECT_TRUE(CheckMailerBusy(&s.run, node));
  EXPECT_FALSE(CheckMailerBusy(nullptr, node));

  // Xenia's flag is only touched, never made.
  CreateRescanFlags(&s.run);
  EXPECT_FALSE(std::filesystem::exists(s.sem + "xmrescan.flg"));
  WriteFile(s.sem + "xmrescan.flg", "");
  // An age of two days makes the touch visible; the check allows an hour, so clock rounding does
  // not matter.
  SetAge(s.sem + "xmrescan.flg", 2);
  CreateRescanFlags(&s.run);
  EXPECT_GT(std::filesystem::last_write_time(s.sem + "xmrescan.flg"),
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  struct {
    uint16_t type;
    const char* flag;
  } flags[] = {{kMailerInterMail, "imrescan.now"},
               {kMailerFrontDoor, "fdrescan.now"},
               {kMailerMcMail, "mcmscan.all"}};
  for (const auto& f : flags) {
    g.MailerType = f.type;
    CreateRescanFlags(&s.run);
    EXPECT_TRUE(std::filesystem::exists(s.sem + f.flag)) << f.flag;
  }
  g.MailerType = kMailerBinkley;
  // No new flag may appear for Binkley; a sixth file in the count below would be one.
  CreateRescanFlags(&s.run);
  EXPECT_EQ(AllFiles(s.sem).size(), 5u);  // the crc file and four flags

  g.MailboxPath = s.root + "bbs/";
  std::filesystem::create_directories(g.MailboxPath);
  WriteFile(g.MailboxPath + "RABUSY.3", "");
  for (uint16_t type : {kMailboxRa20, kMailboxRa250}) {
    g.MailboxType = type;
    EXPECT_TRUE(CheckBbsBusy(g));
  }
  // RABUSY.3 still exists, so the answer depends on the type alone.
  g.MailboxType = 2;  // any other BBS never waits
  EXPECT_FALSE(CheckBbsBusy(g));
}

}  // namespace
