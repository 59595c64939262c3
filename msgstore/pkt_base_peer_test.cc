// Packets against crashmail and crashwrite, Debian's JAM tosser and its
// packet writer: what we write it tosses, what it writes we read.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "msgstore/jam_base.h"
#include "msgstore/mem_msg.h"
#include "msgstore/pkt_base.h"

namespace fs = std::filesystem;

namespace {

// The shell's own lookup is used, so a program counts as present when it is on the PATH; exit
// status 0 from "command -v" is the only result that gives true.
bool HaveProgram(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// A file that cannot be opened yields an empty string instead of an error, which suits its use in
// failure messages.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A throwaway work tree for one crashmail run. Declare it before any PktBase that writes into it:
// destructors run in reverse order, so the packets are closed before the tree is removed.
class CrashmailDir {
 public:
  CrashmailDir() {
    char tmpl[] = "/tmp/zlcm.XXXXXX";
    root_ = mkdtemp(tmpl);
    for (const char* d : {"in", "out", "tmp", "pktcreate", "packets", "netmail", "msg"}) {
      fs::create_directories(root_ / d);
    }
    std::ofstream p(root_ / "prefs");
    std::string r = root_.string();
    // The values here have to agree with the tests: the packet goes from 2:240/1 to AKA 2:240/3,
    // its password is the SECRET of the NODE line, and the AREA tag matches the AREA: line built
    // by FillEcho. What crashmail rejects as a duplicate or bad message goes to msg/bad, which the
    // test expects to stay empty.
    p << "SYSOP \"Test\"\nLOGFILE \"" << r << "/crashmail.log\"\nLOGLEVEL 3\n"
      << "DUPEFILE \"" << r << "/crashmail.dupes\" 500000\nDUPEMODE BAD\nDEFAULTZONE 2\n"
      << "INBOUND \"" << r << "/in\"\nOUTBOUND \"" << r << "/out\"\nTEMPDIR \"" << r
      << "/tmp\"\nCREATEPKTDIR \"" << r << "/pktcreate\"\nPACKETDIR \"" << r
      << "/packets\"\nSTATSFILE \"" << r << "/crashmail.stats\"\nNOROUTE\nAKA 2:240/3\n"
      << "DOMAIN \"FidoNet\"\nNODE 2:240/1 \"\" \"SECRET\"\n"
      << "NETMAIL \"NETMAIL\" 2:240/3 MSG \"" << r << "/netmail\"\n"
      << "AREA \"BAD\" 2:240/3 JAM \"" << r << "/msg/bad\"\n"
      << "AREA \"TEST.ECHO\" 2:240/3 JAM \"" << r << "/msg/test\"\nEXPORT %2:240/1\n";
  }
  ~CrashmailDir() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }
  // Returns the raw result of std::system, 0 meaning success. Both output streams go to the file
  // "stdout" in the tree, which the caller prints when the toss fails.
  int Toss() const {
    std::string cmd = "cd " + root_.string() + " && crashmail SETTINGS " +
                      (root_ / "prefs").string() + " TOSS >" + (root_ / "stdout").string() +
                      " 2>&1 </dev/null";
    return std::system(cmd.c_str());
  }

 private:
  fs::path root_;
};

// The MSGID serial begins with the length of the body, so bodies of 15, 16 and 25 characters get
// three different ids. Two bodies of equal length would share an id and could be taken for
// duplicates.
void FillEcho(MEMMSG& msg, const std::string& to, const std::string& subject,
              const std::string& body) {
  // One MEMMSG is reused for several messages, so it is emptied before the fields are set again.
  msg.Clear(kKindEchomail);
  MsgHeader& h = msg.header();
  h.OrigAddr = {2, 240, 1, 0};
  h.DestAddr = {2, 240, 3, 0};
  h.FromName = "Zelmor Tester";
  h.ToName = to;
  h.Subject = subject;
  h.DateWritten = {2024, 3, 5, 13, 7, 9};
  msg.SetText("AREA:TEST.ECHO\r\x01MSGID: 2:240/1 " + std::to_string(body.size()) +
              "abcdef0\r" + body + "\r--- Zelmor\r * Origin: Test (2:240/1)\r"
              "SEEN-BY: 240/1 3\r\x01PATH: 240/1\r");
}

TEST(PktBasePeer, CrashmailTossesOurPacket) {
  if (!HaveProgram("crashmail")) GTEST_SKIP() << "crashmail is not installed";
  CrashmailDir cm;
  PktBase pkt;
  std::string name;
  ASSERT_EQ(pkt.CreateNewPkt(name, kPktKindType2Plus, (cm.root() / "in").string(),
                             {2, 240, 1, 0}, {2, 240, 3, 0}, "SECRET"),
            0);
  MEMMSG msg;
  FillEcho(msg, "All", "First subject", "First body line");
  ASSERT_EQ(pkt.WriteMsg(&msg), 0);
  // Names longer than other tossers take make them refuse the whole
  // packet unless they are cut.
  FillEcho(msg, std::string(50, 'T'), std::string(90, 'S'), "Second body line");
  ASSERT_EQ(pkt.WriteMsg(&msg), 0);
  // Closing writes the end word, without which OpenForAppend below would refuse the packet.
  ASSERT_EQ(pkt.Close(), 0);
  // Opened again and appended to, as a link's packet is during a run; the
  // new SEEN-BY entry goes into a line this code built.
  PktBase again;
  again.SetPath(name);
  ASSERT_EQ(again.OpenForAppend(), 0);
  FillEcho(msg, "All", "Third subject", "Third body line, the last");
  // This must follow FillEcho, which replaces the whole text and would drop the added entry.
  ASSERT_TRUE(msg.AddSeenBy({2, 241, 7, 0}));
  ASSERT_EQ(again.WriteMsg(&msg), 0);
  ASSERT_EQ(again.Close(), 0);

  ASSERT_EQ(cm.Toss(), 0) << Slurp(cm.root() / "stdout");
  std::string log = Slurp(cm.root() / "crashmail.log");
  EXPECT_EQ(log.find("too long"), std::string::npos) << log;
  // An inbound directory with nothing in it shows the packet was consumed, neither left waiting
  // nor kept under another name.
  EXPECT_TRUE(fs::is_empty(cm.root() / "in")) << log;
  // The area may never have been created, so existence is tested first; fs::file_size throws on a
  // missing file.
  EXPECT_FALSE(fs::exists(cm.root() / "msg/bad.jhr") &&
               fs::file_size(cm.root() / "msg/bad.jdx") > 0)
      << log;

  JamBase jam;
  jam.SetPath((cm.root() / "msg/test").string());
  ASSERT_EQ(jam.Open(), 0) << log;
  ASSERT_EQ(jam.GetHighMsgNum(), 3u);
  MEMMSG back;
  jam.SeekMsg(1);
  ASSERT_EQ(jam.ReadMsg(&back), 0);
  EXPECT_EQ(back.header().Subject, "First subject");
  EXPECT_EQ(back.header().FromName, "Zelmor Tester");
  EXPECT_NE(back.text().find("First body line\r"), std::string_view::npos);
  jam.NextMsg();
  ASSERT_EQ(jam.ReadMsg(&back), 0);
  // The 50 and 90 characters given above arrive as 35 and 71, the field sizes of 36 and 72 less
  // the NUL.
  EXPECT_EQ(back.header().ToName, std::string(35, 'T'));
  EXPECT_EQ(back.header().Subject, std::string(71, 'S'));
  EXPECT_NE(back.text().find("Second body line\r"), std::string_view::npos);
  jam.NextMsg();
  ASSERT_EQ(jam.ReadMsg(&back), 0);
  EXPECT_EQ(back.header().Subject, "Third subject");
  EXPECT_NE(back.text().find("Third body line, the last\r"), std::string_view::npos);
}

TEST(PktBasePeer, ReadsAPacketOfCrashwrite) {
  if (!HaveProgram("crashwrite")) GTEST_SKIP() << "crashwrite is not installed";
  char tmpl[] = "/tmp/zlcw.XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  { std::ofstream(dir / "text.txt") << "Line one\nLine two\n"; }
  std::string cmd = "cd " + dir.string() + " && crashwrite DIR " + dir.string() +
                    " FROMNAME 'Joe Writer' FROMADDR 2:240/2 TONAME All SUBJECT 'CW subject'"
                    " AREA TEST.ECHO ORIGIN 'Orig' TEXT " + (dir / "text.txt").string() +
                    " PKTTOADDR 2:240/1 PASSWORD pw >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  fs::path packet;
  // The packet's name is chosen by crashwrite, so it is found by its extension.
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".pkt") packet = e.path();
  }
  ASSERT_FALSE(packet.empty());
  PktBase pkt;
  pkt.SetPath(packet.string());
  ASSERT_EQ(pkt.Open(), 0);
  EXPECT_EQ(pkt.GetPktKind(), kPktKindType2Plus);
  EXPECT_EQ(pkt.GetOrigAddr(), (FtnAddress{2, 240, 2, 0}));
  EXPECT_EQ(pkt.GetDestAddr(), (FtnAddress{2, 240, 1, 0}));
  // The password was given as "pw"; GetPassword returns it in upper case.
  EXPECT_EQ(pkt.GetPassword(), "PW");
  MEMMSG msg;
  ASSERT_EQ(pkt.ReadNextMsg(&msg), 0);
  EXPECT_EQ(msg.header().FromName, "Joe Writer");
  EXPECT_EQ(msg.header().ToName, "All");
  EXPECT_EQ(msg.header().Subject, "CW subject");
  EXPECT_EQ(msg.header().Kind, kKindEchomail);
  EXPECT_EQ(msg.header().OrigAddr, (FtnAddress{2, 240, 2, 0}));
  EXPECT_EQ(msg.GetArea(), "TEST.ECHO");
  // The line feeds of the text file have become carriage returns in the packet.
  EXPECT_NE(msg.text().find("Line one\rLine two\r"), std::string_view::npos);
  // Result 1 with status 0 is the ordinary end of a packet, as opposed to a read error.
  EXPECT_EQ(pkt.ReadNextMsg(&msg), 1);
  EXPECT_EQ(pkt.status(), 0);
  EXPECT_FALSE(pkt.damaged());
  fs::remove_all(dir);
}

}  // namespace
