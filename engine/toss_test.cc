// End-to-end tosses of the real zlm program: bases, outbound packets, the
// duplicate database, log lines and exit code.

#include <gtest/gtest.h>

#include "engine/toss_test_support.h"

namespace {

using namespace tosstest;

TEST(TossTest, GoodEchomailIsStoredAndForwarded) {
  TossSetup z;
  const std::string pkt = z.Packet("in", kLink1, "secret",
                                   {Echo("TEST.ECHO", 1, kLink1), Echo("TEST.ECHO", 2, kLink1),
                                    Echo("OTHER.ECHO", 3, kLink1)});
  ASSERT_FALSE(pkt.empty());
  RunResult r = z.Run({"toss"});
  EXPECT_EQ(r.exit_code, 2) << r.out << z.Log();
  EXPECT_FALSE(fs::exists(pkt));
  std::vector<Stored> test = z.Base("test");
  ASSERT_EQ(test.size(), 2u) << z.Log();
  EXPECT_EQ(test[0].header.Subject, "Betreff 1");
  EXPECT_EQ(test[0].text.find("AREA:"), std::string::npos);
  EXPECT_EQ(z.Base("other").size(), 1u);
  std::vector<Stored> out = z.OutboundFor(kLink2);
  ASSERT_EQ(out.size(), 3u) << z.Log();
  EXPECT_NE(out[0].text.find("AREA:TEST.ECHO\r"), std::string::npos);
  EXPECT_NE(out[0].text.find("SEEN-BY: 240/1 2 5810\r"), std::string::npos) << out[0].text;
  EXPECT_NE(out[0].text.find("\x01PATH: 240/1 5810\r"), std::string::npos) << out[0].text;
  EXPECT_TRUE(z.OutboundFor(kLink1).empty());
  EXPECT_TRUE(fs::exists(z.cfg() + "zlmdupe.zlm"));
  EXPECT_NE(z.Log().find("in  3.0 Msgs/s   out  3.0 Msgs/s"), std::string::npos) << z.Log();
  EXPECT_EQ(z.Log().find("ERROR     > Link-Anzahl"), std::string::npos);
}

}  // namespace

namespace {

TEST(TossTest, SamePacketTwiceGivesOnlyDupesTheSecondTime) {
  TossSetup z;
  const std::vector<SampleMessage> msgs = {Echo("TEST.ECHO", 1, kLink1),
                                           Echo("TEST.ECHO", 2, kLink1),
                                           Echo("OTHER.ECHO", 3, kLink1)};
  ASSERT_FALSE(z.Packet("in", kLink1, "SECRET", msgs).empty());
  EXPECT_EQ(z.Run({"toss"}).exit_code, 2);
  const std::string db = ReadFile(z.cfg() + "zlmdupe.zlm");
  ASSERT_FALSE(db.empty());
  ASSERT_FALSE(z.Packet("in", kLink1, "SECRET", msgs).empty());
  RunResult r = z.Run({"toss"});
  EXPECT_EQ(r.exit_code, 0) << z.Log();
  EXPECT_EQ(z.Base("test").size(), 2u);
  EXPECT_EQ(z.Base("other").size(), 1u);
  std::vector<Stored> dupes = z.Base("dupes");
  ASSERT_EQ(dupes.size(), 3u) << z.Log();
  EXPECT_NE(dupes[0].text.find("\x01ORIGAREA: TEST.ECHO"), std::string::npos);
  // Nothing new went out to the other link.
  EXPECT_EQ(z.OutboundFor(kLink2).size(), 3u);
  EXPECT_TRUE(FilesIn(z.cfg() + "in").empty());
  const std::string log = z.Log();
  EXPECT_NE(log.find("DUPER"), std::string::npos) << log;
  // The sender of the dupes is told (it wants notices).
  EXPECT_NE(ReadFile(z.cfg() + "zlsayerr.zlm").find("SEND-DUPES 2:240/1 \"3\"\r\n"),
            std::string::npos);
  // The sysop gets a note netmail with the count.
  bool note = false;
  for (const Stored& s : z.NetmailFolder()) {
    note |= s.header.ToName == "Sysop" && s.text.find("3 Dupes aufgetreten") != std::string::npos;
  }
  EXPECT_TRUE(note);
}

TEST(TossTest, PathWithOwnAkaIsADupe) {
  TossSetup z;
  SampleMessage m = Echo("TEST.ECHO", 1, kLink1);
  m.path = {"240/1 5810 1"};
  ASSERT_FALSE(z.Packet("in", kLink1, "SECRET", {m}).empty());
  z.Run({"toss"});
  EXPECT_TRUE(z.Base("test").empty());
  EXPECT_EQ(z.Base("dupes").size(), 1u) << z.Log();
  EXPECT_TRUE(z.OutboundFor(kLink2).empty());
}

// One inbound packet per row; what becomes of the file, and where its
// messages went. No message may be lost.
struct Disposition {
  const char* name;
  const char* flags;        // extra [ZLMFLAGS] lines
  const char* dir;          // inbound directory of the packet
  FtnAddress orig;
  const char* password;
  FtnAddress dest;
  int echos;                // echomails to TEST.ECHO
  int netmails;             // netmails to us
  const char* left;         // extension the packet is left under, "" erased
  size_t stored;            // messages in TEST.ECHO
  size_t in_netmail;        // netmails in the folder (notes not counted)
  size_t bad;               // messages in the bad area
  const char* log_part;     // a line part the log must hold ("" none)
  const char* notice_part;  // a part of zlsayerr.zlm ("" none)
};

const FtnAddress kForeign{2, 240, 999, 0};

const Disposition kDispositions[] = {
    {"accepted", "", "in", kLink1, "secret", kUs, 2, 1, "", 2, 1, 0, "", ""},
    {"foreign destination", "", "in", kLink1, "SECRET", kForeign, 2, 0, ".dst", 0, 0, 0,
     "PKTDESTERR", "PKTDESTAKA 2:240/1"},
    {"wrong password", "", "in", kLink1, "WRONG", kUs, 2, 0, ".pwd", 0, 0, 0, "PKTPWDERROR",
     "PKTPWDERR 2:240/1\r\n"},
    {"unknown origin, strict", "StrictAkaCheck=1\n", "in", kStranger, "", kUs, 1, 0, ".xxx", 0,
     0, 0, "PKTORIGERR", "PKTORIGAKA 2:240/77"},
    {"unknown origin, netmail only", "", "in", kStranger, "", kUs, 0, 3, "", 0, 3, 0, "", ""},
    {"unsecure, 25 netmails", "", "in/unsecure", kStranger, "", kUs, 0, 25, "", 0, 25, 0, "",
     ""},
    {"unsecure, 26 netmails", "", "in/unsecure", kStranger, "", kUs, 0, 27, ".xxx", 0, 26, 0,
     "", ""},
    {"unsecure, echomail", "", "in/unsecure", kStranger, "", kUs, 1, 0, ".xxx", 0, 0, 0, "",
     ""},
    {"unsecure, link without its password", "", "in/unsecure", kLink1, "", kUs, 1, 0, ".xxx",
     0, 0, 0, "", ""},
    {"unsecure, link with its password", "", "in/unsecure", kLink1, "SECRET", kUs, 1, 0, "", 1,
     0, 0, "", ""},
};

class DispositionTest : public ::testing::TestWithParam<Disposition> {};

TEST_P(DispositionTest, PacketEndsAsTheTableSays) {
  const Disposition& d = GetParam();
  TossSetup z;
  z.WriteIni(d.flags);
  std::vector<SampleMessage> msgs;
  for (int i = 0; i < d.netmails; ++i) msgs.push_back(Netmail(100 + i, d.orig, kUs));
  for (int i = 0; i < d.echos; ++i) msgs.push_back(Echo("TEST.ECHO", 1 + i, d.orig));
  const std::string pkt = z.Packet(d.dir, d.orig, d.password, msgs, d.dest);
  ASSERT_FALSE(pkt.empty());
  RunResult r = z.Run({"toss"});
  const std::string log = z.Log();
  const std::string dir = z.cfg() + d.dir;
  const std::string stem = pkt.substr(0, pkt.size() - 4);
  if (std::string(d.left).empty()) {
    EXPECT_TRUE(FilesIn(dir).empty()) << log;
  } else {
    EXPECT_TRUE(fs::exists(stem + d.left)) << log;
    EXPECT_EQ(FilesIn(dir).size(), 1u);
  }
  EXPECT_EQ(z.Base("test").size(), d.stored) << log;
  size_t imported = 0;
  for (const Stored& s : z.NetmailFolder()) {
    imported += s.header.Subject.rfind("Netmail ", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(imported, d.in_netmail) << log;
  EXPECT_EQ(z.Base("bad").size(), d.bad);
  if (*d.log_part != 0) {
    EXPECT_NE(log.find(d.log_part), std::string::npos) << log;
  }
  if (*d.notice_part != 0) {  // NOLINT
    EXPECT_NE(ReadFile(z.cfg() + "zlsayerr.zlm").find(d.notice_part), std::string::npos);
  }
  // Every message is filed somewhere, or still in the packet kept aside.
  if (std::string(d.left).empty()) {
    EXPECT_EQ(d.stored + d.bad + imported, msgs.size());
  }
  EXPECT_EQ(r.exit_code & 2, d.stored > 0 ? 2 : 0);
  EXPECT_EQ(r.exit_code & 1, imported > 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, DispositionTest, ::testing::ValuesIn(kDispositions),
                         [](const ::testing::TestParamInfo<Disposition>& row) {
                           std::string n;
                           for (char c : std::string(row.param.name)) {
                             n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return n;
                         });

TEST(TossTest, DamagedFilesAreSetAsideAndNothingIsLost) {
  TossSetup z;
  // Shorter than a packet header: erased.
  WriteFile(z.cfg() + "in/0000000a.pkt", std::string(20, 'x'));
  // Not of type 2: set aside as bad.
  std::string not2 = z.Packet("in", kLink1, "SECRET", {Echo("TEST.ECHO", 1, kLink1)});
  std::string bytes = ReadFile(not2);
  bytes[18] = 1;
  WriteFile(not2, bytes);
  // Cut inside its third message: the first two are tossed, the cut one
  // goes to the bad area and the packet is kept as bad.
  std::string cut = z.Packet("in", kLink1, "SECRET",
                             {Echo("OTHER.ECHO", 2, kLink1), Echo("OTHER.ECHO", 3, kLink1),
                              Echo("OTHER.ECHO", 4, kLink1)});
  bytes = ReadFile(cut);
  WriteFile(cut, bytes.substr(0, bytes.size() - 30));
  z.Run({"toss"});
  const std::string log = z.Log();
  EXPECT_FALSE(fs::exists(z.cfg() + "in/0000000a.pkt"));
  EXPECT_TRUE(fs::exists(not2.substr(0, not2.size() - 4) + ".bad")) << log;
  EXPECT_TRUE(fs::exists(cut.substr(0, cut.size() - 4) + ".bad")) << log;
  EXPECT_TRUE(z.Base("test").empty());
  EXPECT_EQ(z.Base("other").size(), 2u) << log;
  std::vector<Stored> bad = z.Base("bad");
  ASSERT_EQ(bad.size(), 1u) << log;
  EXPECT_NE(bad[0].text.find("Nachricht Nummer 4"), std::string::npos);
}

TEST(TossTest, BadAreaTagsAndUnknownAreasGoToTheBadArea) {
  TossSetup z;
  SampleMessage weird = Echo("BAD[TAG", 1, kLink1);
  SampleMessage unknown = Echo("NOPE.ECHO", 2, kLink1);
  ASSERT_FALSE(z.Packet("in", kLink1, "SECRET", {weird, unknown}).empty());
  z.Run({"toss"});
  std::vector<Stored> bad = z.Base("bad");
  ASSERT_EQ(bad.size(), 2u) << z.Log();
  EXPECT_NE(bad[1].text.find("\x01ORIGAREA: NOPE.ECHO"), std::string::npos) << bad[1].text;
  EXPECT_TRUE(FilesIn(z.cfg() + "in").empty());
  // The link may not create areas: it is told so.
  EXPECT_NE(ReadFile(z.cfg() + "zlsayerr.zlm").find("AREACREATE 2:240/1 \"NOPE.ECHO\""),
            std::string::npos);
}

TEST(TossTest, NoBadAreaKeepsThePacket) {
  TossSetup z;
  z.WriteAreas("");
  WriteFile(z.cfg() + "zlmarea.ini",
            TossSetup::AreaLines("TEST.ECHO", "E", z.cfg() + "bases/test", {"2:240/1"}));
  const std::string pkt =
      z.Packet("in", kLink1, "SECRET", {Echo("TEST.ECHO", 1, kLink1), Echo("NOPE", 2, kLink1)});
  z.Run({"toss"});
  EXPECT_EQ(z.Base("test").size(), 1u);
  EXPECT_TRUE(fs::exists(pkt.substr(0, pkt.size() - 4) + ".bad")) << z.Log();
}

TEST(TossTest, AutocreateForALinkThatMayCreateAreas) {
  TossSetup z;
  z.WriteLinks("[2:240/3]\nsysop=Cora Drei\nlevel=100\ngroup=A\nAutocreate=1\n");
  WriteFile(z.cfg() + "zlmgroup.ini", "[Group1]\nTag=A\nDesc=Echos\nAreaBaseTyp=J\nAreaPath=" +
                                          z.cfg() + "bases/\n");
  WriteFile(z.cfg() + "zlmuplnk.ini", "[UpLink1]\nZone=2\nAka=2:240/3\nGroup=A\n");
  const FtnAddress link3{2, 240, 3, 0};
  ASSERT_FALSE(z.Packet("in", link3, "", {Echo("NEW.AREA", 1, link3)}).empty());
  z.Run({"toss"});
  const std::string areas = ReadFile(z.cfg() + "zlmarea.ini");
  EXPECT_NE(areas.find("[NEW.AREA]"), std::string::npos) << z.Log();
  std::vector<Stored> stored = ReadBase(z.cfg() + "bases/NEWAREA");
  EXPECT_EQ(stored.size(), 1u) << z.Log();
}

// Tags without a letter or digit get generated base names, the next one
// when that name is taken, never "<dir>/.jhr".
TEST(TossTest, AutocreateNamesABaseForATagWithoutLettersOrDigits) {
  TossSetup z;
  z.WriteLinks("[2:240/3]\nsysop=Cora Drei\nlevel=100\ngroup=A\nAutocreate=1\n");
  WriteFile(z.cfg() + "zlmgroup.ini", "[Group1]\nTag=A\nDesc=Echos\nAreaBaseTyp=J\nAreaPath=" +
                                          z.cfg() + "bases/\n");
  WriteFile(z.cfg() + "zlmuplnk.ini", "[UpLink1]\nZone=2\nAka=2:240/3\nGroup=A\n");
  const FtnAddress link3{2, 240, 3, 0};
  ASSERT_FALSE(z.Packet("in", link3, "", {Echo("....", 1, link3), Echo("-_-", 2, link3)}).empty());
  z.Run({"toss"});
  EXPECT_FALSE(fs::exists(z.cfg() + "bases/.jhr")) << z.Log();
  EXPECT_EQ(ReadBase(z.cfg() + "bases/0001").size(), 1u) << z.Log();
  EXPECT_EQ(ReadBase(z.cfg() + "bases/0002").size(), 1u) << z.Log();
}

TEST(TossTest, TwoPassTossStoresThroughTossII) {
  TossSetup z;
  z.WriteIni("TwoPassToss=1\n");
  ASSERT_FALSE(z.Packet("in", kLink1, "SECRET", {Echo("TEST.ECHO", 1, kLink1),
                                                 Echo("TEST.ECHO", 2, kLink1)})
                   .empty());
  RunResult r = z.Run({"toss"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(z.Base("test").empty());
  EXPECT_EQ(FilesIn(z.cfg() + "work"), std::vector<std::string>{"localpkt.000"});
  EXPECT_FALSE(fs::exists(z.cfg() + "import.log"));
  r = z.Run({"tossii"});
  EXPECT_EQ(r.exit_code, 2) << z.Log();
  EXPECT_EQ(z.Base("test").size(), 2u);
  EXPECT_TRUE(FilesIn(z.cfg() + "work").empty());
  EXPECT_EQ(ReadFile(z.cfg() + "import.log"), "TEST.ECHO\r\n");
}

TEST(TossTest, BadCommandRetossesIntoAreasThatTakeTheMailNow) {
  TossSetup z;
  ASSERT_FALSE(z.Packet("in", kLink1, "SECRET",
                        {Echo("LATER.ECHO", 1, kLink1), Echo("NEVER.ECHO", 2, kLink1)})
                   .empty());
  z.Run({"toss"});
  ASSERT_EQ(z.Base("bad").size(), 2u);
  z.WriteAreas(z.Area("LATER.ECHO", "E", "later", {"2:240/1"}));
  RunResult r = z.Run({"bad"});
  const std::string log = z.Log();
  EXPECT_NE(log.find("2 Badmails verarbeitet"), std::string::npos) << log;
  EXPECT_EQ(z.Base("later").size(), 1u) << log;
  // Still bad: back in the bad area, with its tag.
  std::vector<Stored> bad = z.Base("bad");
  ASSERT_EQ(bad.size(), 1u) << log;
  EXPECT_NE(bad[0].text.find("NEVER.ECHO"), std::string::npos);
  EXPECT_TRUE(FilesIn(z.cfg() + "in/local").empty());
}

TEST(TossTest, SayErrTurnsQueuedNoticesIntoNetmails) {
  TossSetup z;
  WriteFile(z.cfg() + "zlsayerr.zlm",
            "PKTPWDERR 2:240/1\r\nBOGUS 2:240/1 \"x\"\r\nNOT-LINKED 2:240/77 \"FOO.ECHO\"\r\n"
            "WRITELEVEL 3:1/1 \"no aka in zone 3\"\r\n");
  RunResult r = z.Run({"sayerr"});
  EXPECT_FALSE(fs::exists(z.cfg() + "zlsayerr.zlm"));
  std::vector<Stored> net = z.NetmailFolder();
  ASSERT_EQ(net.size(), 2u) << z.Log();
  EXPECT_EQ(net[0].header.ToName, "Anna Eins");
  EXPECT_TRUE(SAMEADDR(net[0].header.DestAddr, kLink1));
  EXPECT_EQ(net[0].header.FromName, "Zelmor Network-Watchdog");
  EXPECT_NE(net[0].text.find("<end of Msg>"), std::string::npos);
  EXPECT_EQ(net[1].header.ToName, "Sysop");
  EXPECT_NE(net[1].text.find("FOO.ECHO"), std::string::npos) << net[1].text;
}

}  // namespace
