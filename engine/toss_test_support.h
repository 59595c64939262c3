/*
 * Builds a throwaway directory tree for each TossSetup, starts a private copy of zlm in it as a
 * child process and reads the results back from disk. A test adjusts the ini files with the Write
 * methods, drops packets with Packet, calls Run, and then looks at bases, outbound packets and the
 * log. Test and program share only those files and the captured output, so settings have to be
 * written before Run, which blocks until zlm ends. The readers turn bases and packets into plain
 * Stored copies, and what cannot be opened reads as empty.
 */
#pragma once

// A configuration directory for toss tests: two links, two echo areas, a
// bad and a dupe area, JAM bases and a JAM netmail folder; running the
// real zlm program on it, and reading what it wrote.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/zllib.h"
#include "engine/sample_packets.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"
#include "msgstore/pkt_base.h"

// POSIX leaves it to the program to declare this; Run copies the environment from it.
extern char** environ;

namespace tosstest {

namespace fs = std::filesystem;

// These addresses have to agree with the ini texts below: kUs is MainAka, kLink1 and kLink2 are
// the entries of WriteLinks, and kStranger has no entry.
inline constexpr FtnAddress kUs{2, 240, 5810, 0};
inline constexpr FtnAddress kLink1{2, 240, 1, 0};
inline constexpr FtnAddress kLink2{2, 240, 2, 0};
inline constexpr FtnAddress kStranger{2, 240, 77, 0};

// A missing file gives "", the same as an empty one. Binary mode keeps the CR LF pairs that tests
// compare.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Counts overlapping matches too, as the search resumes one character on: "aa" is found twice in
// "aaa".
inline size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// Holds its own copy of the text, so it stays valid after the message object it came from is
// reused or gone.
struct Stored {
  MsgHeader header;
  std::string text;
};

// Every message of a base (JAM unless told), in number order.
inline std::vector<Stored> ReadBase(const std::string& path, char type = 'J') {
  std::vector<Stored> out;
  std::unique_ptr<MsgBase> base = OpenMsgBase(type, path, 0);
  if (base == nullptr) return out;
  // The number is read back from the base, not counted, so the next seek starts from where the
  // last one landed, even with gaps in the numbering.
  for (base->SeekMsg(1); base->MsgFound();) {
    const uint32_t n = base->GetCurrentMsgNum();
    MEMMSG m;
    // Deleted and unreadable messages are skipped, so the sizes tests compare count live messages
    // only.
    if (base->ReadMsg(&m) == 0 && !m.TestFlag(MsgFlags::Deleted)) {
      out.push_back({m.header(), std::string(m.text())});
    }
    base->SeekMsg(n + 1);
  }
  (void)CloseMsgBase(base);
  return out;
}

// Every message of a packet file.
inline std::vector<Stored> ReadPacket(const std::string& path) {
  std::vector<Stored> out;
  PktBase p;
  p.SetPath(path);
  if (p.Open() != 0) return out;
  // One object serves every read, so its content is copied out before the next. Any nonzero result
  // ends the loop, be it the end of the packet or an error.
  MEMMSG m;
  while (p.ReadNextMsg(&m) == 0) out.push_back({m.header(), std::string(m.text())});
  return out;
}

inline std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error_code form a missing directory gives an empty list instead of an exception.
  // Subdirectories are left out, so "in" can count as empty although it holds "in/unsecure".
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.is_regular_file()) out.push_back(e.path().filename().string());
  }
  // Directory order is unspecified; sorting keeps indexes into the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// Subject, MSGID and body all derive from n, so give each message from one sender its own n unless
// a dupe is wanted. SEEN-BY and PATH start with the sender alone, "240/1" for kLink1.
inline SampleMessage Echo(const std::string& area, uint32_t n, const FtnAddress& from) {
  SampleMessage m;
  m.area = area;
  m.orig = from;
  m.subject = "Betreff " + std::to_string(n);
  m.msgid = SampleMsgId(from, n);
  m.body = {"Nachricht Nummer " + std::to_string(n), ""};
  m.seen_by = {std::to_string(from.net) + "/" + std::to_string(from.node)};
  m.path = {std::to_string(from.net) + "/" + std::to_string(from.node)};
  return m;
}

// The "Netmail " at the start of the subject is what tests use to tell these from notes zlm writes
// itself.
inline SampleMessage Netmail(uint32_t n, const FtnAddress& from, const FtnAddress& to) {
  SampleMessage m;
  m.netmail = true;
  m.orig = from;
  m.dest = to;
  m.to = "Sysop";
  m.subject = "Netmail " + std::to_string(n);
  m.msgid = SampleMsgId(from, n);
  m.body = {"Netmail Nummer " + std::to_string(n)};
  return m;
}

struct RunResult {
  // Stays -1 when Run could not create its pipe and started nothing.
  int exit_code = -1;
  std::string out;
};

class TossSetup {
 public:
  TossSetup() {
    // mkdtemp replaces the XXXXXX in place, so it needs a writable string.
    std::string tmpl = (fs::temp_directory_path() / "zltossXXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    bin_ = root_ + "/bin/";
    cfg_ = root_ + "/cfg/";
    for (const char* d : {"in", "in/unsecure", "in/local", "in/tmp", "out", "work", "bases"}) {
      fs::create_directories(cfg_ + d);
    }
    fs::create_directories(bin_);
    const std::string built = std::string(ZELMOR_BINARY_DIR) + "/bin/";
    for (const char* f : {"zlm", "libzllib.so", "libzlmlib.so"}) {
      fs::copy_file(built + f, bin_ + f);
    }
    fs::permissions(bin_ + "zlm", fs::perms::owner_all);
    fs::copy_file(std::string(ZELMOR_SOURCE_DIR) + "/examples/zlmlng.cfg", bin_ + "zlmlng.cfg");
    // Inside the class Netmail() is the member giving the folder path, which hides the free
    // function of that name. The folder is created here and closed at once, before zlm opens it.
    std::unique_ptr<MsgBase> net = OpenOrCreateMsgBase('J', Netmail(), 0);
    (void)CloseMsgBase(net);
    WriteLinks();
    WriteAreas("");
    WriteIni("");
  }
  ~TossSetup() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // A copy would remove the same directory a second time.
  TossSetup(const TossSetup&) = delete;
  TossSetup& operator=(const TossSetup&) = delete;

  // Rewrites the whole file. The flags land directly before the [ZLMLIMITS] header, so each line
  // passed has to end in a newline, as in "TwoPassToss=1\n".
  void WriteIni(const std::string& flags, const std::string& limits = "") {
    WriteFile(cfg_ + "zelmor.ini",
              "[ZLMAKA]\nMainAka=2:240/5810\n"
              "[ZLMPATH]\nWorkPath=" + cfg_ + "work/\nInBound=" + cfg_ + "in/\n"
              "UnSecInBound=" + cfg_ + "in/unsecure/\nLocalInbound=" + cfg_ + "in/local/\n"
              "TmpInbound=" + cfg_ + "in/tmp/\nOutBound=" + cfg_ + "out/\n"
              "IMPORTLOG=" + cfg_ + "import.log\n"
              "[NETMAILFOLDER]\nBaseTyp=J\nPath=" + Netmail() + "\n"
              "[ZLMFLAGS]\nMULTILINE=1\nCRCDupeCheck=1\nPathDupeCheck=1\nLoglevel=1\n" + flags +
              "[ZLMLIMITS]\nMinDiskSpace=0\n" + limits);
  }
  // Only 2:240/1 has a packet password and SendErrMsg=1; the tests for wrong passwords and queued
  // notices depend on that. Extra entries follow the two standard links.
  void WriteLinks(const std::string& extra = "") {
    std::error_code ec;
    fs::remove(cfg_ + "zlmlink.zlm", ec);
    WriteFile(cfg_ + "zlmlink.ini",
              "[2:240/1]\nsysop=Anna Eins\npktpwd=SECRET\nCheckPktPWD=1\nSendErrMsg=1\n"
              "level=100\ngroup=A\nCapability=2+\n\n"
              "[2:240/2]\nsysop=Bert Zwei\nlevel=100\ngroup=A\nCapability=2+\n\n" + extra);
  }
  // The area cache is dropped so that the new file is compiled even within
  // the second the cache was written.
  void WriteAreas(const std::string& extra) {
    std::error_code ec;
    fs::remove(cfg_ + "zlmarea.zlm", ec);
    // The standard areas are written anew each time, so areas added by an earlier call are gone
    // unless passed again.
    WriteFile(cfg_ + "zlmarea.ini",
              Area("TEST.ECHO", "E", "test", {"2:240/1", "2:240/2"}) +
                  Area("OTHER.ECHO", "E", "other", {"2:240/1", "2:240/2"}) +
                  Area("BADMAIL", "B", "bad", {}) + Area("DUPES", "D", "dupes", {}) + extra);
  }
  static std::string AreaLines(const std::string& tag, const std::string& typ,
                               const std::string& path, const std::vector<std::string>& links,
                               const std::string& extra = "") {
    // An empty path selects base type P and leaves out the Path line. Linkcount comes from the
    // list itself, so it always matches the Link lines: two links give "Linkcount=2" and two
    // lines.
    std::string s = "[" + tag + "]\nBasetyp=" + (path.empty() ? "P" : "J") + "\nTyp=" + typ +
                    "\nGroup=A\nMainaka=2:240/5810\nFlags=96\n" + extra;
    if (!path.empty()) s += "Path=" + path + "\n";
    s += "Linkcount=" + std::to_string(links.size()) + "\n";
    for (const std::string& l : links) s += "Link=" + l + "\n";
    return s + "\n";
  }
  std::string Area(const std::string& tag, const std::string& typ, const std::string& name,
                   const std::vector<std::string>& links, const std::string& extra = "") const {
    return AreaLines(tag, typ, name.empty() ? "" : cfg_ + "bases/" + name, links, extra);
  }

  std::string Packet(const std::string& dir, const FtnAddress& orig, const std::string& pw,
                     const std::vector<SampleMessage>& msgs, const FtnAddress& dest = kUs) {
    return WriteSamplePacket(cfg_ + dir, orig, dest, pw, msgs);
  }

  RunResult Run(const std::vector<std::string>& args) const {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      // Drops an inherited ZELMOR so that the child sees just the one entry added below.
      if (std::string(*e).rfind("ZELMOR=", 0) != 0) env.push_back(*e);
    }
    env.push_back("ZELMOR=" + cfg_);
    pid_t pid = fork();
    if (pid == 0) {
      int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
      // Both output streams go into one pipe, so error messages turn up in RunResult::out as well.
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      std::vector<char*> argv{const_cast<char*>("zlm")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (std::string& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve((bin_ + "zlm").c_str(), argv.data(), envp.data());
      // Reached only if execve failed. _exit skips the exit handlers and stream buffers inherited
      // from the test program.
      _exit(127);
    }
    // While the parent holds its own write end, read would never report the end of the output. The
    // pipe is drained before waitpid, since a child facing a full pipe would block and never exit.
    close(fds[1]);
    RunResult r;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal is mapped above the 0 to 255 of normal exit codes: signal 11 gives 1011.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return r;
  }

  std::string Log() const { return ReadFile(cfg_ + "ZELMOR.LOG"); }
  std::vector<Stored> Base(const std::string& name) const {
    return ReadBase(cfg_ + "bases/" + name);
  }
  std::vector<Stored> NetmailFolder() const { return ReadBase(Netmail()); }
  // The messages of every outbound packet addressed to the link.
  std::vector<Stored> OutboundFor(const FtnAddress& link) const {
    std::vector<Stored> out;
    for (const std::string& f : FilesIn(cfg_ + "out")) {
      PktBase p;
      p.SetPath(cfg_ + "out/" + f);
      // The packet is opened first only for the destination in its header; ReadPacket then opens
      // it again from the start. Files that do not open as packets are passed over.
      if (p.Open() != 0 || !SAMEADDR(p.GetDestAddr(), link)) continue;
      p.Close();
      for (Stored& s : ReadPacket(cfg_ + "out/" + f)) out.push_back(std::move(s));
    }
    return out;
  }
  std::string Netmail() const { return cfg_ + "netmail/netmail"; }
  const std::string& cfg() const { return cfg_; }
  const std::string& root() const { return root_; }

 private:
  std::string root_, bin_, cfg_;
};

}  // namespace tosstest
