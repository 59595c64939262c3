// Against crashmail: a packet written by crashwrite is tossed by zlm, and
// the packet zlm forwards to a link is tossed by crashmail.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/toss_test_support.h"

namespace {

using namespace tosstest;

// Lets the shell's command -v search PATH; system() returns 0 only when the name is found. The
// name goes into the command unquoted, so pass plain program names.
bool Have(const char* program) {
  const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

TEST(TossPeerTest, CrashwritePacketIsTossed) {
  if (!Have("crashwrite")) GTEST_SKIP() << "crashwrite not installed";
  TossSetup z;
  WriteFile(z.root() + "/text.txt", "Gruss von crashwrite\n");
  // FROMADDR and PASSWORD have to match the 2:240/1 entry of WriteLinks, which sets CheckPktPWD=1,
  // and PKTTOADDR has to be our MainAka.
  const std::string cmd = "crashwrite DIR " + z.cfg() + "in FROMNAME Anna FROMADDR 2:240/1 "
                          "TONAME All SUBJECT Peer AREA TEST.ECHO ORIGIN Ursprung TEXT " +
                          z.root() + "/text.txt PKTTOADDR 2:240/5810 PASSWORD SECRET "
                          ">/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  RunResult r = z.Run({"toss"});
  EXPECT_EQ(r.exit_code, 2) << z.Log();
  std::vector<Stored> test = z.Base("test");
  ASSERT_EQ(test.size(), 1u) << z.Log();
  EXPECT_EQ(test[0].header.Subject, "Peer");
  EXPECT_EQ(test[0].header.FromName, "Anna");
  EXPECT_NE(test[0].text.find("Gruss von crashwrite"), std::string::npos);
  // TEST.ECHO is linked to 2:240/1 and 2:240/2. The mail came from the first, so one copy for the
  // second is expected.
  EXPECT_EQ(z.OutboundFor(kLink2).size(), 1u);
}

TEST(TossPeerTest, ForwardedPacketIsTossedByCrashmail) {
  if (!Have("crashmail")) GTEST_SKIP() << "crashmail not installed";
  TossSetup z;
  ASSERT_FALSE(z.Packet("in", kLink1, "SECRET",
                        {Echo("TEST.ECHO", 1, kLink1), Echo("TEST.ECHO", 2, kLink1)})
                   .empty());
  z.Run({"toss"});
  ASSERT_EQ(z.OutboundFor(kLink2).size(), 2u) << z.Log();
  // crashmail as the system 2:240/2, with us as its node.
  const std::string cm = z.root() + "/cm/";
  for (const char* d : {"in", "out", "tmp", "pktcreate", "packets", "msg"}) {
    fs::create_directories(cm + d);
  }
  for (const std::string& f : FilesIn(z.cfg() + "out")) {
    // Takes names of eight characters plus ".pkt": "0000000a.pkt" has 12 characters and substr(8)
    // gives ".pkt". The length is tested first because substr(8) throws on a name shorter than 8.
    if (f.size() == 12 && f.substr(8) == ".pkt") fs::copy_file(z.cfg() + "out/" + f, cm + "in/" + f);
  }
  // The AKA has to be kLink2, the address the copied packets are for, and the TEST.ECHO path has
  // to be the one ReadBase opens below.
  WriteFile(cm + "prefs",
            "SYSOP \"Test\"\nLOGFILE \"" + cm + "crashmail.log\"\nLOGLEVEL 3\n"
            "DUPEFILE \"" + cm + "dupes\" 500000\nDUPEMODE BAD\nDEFAULTZONE 2\n"
            "INBOUND \"" + cm + "in\"\nOUTBOUND \"" + cm + "out\"\nTEMPDIR \"" + cm + "tmp\"\n"
            "CREATEPKTDIR \"" + cm + "pktcreate\"\nPACKETDIR \"" + cm + "packets\"\n"
            "STATSFILE \"" + cm + "stats\"\nNOROUTE\nAKA 2:240/2\nDOMAIN \"FidoNet\"\n"
            "NODE 2:240/5810 \"\" \"\"\nNETMAIL \"NETMAIL\" 2:240/2 MSG \"" + cm + "netmail\"\n"
            "AREA \"BAD\" 2:240/2 JAM \"" + cm + "msg/bad\"\n"
            "AREA \"TEST.ECHO\" 2:240/2 JAM \"" + cm + "msg/test\"\nEXPORT %2:240/5810\n");
  const std::string cmd = "crashmail SETTINGS " + cm + "prefs TOSS >" + cm + "out.txt 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFile(cm + "out.txt");
  std::vector<Stored> got = ReadBase(cm + "msg/test");
  ASSERT_EQ(got.size(), 2u) << ReadFile(cm + "crashmail.log");
  EXPECT_EQ(got[0].header.Subject, "Betreff 1");
  // ReadBase also returns an empty list for a base that cannot be opened, so this holds whether or
  // not crashmail created the bad base. The count of 2 above shows that the mail arrived.
  EXPECT_TRUE(ReadBase(cm + "msg/bad").empty());
  EXPECT_TRUE(FilesIn(cm + "in").empty());
}

}  // namespace
