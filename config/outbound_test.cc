/*
 * Checks outbound names, flow-file lines and the attach netmail, then how arcmail bundles are
 * named, chosen for appending and packed. Tests that need a run object point the ZELMOR variable
 * at a temporary directory and start a TestRun there; the bundle tests do this through
 * BundleSetup. Clock and packer are replaced through hooks that outlast a test, so whoever sets
 * one also has to reset it.
 */
#include "config/outbound.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <fstream>

#include "baselib/zllib.h"
#include "config/arcmail_bundles.h"
#include "config/packer_defs.h"
#include "config/test_support.h"
#include "config/tosser_base.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"

namespace {

// The comma expression runs the unit's set-up while this file's globals are initialized, before a
// test body can construct a run object.
const bool kUnitReady = (InitTosserBaseUnit(), true);

using cfgtest::LogCapture;
using cfgtest::ReadFile;
using cfgtest::ScopedEnv;
using cfgtest::TempDir;
using cfgtest::WriteFile;

// The parse result is ignored, so a mistyped literal would not be reported here but show up as a
// wrong address in the test.
FtnAddress A(const char* text) {
  FtnAddress a{};
  (void)PARSEADDR(text, FtnAddress{}, a);
  return a;
}

// A run object with directories and settings only.
class TestRun : public TosserBase {
 public:
  TestRun() : TosserBase(kQuietStart) {}

 protected:
  void StartUp() override {
    SetDirectories();
    LoadSettings();
  }
};

TEST(OutboundNameTest, ZonesPointsAndExtensions) {
  TempDir dir;
  // Zone 9 is the own zone. In the names below 876 is hex 36c and 54 is hex 36, which gives
  // 036c0036; zone 4095 is fff.
  OutboundLayout l{dir.dir() + "out/", true, 9};
  const std::string o = dir.dir();
  struct Case {
    const char* address;
    const char* ext;
    std::string expected;
  } cases[] = {
      {"9:876/54", ".FLO", o + "out/036c0036.flo"},
      {"8:876/54", "FLO", o + "out.008/036c0036.flo"},
      {"4095:1/2", "CUT", o + "out.fff/00010002.cut"},
      {"9:876/54.3", ".cut", o + "out/036c0036.pnt/00000003.cut"},
      {"8:876/54.3", "hlo", o + "out.008/036c0036.pnt/00000003.hlo"},
      {"9:876/54", ".BSYX", o + "out/036c0036.bsy"},
  };
  for (const Case& c : cases) {
    // With make_dirs false no directory appears, so one case cannot change the result of the next.
    EXPECT_EQ(OutboundFileName(l, A(c.address), c.ext, false), c.expected) << c.address;
  }
  // make_dirs creates the zone and point directories.
  (void)OutboundFileName(l, A("8:876/54.3"), "flo", true);
  // One check covers both levels, since the point directory lies inside the zone directory.
  EXPECT_TRUE(std::filesystem::is_directory(o + "out.008/036c0036.pnt"));
  // An existing zone directory is used also for the own zone.
  std::filesystem::create_directories(o + "out.009");
  // The same address gave "out/" above, before out.009 existed.
  EXPECT_EQ(OutboundFileName(l, A("9:876/54"), "flo", false), o + "out.009/036c0036.flo");
  // Without AKA 1 every zone gets its directory; a DOS outbound keeps "\".
  OutboundLayout dos{"C:\\OUT\\", false, 0};
  EXPECT_EQ(OutboundFileName(dos, A("2:5/6"), "out", false), "C:\\OUT.002\\00050006.out");

  // The index is the flavour value: 1, 2 and 4 have letters of their own, while 0, 3 and 5 fall
  // back to ".flo".
  const char* flavours[] = {".flo", ".hlo", ".dlo", ".flo", ".clo", ".flo"};
  for (uint8_t f = 0; f < 6; ++f) EXPECT_EQ(FlowFileExtension(f), flavours[f]);
}

TEST(FlowFileTest, OneLinePerFileWithTheNativePathAndPrefix) {
  TempDir dir;
  ScopedEnv env("ZELMOR", dir.path());
  TestRun run;
  run.Start();
  // Start-up loads the settings, so the test puts in its own values afterwards.
  run.settings().Outbound = dir.dir() + "OUT/";
  std::filesystem::create_directories(dir.dir() + "OUT");
  // The AKA shares zone 2 with the destination, which keeps the flow file in OUT itself; net 240
  // is hex f0, hence 00f00007.
  ASSERT_TRUE(run.AddAka(A("2:240/1")));
  const std::string bundle = dir.dir() + "OUT/abc.mo0";
  WriteFile(bundle, "x");
  const FtnAddress to = A("2:240/7");
  EXPECT_TRUE(run.WriteFlowFile(bundle, to, kOutboundCrash, kFlowTruncate));
  // Queuing the same bundle again still reports success, but the file keeps one line.
  EXPECT_TRUE(run.WriteFlowFile(bundle, to, kOutboundCrash, kFlowTruncate));
  const std::string flow = dir.dir() + "OUT/00f00007.clo";
  EXPECT_EQ(ReadFile(flow), "#" + bundle + "\r\n");
  // A stored name in another case is written as the file on disk.
  const std::string other = dir.dir() + "OUT/x.pkt";
  WriteFile(other, "");
  EXPECT_TRUE(run.WriteFlowFile(dir.dir() + "out/X.PKT", to, kOutboundCrash, kFlowDelete));
  EXPECT_EQ(ReadFile(flow), "#" + bundle + "\r\n^" + other + "\r\n");

  LogCapture log;
  // A bundle that does not exist is refused and logged by name, and no ".flo" file is left behind.
  EXPECT_FALSE(run.WriteFlowFile(dir.dir() + "nothere.mo0", to, 0, 0));
  EXPECT_TRUE(log.Contains("(" + dir.dir() + "nothere.mo0)"));
  EXPECT_FALSE(std::filesystem::exists(dir.dir() + "OUT/00f00007.flo"));

  // A last line left open by someone else gets its end first.
  WriteFile(dir.dir() + "OUT/00f00007.flo", "/some/file");
  // Flavour 3 is no single flavour and so goes to the ".flo" file; kFlowKeep writes no prefix.
  EXPECT_TRUE(run.WriteFlowFile(bundle, to, 3, kFlowKeep));
  EXPECT_EQ(ReadFile(dir.dir() + "OUT/00f00007.flo"), "/some/file\r\n" + bundle + "\r\n");
  run.Done();
}

TEST(ArcmailAttachTest, NetmailFieldsAndTheAttachSearch) {
  TempDir dir;
  ScopedEnv env("ZELMOR", dir.path());
  std::filesystem::create_directories(dir.dir() + "net");
  TestRun run;
  run.Start();
  run.settings().NetmailBaseType = 'N';
  run.settings().NetmailPath = dir.dir() + "net/";
  const std::string bundle = dir.dir() + "b.tu0";
  WriteFile(bundle, "PK");
  const FtnAddress dest = A("2:240/7"), orig = A("2:240/1");
  // A one-letter name must turn into "Sysop", and flavour 3 must leave Hold, Direct and Crash
  // unset in the stored message.
  ASSERT_TRUE(run.ArcmailAttachNetmail(bundle, "S", dest, orig, 3));
  ASSERT_TRUE(run.ArcmailAttachNetmail(bundle, "Hans", dest, orig, kOutboundHold));

  ASSERT_NE(run.netmail_base(), nullptr);
  MsgBase* base = run.netmail_base();
  MEMMSG msg;
  base->SeekMsg(1);
  ASSERT_TRUE(base->MsgFound());
  ASSERT_EQ(base->ReadMsg(&msg), 0);
  const MsgHeader& h = msg.header();
  EXPECT_EQ(h.FromName, "ARCmail");
  EXPECT_EQ(h.ToName, "Sysop");
  EXPECT_EQ(h.Subject, bundle);
  EXPECT_EQ(h.Kind, kKindNetmail);
  // Compared under this mask, so other attributes, such as the truncate bit, do not affect the
  // check.
  const uint32_t want =
      MsgFlags::Local | MsgFlags::Private | MsgFlags::KillSent | MsgFlags::FileAttach;
  EXPECT_EQ(h.Attributes & want, want);
  EXPECT_EQ(h.Attributes & (MsgFlags::Hold | MsgFlags::Direct | MsgFlags::Crash), 0u);
  EXPECT_NE(msg.GetKludge("\x01"
                          "FLAGS"),
            "");
  base->NextMsg();
  ASSERT_TRUE(base->MsgFound());
  ASSERT_EQ(base->ReadMsg(&msg), 0);
  EXPECT_EQ(msg.header().ToName, "Hans");
  EXPECT_NE(msg.header().Attributes & MsgFlags::Hold, 0u);

  SimpleArcmailLink link;
  link.address_ = dest;
  // The file and the destination must both match: another bundle name or node 2:240/8 finds
  // nothing.
  EXPECT_TRUE(HasArcmailAttach(run, link, bundle));
  EXPECT_FALSE(HasArcmailAttach(run, link, dir.dir() + "c.tu0"));
  link.address_ = A("2:240/8");
  EXPECT_FALSE(HasArcmailAttach(run, link, bundle));

  LogCapture log;
  EXPECT_FALSE(run.ArcmailAttachNetmail(dir.dir() + "gone.tu0", "", dest, orig, 0));
  run.Done();
}

// Wednesday 17 March 2021, 10:00.
DateTimeRec Wednesday17() { return {2021, 3, 17, 10, 0, 0}; }
// This day is a Wednesday too, so the ".mo0" expected with kLinkFillArcMail does not come from the
// weekday.
DateTimeRec December() { return {2021, 12, 15, 10, 0, 0}; }

class ClockScope {
 public:
  explicit ClockScope(ClockSource source) { SetClockSource(source); }
  // Goes back to no source at all, not to the previous one. Two scopes in one block therefore work
  // as long as nothing reads the clock between their ends.
  ~ClockScope() { SetClockSource(nullptr); }
};

TEST(ArcmailNameTest, ClockFormAndArcMail060) {
  ClockScope clock(&Wednesday17);
  SimpleArcmailLink link;
  link.address_ = A("9:876/54");
  link.useaka_ = A("9:876/1");
  EXPECT_EQ(MakeArcmailName(link), "6361136c.we0");
  link.flags_ |= kLinkArcMail060;
  // This form holds the differences between own and link address as 16-bit hex: net 876 - 876 is
  // 0000, node 1 - 54 is -53, or ffcb.
  EXPECT_EQ(MakeArcmailName(link), "0000ffcb.we0");
  // Assigning instead of adding drops kLinkArcMail060, so the clock form is back in use.
  link.flags_ = kLinkActive;
  link.address_ = A("9:876/54.3");
  EXPECT_EQ(MakeArcmailName(link), "131136c9.we0");
  ClockScope december(&December);
  link.address_ = A("9:876/54");
  link.flags_ |= kLinkFillArcMail;
  EXPECT_EQ(MakeArcmailName(link), "636c36c9.mo0");

  // The cases show that letter case is ignored, that the third character may be a digit or a
  // letter but not "_", that the length must be exactly three, and that a dot in a directory name
  // does no harm.
  struct Ext {
    const char* name;
    bool arcmail;
  } exts[] = {{"x.MO1", true}, {"x.we0", true},  {"/a.b/x.saz", true}, {"x.pkt", false},
              {"x.MO", false}, {"x.MO_", false}, {"x.mo10", false}};
  for (const Ext& e : exts) EXPECT_EQ(HasArcmailExtension(e.name), e.arcmail) << e.name;
}

// A flow-file mailer setup with one zip link.
struct BundleSetup {
  // The order of the members matters: the directory must exist before the variable points to it,
  // and both must be in place before the run starts. Destruction goes the other way, so the
  // directory is removed last.
  TempDir dir;
  ScopedEnv env{"ZELMOR", dir.path()};
  TestRun run;
  SimpleArcmailLink link;
  std::string out;

  BundleSetup() {
    run.Start();
    out = dir.dir() + "out/";
    std::filesystem::create_directories(out);
    run.settings().Outbound = out;
    run.settings().MailerType = 0x202;
    (void)run.AddAka(A("9:876/1"));
    link.address_ = A("9:876/54");
    link.useaka_ = A("9:876/1");
    link.packer_ = 'Z';
  }
  ~BundleSetup() { run.Done(); }
  // The bundle must be on disk before this call, as WriteFlowFile refuses missing files. A failed
  // ASSERT leaves just this helper, not the calling test.
  void Listed(const std::string& name) {
    ASSERT_TRUE(run.WriteFlowFile(name, link.address_, 0, kFlowTruncate));
  }
};

TEST(ArcmailBundleTest, AppendOnlyToWaitingBundlesOfTheRightKind) {
  ClockScope clock(&Wednesday17);
  BundleSetup s;
  bool is_new = false;
  const std::string first = s.out + "6361136c.we0";
  EXPECT_EQ(FindArcmailFile(s.run, s.link, s.out, &is_new), first);
  EXPECT_TRUE(is_new);

  // 4 signature bytes and 60 more make 64, the size that the limits below are measured against.
  // The explicit length keeps the signature at four bytes.
  WriteFile(first, std::string("PK\x03\x04", 4) + std::string(60, 'z'));
  // Not listed in the flow file: the mailer took it already.
  EXPECT_EQ(FindArcmailFile(s.run, s.link, s.out, &is_new), s.out + "6361136c.we1");
  EXPECT_TRUE(is_new);
  s.Listed(first);
  EXPECT_EQ(FindArcmailFile(s.run, s.link, s.out, &is_new), first);
  EXPECT_FALSE(is_new);
  s.link.packer_ = 'J';  // the bundle is no ARJ archive
  EXPECT_FALSE(CanAppendArcmail(s.run, s.link, first));
  s.link.packer_ = 'Z';
  // A bundle that has reached its limit is full: 64 bytes against a limit of 64 are refused.
  s.link.max_zip_size_ = 64;
  EXPECT_FALSE(CanAppendArcmail(s.run, s.link, first));
  s.link.max_zip_size_ = 0;
  // With the link's own limit at 0 and the general one at 65, the 64-byte bundle may still grow.
  s.run.settings().MaxZipSize = 65;
  EXPECT_TRUE(CanAppendArcmail(s.run, s.link, first));

  // Empty bundles are never appended to; the digit, then the base carries.
  for (char d = '0'; d <= '9'; ++d) {
    // The first round also empties the 64-byte bundle from above, so none of the ten can be
    // appended to.
    std::string n = s.out + "6361136c.we" + d;
    WriteFile(n, "");
    s.Listed(n);
  }
  // With we0 to we9 used up, the last digit of the base goes from c to d and the extension starts
  // again at 0.
  EXPECT_EQ(FindArcmailFile(s.run, s.link, s.out, &is_new), s.out + "6361136d.we0");
  WriteFile(s.out + "6361136d.we0", "");
  for (char d = '1'; d <= '9'; ++d) WriteFile(s.out + "6361136d.we" + d, "");
  // The second carry changes the digit before it: 6361136d is followed by 6361137d, not by
  // 6361136e.
  EXPECT_EQ(FindArcmailFile(s.run, s.link, s.out, &is_new), s.out + "6361137d.we0");
}

TEST(ArcmailBundleTest, OldWaitingBundlePutsTheLinkOnHoldOnce) {
  ClockScope clock(&Wednesday17);
  BundleSetup s;
  const std::string name = s.out + "6361136c.we0";
  WriteFile(name, std::string("PK\x03\x04", 4) + "data");
  s.Listed(name);
  struct utimbuf old {};
  // The clock says 2021; the file is from 2017.
  old.actime = old.modtime = 1500000000;
  // The replaced clock governs just the current time; the file's age comes from the disk and has
  // to be set there.
  ASSERT_EQ(utime(name.c_str(), &old), 0);
  s.run.settings().HoldDays = 3;
  LogCapture log;
  // Putting the link on hold does not stop the bundle from growing: the answer is still true,
  // while kLinkActive is cleared and one notice is queued.
  EXPECT_TRUE(CanAppendArcmail(s.run, s.link, name));
  EXPECT_EQ(s.link.flags_ & kLinkActive, 0u);
  EXPECT_EQ(s.link.netmails_, std::vector<std::string>{"Wichtige Mitteilung"});
  EXPECT_TRUE(log.Contains("old Arcmail 9:876/54 = HOLD"));
  // The second call meets a link that is already inactive and must not queue the notice again.
  EXPECT_TRUE(CanAppendArcmail(s.run, s.link, name));
  EXPECT_EQ(s.link.netmails_.size(), 1u);
}

// A packer stand-in: records the calls, "packs" by appending the names.
struct FakePacker {
  static inline std::vector<std::string> calls;
  static inline int16_t result = 0;
  static int16_t Call(TosserBase&, int kind, const std::string& archive, const std::string& files,
                      bool is_list) {
    calls.push_back(std::to_string(kind) + (is_list ? " list " : " file ") + files);
    if (result == 0) {
      // The zip signature makes the result look like a real bundle, which lets the next
      // PackArcmail call append to it. A failing call writes nothing.
      std::ofstream(archive, std::ios::app) << "PK\x03\x04" << files;
    }
    return result;
  }
  static inline int made = 0;
  static void Made() { ++made; }
};

TEST(ArcmailBundleTest, PackArcmailListOrSingleCallsAndTheFlowLine) {
  ClockScope clock(&Wednesday17);
  BundleSetup s;
  SetArcmailHooks(&FakePacker::Call, &FakePacker::Made);
  FakePacker::calls.clear();
  FakePacker::made = 0;
  FakePacker::result = 0;
  s.link.AddPacketToPack(s.out + "1.pkt");
  s.link.AddPacketToPack(s.out + "2.pkt");
  // Added twice on purpose: the duplicate is dropped, so two packer calls are expected, not three.
  s.link.AddPacketToPack(s.out + "1.pkt");
  // Info-ZIP has no list files: one call per packet.
  PackerTablesOf(s.run).dos[0] = {"zip -j %a %f", "unzip %a", ""};
  EXPECT_EQ(PackArcmail(s.run, s.link, s.out), PackResult::kPacked);
  EXPECT_EQ(FakePacker::calls,
            (std::vector<std::string>{"1 file " + s.out + "1.pkt", "1 file " + s.out + "2.pkt"}));
  // After success the list is gone, which shows as a null pointer and not as an empty list.
  EXPECT_EQ(s.link.packets_to_pack(), nullptr);
  // Counted per bundle, not per packet: two packets went into one.
  EXPECT_EQ(FakePacker::made, 1);
  EXPECT_EQ(ReadFile(s.out + "036c0036.flo"), "#" + s.out + "6361136c.we0\r\n");

  // With a list sign the packets go through packlst.zlm in one call.
  PackerTablesOf(s.run).dos[0].ListSign = "@";
  FakePacker::calls.clear();
  s.link.AddPacketToPack(s.out + "3.pkt");
  s.link.AddPacketToPack(s.out + "4.pkt");
  EXPECT_EQ(PackArcmail(s.run, s.link, s.out), PackResult::kPacked);
  // Has to stop the test on a mismatch, because the next line reads element 0.
  ASSERT_EQ(FakePacker::calls.size(), 1u);
  EXPECT_EQ(FakePacker::calls[0], "1 list " + s.dir.dir() + "packlst.zlm");
  // The list file lies in the run's own directory, not in the outbound, and has one packet name
  // per line.
  EXPECT_EQ(ReadFile(s.dir.dir() + "packlst.zlm"), s.out + "3.pkt\n" + s.out + "4.pkt\n");
  // Appended to the waiting bundle: still one flow-file line.
  EXPECT_EQ(ReadFile(s.out + "036c0036.flo"), "#" + s.out + "6361136c.we0\r\n");

  // A failing packer keeps the packets for the next run.
  FakePacker::result = 7;
  s.link.AddPacketToPack(s.out + "5.pkt");
  LogCapture log;
  EXPECT_EQ(PackArcmail(s.run, s.link, s.out), PackResult::kFailed);
  ASSERT_NE(s.link.packets_to_pack(), nullptr);
  EXPECT_EQ(s.link.packets_to_pack()->size(), 1u);
  EXPECT_TRUE(log.Contains("Dos Fehler beim Packen von"));

  s.link.packer_ = 'Q';
  // An undefined packer is reported as kNothing with a log line, unlike a packer that ran and
  // failed.
  EXPECT_EQ(PackArcmail(s.run, s.link, s.out), PackResult::kNothing);
  EXPECT_TRUE(log.Contains("Packer \"Q\" undefined 9:876/54"));
  SetArcmailHooks(nullptr, nullptr);
}

}  // namespace
