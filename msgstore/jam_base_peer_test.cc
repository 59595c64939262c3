// Our JAM bases served by jamnntpd, a JAM reader of Debian, over NNTP on
// 127.0.0.1 inside a network namespace of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "msgstore/jam_base.h"
#include "msgstore/mem_msg.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened yields an empty string instead of an error, so a missing transcript
// surfaces later as a failed search in it.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// The article between "220 k" and the line ".".
std::string Article(const std::string& t, int k) {
  // The leading line break ties the match to the start of a reply line, and the space after the
  // number keeps article 1 from matching "220 10".
  size_t at = t.find("\r\n220 " + std::to_string(k) + " ");
  if (at == std::string::npos) return {};
  size_t end = t.find("\r\n.\r\n", at);
  return t.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Stores four messages, runs the server and a scripted client together inside one shell script,
// and then compares the recorded replies with what was stored.
TEST(JamBasePeer, JamnntpdServesOurBase) {
  if (!Shell("command -v jamnntpd >/dev/null 2>&1")) GTEST_SKIP() << "jamnntpd is not installed";
  if (!Shell("unshare -n true >/dev/null 2>&1")) GTEST_SKIP() << "unshare -n is not permitted here";
  char tmpl[] = "/tmp/zlnntp.XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  const int kMsgs = 4;
  {
    JamBase jam;
    jam.SetPath((dir / "test").string());
    ASSERT_EQ(jam.Create(0, 0), 0);
    MEMMSG msg;
    for (int i = 1; i <= kMsgs; ++i) {
      msg.Clear(kKindEchomail);
      MsgHeader& h = msg.header();
      h.OrigAddr = {2, 240, 1, 0};
      h.FromName = "Sender " + std::to_string(i);
      h.ToName = "All";
      h.Subject = "Subject " + std::to_string(i);
      h.DateWritten = h.DateProcessed = {2024, 3, 5, 13, 7, static_cast<uint16_t>(i)};
      // The literal zeros and one digit make an eight-digit serial, which fits message numbers up
      // to 9; the serial tells the messages apart in the replies.
      msg.SetText("AREA:TEST.ECHO\r\x01MSGID: 2:240/1 0000000" + std::to_string(i) +
                  "\rBody of message " + std::to_string(i) +
                  "\r--- Zelmor\r * Origin: Test (2:240/1)\rSEEN-BY: 240/1\r\x01PATH: 240/1\r");
      ASSERT_EQ(jam.WriteMsg(&msg), 0);
    }
  }
  fs::copy_file("/etc/jamnntpd.xlat", dir / "xlat");
  { std::ofstream(dir / "users"); }
  { std::ofstream(dir / "allow") << "127.0.0.1 * -\n"; }
  { std::ofstream(dir / "groups") << "TEST.ECHO A 2:240/1 " << (dir / "test").string() << "\n"; }
  const std::string d = dir.string();
  {
    std::ofstream s(dir / "run.sh");
    // A new network namespace starts with its loopback interface down, so it must come up before
    // client and server can meet. The loop then waits up to 50 times 0.1 s for the port.
    s << "ip link set lo up\n"
      << "jamnntpd -groups " << d << "/groups -allow " << d << "/allow -users " << d
      << "/users -xlat " << d << "/xlat -port 11119 -logfile " << d
      << "/log -noecholog >/dev/null 2>&1 &\n"
      << "pid=$!\n"
      << "for i in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/11119) 2>/dev/null && break; "
         "sleep 0.1; done\n"
      << "exec 3<>/dev/tcp/127.0.0.1/11119\n"
      << "printf 'GROUP TEST.ECHO\\r\\n";
    for (int k = 1; k <= kMsgs; ++k) s << "ARTICLE " << k << "\\r\\n";
    // The timeout bounds a server that never hangs up. The final "exit 0" hides the status of the
    // killed server, which would otherwise fail the assertion on the script.
    s << "QUIT\\r\\n' >&3\n"
      << "timeout 10 cat <&3 >" << d << "/transcript\n"
      << "kill $pid\nwait $pid 2>/dev/null\nexit 0\n";
  }
  ASSERT_TRUE(Shell("unshare -n bash " + d + "/run.sh"));
  std::string t = Slurp(dir / "transcript");
  std::string arch;
  {
    // The result is ignored on purpose: where the query fails, arch is empty and the full listing
    // is expected.
    Shell("dpkg-query -W -f='${Architecture}' jamnntpd >" + d + "/arch 2>/dev/null");
    arch = Slurp(dir / "arch");
  }
  // Debian 12's amd64 build steps through the index 16 bytes at a time: it
  // lists every other message, article k being message 2k - 1.
  const bool halves = arch == "amd64";
  // With four messages the halved listing has two articles, 1 and 2, which carry messages 1 and 3.
  const int listed = halves ? kMsgs / 2 : kMsgs;
  EXPECT_NE(t.find("211 " + std::to_string(listed) + " "), std::string::npos) << t;
  for (int k = 1; k <= listed; ++k) {
    SCOPED_TRACE(k);
    int m = halves ? 2 * k - 1 : k;
    std::string a = Article(t, k);
    ASSERT_FALSE(a.empty()) << t;
    EXPECT_NE(a.find("From: Sender " + std::to_string(m)), std::string::npos) << a;
    EXPECT_NE(a.find("Subject: Subject " + std::to_string(m)), std::string::npos) << a;
    EXPECT_NE(a.find("X-JAM-MSGID: 2:240/1 0000000" + std::to_string(m)), std::string::npos) << a;
    EXPECT_NE(a.find("Body of message " + std::to_string(m) + "\r\n"), std::string::npos) << a;
  }
  fs::remove_all(dir);
}

}  // namespace
