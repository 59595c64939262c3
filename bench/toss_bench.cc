// A fair side-by-side toss: zlm and crashmail get the same inbound (packets
// of 50 echomails from one link, with SEEN-BY, PATH, MSGID, tear and origin
// lines; 20 JAM areas, 2% duplicates, 1% netmail), store it into the same
// base kinds (JAM echomail, *.MSG netmail folder, duplicates checked), and
// do it twice: without forwarding, and with every area forwarded to a
// second link (a hub's toss). Runs are interleaved (zlm, crashmail, zlm,
// ...), and a run's time counts only after its bases were read back and
// found to hold every unique message of every area and every netmail, and,
// when forwarding, the outbound held a copy of each for the second link.
// Prints the median wall time, messages per second, peak memory, system
// calls per message (one extra run under strace -f -c) and the ratio.
//
//   toss_bench [--sizes 10000,100000] [--runs 3] [--crashmail PATH]
//              [--strace-max 10000] [--no-strace] [--keep]
//
// System calls are counted for the sizes up to --strace-max (crashmail
// under strace takes minutes at 100,000).
//
// Use crashmail's amd64 build (an i386 one is slower and not like with
// like): "apt-get download crashmail:amd64; dpkg -x crashmail_*.deb d".

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/log_hook.h"
#include "engine/sample_packets.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPerPacket = 50;
constexpr int kAreas = 20;
constexpr FtnAddress kUs{2, 240, 5810, 0};
constexpr FtnAddress kUplink{2, 240, 1, 0};    // sends everything
constexpr FtnAddress kDownlink{2, 240, 2, 0};  // gets the forwarded copies

std::string AreaTag(int a) { return "BENCH.AREA" + std::to_string(a); }

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a complete toss of the inbound must leave behind.
struct Expected {
  std::vector<std::set<std::string>> area_msgids = std::vector<std::set<std::string>>(kAreas);
  std::set<std::string> netmail_subjects;
  size_t unique_echomail = 0;
  size_t dupes = 0;
};

// Message i: every 100th is netmail to us; every 50th repeats message i - 40
// (i - 20 at the start)
// (its MSGID, subject, sender and area: a duplicate); the rest are new.
Expected MakeInbound(const std::string& dir, int n) {
  fs::create_directories(dir);
  Expected want;
  std::vector<SampleMessage> batch;
  for (int i = 0; i < n; ++i) {
    SampleMessage m;
    m.orig = kUplink;
    if (i % 100 == 99) {
      m.netmail = true;
      m.dest = kUs;
      m.to = "Sysop";
      m.from = "Netmail Sender";
      m.subject = "Netmail " + std::to_string(i);
      m.msgid = SampleMsgId(FtnAddress{2, 241, 10, 0}, static_cast<uint32_t>(i));
      want.netmail_subjects.insert(m.subject);
      for (int l = 0; l < 6; ++l) m.body.push_back("Netmail line " + std::to_string(l));
    } else {
      const bool dupe = i % 50 == 24;
      const int same = dupe ? i - (i >= 40 ? 40 : 20) : i;
      const int area = same % kAreas;
      m.area = AreaTag(area);
      m.subject = "Re: Thema " + std::to_string(same % 331);
      m.from = "Absender " + std::to_string(same % 97);
      m.orig = FtnAddress{2, 241, static_cast<uint16_t>(10 + same % 7), 0};
      m.msgid = SampleMsgId(m.orig, static_cast<uint32_t>(same));
      if (dupe) {
        ++want.dupes;
      } else {
        want.area_msgids[static_cast<size_t>(area)].insert(m.msgid);
        ++want.unique_echomail;
      }
      for (int l = 0; l < 12; ++l) {
        m.body.push_back("Zeile " + std::to_string(l) + " der Nachricht " + std::to_string(same) +
                         ", mit etwas Text, wie ihn Echos tragen.");
      }
      m.body.push_back("");
      m.body.push_back("--- GoldED+/LNX 1.1.5");
      m.body.push_back(" * Origin: Ein Knoten im Netz (" + ADDRTOADDRSTR(m.orig) + ")");
      m.seen_by = {"240/1 100 200 300 241/10 11 12 13 14 15 16",
                   "242/1 5 9 243/1 2 3"};
      m.path = {"241/" + std::to_string(m.orig.node) + " 240/1"};
      // The packed message comes from the uplink.
      m.orig = kUplink;
    }
    batch.push_back(std::move(m));
    if (static_cast<int>(batch.size()) == kPerPacket || i == n - 1) {
      if (WriteSamplePacket(dir, kUplink, kUs, "SECRET", batch).empty()) {
        std::fprintf(stderr, "packet not written in %s\n", dir.c_str());
        std::exit(1);
      }
      batch.clear();
    }
  }
  return want;
}

void CopyInbound(const std::string& from, const std::string& to) {
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) {
    fs::copy_file(e.path(), fs::path(to) / e.path().filename());
  }
}

// --- the two setups -------------------------------------------------------

void MakeZelmorSetup(const std::string& cfg, bool forward) {
  for (const char* d : {"in", "out", "work", "bases", "netmail"}) fs::create_directories(cfg + d);
  WriteText(cfg + "zelmor.ini",
            "[ZLMAKA]\nMainAka=2:240/5810\n[ZLMPATH]\nWorkPath=" + cfg + "work/\nInBound=" +
                cfg + "in/\nOutBound=" + cfg + "out/\n[NETMAILFOLDER]\nBaseTyp=N\nPath=" + cfg +
                "netmail/\n[ZLMFLAGS]\nCRCDupeCheck=1\nPathDupeCheck=1\nLoglevel=0\n"
                "[ZLMLIMITS]\nMinDiskSpace=0\nMaxFilesOpen=200\nMaxPktSize=0\n");
  WriteText(cfg + "zlmlink.ini",
            "[2:240/1]\nsysop=Eins\npktpwd=SECRET\nCheckPktPWD=1\nlevel=100\ngroup=A\n\n"
            "[2:240/2]\nsysop=Zwei\npktpwd=SECRET\nCheckPktPWD=1\nlevel=100\ngroup=A\n\n");
  std::string areas = "[BADMAIL]\nBasetyp=J\nTyp=B\nPath=" + cfg + "bases/bad\n\n" +
                      "[DUPES]\nBasetyp=J\nTyp=D\nPath=" + cfg + "bases/dupes\n\n";
  for (int a = 0; a < kAreas; ++a) {
    areas += "[" + AreaTag(a) + "]\nBasetyp=J\nTyp=E\nGroup=A\nMainaka=2:240/5810\nFlags=96\n"
             "Path=" + cfg + "bases/area" + std::to_string(a) +
             (forward ? "\nLinkcount=2\nLink=2:240/1\nLink=2:240/2\n\n"
                      : "\nLinkcount=1\nLink=2:240/1\n\n");
  }
  WriteText(cfg + "zlmarea.ini", areas);
}

void MakeCrashmailSetup(const std::string& dir, bool forward) {
  for (const char* d : {"in", "out", "tmp", "pktcreate", "packets", "bases", "netmail"}) {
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
                      "AREA \"BAD\" 2:240/5810 JAM \"" + dir + "bases/bad\"\n";
  for (int a = 0; a < kAreas; ++a) {
    prefs += "AREA \"" + AreaTag(a) + "\" 2:240/5810 JAM \"" + dir + "bases/area" +
             std::to_string(a) + "\"\nEXPORT %2:240/1" + (forward ? " 2:240/2" : "") + "\n";
  }
  WriteText(dir + "prefs", prefs);
}

// --- checking what was stored ---------------------------------------------

std::set<std::string> JamMsgIds(const std::string& path, size_t* count) {
  std::set<std::string> ids;
  *count = 0;
  std::unique_ptr<MsgBase> base = OpenMsgBase('J', path, 0);
  if (base == nullptr) return ids;
  MEMMSG msg;
  for (base->SeekMsg(1); base->MsgFound(); base->NextMsg()) {
    if (base->ReadMsg(&msg) != 0) continue;
    ++*count;
    ids.insert(msg.GetKludge("\x01MSGID:"));
  }
  (void)CloseMsgBase(base);
  return ids;
}

std::string Trim(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  return s.substr(i);
}

// Echomails addressed to the downlink in every packet under dir (the
// forwarded copies): their MSGIDs.
size_t ForwardedCopies(const std::string& dir, std::multiset<std::string>* ids) {
  size_t packets = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.file_size() < 60) continue;
    const std::string p = ReadText(e.path().string());
    auto u16 = [&](size_t at) {
      return static_cast<uint16_t>(static_cast<uint8_t>(p[at]) | (static_cast<uint8_t>(p[at + 1]) << 8));
    };
    if (u16(18) != 2 || u16(2) != kDownlink.node || u16(22) != kDownlink.net) continue;
    ++packets;
    size_t at = 58;
    while (at + 34 <= p.size() && u16(at) == 2) {
      at += 34;
      for (int field = 0; field < 3 && at < p.size(); ++field) {  // to, from, subject
        size_t nul = p.find('\0', at);
        at = nul == std::string::npos ? p.size() : nul + 1;
      }
      size_t end = p.find('\0', at);
      if (end == std::string::npos) end = p.size();
      const std::string text = p.substr(at, end - at);
      at = end + 1;
      size_t id = text.find("\x01MSGID:");
      if (text.compare(0, 5, "AREA:") == 0 && id != std::string::npos) {
        size_t stop = text.find('\r', id);
        ids->insert(Trim(text.substr(id + 7, stop - id - 7)));
      }
    }
  }
  return packets;
}

// Empty when the toss stored and forwarded everything; else what is missing.
std::string Verify(const std::string& bases, const std::string& netmail,
                   const std::vector<std::string>& outbound, bool forward, const Expected& want) {
  std::ostringstream bad;
  for (int a = 0; a < kAreas; ++a) {
    size_t count = 0;
    std::set<std::string> got = JamMsgIds(bases + "area" + std::to_string(a), &count);
    if (got != want.area_msgids[static_cast<size_t>(a)] ||
        count != want.area_msgids[static_cast<size_t>(a)].size()) {
      bad << " area" << a << ": " << count << " stored, " << want.area_msgids[static_cast<size_t>(a)].size()
          << " expected;";
    }
  }
  std::set<std::string> subjects;
  size_t files = 0;
  std::unique_ptr<MsgBase> net = OpenMsgBase('N', netmail, 0);
  if (net != nullptr) {
    MEMMSG msg;
    for (net->SeekMsg(1); net->MsgFound(); net->NextMsg()) {
      // The tosser's own notices to the sysop are not counted.
      if (net->ReadMsg(&msg) == 0 && msg.header().Subject.rfind("Netmail ", 0) == 0) {
        ++files;
        subjects.insert(msg.header().Subject);
      }
    }
    (void)CloseMsgBase(net);
  }
  if (subjects != want.netmail_subjects || files != want.netmail_subjects.size()) {
    bad << " netmail: " << files << " stored, " << want.netmail_subjects.size() << " expected;";
  }
  if (forward) {
    std::multiset<std::string> ids;
    size_t packets = 0;
    for (const std::string& d : outbound) packets += ForwardedCopies(d, &ids);
    std::multiset<std::string> all;
    for (const auto& area : want.area_msgids) all.insert(area.begin(), area.end());
    if (ids != all) {
      bad << " forwarded: " << ids.size() << " copies in " << packets << " packets, "
          << all.size() << " expected;";
    }
  }
  return bad.str();
}

// --- running --------------------------------------------------------------

struct Run {
  double seconds = 0;
  double max_rss_mb = 0;
  int exit_code = -1;
};

std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

// Runs the program through a fresh launcher (this program with --launch):
// a child forked from the launcher starts small, so its peak memory is the
// tosser's own and not that of a copy of this process.
Run RunChild(const std::vector<std::string>& argv, const std::string& zelmor,
             const std::string& out_file) {
  Run f;
  const std::string rss_file = out_file + ".rss";
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (!zelmor.empty()) setenv("ZELMOR", zelmor.c_str(), 1);
    if (std::freopen(out_file.c_str(), "w", stdout) == nullptr) _exit(126);
    if (std::freopen(out_file.c_str(), "a", stderr) == nullptr) _exit(126);
    std::vector<std::string> launch = {SelfPath(), "--launch", rss_file};
    launch.insert(launch.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (const std::string& a : launch) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.max_rss_mb = std::atol(ReadText(rss_file).c_str()) / 1024.0;
  f.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return f;
}

// The launcher: runs argv, writes its peak memory (kB) into rss_file and
// ends with its exit code.
int Launch(const std::string& rss_file, char** argv) {
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  WriteText(rss_file, std::to_string(usage.ru_maxrss));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// The total of the "total" line of strace -c.
long StraceCalls(const std::string& file) {
  std::istringstream in(ReadText(file));
  std::string line;
  long total = -1;
  while (std::getline(in, line)) {
    if (line.find("total") == std::string::npos) continue;
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    // "100.00  secs  usecs/call  calls  [errors]  total"
    if (w.size() >= 4) total = std::atol(w[3].c_str());
  }
  return total;
}

struct Tosser {
  std::string name;
  std::string program;
};

struct Setup {
  std::string dir;  // with '/'
  std::vector<std::string> command;
  std::string zelmor;  // ZELMOR for zlm
  std::string bases, netmail;
  std::vector<std::string> outbound;
};

Setup Prepare(const Tosser& t, const std::string& root, const std::string& inbound, bool forward,
              const std::string& label) {
  Setup s;
  s.dir = root + "/" + t.name + "-" + label + "/";
  fs::remove_all(s.dir);
  if (t.name == "zlm") {
    MakeZelmorSetup(s.dir, forward);
    s.zelmor = s.dir;
    // Compiles the configuration caches and the language file: not timed.
    (void)RunChild({t.program, "nothing"}, s.zelmor, s.dir + "first.txt");
    s.command = {t.program, "toss"};
    s.netmail = s.dir + "netmail/";
  } else {
    MakeCrashmailSetup(s.dir, forward);
    s.command = {t.program, "SETTINGS", s.dir + "prefs", "TOSS"};
    s.netmail = s.dir + "netmail/";
  }
  s.bases = s.dir + "bases/";
  s.outbound = {s.dir + "out"};
  if (t.name != "zlm") s.outbound.push_back(s.dir + "packets");
  if (t.name == "zlm") s.outbound.push_back(s.dir + "work");
  CopyInbound(inbound, s.dir + "in");
  return s;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Row {
  std::string tosser;
  double seconds = 0, rss = 0, calls_per_msg = -1;
  bool verified = true;
};

int Elf64(const std::string& program) {
  std::string path = program;
  if (program.find('/') == std::string::npos) {
    FILE* p = popen(("command -v " + program).c_str(), "r");
    char buf[512] = {};
    if (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) path = Trim(buf);
    if (p != nullptr) pclose(p);
  }
  const std::string head = ReadText(fs::weakly_canonical(path).string()).substr(0, 5);
  return head.size() == 5 && head.compare(1, 3, "ELF") == 0 ? (head[4] == 2 ? 64 : 32) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string(argv[1]) == "--launch") return Launch(argv[2], argv + 3);
  // The read-back opens crashmail's bases too; what our reader says about
  // their header counters is no part of the table.
  LogHook = [](int16_t, std::string_view, uint16_t) {};
  std::vector<int> sizes = {10000, 100000};
  int runs = 3;
  bool strace = true, keep = false;
  int strace_max = 10000;  // crashmail runs many times slower under strace
  std::string crashmail = "crashmail";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--sizes" && i + 1 < argc) {
      sizes.clear();
      std::istringstream in(argv[++i]);
      for (std::string n; std::getline(in, n, ',');) sizes.push_back(std::atoi(n.c_str()));
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--crashmail" && i + 1 < argc) {
      crashmail = argv[++i];
    } else if (a == "--strace-max" && i + 1 < argc) {
      strace_max = std::atoi(argv[++i]);
    } else if (a == "--no-strace") {
      strace = false;
    } else if (a == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr,
                   "usage: toss_bench [--sizes 10000,100000] [--runs 3] [--crashmail PATH] "
                   "[--strace-max N] [--no-strace] [--keep]\n");
      return 1;
    }
  }
  const std::string self = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
  const std::vector<Tosser> tossers = {{"zlm", self + "zlm"}, {"crashmail", crashmail}};
  if (Elf64(crashmail) != 64) {
    std::printf("warning: %s is not a 64-bit build; compare against crashmail's amd64 build\n",
                crashmail.c_str());
  }
  if (strace && std::system("command -v strace >/dev/null 2>&1") != 0) {
    std::printf("strace not installed: no system call counts\n");
    strace = false;
  }
  std::string tmpl = (fs::temp_directory_path() / "zltossbenchXXXXXX").string();
  const std::string root = mkdtemp(tmpl.data());
  std::printf("%-9s %7s %-7s %9s %10s %8s %9s %8s\n", "tosser", "msgs", "forward", "median s",
              "msgs/s", "peak MB", "calls/msg", "ratio");
  std::map<std::string, double> per_msg;  // tosser/forward/size -> seconds per message
  for (int n : sizes) {
    const std::string inbound = root + "/inbound" + std::to_string(n);
    const Expected want = MakeInbound(inbound, n);
    for (bool forward : {false, true}) {
      std::vector<Row> rows(tossers.size());
      std::vector<std::vector<double>> times(tossers.size());
      for (int r = 0; r < runs; ++r) {
        for (size_t t = 0; t < tossers.size(); ++t) {
          const std::string label = std::to_string(n) + (forward ? "f" : "") + "-" + std::to_string(r);
          Setup s = Prepare(tossers[t], root, inbound, forward, label);
          Run run = RunChild(s.command, s.zelmor, s.dir + "out.txt");
          const std::string missing = Verify(s.bases, s.netmail, s.outbound, forward, want);
          rows[t].tosser = tossers[t].name;
          rows[t].rss = std::max(rows[t].rss, run.max_rss_mb);
          if (!missing.empty() || run.exit_code < 0) {
            std::printf("  %s run %d not counted (exit %d):%s\n", tossers[t].name.c_str(), r,
                        run.exit_code, missing.c_str());
            rows[t].verified = false;
          } else {
            times[t].push_back(run.seconds);
          }
          if (!keep) fs::remove_all(s.dir);
        }
      }
      if (strace && n <= strace_max) {
        for (size_t t = 0; t < tossers.size(); ++t) {
          const std::string label = std::to_string(n) + (forward ? "f" : "") + "-strace";
          Setup s = Prepare(tossers[t], root, inbound, forward, label);
          std::vector<std::string> cmd = {"strace", "-f", "-c", "-o", s.dir + "strace.txt"};
          cmd.insert(cmd.end(), s.command.begin(), s.command.end());
          (void)RunChild(cmd, s.zelmor, s.dir + "out.txt");
          const long calls = StraceCalls(s.dir + "strace.txt");
          if (calls > 0) rows[t].calls_per_msg = static_cast<double>(calls) / n;
          if (!keep) fs::remove_all(s.dir);
        }
      }
      for (size_t t = 0; t < tossers.size(); ++t) {
        rows[t].seconds = Median(times[t]);
        per_msg[tossers[t].name + (forward ? "f" : "") + std::to_string(n)] = rows[t].seconds / n;
      }
      for (size_t t = 0; t < tossers.size(); ++t) {
        const Row& row = rows[t];
        const double ratio = row.seconds > 0 ? rows[1].seconds / row.seconds : 0;
        std::printf("%-9s %7d %-7s %9.2f %10.0f %8.1f %9.1f %7.2fx%s\n", row.tosser.c_str(), n,
                    forward ? "yes" : "no", row.seconds, row.seconds > 0 ? n / row.seconds : 0,
                    row.rss, row.calls_per_msg, ratio,
                    row.verified ? "" : "  (some runs not counted)");
      }
    }
  }
  if (sizes.size() >= 2) {
    const std::string lo = std::to_string(sizes.front()), hi = std::to_string(sizes.back());
    for (const char* f : {"", "f"}) {
      const double a = per_msg["zlm" + std::string(f) + lo], b = per_msg["zlm" + std::string(f) + hi];
      if (a > 0) {
        std::printf("zlm cost per message at %s against %s%s: %.2fx\n", hi.c_str(), lo.c_str(),
                    *f ? " (forwarding)" : "", b / a);
      }
    }
  }
  std::error_code ec;
  if (!keep) fs::remove_all(root, ec);
  else std::printf("kept %s\n", root.c_str());
  return 0;
}
