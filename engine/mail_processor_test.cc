// MailProcessor start-up and shutdown: the netmail folder, the error report
// of an earlier run and the end-of-run order.

#include "engine/mail_processor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dupedb/zlmlib.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"
#include "platform/test_temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The start-up without the language file and the data files, which are
// tested elsewhere.
class BareProcessor : public MailProcessor {
 public:
  explicit BareProcessor(uint16_t flags) : MailProcessor(flags) {}
  // Hands back the status reached so far, so a failure set earlier in the start-up is not turned
  // into success.
  int16_t LoadDataFiles() override { return status(); }
};

// Gives each test its own configuration directory, named to the program through ZELMOR. Paths are
// built by plain concatenation, so cfg_ has to end in a slash.
class MailProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg_ = dir_.path() + "/";
    fs::create_directories(cfg_ + "work");
    setenv("ZELMOR", cfg_.c_str(), 1);
  }
  void TearDown() override { unsetenv("ZELMOR"); }

  // extra lands right behind the [NETMAILFOLDER] keys. A bare line such as "DefaultZone=2"
  // therefore belongs to that section, while other settings must bring their own section header,
  // as "[ZLMFLAGS]" does.
  void WriteIni(const std::string& netmail_path, const std::string& extra = "") {
    dir_.Write("zelmor.ini", "[ZLMAKA]\nMainAka=2:240/5810\n[ZLMPATH]\nWorkPath=" + cfg_ +
                                 "work/\n[NETMAILFOLDER]\nBaseTyp=J\nPath=" + netmail_path + "\n" +
                                 extra);
  }
  // The processor only opens the folder and does not make it, so tests that need a good start call
  // this first.
  void MakeNetmailFolder() {
    std::unique_ptr<MsgBase> net = OpenOrCreateMsgBase('J', Netmail(), 0);
    ASSERT_NE(net, nullptr);
    (void)CloseMsgBase(net);
  }
  // Base path of the folder, used both for the ini and for reading the result back.
  std::string Netmail() const { return cfg_ + "netmail/net"; }
  // The texts of every message of the netmail folder.
  std::vector<std::string> NetmailTexts() {
    std::vector<std::string> out;
    std::unique_ptr<MsgBase> net = OpenMsgBase('J', Netmail(), 0);
    // A folder that cannot be opened gives an empty list, the same as one without messages.
    if (net == nullptr) return out;
    for (net->SeekMsg(1); net->MsgFound(); net->NextMsg()) {
      MEMMSG m;
      if (net->ReadMsg(&m) == 0) out.emplace_back(m.text());
    }
    (void)CloseMsgBase(net);
    return out;
  }

  zelmor::platform::TestTempDir dir_;
  std::string cfg_;
};

TEST_F(MailProcessorTest, NoNetmailFolderIsStatusMinusFive) {
  for (uint16_t flags : {uint16_t{0}, kQuietStart}) {
    SCOPED_TRACE(flags);
    // The empty path skips the open altogether, the missing one lets it fail; both must end in the
    // same status.
    for (const std::string& path : {std::string(), cfg_ + "missing/net"}) {
      WriteIni(path);
      RunObjectPtr<BareProcessor> run = MakeRunObject<BareProcessor>(flags);
      EXPECT_EQ(run->status(), kStatusNoNetmailFolder);
      EXPECT_EQ(run->netmail_base(), nullptr);
    }
  }
}

TEST_F(MailProcessorTest, NetmailFolderOpensWithTheDefaultZone) {
  MakeNetmailFolder();
  WriteIni(Netmail(), "DefaultZone=2\n");
  RunObjectPtr<BareProcessor> run = MakeRunObject<BareProcessor>(kQuietStart);
  EXPECT_EQ(run->status(), kStatusOk);
  ASSERT_NE(run->netmail_base(), nullptr);
  EXPECT_EQ(run->netmail_base()->default_zone(), 2);
  EXPECT_GE(run->start_second(), 0);
}

TEST_F(MailProcessorTest, ErrorReportReachesTheSysopOnce) {
  MakeNetmailFolder();
  WriteIni(Netmail());
  dir_.Write("zelmor.err", "Laufzeitfehler 139 bei 0000:1234\r\nZelmor v2.50\r\n");
  {
    // Leaving the block destroys the run, and its Done() posts the note. The folder can only be
    // checked after that.
    RunObjectPtr<BareProcessor> run = MakeRunObject<BareProcessor>(0);
    ASSERT_EQ(run->status(), kStatusOk);
    EXPECT_TRUE(fs::exists(cfg_ + "zelmor.err"));  // kept until posted
  }
  EXPECT_FALSE(fs::exists(cfg_ + "zelmor.err"));
  std::vector<std::string> texts = NetmailTexts();
  ASSERT_EQ(texts.size(), 1u);
  // The report's lines end in CR LF, but message text ends its lines in CR alone, so the search
  // includes just the CR.
  EXPECT_NE(texts[0].find("Laufzeitfehler 139 bei 0000:1234\r"), std::string::npos);
  EXPECT_NE(texts[0].find("Zelmor v2.50\r"), std::string::npos);
  { RunObjectPtr<BareProcessor> run = MakeRunObject<BareProcessor>(0); }
  EXPECT_EQ(NetmailTexts().size(), 1u);  // nothing to post the second time
}

TEST_F(MailProcessorTest, NoInfoMsgErasesTheReportAtOnce) {
  MakeNetmailFolder();
  WriteIni(Netmail(), "[ZLMFLAGS]\nNOINFOMSG=1\n");
  dir_.Write("zelmor.err", "Laufzeitfehler\r\n");
  {
    RunObjectPtr<BareProcessor> run = MakeRunObject<BareProcessor>(0);
    // Checked while the run is still alive: with NOINFOMSG the start-up itself erases the report
    // and adds no note for Done() to post.
    EXPECT_FALSE(fs::exists(cfg_ + "zelmor.err"));
  }
  EXPECT_TRUE(NetmailTexts().empty());
}

TEST_F(MailProcessorTest, FailedStartStillSavesTheDuplicateDatabase) {
  WriteIni("");
  const std::string dupes = cfg_ + "zlmdupe.zlm";
  CRCINIT(dupes);
  // The first check of a key reports no duplicate and records it. The test does not call CRCDONE
  // here, so saving the entry is left to the Done() of the failed run.
  EXPECT_FALSE(DLLCRCDUPECHECK("FIDO.TEST", "", "2:240/1 12345678"));
  dir_.Write("zelmor.err", "report\r\n");
  {
    RunObjectPtr<BareProcessor> run = MakeRunObject<BareProcessor>(0);
    EXPECT_EQ(run->status(), kStatusNoNetmailFolder);
  }
  EXPECT_TRUE(fs::exists(dupes));
  EXPECT_TRUE(fs::exists(cfg_ + "zelmor.err"));  // not taken up without a folder
  CRCINIT(dupes);
  // The same key must now be known, which shows that the entry survived the failed run.
  EXPECT_TRUE(DLLCRCDUPECHECK("FIDO.TEST", "", "2:240/1 12345678"));
  CRCDONE();
}

}  // namespace
