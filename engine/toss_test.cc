// End-to-end tosses of the real zlm program: bases, outbound packets, the
// duplicate database, log lines and exit code.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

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
  // The rates depend on how long the run took; in and out are the same 3.
  std::smatch rate;
  const std::string log = z.Log();
  ASSERT_TRUE(std::regex_search(log, rate, std::regex(R"(in +([0-9.]+) Msgs/s   out +([0-9.]+) Msgs/s)")))
      << log;
  EXPECT_EQ(rate[1].str(), rate[2].str());
  EXPECT_GT(std::stod(rate[1].str()), 0.0);
  EXPECT_LE(std::stod(rate[1].str()), 3.0);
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

TEST(TossTest, DamagedDupeDatabaseIsKeptAndLogged) {
  TossSetup z;
  const std::string junk = "not a duplicate database";
  WriteFile(z.cfg() + "zlmdupe.zlm", junk);
  ASSERT_FALSE(z.Packet("in", kLink1, "SECRET", {Echo("TEST.ECHO", 1, kLink1)}).empty());
  EXPECT_EQ(z.Run({"toss"}).exit_code, 2) << z.Log();
  EXPECT_EQ(z.Base("test").size(), 1u);
  EXPECT_EQ(ReadFile(z.cfg() + "zlmdupe.bad"), junk);
  EXPECT_NE(ReadFile(z.cfg() + "zlmdupe.zlm"), junk);
  const std::string log = z.Log();
  EXPECT_NE(log.find("damaged file kept as " + z.cfg() + "zlmdupe.bad"), std::string::npos)
      << log;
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
  bool locked;              // another program holds a lock on the packet
};

const FtnAddress kForeign{2, 240, 999, 0};

const Disposition kDispositions[] = {
    {"accepted", "", "in", kLink1, "secret", kUs, 2, 1, "", 2, 1, 0, "", "", false},
    {"foreign destination", "", "in", kLink1, "SECRET", kForeign, 2, 0, ".dst", 0, 0, 0,
     "PKTDESTERR", "PKTDESTAKA 2:240/1", false},
    {"wrong password", "", "in", kLink1, "WRONG", kUs, 2, 0, ".pwd", 0, 0, 0, "PKTPWDERROR",
     "PKTPWDERR 2:240/1\r\n", false},
    {"unknown origin, strict", "StrictAkaCheck=1\n", "in", kStranger, "", kUs, 1, 0, ".xxx", 0,
     0, 0, "PKTORIGERR", "PKTORIGAKA 2:240/77", false},
    {"unknown origin, netmail only", "", "in", kStranger, "", kUs, 0, 3, "", 0, 3, 0, "", "", false},
    {"unsecure, 25 netmails", "", "in/unsecure", kStranger, "", kUs, 0, 25, "", 0, 25, 0, "",
     "", false},
    {"unsecure, 26 netmails", "", "in/unsecure", kStranger, "", kUs, 0, 27, ".xxx", 0, 26, 0,
     "", "", false},
    {"unsecure, echomail", "", "in/unsecure", kStranger, "", kUs, 1, 0, ".xxx", 0, 0, 0, "",
     "", false},
    {"unsecure, link without its password", "", "in/unsecure", kLink1, "", kUs, 1, 0, ".xxx",
     0, 0, 0, "", "", false},
    {"unsecure, link with its password", "", "in/unsecure", kLink1, "SECRET", kUs, 1, 0, "", 1,
     0, 0, "", "", false},
    {"locked by another program", "", "in", kLink1, "SECRET", kUs, 2, 1, ".pkt", 0, 0, 0,
     "gesperrt, bleibt liegen", "", true},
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
  // An OFD lock of this process is another program's lock to zlm.
  const int held = d.locked ? open(pkt.c_str(), O_RDWR) : -1;
  if (d.locked) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &fl), 0);
  }
  RunResult r = z.Run({"toss"});
  if (held >= 0) close(held);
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

// Without the run lock (Multiline=0) two zlm may toss one inbound at once;
// each packet is taken by one of them only.
TEST(TossTest, TwoProcessesOnOneInboundStoreEveryMessageOnce) {
  TossSetup z;
  z.WriteIni("");
  std::string ini = ReadFile(z.cfg() + "zelmor.ini");
  ini.replace(ini.find("MULTILINE=1"), 11, "MULTILINE=0");
  WriteFile(z.cfg() + "zelmor.ini", ini);
  constexpr int kPackets = 12;
  constexpr int kPerPacket = 25;
  for (int p = 0; p < kPackets; ++p) {
    std::vector<SampleMessage> msgs;
    for (int i = 0; i < kPerPacket; ++i) {
      msgs.push_back(Echo("TEST.ECHO", static_cast<uint32_t>(1 + p * kPerPacket + i), kLink1));
    }
    ASSERT_FALSE(z.Packet("in", kLink1, "SECRET", msgs).empty());
  }
  RunResult first, second;
  std::thread a([&] { first = z.Run({"toss"}); });
  std::thread b([&] { second = z.Run({"toss"}); });
  a.join();
  b.join();
  EXPECT_TRUE(FilesIn(z.cfg() + "in").empty()) << z.Log();
  EXPECT_EQ(z.Base("test").size(), static_cast<size_t>(kPackets * kPerPacket)) << z.Log();
  EXPECT_TRUE(z.Base("dupes").empty());
  EXPECT_TRUE(z.Base("bad").empty());
  EXPECT_EQ(z.OutboundFor(kLink2).size(), static_cast<size_t>(kPackets * kPerPacket));
}

// The subject of an imported file attach names the files that arrived by
// their absolute paths, as the flow files do, however the inbound is set.
TEST(TossTest, AttachSubjectNamesArrivedFilesByAbsolutePath) {
  TossSetup z;
  z.WriteIni("");
  std::string ini = ReadFile(z.cfg() + "zelmor.ini");
  const std::string inbound = "\nInBound=" + z.cfg() + "in/";
  ini.replace(ini.find(inbound), inbound.size(), "\nInBound=./in/");
  WriteFile(z.cfg() + "zelmor.ini", ini);
  WriteFile(z.cfg() + "in/a.zip", "arrived");
  SampleMessage m = Netmail(1, kLink1, kUs);
  m.attributes = MsgFlags::FileAttach;
  m.subject = "./in/a.zip b.zip";
  ASSERT_FALSE(z.Packet("in", kLink1, "SECRET", {m}).empty());
  const fs::path old = fs::current_path();
  fs::current_path(z.cfg());
  RunResult r = z.Run({"toss"});
  fs::current_path(old);
  std::vector<Stored> folder = z.NetmailFolder();
  ASSERT_EQ(folder.size(), 1u) << z.Log();
  const std::string real = fs::canonical(z.cfg() + "in").string();
  EXPECT_EQ(folder[0].header.Subject.rfind("b.zip " + real + "/a.zip", 0), 0u)
      << folder[0].header.Subject;
  EXPECT_EQ(r.exit_code & 1, 1);
}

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
  WriteFile(z.cfg() + "zlmuplnk.ini",
            "[UpLink1]\nZone=2\nAka=2:240/3\nGroup=A\nEchoListFile=up.na\n");
  // The description comes from the uplink's area list.
  WriteFile(z.cfg() + "up.na", "; echos of the uplink\nOTHER.AREA Something else\n"
                               "new.area   Neue Area vom Uplink ; comment\n");
  const FtnAddress link3{2, 240, 3, 0};
  ASSERT_FALSE(z.Packet("in", link3, "", {Echo("NEW.AREA", 1, link3)}).empty());
  z.Run({"toss"});
  const std::string areas = ReadFile(z.cfg() + "zlmarea.ini");
  EXPECT_NE(areas.find("[NEW.AREA]"), std::string::npos) << z.Log();
  EXPECT_NE(areas.find("Neue Area vom Uplink\r\n"), std::string::npos) << areas;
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

// BAD tosses with the rights of the link that sent the mail: what a
// read-only link or one below the write level posted stays bad, even when
// the message claims another sender.
TEST(TossTest, BadRetossKeepsTheRightsOfTheSendingLink) {
  TossSetup z;
  z.WriteLinks("[2:240/3]\nsysop=Cora Drei\nlevel=10\ngroup=A\n\n"
               "[2:240/4]\nsysop=Dora Vier\nlevel=100\ngroup=A\nReadOnly=1\n\n");
  const FtnAddress low{2, 240, 3, 0};
  const FtnAddress read_only{2, 240, 4, 0};
  z.WriteAreas(z.Area("LOW.ECHO", "E", "low", {"2:240/1", "2:240/3", "2:240/4"},
                      "Writelevel=50\n"));
  SampleMessage spoofed = Echo("LOW.ECHO", 1, low);
  spoofed.body.insert(spoofed.body.begin(), "\x01" "BADFROM: 2:240/1");
  ASSERT_FALSE(z.Packet("in", low, "", {spoofed}).empty());
  ASSERT_FALSE(z.Packet("in", read_only, "", {Echo("LOW.ECHO", 2, read_only)}).empty());
  z.Run({"toss"});
  std::vector<Stored> first = z.Base("bad");
  ASSERT_EQ(first.size(), 2u) << z.Log();
  ASSERT_TRUE(z.Base("low").empty());
  // Only the sending link's own address is recorded.
  EXPECT_NE(first[0].text.find("\x01" "BADFROM: 2:240/3\r"), std::string::npos) << first[0].text;
  EXPECT_EQ(first[0].text.find("BADFROM: 2:240/1"), std::string::npos);
  EXPECT_NE(first[1].text.find("\x01" "BADFROM: 2:240/4\r"), std::string::npos);

  (void)z.Run({"bad"});
  (void)z.Run({"toss"});
  const std::string log = z.Log();
  EXPECT_NE(log.find("2 Badmails verarbeitet"), std::string::npos) << log;
  EXPECT_TRUE(z.Base("low").empty()) << log;
  EXPECT_TRUE(z.OutboundFor(kLink1).empty());
  std::vector<Stored> bad = z.Base("bad");
  ASSERT_EQ(bad.size(), 2u) << log;
  EXPECT_NE(bad[0].text.find("BADFROM: 2:240/3"), std::string::npos);
  EXPECT_NE(bad[1].text.find("BADFROM: 2:240/4"), std::string::npos);
}

// Mail of a local toss packet that TOSSII cannot file goes to the bad
// area as ours: the sender line it brought along is replaced.
TEST(TossTest, TossIIBadMailIsRecordedAsOurs) {
  TossSetup z;
  z.WriteIni("TwoPassToss=1\n");
  SampleMessage m = Echo("TEST.ECHO", 1, kLink1);
  m.body.insert(m.body.begin(), "\x01" "BADFROM: 2:240/2");
  ASSERT_FALSE(z.Packet("in", kLink1, "SECRET", {m}).empty());
  (void)z.Run({"toss"});
  z.WriteAreas("");  // TEST.ECHO is gone before the second pass
  std::string areas = ReadFile(z.cfg() + "zlmarea.ini");
  areas.erase(areas.find("[TEST.ECHO]"), areas.find("[OTHER.ECHO]") - areas.find("[TEST.ECHO]"));
  WriteFile(z.cfg() + "zlmarea.ini", areas);
  (void)z.Run({"tossii"});
  std::vector<Stored> bad = z.Base("bad");
  ASSERT_EQ(bad.size(), 1u) << z.Log();
  EXPECT_NE(bad[0].text.find("\x01" "BADFROM: 2:240/5810\r"), std::string::npos) << bad[0].text;
  EXPECT_EQ(bad[0].text.find("BADFROM: 2:240/2"), std::string::npos);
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
