// Packing of JAM, Squish and one-file-per-message bases.
//
// Last-read files renumbered here:
//   JAM ".jlr": 16-byte records
//     0  u32  UserCRC
//     4  u32  UserID
//     8  u32  LastReadMsg   (renumbered)
//    12  u32  HighReadMsg   (renumbered)
//   Squish ".sql": one u32 per user, the last message read; values above 0
//   are renumbered, 0 stays 0.

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "config/area.h"
#include "config/console_text.h"
#include "msgstore/byte_codec.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_base.h"
#include "msgstore/msg_factory.h"
#include "msgstore/reply_linker.h"
#include "platform/dir_scan.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/path_map.h"
#include "tools/message_base_cleaner.h"

namespace plat = zelmor::platform;

namespace {

// Shrinks a message base by dropping old messages and renumbering the rest from the front. JAM and
// Squish bases are copied message by message into a scratch base in the same directory, checked,
// and then swapped in by renames; a directory of single message files is erased and renamed in
// place. The copy fills renumber_, which the last-read update then uses to translate the stored
// pointers, so the table has to be cleared before each area and filled before that update. Any
// failure on the copying path ends with the scratch files erased and the renames already made
// undone as far as possible.
constexpr size_t kJamLastReadSize = 16;
constexpr size_t kSquishLastReadSize = 4;
// UpdateLastRead reads a record into an array of four words, so a larger record size would need a
// larger array there.
static_assert(kJamLastReadSize == 4 * sizeof(uint32_t));

// Both names are fixed per directory, not per area. Areas in one directory share them, so they can
// only be packed one after the other.
constexpr const char* kTempName = "zlm_tmp";
constexpr const char* kBackupName = "zlm_bak";

// The files of a kind in swap order; the last one is the last-read file.
std::vector<std::string> BaseExtensions(char base_type) {
  // Anything other than 'J' is taken as Squish, so callers check the type first. PurgeAndRebuild
  // relies on the last-read file being last and takes it with back().
  if (base_type == 'J') return {"jdt", "jdx", "jhr", "jlr"};
  return {"sqd", "sqi", "sql"};
}

std::string WithExt(const std::string& base, const std::string& ext) { return base + "." + ext; }

// The native name of a stored one: the existing file whatever its case,
// else the name as written.
std::string Native(const std::string& stored) { return plat::MapPath(stored).native; }

// An empty file is a success with empty data. A read that returns fewer bytes than the size asked
// for fails, and data must not be used then.
bool ReadWholeFile(const std::string& stored, std::vector<std::byte>* data) {
  plat::File f;
  if (f.Open(stored, plat::OpenMode::kReadOnly) != plat::kDosOk) return false;
  int64_t size = 0;
  bool ok = f.Size(&size) == plat::kDosOk && size >= 0;
  if (ok) {
    data->resize(static_cast<size_t>(size));
    size_t done = 0;
    ok = data->empty() ||
         (f.ReadAt(0, data->data(), data->size(), &done) == plat::kDosOk && done == data->size());
  }
  (void)f.Close();
  return ok;
}

bool WriteWholeFile(const std::string& stored, const std::vector<std::byte>& data) {
  plat::File f;
  if (f.Open(stored, plat::OpenMode::kCreate) != plat::kDosOk) return false;
  bool ok = data.empty() || f.Write(data.data(), data.size()) == plat::kDosOk;
  // The call stands on the left of && so that flush and close run even after an earlier error,
  // while ok stays false. A failed write leaves a partial file behind for the caller to erase.
  ok = f.Flush() == plat::kDosOk && ok;
  ok = f.Close() == plat::kDosOk && ok;
  return ok;
}

// Writes the low byte first: 0x00000102 is stored as 02 01 00 00. The caller makes sure that four
// bytes exist at that position.
void PutU32At(std::vector<std::byte>& data, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
}

// Renames back what a swap moved; best effort, each step logged on failure.
void UndoMoves(const std::vector<std::pair<std::string, std::string>>& moves) {
  // Goes backwards because a new file may occupy the name an old one had: the new file has to
  // leave before the old one can return.
  for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
    if (plat::RenameNoReplace(it->second, it->first) != plat::kDosOk) {
      LogHook(-1, "Fehler: " + it->second + " nicht zurueck nach " + it->first, 4);
    }
  }
}

}  // namespace

// Joins consecutive numbers with the same shift into one step. Old 5, 6 and 9 becoming 1, 2 and 3
// give the steps 5 to 6 with -4 and 9 to 9 with -6. Calls must come in ascending order of
// old_number, since MapMsgNumber does a binary search over the steps.
void RenumberTable::AddRenumberStep(int32_t old_number, int32_t new_number) {
  const int32_t d = new_number - old_number;
  if (!steps_.empty() && steps_.back().difference == d &&
      steps_.back().last_old + 1 == old_number) {
    steps_.back().last_old = old_number;
    return;
  }
  steps_.push_back(RenumberStep{old_number, old_number, d});
}

// A pointer onto a purged message stays on the kept one before it: moving
// it onto a later message would mark unread mail as read.
int32_t RenumberTable::MapMsgNumber(int32_t n) const {
  // Zero and negative values mean nothing read. With the steps 5 to 6 (-4) and 9 to 9 (-6), 4 lies
  // before the first kept message and gives 0, 7 is cut back to 6 and gives 2, and 9 or anything
  // above it gives 3.
  if (n <= 0) return 0;
  auto after = std::upper_bound(steps_.begin(), steps_.end(), n,
                                [](int32_t v, const RenumberStep& s) { return v < s.old_number; });
  if (after == steps_.begin()) return 0;
  const RenumberStep& s = *(after - 1);
  // Added in 64 bits, so a large number plus a difference cannot overflow.
  const int64_t r = static_cast<int64_t>(std::min(n, s.last_old)) + s.difference;
  return r <= 0 ? 0 : static_cast<int32_t>(r);
}

// Starts at `first`, so messages below it are purged simply by not being copied. A read or write
// error stops the copy and returns false; the caller then discards the new base and the old one
// stays as it was.
bool MessageBaseCleaner::CopyKeptMessages(Area* area, int32_t first, MsgBase& from, MsgBase& to,
                                          uint32_t* written) {
  const AreaRecord& r = area->record();
  // A message written on the limit day itself is dropped. With Daysold 30 one dated 30 days ago
  // goes and one dated 29 days ago stays.
  const DayNumber limit = r.Daysold > 0 ? TODAY() - r.Daysold : 0;
  const bool link = TestCleanerCommand(CleanerCommand::kLink) && links_ != nullptr;
  MEMMSG msg;
  for (from.SeekMsg(static_cast<uint32_t>(first)); from.MsgFound(); from.NextMsg()) {
    const uint32_t old_number = from.GetCurrentMsgNum();
    if (from.ReadMsg(&msg) != 0) {
      LogHook(-1, "Lesefehler in " + area->GetAreaName() + " Msg " + std::to_string(old_number) +
                      ", Base bleibt unveraendert", 4);
      return false;
    }
    // A message already marked as deleted is left out whatever its age. It gets no renumber step,
    // so a pointer to it falls back to the kept message before it.
    if ((msg.header().Attributes & MsgFlags::Deleted) != 0) {
      WriteConsoleText("-");
      continue;
    }
    if (r.Daysold > 0) {
      const DateTimeRec& dt = msg.header().DateWritten;
      if (DMYTODATE(dt.day, dt.month, dt.year) <= limit) continue;
    }
    // The stored links hold numbers of the old base and would point to the wrong messages after
    // renumbering. They are built again below when linking is switched on, otherwise they stay 0.
    msg.SetFirstReply(0);
    msg.SetReplyTo(0);
    if (to.WriteMsg(&msg) != 0) {
      LogHook(-1, "Schreibfehler in " + area->GetAreaName() + " (Status " +
                      std::to_string(to.status()) + "), Base bleibt unveraendert", 4);
      return false;
    }
    ++*written;
    // Must be asked right after the write, while the message just written is the current one of
    // the new base.
    const int32_t new_number = static_cast<int32_t>(to.GetCurrentMsgNum());
    renumber_.AddRenumberStep(static_cast<int32_t>(old_number), new_number);
    if (link) (void)links_->AddByReplyKludge(&msg, new_number);
  }
  // Linking waits until the copy is complete, as both ends of a link need their new numbers. The
  // links go into the scratch base, before the swap.
  if (link) {
    links_->LinkByReplyKludge();
    links_->WriteLinks(to);
  }
  return true;
}

// Returns true only when the new set is in place. Types other than JAM and Squish, and types not
// enabled, are refused before anything is touched.
bool MessageBaseCleaner::PurgeAndRebuild(Area* area, int32_t first) {
  if (area == nullptr) return false;
  const AreaRecord& r = area->record();
  if ((r.Basetyp != 'J' || !jam_) && (r.Basetyp != 'S' || !squish_)) return false;
  if (links_ != nullptr) links_->FreeAll();
  // Steps left from the area packed before would translate the pointers of this one wrongly.
  renumber_.Clear();
  const std::string base_path = area->GetBasePath();
  // Scratch and backup files go beside the base, because a rename cannot cross file systems.
  const std::string dir = NormalizeDirectory(JUSTPATHNAME(r.Path));
  const std::string temp_path = dir + kTempName;
  for (const std::string& ext : BaseExtensions(r.Basetyp)) {
    // A backup left behind may be the only copy of an old base file, so the area is not packed
    // until someone has dealt with it. Scratch files are mere copies and can be erased.
    if (plat::PathExists(WithExt(dir + kBackupName, ext))) {
      LogHook(-1, "Fehler: " + dir + kBackupName + " von einem abgebrochenen Lauf vorhanden, " +
                      area->GetAreaName() + " nicht gepackt", 4);
      return false;
    }
    // Our own scratch files of an earlier, unfinished run.
    (void)plat::EraseFile(WithExt(temp_path, ext));
  }
  std::unique_ptr<MsgBase> old_base = OpenMsgBase(r.Basetyp, base_path, r.Nr);
  if (old_base == nullptr) return false;
  std::unique_ptr<MsgBase> new_base = CreateMsgBase(r.Basetyp, temp_path);
  if (new_base == nullptr) {
    (void)CloseMsgBase(old_base);
    return false;
  }
  if (new_base->Create(0, 0) != 0) {
    (void)CloseMsgBase(new_base);
    (void)CloseMsgBase(old_base);
    LogHook(-1, "Fehler: " + temp_path + " nicht erstellt, " + area->GetAreaName() +
                    " nicht gepackt", 4);
    for (const std::string& ext : BaseExtensions(r.Basetyp)) {
      (void)plat::EraseFile(WithExt(temp_path, ext));
    }
    return false;
  }
  // The new base is given its final name here, although its files carry the scratch name until the
  // swap.
  new_base->SetBaseName(base_path);
  if (r.Daysold > 0) {
    LogHook(3, "  l\x94sche per Datum " + area->GetAreaName(), 2);
  } else {
    // The count is the distance in numbers: with a lowest number of 1 and `first` at 4 it is 3.
    LogHook(3, "  loesche " + std::to_string(first - static_cast<int32_t>(old_base->GetLowMsgNum())) +
                   " Msgs in " + area->GetAreaName(), 2);
  }
  LogHook(2, "  pack/renumber.. " + base_path, 4);
  uint32_t written = 0;
  bool ok = CopyKeptMessages(area, first, *old_base, *new_base, &written);
  // Closing can be where a write error shows up, so its result counts. Both bases are closed
  // before the files are read back and renamed.
  ok = CloseMsgBase(new_base) && ok;
  (void)CloseMsgBase(old_base);
  if (ok) {
    // The copy must hold every message written, read back from its files.
    std::unique_ptr<MsgBase> check = OpenMsgBase(r.Basetyp, temp_path, 0);
    // Compares against the count kept while copying, not the size of the old base, since purged
    // messages are meant to be absent.
    ok = check != nullptr && check->GetMsgCount() == written;
    (void)CloseMsgBase(check);
    if (!ok) LogHook(-1, "Fehler: " + temp_path + " unvollstaendig, Base bleibt unveraendert", 4);
  }
  const std::vector<std::string> exts = BaseExtensions(r.Basetyp);
  // The new pointers are written to the scratch set, not into the live file, so that they change
  // over in the same swap as the messages they refer to. Each step runs only if the one before
  // succeeded.
  ok = ok && UpdateLastRead(r.Basetyp, WithExt(base_path, exts.back()),
                            WithExt(temp_path, exts.back()));
  ok = ok && ReplaceBaseFiles(r.Basetyp, temp_path, base_path);
  if (!ok) {
    // After a failed swap the undo has moved the new files back to their scratch names, so this
    // also catches those.
    for (const std::string& ext : exts) (void)plat::EraseFile(WithExt(temp_path, ext));
  }
  return ok;
}

bool MessageBaseCleaner::UpdateLastRead(char base_type, const std::string& from,
                                        const std::string& to) {
  // No last-read file means there are no pointers to translate, which is not an error.
  if (!FileExists(from)) return true;
  LogHook(3, " update Lastread", 4);
  std::vector<std::byte> data;
  if (!ReadWholeFile(from, &data)) {
    LogHook(-1, "Fehler beim Lesen " + from, 4);
    return false;
  }
  // For a JAM file of 40 bytes the resize below keeps 32, that is two whole records.
  const size_t size = base_type == 'J' ? kJamLastReadSize : kSquishLastReadSize;
  // A partial record at the end is a short read: the copy ends there.
  data.resize(data.size() / size * size);
  for (size_t at = 0; at < data.size(); at += size) {
    ByteReader in(std::span<const std::byte>(data).subspan(at, size));
    uint32_t v[4] = {};
    for (size_t i = 0; i < size / 4; ++i) (void)in.ReadU32(&v[i]);
    // Only the two message numbers are replaced; the user fields at offsets 0 and 4 keep the bytes
    // that were read.
    if (base_type == 'J') {
      PutU32At(data, at + 8, static_cast<uint32_t>(renumber_.MapMsgNumber(static_cast<int32_t>(v[2]))));
      PutU32At(data, at + 12, static_cast<uint32_t>(renumber_.MapMsgNumber(static_cast<int32_t>(v[3]))));
    } else if (static_cast<int32_t>(v[0]) > 0) {
      // A Squish value that is zero, or negative when taken as signed, is left as it stands. In a
      // JAM record MapMsgNumber turns such a value into 0.
      PutU32At(data, at, static_cast<uint32_t>(renumber_.MapMsgNumber(static_cast<int32_t>(v[0]))));
    }
  }
  if (!WriteWholeFile(to, data)) {
    LogHook(-1, "Fehler beim Schreiben " + to, 4);
    return false;
  }
  return true;
}

// Swaps in two passes: the old files move to the backup name, then the scratch files take their
// places. Both passes record their renames in one list, so a failure at any point can be rolled
// back from there.
bool MessageBaseCleaner::ReplaceBaseFiles(char base_type, const std::string& temp_path,
                                          const std::string& base_path) {
  LogHook(3, base_type == 'J' ? "  replace JAM-Areafiles" : "  replace Squish-Areafiles", 2);
  const std::string backup = NormalizeDirectory(JUSTPATHNAME(temp_path)) + kBackupName;
  std::vector<std::pair<std::string, std::string>> moves;  // (from, to), native
  std::vector<std::string> backups;
  const std::vector<std::string> exts = BaseExtensions(base_type);
  // The old files step aside first; nothing is erased before the new set
  // is complete under the old names.
  for (const std::string& ext : exts) {
    const std::string old_file = WithExt(base_path, ext);
    // A file of the set may be missing, such as a last-read file nobody has needed yet. It then
    // has no entry in moves, and the second pass makes up its name.
    if (!plat::PathExists(old_file)) continue;
    const std::string from = Native(old_file);
    const std::string to = Native(WithExt(backup, ext));
    if (plat::RenameNoReplace(from, to) != plat::kDosOk) {
      LogHook(-1, "Fehler: " + from + " nicht umbenannt, Base bleibt unveraendert", 4);
      UndoMoves(moves);
      return false;
    }
    moves.emplace_back(from, to);
    backups.push_back(to);
  }
  for (const std::string& ext : exts) {
    const std::string from = Native(WithExt(temp_path, ext));
    if (!plat::PathExists(from)) continue;
    // The old file's own spelling when there was one.
    std::string to;
    // Finds the old file by its backup name to get back its exact spelling: if AREA.JDT went to
    // zlm_bak.jdt, the new file becomes AREA.JDT again and not area.jdt.
    for (const auto& m : moves) {
      if (m.second == Native(WithExt(backup, ext))) to = m.first;
    }
    if (to.empty()) to = Native(WithExt(base_path, ext));
    if (plat::RenameNoReplace(from, to) != plat::kDosOk) {
      LogHook(-1, "Fehler: " + to + " nicht ersetzt, alte Base wiederhergestellt", 4);
      UndoMoves(moves);
      return false;
    }
    moves.emplace_back(from, to);
  }
  // Reached only when the whole new set is in place. A backup that cannot be erased does not undo
  // the pack, but it makes PurgeAndRebuild refuse this directory next time.
  for (const std::string& b : backups) (void)plat::EraseFile(b);
  return true;
}

// Works on the live files without a scratch copy, so an error in the middle leaves the earlier
// files already erased or renamed, and the result is false. With `first` at 1 or below there is
// nothing to purge and it also returns false.
bool MessageBaseCleaner::PackMsgDirectory(Area* area, int32_t first) {
  if (!msg_ || area == nullptr || first <= 1 || area->record().Basetyp != 'N') return false;
  const std::string path = NormalizeDirectory(area->GetBasePath());
  LogHook(3, "loesche " + std::to_string(first) + " Msgs in " + area->GetAreaName(), 2);
  LogHook(2, "pack/renumber.. " + area->GetBasePath(), 2);
  std::unique_ptr<MsgBase> base = OpenMsgBase('N', area->GetBasePath(), area->record().Nr);
  if (base == nullptr) return false;
  // Read before the renames, as the pointer has to be compared with the old numbers.
  const uint32_t old_last_read = base->GetLastRead(0);
  // The numbered files in ascending order: each file is then renamed to a
  // number not above its own, never onto a file still to be handled.
  std::vector<std::pair<int32_t, std::string>> files;
  plat::ScanResult scan = plat::ScanDirectory(path + "*.MSG", plat::kAttrReadOnly | plat::kAttrArchive);
  for (const plat::DirEntry& e : scan.entries) {
    const std::string stem = e.name.substr(0, e.name.size() - 4);
    int32_t n = 0;
    // Takes only names made of digits. At most nine of them keep the value within 32 bits, and 0
    // is not a message number. Other files are neither erased nor renamed.
    const bool numeric = !stem.empty() && stem.size() <= 9 &&
                         std::all_of(stem.begin(), stem.end(),
                                     [](char c) { return c >= '0' && c <= '9'; }) &&
                         STR2LONG(stem, n) && n > 0;
    if (numeric) files.emplace_back(n, e.name);
  }
  // Sorts by value and not by name, so 9 comes before 10.
  std::sort(files.begin(), files.end());
  int32_t next = 1;
  uint32_t new_last_read = 0;
  bool ok = true;
  for (const auto& [n, name] : files) {
    // With `first` at 4 and the files 1, 2, 5 and 7, the first two are erased, 5 becomes 1 and 7
    // becomes 2. A last-read pointer of 6 then ends on 1, the new number of 5.
    if (n < first) {
      if (!EraseFile(path + name)) ok = false;
      continue;
    }
    const std::string target = std::to_string(next) + ".msg";
    // A file already at its number keeps its name as spelled.
    bool renamed = n == next;
    if (!renamed) {
      // Does not overwrite: if 1.msg could not be erased above, the file meant to take that number
      // keeps its old name and the error is logged.
      renamed = plat::RenameNoReplace(Native(path + name), Native(path + target)) == plat::kDosOk;
    }
    if (!renamed) {
      LogHook(-1, "Fehler: " + path + name + " nicht umbenannt", 4);
      ok = false;
    } else if (static_cast<uint32_t>(n) <= old_last_read) {
      // The last kept message at or below the pointer: never a later one.
      new_last_read = static_cast<uint32_t>(next);
    }
    // Counts on even after a failed rename, so the next file does not try the same number again
    // and the sequence keeps a gap.
    ++next;
  }
  // A pointer of 0 stays 0. Otherwise it becomes the new number found above, or 0 when no kept
  // message lies at or below it.
  if (old_last_read != 0 && new_last_read != old_last_read) base->SetLastRead(0, new_last_read);
  base.reset();
  return ok;
}
