// The index of a JAM base that crashmail (a JAM tosser of Debian) wrote,
// rebuilt from its headers, points at the headers crashmail indexed.
// crashmail's UserCRC is not the CRC of the recipient (it even changes from
// run to run), so the rebuilt one is checked against the name instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "msgstore/jam_base.h"
#include "msgstore/jam_index_rebuild.h"
#include "msgstore/mem_msg.h"
#include "platform/test_temp_dir.h"

namespace {

// The command goes through the system shell, so quoting and redirection work; only a zero result
// counts as success, and a signal or a failed start reads as false.
bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Packets are written and tossed into a JAM base, its index is kept in memory and then deleted,
// and the rebuilt file is compared with the kept one. Message i is addressed to "Joe SysOp i", so
// its place in the base can be told from its name.
TEST(JamIndexRebuildPeer, CrashmailIndexComesBack) {
  if (!Shell("command -v crashmail >/dev/null 2>&1 && command -v crashwrite >/dev/null 2>&1")) {
    GTEST_SKIP() << "crashmail is not installed";
  }
  zelmor::platform::TestTempDir dir;
  const std::string d = dir.path();
  // The prefs written next name these directories, so they have to exist before the tosser runs.
  for (const char* sub : {"in", "out", "tmp", "pktcreate", "packets", "msg", "netmail"}) {
    std::filesystem::create_directories(dir / sub);
  }
  dir.Write("prefs", "SYSOP \"Test\"\nLOGFILE \"" + d +
                         "/crashmail.log\"\nLOGLEVEL 3\n"
                         "DUPEFILE \"" +
                         d +
                         "/dupes\" 500000\nDUPEMODE BAD\nDEFAULTZONE 2\n"
                         "INBOUND \"" +
                         d + "/in\"\nOUTBOUND \"" + d + "/out\"\nTEMPDIR \"" + d +
                         "/tmp\"\nCREATEPKTDIR \"" + d + "/pktcreate\"\nPACKETDIR \"" + d +
                         "/packets\"\nSTATSFILE \"" + d +
                         "/stats\"\nNOROUTE\nAKA 2:240/3\n"
                         "DOMAIN \"FidoNet\"\nNODE 2:240/1 \"\" \"SECRET\"\n"
                         "NETMAIL \"NETMAIL\" 2:240/3 MSG \"" +
                         d +
                         "/netmail\"\n"
                         "AREA \"BAD\" 2:240/3 JAM \"" +
                         d +
                         "/msg/bad\"\n"
                         "AREA \"TEST.ECHO\" 2:240/3 JAM \"" +
                         d + "/msg/test\"\nEXPORT %2:240/1\n");
  dir.Write("text", "Hello from crashmail\n");
  const int kMsgs = 3;
  for (int i = 1; i <= kMsgs; ++i) {
    // Packet names come from the clock; one packet a second.
    if (i > 1) Shell("sleep 1");
    ASSERT_TRUE(
        Shell("crashwrite DIR " + d + "/in FROMNAME 'Sender " + std::to_string(i) +
              "' FROMADDR 2:240/1 TONAME 'Joe SysOp " + std::to_string(i) + "' SUBJECT S" +
              std::to_string(i) + " AREA TEST.ECHO ORIGIN Test TEXT " + d +
              "/text PKTTOADDR 2:240/3 PKTFROMADDR 2:240/1 PASSWORD SECRET >/dev/null 2>&1"));
  }
  ASSERT_TRUE(Shell("crashmail SETTINGS " + d + "/prefs TOSS NOSECURITY >" + d + "/out.txt 2>&1"));
  // Read before the file is removed below. Three messages must give exactly three records; a
  // failed toss would otherwise show up only as a confusing mismatch later.
  const std::string jdx = dir.Read("msg/test.jdx");
  ASSERT_EQ(jdx.size(), kMsgs * kJamIndexSize);
  std::filesystem::remove(dir / "msg/test.jdx");
  ASSERT_TRUE(ReindexJamBase(dir / "msg/test"));
  const std::string rebuilt = dir.Read("msg/test.jdx");
  ASSERT_EQ(rebuilt.size(), jdx.size());
  // Each step takes one record and compares only its last four bytes, the header position. The
  // first four hold the CRC, on which the two programs differ.
  for (size_t i = 0; i < jdx.size(); i += kJamIndexSize) {
    EXPECT_EQ(rebuilt.substr(i + 4, 4), jdx.substr(i + 4, 4)) << "HdrOffset of record " << i / 8;
  }
  JamBase base;
  base.SetPath(dir / "msg/test");
  ASSERT_EQ(base.Open(), 0);
  MEMMSG msg;
  int n = 0;
  for (base.SeekMsg(1); base.MsgFound(); base.NextMsg()) {
    ++n;
    ASSERT_EQ(base.ReadMsg(&msg), 0);
    EXPECT_EQ(msg.header().ToName, "Joe SysOp " + std::to_string(n));
    JamIndexRecord rec;
    // Message n has record n - 1, as the numbers start at 1 without gaps: for n = 2 the second
    // record is decoded and must carry the CRC for "joe sysop 2".
    ASSERT_TRUE(DecodeJamIndex(
        std::span(reinterpret_cast<const std::byte*>(rebuilt.data()) + (n - 1) * kJamIndexSize,
                  kJamIndexSize),
        &rec));
    EXPECT_EQ(rec.UserCRC, JamLowerCrc("joe sysop " + std::to_string(n)));
    EXPECT_NE(msg.text().find("Hello from crashmail"), std::string_view::npos);
  }
  // Without this count a base in which no message is found would pass, since the loop body would
  // never run.
  EXPECT_EQ(n, kMsgs);
}

}  // namespace
