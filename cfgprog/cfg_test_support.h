/*
 * Gives a test its own root with bin/ and cfg/, filled with a few areas and links, and removes it
 * when the fixture is destroyed. A test may rewrite the ini files, starts the copied program
 * through Run, and then checks the exit code and output or reads files back from the configuration
 * directory. The child learns that directory from the ZELMOR environment variable alone. The free
 * helpers read and write whole files and build binary records in a string.
 */
#pragma once

// A temporary configuration directory for ZLMCFG's tests, with a program
// directory holding copies of zlmcfg, the libraries and the language
// source.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/address.h"
#include "msgstore/msg_factory.h"

extern char** environ;

namespace cfgtest {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a caller cannot tell it from an empty
// file.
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

// Little-endian word v at b[at]; a length byte and the characters of s.
inline void Word(std::string& b, size_t at, uint16_t v) {
  // The string must already reach at + 2 bytes, since nothing here grows it. 0x1234 is stored as
  // 34 12.
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
inline void Pstr(std::string& b, size_t at, const std::string& s) {
  // One length byte limits s to 255 characters. Bytes behind the text keep their old values.
  b[at] = static_cast<char>(s.size());
  std::memcpy(&b[at + 1], s.data(), s.size());
}

// The address of text; a text that is none fails the test.
inline FtnAddress Addr(const char* text) {
  FtnAddress a{};
  EXPECT_TRUE(ADDRSTRTOADDR(text, a)) << text;
  return a;
}

struct Result {
  int exit_code = -1;
  std::string out;
};

class CfgSetup {
 public:
  CfgSetup() {
    std::string tmpl = (fs::temp_directory_path() / "zlmcfgtestXXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of tmpl.
    root_ = mkdtemp(tmpl.data());
    bin_ = root_ + "/bin/";
    cfg_ = root_ + "/cfg/";
    fs::create_directories(bin_);
    fs::create_directories(cfg_ + "work");
    const std::string built = std::string(ZELMOR_BINARY_DIR) + "/bin/";
    for (const char* f : {"zlmcfg", "libzllib.so", "libzlmlib.so"}) {
      fs::copy_file(built + f, bin_ + f);
    }
    fs::copy_file(std::string(ZELMOR_SOURCE_DIR) + "/examples/zlmlng.cfg", bin_ + "zlmlng.cfg");
    // Same path as the [NETMAILFOLDER] entry in WriteIni; change both together.
    std::unique_ptr<MsgBase> net = OpenOrCreateMsgBase('J', cfg_ + "netmail/netmail", 0);
    (void)CloseMsgBase(net);
    WriteIni("");
    WriteFile(cfg_ + "zlmarea.ini",
              "[FIDO.TEST]\nBasetyp=P\nTyp=E\nGroup=A\nMainaka=2:240/5810\nFlow=10\n"
              "Todayflow=3\nLinkcount=1\nLink=2:240/5\n\n"
              "[OTHER.ECHO]\nBasetyp=P\nTyp=E\nGroup=B\nMainaka=2:240/5810\nFlow=4\n"
              "Todayflow=0\nLinkcount=0\n\n"
              "[BADMAIL]\nBasetyp=P\nTyp=B\nGroup=A\nMainaka=2:240/5810\nFlow=7\nLinkcount=0\n");
    WriteFile(cfg_ + "zlmlink.ini",
              "[2:240/5]\nsysop=Hans Meier\ngroup=A\nflow=30\nflowkb=12\n\n"
              "[2:240/6]\nsysop=Eva Bauer mit einem sehr langen Namen\ngroup=B\nflow=9\n");
  }
  ~CfgSetup() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // A copy would delete the shared directory when destroyed.
  CfgSetup(const CfgSetup&) = delete;
  CfgSetup& operator=(const CfgSetup&) = delete;

  // Replaces the whole file. The extra text lands at the end of [ZLMFLAGS], so bare keys join that
  // section and others need their own header.
  void WriteIni(const std::string& extra) {
    WriteFile(cfg_ + "zelmor.ini",
              "[ZLMAKA]\nMainAka=2:240/5810\n"
              "[ZLMPATH]\nWorkPath=" +
                  cfg_ + "work/\nLogPath=" + cfg_ +
                  "\n"
                  "[NETMAILFOLDER]\nBaseTyp=J\nPath=" +
                  cfg_ +
                  "netmail/netmail\n"
                  "[ZLMFLAGS]\nMULTILINE=1\nKILLDUPES=1\n" +
                  extra);
  }

  // Runs the copied zlmcfg with stdin from /dev/null and stdout/stderr
  // into a pipe.
  Result Run(const std::vector<std::string>& args) const {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      // Dropping an inherited setting leaves the one appended below as the only ZELMOR entry.
      if (std::string(*e).rfind("ZELMOR=", 0) != 0) env.push_back(*e);
    }
    env.push_back("ZELMOR=" + cfg_);
    pid_t pid = fork();
    if (pid == 0) {
      int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      std::vector<char*> argv{const_cast<char*>("zlmcfg")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (std::string& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve((bin_ + "zlmcfg").c_str(), argv.data(), envp.data());
      // Reached only when execve fails. _exit skips the exit handlers and stream buffers inherited
      // from the test process.
      _exit(127);
    }
    // While the parent holds the write end, read would never see end of file. The output is
    // drained before waitpid, because a child blocked on a full pipe would never exit.
    close(fds[1]);
    Result r;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal maps above the exit code range of 0 to 255: signal 11 gives 1011.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return r;
  }

  std::string Log() const { return ReadFile(cfg_ + "ZELMOR.LOG"); }
  const std::string& cfg() const { return cfg_; }
  std::string Read(const std::string& name) const { return ReadFile(cfg_ + name); }

 private:
  std::string root_, bin_, cfg_;
};

}  // namespace cfgtest
