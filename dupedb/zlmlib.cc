#include "dupedb/zlmlib.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "baselib/crc32.h"
#include "baselib/dates.h"
#include "dupedb/dupe_database.h"
#include "dupedb/dupe_file.h"
#include "dupedb/file_io.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/path_map.h"

namespace {

constexpr int kVersion = 102;
constexpr size_t kMaxText = 255;
constexpr int32_t kDefaultAgeLimit = 1000;
constexpr int32_t kDefaultMaxKeys = 1000000;

constexpr int16_t kStatusOk = 0;
constexpr int16_t kStatusFormat = -1;
constexpr int16_t kStatusIncomplete = -2;
constexpr int16_t kStatusNoArea = -3;

struct LibraryState {
  int16_t status = kStatusOk;
  std::string status_text;
  DupeDatabase db;
  DayNumber today = TODAY();
  int32_t age_limit = kDefaultAgeLimit;
  int32_t max_keys = kDefaultMaxKeys;
  std::string file_name = "zlmdupe.zlm";
  // A file that exists but could not be read; it is never written over.
  std::string unreadable_file;
  // A file read with damage (with its status): it is kept under a free
  // ".bad" name before a new one takes its place.
  std::string damaged_file;
  int16_t damage_status = kStatusOk;
  std::string key;  // reused by every duplicate test
};

LibraryState& State() {
  static LibraryState state;
  return state;
}

// The state, and with it today's date, is made when the library loads.
[[maybe_unused]] const bool kStateMade = (State(), true);

std::string_view Cut(std::string_view s) { return s.substr(0, kMaxText); }

void SetStatus(int16_t status, std::string_view text) {
  LibraryState& st = State();
  st.status = status;
  st.status_text.assign(Cut(text));
}

void ClearStatus() {
  LibraryState& st = State();
  st.status = kStatusOk;
  st.status_text.clear();
}

void SetFileStatus(int16_t status) {
  const std::string& name = State().file_name;
  SetStatus(status, (status == kStatusFormat ? "Fileformat Error " : "File uncomplete ") + name);
}

void Crunch() {
  LibraryState& st = State();
  st.db.Crunch(st.today, st.age_limit, st.max_keys);
}

// The file's native name; empty when the stored name maps to nothing
// (an unmapped drive letter, say).
std::string NativeName() { return zelmor::platform::MapPath(State().file_name).native; }

void ReadData() {
  LibraryState& st = State();
  if (st.file_name.empty()) return;
  const std::string native = NativeName();
  std::vector<std::byte> data;
  st.damaged_file.clear();
  switch (native.empty() ? FileLoad::kMissing : ReadWholeFile(native, &data)) {
    case FileLoad::kMissing:
      st.unreadable_file.clear();
      return;
    case FileLoad::kUnreadable:
      st.unreadable_file = st.file_name;
      SetFileStatus(kStatusFormat);
      return;
    case FileLoad::kRead:
      st.unreadable_file.clear();
      break;
  }
  // Decoded aside, so that a file without a valid header changes nothing.
  DupeDatabase loaded;
  const DupeFileResult result = DecodeDupeFile(data, &loaded);
  if (result != DupeFileResult::kOk) {
    st.damaged_file = st.file_name;
    st.damage_status = result == DupeFileResult::kIncomplete ? kStatusIncomplete : kStatusFormat;
  }
  if (result == DupeFileResult::kBadHeader) {
    SetFileStatus(kStatusFormat);
    return;
  }
  st.db = std::move(loaded);
  // A damaged file is rewritten whole from what could be read.
  st.db.set_changed(result != DupeFileResult::kOk && !st.db.empty());
  if (result == DupeFileResult::kBadRecord) SetFileStatus(kStatusFormat);
  if (result == DupeFileResult::kIncomplete) SetFileStatus(kStatusIncomplete);
}

constexpr int kMaxBadNames = 100;  // ".bad", then ".b01" to ".b99"

// native with its extension replaced by the n-th name for a damaged file.
std::string BadName(const std::string& native, int n) {
  const size_t slash = native.rfind('/');
  const size_t dot = native.rfind('.');
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::string name = has_ext ? native.substr(0, dot) : native;
  if (n == 0) return name + ".bad";
  const char digits[] = {'.', 'b', static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10),
                         '\0'};
  return name + digits;
}

// Moves the damaged file aside under the first free name, never over an
// earlier one; empty when no name was free or the rename failed.
std::string KeepDamagedFile(const std::string& native) {
  for (int n = 0; n < kMaxBadNames; ++n) {
    const std::string target = BadName(native, n);
    const int err = zelmor::platform::RenameNoReplace(native, target);
    if (err == zelmor::platform::kDosOk) return target;
    if (err == zelmor::platform::kDosFileNotFound) return native;  // gone meanwhile
    if (err != zelmor::platform::kDosFileExists) return {};
  }
  return {};
}

void WriteData() {
  LibraryState& st = State();
  Crunch();
  if (!st.db.changed() || st.file_name.empty()) return;
  if (st.file_name == st.unreadable_file) {
    SetFileStatus(kStatusFormat);
    return;
  }
  const std::string native = NativeName();
  std::string kept;
  if (!native.empty() && st.file_name == st.damaged_file) {
    kept = KeepDamagedFile(native);
    if (kept.empty()) {
      // Without a copy of it the damaged file is not written over.
      SetStatus(st.damage_status,
                (st.damage_status == kStatusFormat ? "Fileformat Error " : "File uncomplete ") +
                    st.file_name + ", not saved: no free name for the damaged file");
      return;
    }
    st.damaged_file.clear();
  }
  if (native.empty() || !ReplaceFile(native, EncodeDupeFile(st.db))) {
    // The old file stays; the caller learns that nothing was saved.
    SetFileStatus(kStatusIncomplete);
    return;
  }
  st.db.set_changed(false);
  if (!kept.empty() && kept != native) {
    SetStatus(st.damage_status,
              (st.damage_status == kStatusFormat ? "Fileformat Error " : "File uncomplete ") +
                  st.file_name + ", damaged file kept as " + kept);
  }
}

void OutOfMemory() { SetStatus(kStatusNoArea, "internal error, CRC-Check, Area not found"); }

}  // namespace

void CRCINIT(std::string_view file_name) {
  ClearStatus();
  LibraryState& st = State();
  try {
    st.file_name.assign(file_name);
    if (st.db.empty() && !st.db.changed()) ReadData();
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

void CRCDONE() {
  ClearStatus();
  LibraryState& st = State();
  try {
    if (!st.db.empty() || st.db.changed()) WriteData();
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
  st.db.Clear();
}

bool DLLCRCDUPECHECK(std::string_view area_tag, std::string_view key_tail,
                     std::string_view key_head) {
  ClearStatus();
  const std::string_view tag = Cut(area_tag);
  const std::string_view head = Cut(key_head);
  const std::string_view tail =
      key_tail.substr(0, std::min(key_tail.size(), kMaxText - head.size()));
  if (tag.empty() || (head.empty() && tail.empty())) return false;
  LibraryState& st = State();
  try {
    st.key.assign(head).append(tail);
    return st.db.Check(static_cast<int32_t>(STRCRC(tag)), static_cast<int32_t>(STRCRC(st.key)),
                       st.today);
  } catch (const std::bad_alloc&) {
    OutOfMemory();
    return false;
  }
}

void CRCWRITEDATA() {
  ClearStatus();
  try {
    WriteData();
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

void CRCREADDATA() {
  ClearStatus();
  try {
    ReadData();
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

void CRCDELAREA(std::string_view area_tag) {
  ClearStatus();
  LibraryState& st = State();
  if (st.db.empty()) return;
  st.db.DeleteArea(static_cast<int32_t>(STRCRC(Cut(area_tag))));
}

int32_t CRCMEMCALC(uint8_t kind) {
  ClearStatus();
  const DupeDatabase& db = State().db;
  int64_t value = 0;
  switch (kind) {
    case 0:
    case 1:
      value = 20 * static_cast<int64_t>(db.areas().size()) + 76 * db.block_count();
      break;
    case 2:
      value = db.key_count();
      break;
    case 3:
      value = static_cast<int64_t>(db.areas().size());
      break;
    default:
      break;
  }
  return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

bool CRCCRUNCH() {
  ClearStatus();
  LibraryState& st = State();
  return st.db.Crunch(st.today, st.age_limit, st.max_keys);
}

void SETCRCAGELIMIT(int32_t days) {
  ClearStatus();
  if (days < 0) return;
  State().age_limit = days == 0 || days > kDefaultAgeLimit ? kDefaultAgeLimit : days;
}

void SETCRCMAXAREAMSGS(int32_t count) {
  ClearStatus();
  int32_t n = count;
  if (n <= 0 || n > kDefaultMaxKeys) {
    n = kDefaultMaxKeys;
  } else if (n < kKeysPerBlock) {
    n = kKeysPerBlock;
  }
  State().max_keys = n;
}

int16_t GETCRCSTATUS() { return State().status; }

std::string GETCRCSTATUSTEXT() {
  const LibraryState& st = State();
  return st.status != kStatusOk ? st.status_text : std::string();
}

extern "C" int ZLMGETDLLVERSION() { return kVersion; }
