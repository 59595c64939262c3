// End-to-end runs of the real zlm program on temporary configuration
// directories: exit code, screen output, log lines and the lock file.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/toss_test_support.h"
#include "msgstore/msg_factory.h"
#include "msgstore/pkt_base.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

struct Result {
  int exit_code = -1;
  std::string out;
};

// A program directory with its own copy of zlm, the two libraries and the
// language source, and a configuration directory beside it.
class ZlmSetup {
 public:
  ZlmSetup() {
    std::string tmpl = (fs::temp_directory_path() / "zlmtestXXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    bin_ = root_ + "/bin/";
    cfg_ = root_ + "/cfg/";
    fs::create_directories(bin_);
    fs::create_directories(cfg_ + "work");
    const std::string built = std::string(ZELMOR_BINARY_DIR) + "/bin/";
    for (const char* f : {"zlm", "libzllib.so", "libzlmlib.so"}) {
      fs::copy_file(built + f, bin_ + f);
    }
    fs::permissions(bin_ + "zlm", fs::perms::owner_all);
    fs::copy_file(std::string(ZELMOR_SOURCE_DIR) + "/examples/zlmlng.cfg",
                  bin_ + "zlmlng.cfg");
    std::unique_ptr<MsgBase> net =
        OpenOrCreateMsgBase('J', cfg_ + "netmail/netmail", 0);
    netmail_ok_ = net != nullptr;
    (void)CloseMsgBase(net);
    // No links and no areas yet: empty lists, compiled at the first start.
    WriteFile(cfg_ + "zlmlink.ini", "; no links\r\n");
    WriteFile(cfg_ + "zlmarea.ini", "; no areas\r\n");
    WriteIni("");
  }
  ~ZlmSetup() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A working zelmor.ini plus extra lines.
  void WriteIni(const std::string& extra) {
    WriteFile(cfg_ + "zelmor.ini",
              "[ZLMAKA]\nMainAka=2:240/5810\n"
              "[ZLMPATH]\nWorkPath=" + cfg_ + "work/\n"
              "[NETMAILFOLDER]\nBaseTyp=J\nPath=" + cfg_ + "netmail/netmail\n"
              "[ZLMFLAGS]\nMULTILINE=1\n" + extra);
  }

  pid_t Spawn(const std::vector<std::string>& args, int out_fd) const {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string var = *e;
      if (var.rfind("ZELMOR=", 0) == 0) continue;
      if (!path_.empty() && var.rfind("PATH=", 0) == 0) continue;
      if (var.rfind("LC_ALL=", 0) == 0) continue;
      env.push_back(var);
    }
    env.push_back("ZELMOR=" + cfg_);
    env.push_back("LC_ALL=C");  // console lines as the CP437 bytes they are
    if (!path_.empty()) env.push_back("PATH=" + path_);
    pid_t pid = fork();
    if (pid == 0) {
      int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
      dup2(out_fd, 1);
      dup2(out_fd, 2);
      std::vector<char*> argv{const_cast<char*>("zlm")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (std::string& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve((bin_ + "zlm").c_str(), argv.data(), envp.data());
      _exit(127);
    }
    return pid;
  }

  Result Run(const std::vector<std::string>& args) const {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = Spawn(args, fds[1]);
    close(fds[1]);
    Result r;
    r.out = Drain(fds[0]);
    close(fds[0]);
    r.exit_code = Wait(pid);
    return r;
  }

  static std::string Drain(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }

  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

  // The PATH the program is started with; empty: the test's own.
  void set_path(const std::string& path) { path_ = path; }

  std::string Log() const { return ReadFile(cfg_ + "ZELMOR.LOG"); }
  bool LockExists() const { return fs::exists(cfg_ + "zelmor.bsy"); }
  const std::string& cfg() const { return cfg_; }
  const std::string& bin() const { return bin_; }
  bool netmail_ok() const { return netmail_ok_; }

 private:
  std::string root_, bin_, cfg_, path_;
  bool netmail_ok_ = false;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// Positions of the parts in the text, in the order given; npos when absent.
std::vector<size_t> Positions(const std::string& text,
                              const std::vector<std::string>& parts) {
  std::vector<size_t> out;
  for (const std::string& p : parts) out.push_back(text.find(p));
  return out;
}

bool Ascending(const std::vector<size_t>& positions) {
  for (size_t i = 0; i < positions.size(); ++i) {
    if (positions[i] == std::string::npos) return false;
    if (i > 0 && positions[i] < positions[i - 1]) return false;
  }
  return true;
}

// The area manager's pass over the netmail folder (MGR writes no event line).
const std::string kMgrScan = "Areamgr: Scan Netmailfolder";

// The BEFEHL event of a command, a whole line.
std::string Befehl(const std::string& command) { return "BEFEHL    > " + command + "\r\n"; }

// The figures line at the end of every TOSS.
const std::string kTossEnd = "STATISTIK > imported ";

// The debug line of a ZIP that found nothing to pack.
const std::string kNothingToPack = "  Nothing to pack";

TEST(ZlmTest, UsageWithoutParametersOrWithQuestionMark) {
  ZlmSetup z;
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"?"},
                           std::vector<std::string>{"/?", "toss"}}) {
    Result r = z.Run(args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("Mailprozessor (Fido kompatible)"), std::string::npos);
    EXPECT_NE(r.out.find("Mehrfachparameter zul\x84ssig"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(z.cfg() + "ZELMOR.LOG"));
  // Only the first parameter is looked at.
  Result r = z.Run({"toss", "?"});
  EXPECT_EQ(r.out.find("Mailprozessor (Fido kompatible)"), std::string::npos);
  const std::string log = z.Log();
  EXPECT_TRUE(Ascending(Positions(log, {Befehl("TOSS"), kTossEnd, "ENDE"}))) << log;
}

TEST(ZlmTest, StartAndShutdownWriteBeginAndEndAndReleaseTheLock) {
  ZlmSetup z;
  ASSERT_TRUE(z.netmail_ok());
  Result r = z.Run({"nothing"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Zelmor v2.50 DPMI"), std::string::npos);
  std::string log = z.Log();
  EXPECT_EQ(log.rfind("> " + std::string(68, '-') + "\r\nBEGIN     > ", 0), 0u) << log;
  EXPECT_NE(log.find(", Zelmor 2.50 DPMI\r\n"), std::string::npos);
  // Detail 2: on the screen, not in the file at LogLevel 0.
  EXPECT_NE(r.out.find("compile zlmlng.cfg"), std::string::npos);
  EXPECT_EQ(log.find("compile zlmlng.cfg"), std::string::npos);
  EXPECT_NE(log.find("ENDE      > "), std::string::npos);
  EXPECT_NE(log.find(", Zelmor 2.50\r\n"), std::string::npos);
  EXPECT_EQ(log.find("BEFEHL"), std::string::npos);
  EXPECT_FALSE(z.LockExists());
  EXPECT_TRUE(fs::exists(z.bin() + "zlmlng.zlm"));

  // The second run finds the compiled texts up to date; COMPILE forces it.
  r = z.Run({"nothing"});
  EXPECT_EQ(r.out.find("compile zlmlng.cfg"), std::string::npos);
  r = z.Run({"compile"});
  EXPECT_EQ(Count(r.out, "compile zlmlng.cfg"), 1u);  // forced, though up to date
  EXPECT_EQ(Count(z.Log(), "ENDE      > "), 3u);
}

// An empty packet that TOSSII takes from the work directory.
void LocalTossPacket(const ZlmSetup& z) {
  PktBase pkt;
  std::string name;
  ASSERT_EQ(pkt.CreateNewPkt(name, 3, z.cfg() + "work/", FtnAddress{2, 240, 5810, 0},
                             FtnAddress{2, 240, 5810, 0}, ""),
            0);
  ASSERT_EQ(pkt.Close(), 0);
  fs::rename(name, z.cfg() + "work/localpkt.001");
}

TEST(ZlmTest, CommandsRunInTheFixedOrder) {
  ZlmSetup z;
  z.Run({"pack", "toss", "toss"});
  std::string log = z.Log();
  EXPECT_TRUE(Ascending(Positions(log, {Befehl("UNZIP"), Befehl("TOSS"), kTossEnd,
                                        Befehl("PACK"), Befehl("ZIP"), "ENDE"})))
      << log;
  EXPECT_EQ(Count(log, Befehl("TOSS")), 1u);
  EXPECT_EQ(Count(log, kTossEnd), 1u);
  EXPECT_EQ(Count(log, Befehl("ZIP")), 1u);

  ZlmSetup a;
  LocalTossPacket(a);
  a.Run({"auto"});
  log = a.Log();
  EXPECT_TRUE(Ascending(Positions(
      log, {Befehl("UNZIP"), Befehl("TOSS"), kTossEnd, Befehl("SCAN"), kMgrScan,
            Befehl("PACK"), Befehl("ZIP"), Befehl("IMPORT"), Befehl("TOSSII"), "ENDE"})))
      << log;
  EXPECT_EQ(Count(log, kMgrScan), 1u);
  // NOTIFY would complain about its missing address, RELINK log its pass.
  for (const char* absent : {"Nodenummer", "Relink Areas"}) {
    EXPECT_EQ(log.find(absent), std::string::npos) << absent;
  }
  // SAYERR, BAD and CLEAN leave these lines when they run.
  const std::vector<std::string> own_lines = {"ZLMSAYERR Ende", Befehl("BAD"),
                                              "> Packe Outbound"};
  ZlmSetup b;
  b.Run({"clean", "bad", "sayerr"});
  const std::string control = b.Log();
  EXPECT_TRUE(Ascending(Positions(control, own_lines))) << control;
  for (const std::string& line : own_lines) {
    EXPECT_EQ(log.find(line), std::string::npos) << line;
  }
}

TEST(ZlmTest, NoZipSwitch) {
  // With NoZip, toss still writes the ZIP event but packs nothing.
  ZlmSetup z;
  z.Run({"toss", "-NoZip", "-debug"});
  std::string log = z.Log();
  EXPECT_TRUE(Ascending(Positions(log, {kTossEnd, Befehl("ZIP"), "ENDE"}))) << log;
  EXPECT_EQ(log.find(kNothingToPack), std::string::npos) << log;

  // Without it the same run packs after the ZIP event.
  ZlmSetup x;
  x.Run({"toss", "-debug"});
  log = x.Log();
  EXPECT_TRUE(Ascending(Positions(log, {Befehl("ZIP"), kNothingToPack, "ENDE"}))) << log;

  // With NoZip the word ZIP packs at once, before every other command.
  ZlmSetup y;
  y.Run({"unzip", "zip", "/nozip", "/debug"});
  log = y.Log();
  EXPECT_TRUE(Ascending(Positions(log, {kNothingToPack, Befehl("UNZIP"), "ENDE"}))) << log;
  EXPECT_EQ(Count(log, kNothingToPack), 1u);
  EXPECT_EQ(log.find(Befehl("ZIP")), std::string::npos) << log;
}

TEST(ZlmTest, DebugSwitchLogsParametersAndExitCode) {
  ZlmSetup z;
  Result r = z.Run({"nothing", "-debug"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(z.Log().find("COMMENT   > Command Line Parameter: nothing -debug "),
            std::string::npos);
  EXPECT_NE(z.Log().find("Check Path Setup = OK"), std::string::npos);
  EXPECT_NE(r.out.find("Exit with errorlevel 0"), std::string::npos);
}

TEST(ZlmTest, FirstRunOfADayAddsTheDailyStatisticsLast) {
  ZlmSetup z;
  WriteFile(z.cfg() + "ZELMOR.LOG", "old\r\n");
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = time(nullptr) - 86400 * 2;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  utimensat(AT_FDCWD, (z.cfg() + "ZELMOR.LOG").c_str(), times, 0);
  z.Run({"clean"});
  std::string log = z.Log();
  EXPECT_EQ(log.rfind("old\r\n", 0), 0u);
  // CLEAN first, then the statistics, which clean the outbound once more.
  const std::string clean = "> Packe Outbound";
  const std::string stats = "> Tages-Statistik der Areas";
  EXPECT_EQ(Count(log, clean), 2u) << log;
  EXPECT_TRUE(Ascending(Positions(log, {clean, stats, "ENDE"}))) << log;
  EXPECT_LT(log.rfind(clean), log.find(stats)) << log;
  z.Run({"clean"});
  log = z.Log();
  EXPECT_EQ(Count(log, stats), 1u) << log;
  EXPECT_EQ(Count(log, clean), 3u) << log;
}

// Without "zlmzip.ini" each start searches the archivers anew and logs
// every one it misses, writing nothing; with the example's file it
// searches none, logs none and leaves the file as it was.
TEST(ZlmTest, PackerFileIsReadWhenPresentAndNeverWrittenByTheDefaults) {
  ZlmSetup z;
  const std::string example = ReadFile(std::string(ZELMOR_SOURCE_DIR) + "/examples/zlmzip.ini");
  ASSERT_FALSE(example.empty());
  // A PATH without archivers: the defaults are searched only when a kind is
  // used, so runs that pack nothing look for none and report none missing.
  fs::create_directories(z.cfg() + "nobin");
  z.set_path(z.cfg() + "nobin");
  z.Run({"nothing"});
  z.Run({"nothing"});
  EXPECT_FALSE(fs::exists(z.cfg() + "zlmzip.ini"));
  EXPECT_EQ(Count(z.Log(), " nicht gefunden\r\n"), 0u) << z.Log();
  EXPECT_EQ(Count(z.Log(), "ENDE      > "), 2u) << z.Log();

  // With the example's file no search runs, even on that PATH.
  ZlmSetup y;
  fs::create_directories(y.cfg() + "nobin");
  y.set_path(y.cfg() + "nobin");
  WriteFile(y.cfg() + "zlmzip.ini", example);
  y.Run({"nothing"});
  y.Run({"nothing"});
  const std::string log = y.Log();
  EXPECT_EQ(log.find("Packer "), std::string::npos) << log;
  EXPECT_EQ(Count(log, "ENDE      > "), 2u);
  EXPECT_EQ(ReadFile(y.cfg() + "zlmzip.ini"), example);
}

TEST(ZlmTest, LockHeldByAnotherLine) {
  ZlmSetup z;
  WriteFile(z.cfg() + "zelmor.bsy", "");
  struct stat before {};
  stat((z.cfg() + "zelmor.bsy").c_str(), &before);
  Result r = z.Run({"toss"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Zelmor auf einer anderen Line aufgerufen"), std::string::npos);
  EXPECT_FALSE(fs::exists(z.cfg() + "ZELMOR.LOG"));  // no BEGIN, no ENDE
  struct stat after {};
  ASSERT_EQ(stat((z.cfg() + "zelmor.bsy").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);

  // A lock of three hours ago is removed; that start still fails.
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = time(nullptr) - 3 * 3600 - 60;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  utimensat(AT_FDCWD, (z.cfg() + "zelmor.bsy").c_str(), times, 0);
  r = z.Run({"toss"});
  EXPECT_NE(r.out.find("Zelmor auf einer anderen Line aufgerufen"), std::string::npos);
  EXPECT_FALSE(z.LockExists());
  r = z.Run({"toss"});
  EXPECT_NE(z.Log().find("ENDE"), std::string::npos);
}

// Starts zlm with a stdout pipe that it cannot write into once it is full,
// so that it stays inside its run (holding the lock) until the pipe is
// drained.
class BlockedZlm {
 public:
  explicit BlockedZlm(const ZlmSetup& z) {
    EXPECT_EQ(pipe(fds_), 0);
    pid_ = z.Spawn({"toss", "-debug"}, fds_[1]);
    close(fds_[1]);
    // The banner comes before the start-up; fill the pipe right after it.
    char c = 0;
    while (read(fds_[0], &c, 1) == 1 && c != '\n') {
    }
    int writer = open(("/proc/self/fd/" + std::to_string(fds_[0])).c_str(),
                      O_WRONLY | O_NONBLOCK);
    std::string block(4096, 'x');
    while (write(writer, block.data(), block.size()) > 0) {
    }
    close(writer);
  }
  ~BlockedZlm() {
    if (fds_[0] >= 0) Finish();
  }
  // True once the lock file exists while the process still runs.
  bool WaitForLock(const ZlmSetup& z) {
    for (int i = 0; i < 500; ++i) {
      if (z.LockExists()) return waitpid(pid_, nullptr, WNOHANG) == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  pid_t pid() const { return pid_; }
  int Finish() {
    ZlmSetup::Drain(fds_[0]);
    close(fds_[0]);
    fds_[0] = -1;
    return ZlmSetup::Wait(pid_);
  }

 private:
  int fds_[2] = {-1, -1};
  pid_t pid_ = -1;
};

TEST(ZlmTest, TwoProcessesAtOnceUnderMultiline) {
  ZlmSetup z;
  BlockedZlm first(z);
  ASSERT_TRUE(first.WaitForLock(z)) << "the first zlm did not stay in its run";
  Result second = z.Run({"toss"});
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_NE(second.out.find("Zelmor auf einer anderen Line aufgerufen"),
            std::string::npos);
  EXPECT_TRUE(z.LockExists());  // the second never touches the first's lock
  EXPECT_EQ(first.Finish(), 0);
  EXPECT_FALSE(z.LockExists());
  std::string log = z.Log();
  EXPECT_EQ(Count(log, "BEGIN     > "), 1u);
  EXPECT_EQ(Count(log, "ENDE      > "), 1u);
}

TEST(ZlmTest, ConsoleBreakEndsWith255AndReleasesTheLock) {
  ZlmSetup z;
  BlockedZlm run(z);
  ASSERT_TRUE(run.WaitForLock(z));
  kill(run.pid(), SIGINT);
  EXPECT_EQ(run.Finish(), 255);
  EXPECT_FALSE(z.LockExists());
  EXPECT_EQ(z.Log().find("ENDE"), std::string::npos);
}

struct BadStart {
  const char* name;
  void (*prepare)(ZlmSetup&);
  std::vector<std::string> log_lines;  // CP437 texts expected in the log
};

TEST(ZlmTest, FailedStartsEndWithZeroAndNoEndLine) {
  const BadStart cases[] = {
      {"missing zelmor.ini",
       [](ZlmSetup& z) { fs::remove(z.cfg() + "zelmor.ini"); },
       {"ERROR     > Netmail-Folder kann nicht ge\x94" "ffnet werden -> ",
        "ERROR     > Fehler bei Initialisierung aufgetreten"}},
      {"missing work directory",
       [](ZlmSetup& z) { fs::remove_all(z.cfg() + "work"); },
       {"ERROR     > Work-Verzeichnis existiert nicht -> ",
        "ERROR     > Fehler bei Initialisierung aufgetreten"}},
      {"directories clash",
       [](ZlmSetup& z) {
         WriteFile(z.cfg() + "zelmor.ini",
                   "[ZLMPATH]\nWorkPath=" + z.cfg() + "work/\nINBOUND=/x/in\n"
                   "OUTBOUND=/x/in/\n[NETMAILFOLDER]\nBaseTyp=J\nPath=" +
                       z.cfg() + "netmail/netmail\n");
       },
       {"ERROR     > Inbound identisch mit Outbound"}},
      {"missing language source",
       [](ZlmSetup& z) { fs::remove(z.bin() + "zlmlng.cfg"); },
       {"ERROR     > Sprachdatei ", "zlmlng.cfg nicht gefunden",
        "ERROR     > Programm abgebrochen"}},
  };
  for (const BadStart& c : cases) {
    ZlmSetup z;
    c.prepare(z);
    std::string ini_before = ReadFile(z.cfg() + "zelmor.ini");
    Result r = z.Run({"toss"});
    EXPECT_EQ(r.exit_code, 0) << c.name;
    std::string log = z.Log();
    for (const std::string& line : c.log_lines) {
      EXPECT_NE(log.find(line), std::string::npos) << c.name << "\n" << log;
    }
    EXPECT_EQ(log.find("ENDE"), std::string::npos) << c.name;
    EXPECT_EQ(log.find("BEFEHL"), std::string::npos) << c.name;
    EXPECT_FALSE(z.LockExists()) << c.name;
    EXPECT_EQ(ReadFile(z.cfg() + "zelmor.ini"), ini_before) << c.name;
  }
}

TEST(ZlmTest, BrokenFilesAreReportedAndLeftAlone) {
  ZlmSetup z;
  const std::string ini =
      "Stray=1\n"
      "[ZLMAKA]\nMainAka=2:240/5810\n"
      "[ZLMPATH]\nWorkPath=" + z.cfg() + "work/\n"
      "[NETMAILFOLDER]\nBaseTyp=J\nPath=" + z.cfg() + "netmail/netmail\n"
      "[ZLMLIMITS]\nMAXPKTSIZE=lots\n";
  WriteFile(z.cfg() + "zelmor.ini", ini);
  const std::string groups = "[G1]\nTag=A\nDesc=one\n[G2]\nTag=A\nDesc=two\n";
  WriteFile(z.cfg() + "zlmgroup.ini", groups);
  const std::string uplinks = "[U]\nZONE=none\nAKA=???\n[V]\n\x01\x02garbage\n";
  WriteFile(z.cfg() + "zlmuplnk.ini", uplinks);
  Result r = z.Run({"nothing"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("inifile error in "), std::string::npos) << r.out;
  std::string log = z.Log();
  EXPECT_NE(log.find("ERROR     > Doppelte Gruppe in ZLMGROUP.INI ->A"), std::string::npos);
  EXPECT_NE(log.find("ENDE      > "), std::string::npos) << log;
  EXPECT_EQ(ReadFile(z.cfg() + "zelmor.ini"), ini);
  EXPECT_EQ(ReadFile(z.cfg() + "zlmgroup.ini"), groups);
  EXPECT_EQ(ReadFile(z.cfg() + "zlmuplnk.ini"), uplinks);
}

TEST(ZlmTest, AnErrorReportOfAnEarlierRunBecomesASysopNote) {
  ZlmSetup z;
  ASSERT_TRUE(z.netmail_ok());
  const std::vector<std::string> lines = {
      "Runtime Error aufgetreten ", "Date        : 01.02.26", "Programm    : Zelmor 2.50",
      "ErrorCode   : 139", "Address     : $0000:$0010"};
  std::string report;
  for (const std::string& l : lines) report += l + "\r\n";
  WriteFile(z.cfg() + "zelmor.err", report);
  Result r = z.Run({"nothing"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(z.Log().find("ENDE      > "), std::string::npos);
  EXPECT_FALSE(fs::exists(z.cfg() + "zelmor.err"));
  std::vector<tosstest::Stored> mail = tosstest::ReadBase(z.cfg() + "netmail/netmail");
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].header.ToName, "Sysop");
  EXPECT_EQ(mail[0].header.Subject, "Sysopinfo von Zelmor ");
  EXPECT_TRUE(Ascending(Positions(mail[0].text, lines))) << mail[0].text;

  // Reported once: the next run posts nothing.
  z.Run({"nothing"});
  EXPECT_EQ(tosstest::ReadBase(z.cfg() + "netmail/netmail").size(), 1u);
}

}  // namespace
