// ZIP writes the Binkley-style outbound of node A; the binkd mailer of A
// sends it to a binkd of node B on 127.0.0.1.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "config/arcmail_bundles.h"
#include "engine/arc_test_support.h"
#include "engine/pack.h"
#include "engine/semaphores.h"
#include "msgstore/pkt_base.h"
#include "platform/process.h"

// Two node directories are built under one temporary root, and two real binkd processes run
// against each other. BinkdConfig writes the configuration of each side, Spawn keeps B's server
// running in the background, and Listening probes its port until it accepts connections. The
// bundle path comes from the flow file that PackOutbound wrote, and the bytes read before any
// mailer starts are the reference for the later comparisons. Order matters: pack first, start the
// server, poll once under the busy flag, and poll again after its release.
extern char** environ;

namespace {

using arctest::A;
using arctest::ArcSetup;
using cfgtest::ReadFile;
using cfgtest::WriteFile;

// A peer_port of 0 describes a peer that is never called: its host becomes "-" and oport falls
// back to 24554. Both root and the paths built from it are plain concatenations, so root must end
// in a slash. The session password at the end has to be the same on both sides, which holds
// because both configurations come from here.
std::string BinkdConfig(const std::string& root, const std::string& outbound, const char* own,
                        const char* peer, int own_port, int peer_port) {
  std::string peer_host =
      peer_port > 0 ? "127.0.0.1:" + std::to_string(peer_port) : std::string("-");
  return "domain fidonet " + outbound +
         " 2\n"
         "address " +
         own +
         "@fidonet\n"
         "sysname \"test\"\nsysop \"test\"\nlocation \"here\"\nnodeinfo 1,TCP,BINKP\n"
         "log " +
         root +
         "binkd.log\nloglevel 6\nconlog 0\npercents\n"
         "bindaddr 127.0.0.1\niport " +
         std::to_string(own_port) +
         "\n"
         "oport " +
         std::to_string(peer_port > 0 ? peer_port : 24554) +
         "\n"
         "inbound " +
         root + "in\ninbound-nonsecure " + root +
         "in\n"
         "temp-inbound " +
         root +
         "tmp\n"
         "pid-file " +
         root +
         "binkd.pid\n"
         "try 1\nhold 0\n"
         "node " +
         peer + "@fidonet " + peer_host + " secret\n";
}

// Returns the child's pid without waiting for it, or -1 when fork fails; the caller must reap the
// child. execve does not search PATH, so argv[0] has to be a full path.
pid_t Spawn(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execve(args[0], args.data(), environ);
    // Reached only when execve failed. _exit skips the exit handlers and stdio buffers that the
    // child inherited from the test process.
    _exit(127);
  }
  return pid;
}

// Makes a real connection and drops it at once, so the server sees one empty session for each
// successful probe.
bool Listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

TEST(BinkdPeerTest, BundleAndFlowFileReachTheOtherNode) {
  const std::string binkd = zelmor::platform::FindProgram("binkd", {"/usr/sbin/"});
  if (binkd.empty()) GTEST_SKIP() << "binkd not installed (apt-get install binkd)";
  if (zelmor::platform::FindProgram("zip").empty()) GTEST_SKIP() << "zip not installed";
  ArcSetup s;  // node A: 2:240/1, its outbound s.out
  s.run.settings().MailerType = kMailerBinkley;
  const std::string b = s.root + "nodeb/";
  for (const char* d : {"in", "tmp", "out"}) std::filesystem::create_directories(b + d);
  std::filesystem::create_directories(s.root + "tmp");
  // The process id spreads parallel test runs over ports 20000 to 39999: pid 45678 gives 25678 for
  // B and 25679 for A.
  const int port_b = 20000 + static_cast<int>(getpid() % 20000);
  const int port_a = port_b + 1;
  WriteFile(s.root + "a.cfg",
            BinkdConfig(s.root, s.root + "out", "2:240/1", "2:240/7", port_a, port_b));
  // Port 0 for the peer: B only answers and never calls A, so whatever arrives was sent by A's
  // poll.
  WriteFile(b + "b.cfg", BinkdConfig(b, b + "out", "2:240/7", "2:240/1", port_b, 0));

  SimpleArcmailLink link;
  link.address_ = A("2:240/7");
  link.useaka_ = A("2:240/1");
  link.packer_ = 'Z';
  PktBase pkt;
  std::string packet;
  // The packet holds no messages; it only has to give PackOutbound a file to bundle for the link.
  ASSERT_EQ(pkt.CreateNewPkt(packet, 3, s.out, A("2:240/1"), A("2:240/7"), ""), 0);
  ASSERT_EQ(pkt.Close(), 0);
  ASSERT_TRUE(PackOutbound(s.run, {&link}));
  // The flow file is named after B's net and node in hex: 240 is 00f0 and 7 is 0007.
  const std::string flow = ReadFile(s.out + "00f00007.flo");
  ASSERT_EQ(flow.substr(0, 1), "#");
  // Cuts off the leading "#" and the two characters of the line end: a flow file of 40 characters
  // leaves a path of 37.
  const std::string bundle = flow.substr(1, flow.size() - 3);
  const std::string bytes = ReadFile(bundle);
  ASSERT_FALSE(bytes.empty());

  pid_t server = Spawn({binkd, "-s", b + "b.cfg"});
  ASSERT_GT(server, 0);
  // Waits at most 100 times 50 ms, about five seconds, because a poll sent before the server
  // listens would find nobody.
  for (int i = 0; i < 100 && !Listening(port_b); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string got = b + "in/" + std::filesystem::path(bundle).filename().string();
  {
    // While zlm holds the node's busy flag, binkd leaves the node alone.
    NodeBusyFlag busy;
    ASSERT_TRUE(busy.Take(s.run, A("2:240/7")));
    ASSERT_TRUE(std::filesystem::exists(s.out + "00f00007.bsy"));
    auto held = zelmor::platform::RunProgram({binkd, "-c", "-p", "-P", "2:240/7", s.root + "a.cfg"});
    EXPECT_EQ(held.error, 0);
    // Bundle and flow file must also survive the held poll, since the second poll sends the same
    // ones.
    EXPECT_FALSE(std::filesystem::exists(got)) << ReadFile(s.root + "binkd.log");
    EXPECT_EQ(ReadFile(bundle), bytes);
    EXPECT_TRUE(std::filesystem::exists(s.out + "00f00007.flo"));
  }
  // The flag file goes when busy leaves its block; if it stayed, the next poll would be held back
  // too.
  EXPECT_FALSE(std::filesystem::exists(s.out + "00f00007.bsy"));
  // One poll of B, then A's binkd ends.
  auto r = zelmor::platform::RunProgram({binkd, "-c", "-p", "-P", "2:240/7", s.root + "a.cfg"});
  // The server is stopped and reaped before the results are checked, because a failing ASSERT
  // leaves the test at once.
  kill(server, SIGTERM);
  int status = 0;
  waitpid(server, &status, 0);
  EXPECT_EQ(r.error, 0);
  ASSERT_TRUE(std::filesystem::exists(got)) << ReadFile(s.root + "binkd.log");
  EXPECT_EQ(ReadFile(got), bytes);
  // "#": the mailer truncated the bundle and dropped the flow file.
  EXPECT_EQ(std::filesystem::file_size(bundle), 0u);
  EXPECT_FALSE(std::filesystem::exists(s.out + "00f00007.flo"));
}

}  // namespace
