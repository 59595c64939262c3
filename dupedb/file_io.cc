/*
 * Reads a file whole into memory and replaces a file by way of a temporary one beside it. Both
 * paths hold their descriptor in a small owner that closes it on early returns. Replacement runs
 * in a fixed order: write, set mode, sync, close, rename; a failed step skips the later ones
 * except the close, and removes the temporary file.
 */
#include "dupedb/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  // Closes now, reporting the result (a late write error shows here).
  [[nodiscard]] bool Close() {
    const int fd = fd_;
    // Cleared first so the destructor cannot close the same number again.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::span<const std::byte> data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure, or the loop could spin; a short write of 60 out of 100 bytes resumes
    // at offset 60.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// "a/b" gives "a", "/b" gives "/", and "b" gives ".".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

FileLoad ReadWholeFile(const std::string& path, std::vector<std::byte>* data) {
  data->clear();
  // Non-blocking, so that a FIFO in the file's place cannot hang the open.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    return errno == ENOENT || errno == ENOTDIR ? FileLoad::kMissing : FileLoad::kUnreadable;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return FileLoad::kUnreadable;
  }
  // Only a size hint: the loop reads to the actual end even if the file grows or shrinks
  // meanwhile.
  data->reserve(static_cast<size_t>(st.st_size));
  std::byte chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileLoad::kUnreadable;
    if (n == 0) break;
    data->insert(data->end(), chunk, chunk + n);
  }
  return FileLoad::kRead;
}

bool ReplaceFile(const std::string& path, std::span<const std::byte> data) {
  const std::string tmp = path + ".tmp";
  mode_t mode = 0644;
  struct stat old {};
  const bool had_old = ::stat(path.c_str(), &old) == 0;
  if (had_old) mode = old.st_mode & 07777;
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode));
  if (fd.get() < 0) return false;
  bool ok = WriteAll(fd.get(), data);
  // The umask may have trimmed the mode at open, and a leftover temporary file keeps its own.
  if (ok && had_old) ok = ::fchmod(fd.get(), mode) == 0;
  if (ok) ok = ::fsync(fd.get()) == 0;
  if (!fd.Close()) ok = false;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable; the data is safe either way.
  Fd dir(::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The result is ignored because the rename has happened, and false would mean path is untouched.
  if (dir.get() >= 0) ::fsync(dir.get());
  return true;
}
