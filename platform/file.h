#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// An open file with DOS-style results. Every call returns a DOS error
// number (0 = success). Paths are stored (DOS or Linux) paths; they are
// mapped with MapPath.
//
// Sharing modes of DOS are not emulated: Linux has none. Other programs see
// our updates guarded by byte-range locks, which use open-file-description
// locks (F_OFD_SETLK), so two File objects of one process exclude each
// other just as two processes do.

namespace zelmor::platform {

enum class OpenMode {
  kReadOnly,         // existing file, read only
  kReadWrite,        // existing file, read and write
  kCreate,           // create or truncate, read and write
  kCreateExclusive,  // create a new file; kDosFileExists when present
  kOpenOrCreate,     // open existing read/write, else create it
};

class File {
 public:
  File() = default;
  ~File();  // closes; errors on this path are lost, call Close() to see them
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // permissions apply only when the file is created (0600 for secrets).
  [[nodiscard]] int Open(std::string_view stored_path, OpenMode mode, unsigned permissions = 0644);
  [[nodiscard]] int Close();
  bool is_open() const { return fd_ >= 0; }
  const std::string& native_path() const { return native_; }

  // Reads up to count bytes at the current position; *done gets the number
  // read (less than count at the end of the file, which is no error).
  [[nodiscard]] int Read(void* buffer, size_t count, size_t* done);
  // Writes all count bytes; a short write is kDosDiskFull.
  [[nodiscard]] int Write(const void* buffer, size_t count);
  // Positioned forms; they leave the current position alone.
  [[nodiscard]] int ReadAt(int64_t offset, void* buffer, size_t count, size_t* done);
  [[nodiscard]] int WriteAt(int64_t offset, const void* buffer, size_t count);

  [[nodiscard]] int Seek(int64_t offset);  // from the start
  [[nodiscard]] int SeekEnd();
  [[nodiscard]] int Tell(int64_t* position) const;
  [[nodiscard]] int Size(int64_t* size) const;
  // Size, inode and link count of the open file: a count of 0 means the
  // name was removed or replaced by another file meanwhile.
  [[nodiscard]] int Identity(int64_t* size, uint64_t* inode, uint64_t* links) const;
  [[nodiscard]] int Truncate(int64_t size);  // cut (or extend) to size
  [[nodiscard]] int Flush();                 // commit to disk, stays open

  // Byte-range locks; kDosLockViolation when another handle (this process
  // or another) holds an overlapping lock. Never waits.
  [[nodiscard]] int Lock(int64_t offset, int64_t length);
  [[nodiscard]] int Unlock(int64_t offset, int64_t length);

  // File times as seconds since 1970.
  [[nodiscard]] int GetTime(int64_t* mtime) const;
  [[nodiscard]] int SetTime(int64_t mtime);

 private:
  int fd_ = -1;
  std::string native_;
};

}  // namespace zelmor::platform
