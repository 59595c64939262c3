/*
 * Serves reads and writes of a file from one buffer, which at any time is either a read window or
 * a run of waiting writes; writing_ tells which. base_ is the file offset of the buffer's first
 * byte in both roles, and the logical position is counted from it. Reading and seeking first flush
 * waiting writes, and writing first drops the read window. Results are DOS error codes, with the
 * end of the file reported through counts and flags rather than as an error.
 */
#include "msgstore/pkt_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_error.h"

using zelmor::platform::kDosOk;

int PktStream::Open(std::string_view path, zelmor::platform::OpenMode mode) {
  base_ = 0;
  rpos_ = rlen_ = wlen_ = 0;
  writing_ = false;
  int err = file_.Open(path, mode);
  if (err != kDosOk) return err;
  return file_.Size(&file_size_);
}

int PktStream::Close() {
  // A failed flush doesn't keep the file from being closed; its error wins over one from the
  // close.
  int err = file_.is_open() ? Flush() : kDosOk;
  if (file_.is_open()) {
    int close_err = file_.Close();
    if (err == kDosOk) err = close_err;
  }
  return err;
}

int64_t PktStream::size() const {
  // Counts waiting bytes too: with 100 bytes in the file and base_ at 90, 5 waiting bytes leave
  // the size at 100, 20 make it 110.
  int64_t end = writing_ ? base_ + static_cast<int64_t>(wlen_) : 0;
  return std::max(file_size_, end);
}

int PktStream::Refill(bool* eof) {
  // Steps over the whole old window, so call this only when rpos_ has reached rlen_; unread bytes
  // would be skipped.
  base_ += static_cast<int64_t>(rlen_);
  rpos_ = rlen_ = 0;
  size_t done = 0;
  int err = file_.ReadAt(base_, buf_.get(), buf_size_, &done);
  if (err != kDosOk) return err;
  rlen_ = done;
  *eof = done == 0;
  return kDosOk;
}

int PktStream::Read(void* out, size_t count, size_t* got) {
  *got = 0;
  if (writing_) {
    int err = FlushWrites();
    if (err != kDosOk) return err;
  }
  auto* dst = static_cast<std::byte*>(out);
  while (*got < count) {
    if (rpos_ == rlen_) {
      bool eof = false;
      int err = Refill(&eof);
      if (err != kDosOk) return err;
      if (eof) break;
    }
    size_t n = std::min(count - *got, rlen_ - rpos_);
    std::memcpy(dst + *got, buf_.get() + rpos_, n);
    rpos_ += n;
    *got += n;
  }
  return kDosOk;
}

int PktStream::ReadUntilNul(char* out, size_t max, size_t* got, bool* nul) {
  *got = 0;
  *nul = false;
  if (writing_) {
    int err = FlushWrites();
    if (err != kDosOk) return err;
  }
  // When max bytes come before the NUL, the loop ends with *nul false and the NUL still unread;
  // the next call then returns 0 bytes and *nul true.
  while (*got < max) {
    if (rpos_ == rlen_) {
      bool eof = false;
      int err = Refill(&eof);
      if (err != kDosOk) return err;
      if (eof) return kDosOk;
    }
    size_t n = std::min(max - *got, rlen_ - rpos_);
    const auto* src = reinterpret_cast<const char*>(buf_.get() + rpos_);
    const void* hit = std::memchr(src, 0, n);
    size_t take = hit ? static_cast<size_t>(static_cast<const char*>(hit) - src) : n;
    std::memcpy(out + *got, src, take);
    *got += take;
    rpos_ += take;
    if (hit) {
      ++rpos_;
      *nul = true;
      return kDosOk;
    }
  }
  return kDosOk;
}

int PktStream::SkipPastNul(size_t* skipped, bool* nul) {
  *skipped = 0;
  *nul = false;
  char scratch[4096];
  for (;;) {
    size_t got = 0;
    int err = ReadUntilNul(scratch, sizeof scratch, &got, nul);
    *skipped += got;
    // A full scratch buffer without a NUL means the string goes on; a short one means the file
    // ended.
    if (err != kDosOk || *nul || got < sizeof scratch) return err;
  }
}

int PktStream::Write(const void* data, size_t count) {
  if (!writing_) {
    // The window usually reaches beyond what the caller has consumed. With base_ 0, 8192 bytes
    // loaded and 58 read, writing has to start at 58.
    base_ += static_cast<int64_t>(rpos_);
    rpos_ = rlen_ = wlen_ = 0;
    writing_ = true;
  }
  const auto* src = static_cast<const std::byte*>(data);
  while (count > 0) {
    if (wlen_ == buf_size_) {
      int err = FlushWrites();
      if (err != kDosOk) return err;
      writing_ = true;  // the flush ends the write run; this write goes on
    }
    size_t n = std::min(count, buf_size_ - wlen_);
    std::memcpy(buf_.get() + wlen_, src, n);
    wlen_ += n;
    src += n;
    count -= n;
  }
  return kDosOk;
}

int PktStream::FlushWrites() {
  if (!writing_) return kDosOk;
  int err = wlen_ > 0 ? file_.WriteAt(base_, buf_.get(), wlen_) : kDosOk;
  if (err != kDosOk) {
    // The bytes are lost; the caller reports a write error.
    wlen_ = 0;
    writing_ = false;
    return err;
  }
  // rlen_ has been 0 since the write run began, so a following read refills from this new base_.
  base_ += static_cast<int64_t>(wlen_);
  file_size_ = std::max(file_size_, base_);
  wlen_ = 0;
  writing_ = false;
  return kDosOk;
}

int PktStream::Seek(int64_t position) {
  int err = FlushWrites();
  if (err != kDosOk) return err;
  // A position just behind the window counts as inside: rpos_ then equals rlen_ and the next read
  // refills from there.
  if (position >= base_ && position <= base_ + static_cast<int64_t>(rlen_)) {
    rpos_ = static_cast<size_t>(position - base_);
    return kDosOk;
  }
  base_ = position;
  rpos_ = rlen_ = 0;
  return kDosOk;
}

int PktStream::Flush() { return FlushWrites(); }
