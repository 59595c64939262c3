// The whole toss of a large inbound by the real zlm program: N echomails
// (default 100,000) in packets of 50 from two links across 20 JAM areas,
// about 2% duplicates and 1% netmail, duplicate checking on. Prints the
// messages per second and the peak memory of the zlm process, the cost per
// message against a tenth of the inbound, and, where crashmail is
// installed, its time on the same inbound and the ratio.
//
//   toss_bench [N]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/sample_packets.h"
#include "msgstore/msg_factory.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPerPacket = 50;
constexpr int kAreas = 20;
constexpr FtnAddress kUs{2, 240, 5810, 0};
constexpr FtnAddress kLinks[2] = {{2, 240, 1, 0}, {2, 240, 2, 0}};

struct Figures {
  double seconds = 0;
  long max_rss_kb = 0;
  int exit_code = -1;
};

std::string AreaTag(int a) { return "BENCH.AREA" + std::to_string(a); }

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The inbound: message i goes to area i % 20 from link i % 2; every 50th
// repeats an earlier message of its area (2%), every 100th is netmail.
void MakeInbound(const std::string& dir, int n) {
  fs::create_directories(dir);
  std::vector<SampleMessage> batch[2];
  for (int i = 0; i < n; ++i) {
    const int from = (i / kPerPacket) % 2;
    SampleMessage m;
    m.orig = kLinks[from];
    if (i % 100 == 99) {
      m.netmail = true;
      m.dest = kUs;
      m.to = "Sysop";
      m.subject = "Netmail " + std::to_string(i);
      m.msgid = SampleMsgId(m.orig, static_cast<uint32_t>(i));
    } else {
      const int same = (i % 50 == 49) ? i - 40 : i;  // a duplicate of message i - 40
      m.area = AreaTag(same % kAreas);
      m.subject = "Betreff " + std::to_string(same);
      m.msgid = SampleMsgId(kLinks[(same / kPerPacket) % 2], static_cast<uint32_t>(same));
      m.from = "Absender " + std::to_string(same % 97);
      m.seen_by = {"240/1 2"};
      m.path = {"240/" + std::to_string(m.orig.node)};
    }
    for (int l = 0; l < 12; ++l) {
      m.body.push_back("Zeile " + std::to_string(l) +
                       " einer Beispielnachricht mit etwas Text, wie ihn Echos tragen.");
    }
    std::vector<SampleMessage>& b = batch[from];
    b.push_back(std::move(m));
    if (static_cast<int>(b.size()) == kPerPacket || i == n - 1) {
      if (WriteSamplePacket(dir, kLinks[from], kUs, "SECRET", b).empty()) {
        std::fprintf(stderr, "packet not written in %s\n", dir.c_str());
        std::exit(1);
      }
      b.clear();
    }
  }
  for (int from = 0; from < 2; ++from) {
    if (!batch[from].empty()) (void)WriteSamplePacket(dir, kLinks[from], kUs, "SECRET", batch[from]);
  }
}

void MakeZelmorSetup(const std::string& cfg) {
  for (const char* d : {"in", "out", "work", "bases", "netmail"}) fs::create_directories(cfg + d);
  std::unique_ptr<MsgBase> net = OpenOrCreateMsgBase('J', cfg + "netmail/netmail", 0);
  (void)CloseMsgBase(net);
  WriteText(cfg + "zelmor.ini",
            "[ZLMAKA]\nMainAka=2:240/5810\n[ZLMPATH]\nWorkPath=" + cfg + "work/\nInBound=" +
                cfg + "in/\nOutBound=" + cfg + "out/\n[NETMAILFOLDER]\nBaseTyp=J\nPath=" + cfg +
                "netmail/netmail\n[ZLMFLAGS]\nCRCDupeCheck=1\nPathDupeCheck=1\nLoglevel=0\n"
                "[ZLMLIMITS]\nMinDiskSpace=0\nMaxFilesOpen=200\nMaxPktSize=0\n");
  WriteText(cfg + "zlmlink.ini",
            "[2:240/1]\nsysop=Eins\npktpwd=SECRET\nCheckPktPWD=1\nlevel=100\ngroup=A\n\n"
            "[2:240/2]\nsysop=Zwei\npktpwd=SECRET\nCheckPktPWD=1\nlevel=100\ngroup=A\n\n");
  std::string areas = "[BADMAIL]\nBasetyp=J\nTyp=B\nPath=" + cfg + "bases/bad\n\n" +
                      "[DUPES]\nBasetyp=J\nTyp=D\nPath=" + cfg + "bases/dupes\n\n";
  for (int a = 0; a < kAreas; ++a) {
    areas += "[" + AreaTag(a) + "]\nBasetyp=J\nTyp=E\nGroup=A\nMainaka=2:240/5810\nFlags=96\n"
             "Path=" + cfg + "bases/area" + std::to_string(a) +
             "\nLinkcount=2\nLink=2:240/1\nLink=2:240/2\n\n";
  }
  WriteText(cfg + "zlmarea.ini", areas);
}

void MakeCrashmailSetup(const std::string& dir) {
  for (const char* d : {"in", "out", "tmp", "pktcreate", "packets", "msg", "netmail"}) {
    fs::create_directories(dir + d);
  }
  std::string prefs = "SYSOP \"Bench\"\nLOGFILE \"" + dir + "crashmail.log\"\nLOGLEVEL 1\n"
                      "DUPEFILE \"" + dir + "dupes\" 5000000\nDUPEMODE BAD\nDEFAULTZONE 2\n"
                      "INBOUND \"" + dir + "in\"\nOUTBOUND \"" + dir + "out\"\n"
                      "TEMPDIR \"" + dir + "tmp\"\nCREATEPKTDIR \"" + dir + "pktcreate\"\n"
                      "PACKETDIR \"" + dir + "packets\"\nSTATSFILE \"" + dir + "stats\"\n"
                      "NOROUTE\nAKA 2:240/5810\nDOMAIN \"FidoNet\"\n"
                      "NODE 2:240/1 \"\" \"SECRET\"\nNODE 2:240/2 \"\" \"SECRET\"\n"
                      "NETMAIL \"NETMAIL\" 2:240/5810 MSG \"" + dir + "netmail\"\n"
                      "AREA \"BAD\" 2:240/5810 JAM \"" + dir + "msg/bad\"\n";
  for (int a = 0; a < kAreas; ++a) {
    prefs += "AREA \"" + AreaTag(a) + "\" 2:240/5810 JAM \"" + dir + "msg/area" +
             std::to_string(a) + "\"\nEXPORT %2:240/1 %2:240/2\n";
  }
  WriteText(dir + "prefs", prefs);
}

// Runs the program and waits; the child's peak memory comes from wait4.
Figures RunChild(const std::vector<std::string>& argv, const std::string& zelmor,
                 const std::string& out_file) {
  Figures f;
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (!zelmor.empty()) setenv("ZELMOR", zelmor.c_str(), 1);
    FILE* out = std::freopen(out_file.c_str(), "w", stdout);
    (void)out;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.max_rss_kb = usage.ru_maxrss;
  f.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return f;
}

std::string ProgramDir() {
  return fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
}

Figures TossWithZelmor(const std::string& root, int n) {
  const std::string cfg = root + "/zelmor" + std::to_string(n) + "/";
  MakeZelmorSetup(cfg);
  MakeInbound(cfg + "in", n);
  // A first run compiles the language and data files: not measured.
  RunChild({ProgramDir() + "zlm", "nothing"}, cfg, cfg + "first.txt");
  Figures f = RunChild({ProgramDir() + "zlm", "toss", "-nozip"}, cfg, cfg + "out.txt");
  size_t left = 0;
  for (const auto& e : fs::directory_iterator(cfg + "in")) left += e.is_regular_file() ? 1 : 0;
  if (left != 0) std::printf("  warning: %zu inbound files left by zlm\n", left);
  return f;
}

Figures TossWithCrashmail(const std::string& root, int n) {
  const std::string dir = root + "/crashmail" + std::to_string(n) + "/";
  MakeCrashmailSetup(dir);
  MakeInbound(dir + "in", n);
  return RunChild({"crashmail", "SETTINGS", dir + "prefs", "TOSS"}, "", dir + "out.txt");
}

void Print(const char* who, int n, const Figures& f) {
  std::printf("%-9s %7d msgs  %8.2f s  %10.0f msgs/s  peak %6.1f MB  exit %d\n", who, n,
              f.seconds, n / f.seconds, f.max_rss_kb / 1024.0, f.exit_code);
}

}  // namespace

int main(int argc, char** argv) {
  // "--make DIR N" only lays out the configuration and the inbound (for
  // profiling a toss by hand).
  if (argc == 4 && std::string(argv[1]) == "--make") {
    const std::string cfg = std::string(argv[2]) + "/";
    MakeZelmorSetup(cfg);
    MakeInbound(cfg + "in", std::atoi(argv[3]));
    return 0;
  }
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (n < 100) {
    std::fprintf(stderr, "usage: toss_bench [N >= 100]\n");
    return 1;
  }
  std::string tmpl = (fs::temp_directory_path() / "zltossbenchXXXXXX").string();
  const std::string root = mkdtemp(tmpl.data());
  const bool crashmail = std::system("command -v crashmail >/dev/null 2>&1") == 0;
  const Figures small = TossWithZelmor(root, n / 10);
  Print("zlm", n / 10, small);
  const Figures big = TossWithZelmor(root, n);
  Print("zlm", n, big);
  const double growth = (big.seconds / n) / (small.seconds / (n / 10));
  std::printf("cost per message at %d against %d: %.2fx (goal <= 1.5x)\n", n, n / 10, growth);
  std::printf("peak memory: %.1f MB (goal < 64 MB)\n", big.max_rss_kb / 1024.0);
  if (crashmail) {
    const Figures cm = TossWithCrashmail(root, n);
    Print("crashmail", n, cm);
    std::printf("throughput against crashmail: %.1fx (goal >= 10x)\n", cm.seconds / big.seconds);
  } else {
    std::printf("crashmail not installed: no comparison\n");
  }
  std::error_code ec;
  if (std::getenv("TOSS_BENCH_KEEP") == nullptr) fs::remove_all(root, ec);
  else std::printf("kept %s\n", root.c_str());
  return 0;
}
