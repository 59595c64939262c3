#include "engine/unpack.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "config/modes.h"
#include "engine/arc_test_support.h"
#include "platform/fault_plan.h"
#include "platform/process.h"

namespace {

using arctest::AllFiles;
using arctest::ArcSetup;
using cfgtest::LogCapture;
using cfgtest::ReadFile;
using cfgtest::WriteFile;

// Both programs are needed: zip builds the bundles in MakeZip, unzip is what the code under test
// starts.
bool HaveZip() {
  return !zelmor::platform::FindProgram("zip").empty() &&
         !zelmor::platform::FindProgram("unzip").empty();
}

// Makes a real zip bundle of the given files (name, content).
void MakeZip(const ArcSetup& s, const std::string& bundle,
             const std::vector<std::pair<std::string, std::string>>& files) {
  // The sources lie below the test root, so they are removed again at the end to stay out of later
  // directory listings. The -j option stores bare names without this path.
  const std::string src = s.root + "src/";
  std::filesystem::remove_all(src);
  std::filesystem::create_directories(src);
  std::vector<std::string> argv = {zelmor::platform::FindProgram("zip"), "-q", "-j", bundle};
  for (const auto& [name, text] : files) {
    WriteFile(src + name, text);
    argv.push_back(src + name);
  }
  auto r = zelmor::platform::RunProgram(argv);
  // A failed assertion leaves only this helper; the calling test goes on.
  ASSERT_EQ(r.error + r.exit_code, 0);
  std::filesystem::remove_all(src);
}

TEST(UnpackTest, RealZipBundlesBecomePacketsInTheirTargets) {
  if (!HaveZip()) GTEST_SKIP() << "zip or unzip not installed";
  ArcSetup s;
  MakeZip(s, s.in + "0000ffff.mo1", {{"00000001.pkt", "one"}, {"00000002.pkt", "two"}});
  // Blanks, a quote and a leading "-" stay one argument.
  MakeZip(s, s.in + "-a b'c.we0", {{"00000003.pkt", "three"}});
  MakeZip(s, s.local + "abcd.tu0", {{"00000004.pkt", "four"}});
  MakeZip(s, s.unsec + "abcd.fr0", {{"00000005.pkt", "five"}});
  // Has no ARCmail extension, so the scan must pass over it.
  WriteFile(s.in + "README.TXT", "keep");
  // A packet of the same name in the target is not replaced.
  WriteFile(s.tmpin + "00000001.pkt", "older");

  UnpackInbound(s.run);
  EXPECT_EQ(s.run.status(), 0);
  EXPECT_EQ(AllFiles(s.in), std::set<std::string>{"README.TXT"});
  EXPECT_EQ(ReadFile(s.tmpin + "00000001.pkt"), "older");
  EXPECT_EQ(ReadFile(s.tmpin + "00000002.pkt"), "two");
  EXPECT_EQ(ReadFile(s.tmpin + "00000003.pkt"), "three");
  std::set<std::string> tmp = AllFiles(s.tmpin);
  // The older packet, "two", "three" and the renamed "one" make four.
  EXPECT_EQ(tmp.size(), 4u);
  int ones = 0;
  // The member whose name was taken gets a hex name derived from its CRC and the time, so it can
  // only be found by its content.
  for (const std::string& f : tmp) ones += ReadFile(s.tmpin + f) == "one";
  EXPECT_EQ(ones, 1);
  EXPECT_EQ(AllFiles(s.local), std::set<std::string>{"00000004.pkt"});
  // The unsecure inbound only with its option.
  EXPECT_EQ(AllFiles(s.unsec), std::set<std::string>{"abcd.fr0"});
  s.run.SetOption(kOptUnzipUnsecureInbound, true);
  UnpackInbound(s.run);
  EXPECT_EQ(AllFiles(s.unsec), std::set<std::string>{"00000005.pkt"});
}

TEST(UnpackTest, MembersWithPathsLandOnlyInTheTarget) {
  if (!HaveZip()) GTEST_SKIP() << "zip or unzip not installed";
  ArcSetup s;
  // The process id keeps parallel runs from seeing each other's file.
  const std::string abs = "/tmp/zlarc-abs-" + std::to_string(getpid()) + ".pkt";
  WriteFile(
      s.in + "00000001.mo0",
      arctest::StoredZip(
          {{"../evil.pkt", "e"}, {"../../evil2.pkt", "f"}, {abs, "g"}, {"sub/dir/deep.pkt", "h"}}));
  const std::set<std::string> before = AllFiles(s.root);
  UnpackInbound(s.run);
  EXPECT_FALSE(std::filesystem::exists(abs));
  EXPECT_FALSE(std::filesystem::exists(s.root + "../evil2.pkt"));
  // Anything new in the tree must be the renamed bundle or lie below tmpin; rfind with position 0
  // is a prefix test.
  for (const std::string& f : AllFiles(s.root)) {
    if (before.count(f) == 0 && f != "in/00000001.err") {
      EXPECT_EQ(f.rfind("tmpin/", 0), 0u) << f;
    }
  }
  // unzip drops the paths and warns about the absolute one: the bundle is
  // set aside and nothing of it reaches the inbound.
  EXPECT_EQ(AllFiles(s.in), std::set<std::string>{"00000001.err"});
  EXPECT_TRUE(AllFiles(s.tmpin).empty());

  // Relative paths alone: unzip -j takes the members as plain names.
  WriteFile(s.in + "00000002.mo0",
            arctest::StoredZip({{"../evil.pkt", "e"}, {"sub/dir/deep.pkt", "h"}}));
  UnpackInbound(s.run);
  EXPECT_EQ(AllFiles(s.tmpin), (std::set<std::string>{"deep.pkt", "evil.pkt"}));
  EXPECT_FALSE(std::filesystem::exists(s.root + "evil.pkt"));
  EXPECT_FALSE(std::filesystem::exists(s.root + "../evil.pkt"));
}

// Bundles an unpacker cannot take: each is set aside as "err", nothing
// reaches the target, and nothing is written outside it.
TEST(UnpackTest, BadBundlesAreSetAsideAndNothingEscapes) {
  struct Case {
    const char* what;
    std::string content;
    std::string standin;  // shell body of the extract program; "" real unzip
  } cases[] = {
      {"corrupt zip", std::string("PK\x03\x04", 4) + "garbage that is no zip", ""},
      {"unknown archive", "hello, this is text", ""},
      {"archiver error", std::string("PK\x03\x04", 4), "exit 3"},
      {"disk full", std::string("PK\x03\x04", 4), "printf half > 00000009.pkt; exit 50"},
      {"member above the work dir", std::string("PK\x03\x04", 4),
       "printf x > ../escape.pkt; printf y > ok.pkt"},
      {"symbolic link", std::string("PK\x03\x04", 4),
       "ln -s /etc/passwd link.pkt; printf y > ok.pkt"},
      {"directory", std::string("PK\x03\x04", 4), "mkdir d; printf y > d/x.pkt"},
      {"hidden name", std::string("PK\x03\x04", 4), "printf y > .x.pkt"},
  };
  for (const Case& c : cases) {
    // A fresh setup per case, because a status set by one bundle would otherwise satisfy the check
    // for the next.
    ArcSetup s;
    if (c.standin.empty() && !HaveZip()) continue;
    if (!c.standin.empty()) {
      PackerTablesOf(s.run).dos[0].Extract = s.Tool("standin", c.standin) + " x %a";
    }
    WriteFile(s.in + "abcd.mo1", c.content);
    // Occupies the first choice of name, so the failed bundle has to become abcd.er0.
    WriteFile(s.in + "abcd.err", "an older one");
    const std::set<std::string> before = AllFiles(s.root);
    LogCapture log;
    UnpackInbound(s.run);
    EXPECT_EQ(s.run.status(), kStatusUnzipError) << c.what;
    EXPECT_EQ(AllFiles(s.in), (std::set<std::string>{"abcd.er0", "abcd.err"})) << c.what;
    EXPECT_EQ(ReadFile(s.in + "abcd.er0"), c.content) << c.what;
    EXPECT_TRUE(AllFiles(s.tmpin).empty()) << c.what;
    std::set<std::string> after = AllFiles(s.root);
    // Undoes the expected rename in the listing; the rest of the tree must then match exactly,
    // which also shows that no work directory or escape.pkt was left.
    after.erase("in/abcd.er0");
    after.insert("in/abcd.mo1");
    EXPECT_EQ(after, before) << c.what;
    EXPECT_TRUE(log.Contains("abcd.er0")) << c.what;
  }
}

TEST(UnpackTest, TooLittleSpaceUnpacksNothing) {
  ArcSetup s;
  // With free space forced to 0, 0 < 1000 stops the command before it scans, so the bundle keeps
  // its name instead of becoming "err".
  s.run.settings().MinDiskSpace = 1000;
  WriteFile(s.in + "abcd.mo1", std::string("PK\x03\x04", 4));
  LogCapture log;
  {
    zelmor::platform::FaultPlan full;
    full.disk_full = true;  // free space 0
    zelmor::platform::ScopedFaultPlan plan(full);
    UnpackInbound(s.run);
  }
  // The leading dash belongs to the message for the temporary inbound, so this checks that branch.
  EXPECT_TRUE(log.Contains("- ARCMail nicht entpackt"));
  EXPECT_EQ(AllFiles(s.in), std::set<std::string>{"abcd.mo1"});
}

TEST(UnpackTest, ErrNamesCountUpAndNeverReplace) {
  ArcSetup s;
  WriteFile(s.in + "x.mo1", "new");
  WriteFile(s.in + "x.err", "e");
  // Fills er0 to er8, leaving er9 as the last free one of eleven names. The second half fills er9
  // too, and the bundle must keep its name and content.
  for (int i = 0; i < 9; ++i) WriteFile(s.in + "x.er" + std::to_string(i), "o");
  EXPECT_EQ(RenameBundleToErr(s.in + "x.mo1"), s.in + "x.er9");
  WriteFile(s.in + "y.mo1", "new");
  WriteFile(s.in + "y.err", "e");
  for (int i = 0; i < 10; ++i) WriteFile(s.in + "y.er" + std::to_string(i), "o");
  LogCapture log;
  EXPECT_EQ(RenameBundleToErr(s.in + "y.mo1"), "");
  EXPECT_EQ(ReadFile(s.in + "y.mo1"), "new");
  EXPECT_EQ(ReadFile(s.in + "y.er9"), "o");
}

}  // namespace

namespace {

// A bundle another program holds locked (a mailer still receiving it) is
// neither unpacked nor erased; the next run takes it.
TEST(UnpackTest, LockedBundleWaitsForTheNextRun) {
  ArcSetup s;
  // Writes the same packet whatever the bundle holds, so this test needs no zip program.
  PackerTablesOf(s.run).dos[0].Extract = s.Tool("standin", "printf y > 00000001.pkt") + " x %a";
  const std::string bundle = s.in + "abcd.mo1";
  WriteFile(bundle, std::string("PK\x03\x04", 4));
  // Opened for writing because a write lock requires it.
  const int held = open(bundle.c_str(), O_RDWR);
  // Zeroed fields mean the whole file from its start, and open file description locks require
  // l_pid to be 0.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  // This lock belongs to the open file description, so it conflicts with a second open in the same
  // process; a plain F_SETLK lock would not.
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &fl), 0);
  {
    LogCapture log;
    UnpackInbound(s.run);
    EXPECT_TRUE(log.Contains("gesperrt")) << "no log line";
  }
  // A locked bundle is skipped, not failed, so the status stays 0.
  EXPECT_EQ(s.run.status(), 0);
  EXPECT_EQ(AllFiles(s.in), std::set<std::string>{"abcd.mo1"});
  EXPECT_TRUE(AllFiles(s.tmpin).empty());
  // Closing the only descriptor releases the lock, and the same run object can now take the
  // bundle.
  close(held);
  UnpackInbound(s.run);
  EXPECT_TRUE(AllFiles(s.in).empty());
  EXPECT_EQ(AllFiles(s.tmpin), std::set<std::string>{"00000001.pkt"});
}

}  // namespace
