/*
 * Loads a text file whole and splits it into lines, and replaces a file by way of a temporary one
 * beside it. Each function carries one running error code through its steps, where 0 means success
 * and the first failure is the one reported. They share no state.
 */
#include "config/text_file.h"

#include <sys/stat.h>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/path_map.h"

using zelmor::platform::File;
using zelmor::platform::OpenMode;

bool ReadTextLines(std::string_view stored_path, std::vector<std::string>* lines,
                   int* error) {
  lines->clear();
  File file;
  int err = file.Open(stored_path, OpenMode::kReadOnly);
  std::string text;
  if (err == 0) {
    char buf[8192];
    size_t done = 0;
    while ((err = file.Read(buf, sizeof buf, &done)) == 0 && done > 0) {
      text.append(buf, done);
    }
    (void)file.Close();
  }
  if (error != nullptr) *error = err;
  if (err != 0) return false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Only one CR goes: "a\r\n\r\nb" gives "a", "" and "b", and a newline at the very end adds no
    // empty line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 255) line.resize(255);
    lines->push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

int WriteFileAtomic(std::string_view stored_path, std::string_view content,
                    unsigned mode) {
  zelmor::platform::MappedPath target = zelmor::platform::MapPath(stored_path);
  if (target.error != 0) return target.error;
  struct stat st {};
  if (stat(target.native.c_str(), &st) == 0) mode = st.st_mode & 07777;
  std::string tmp = target.native + ".tmp";
  File file;
  int err = file.Open(tmp, OpenMode::kCreate, mode);
  if (err == 0) err = file.Write(content.data(), content.size());
  if (err == 0) err = file.Flush();
  int close_err = file.Close();
  if (err == 0) err = close_err;
  if (err == 0) {
    // The umask can narrow the mode given at creation, so it is set again before the rename puts
    // the file in place.
    chmod(tmp.c_str(), mode);
    err = zelmor::platform::RenameFile(tmp, target.native);
  }
  if (err != 0) (void)zelmor::platform::EraseFile(tmp);
  return err;
}
