// Packing of the Hudson message base: the surplus messages of each board
// are marked deleted in place, then the whole base is rewritten without
// them and swapped in.
//
// Last-read file renumbered here, "lastread.bbs":
//   400-byte records, one per user
//   0  u16[200]  last message read, entry b - 1 for board b
//
// Safety of the rewrite:
//  - The new base is written through HudsonBase in the scratch directory
//    "zlm_tmp" of the Hudson path, read back and checked (every live
//    message of the old base copied), and only then moved beside the old
//    files as "*.bb$" together with the renumbered "lastread.bb$".
//  - The swap moves every old file to "*.bak" first and then every new
//    file in, so that no mix of old and new files is ever a whole base; a
//    failed step moves everything back. The ".bak" set stays.

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "baselib/zllib.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "msgstore/byte_codec.h"
#include "msgstore/file_tools.h"
#include "msgstore/hudson_base.h"
#include "msgstore/hudson_codec.h"
#include "msgstore/mem_msg.h"
#include "msgstore/reply_linker.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/path_map.h"
#include "tools/message_base_cleaner.h"

namespace plat = zelmor::platform;

namespace {

// Swap order; lastread last, and only when the base has one.
constexpr const char* kHudsonNames[] = {"msgtxt", "msghdr", "msgidx", "msginfo", "msgtoidx",
                                        "lastread"};
constexpr size_t kBaseFiles = 5;
constexpr const char* kScratchDir = "zlm_tmp";

std::string Native(const std::string& stored) { return plat::MapPath(stored).native; }

bool ReadAll(const std::string& stored, std::vector<std::byte>* data) {
  plat::File f;
  if (f.Open(stored, plat::OpenMode::kReadOnly) != plat::kDosOk) return false;
  int64_t size = 0;
  bool ok = f.Size(&size) == plat::kDosOk && size >= 0;
  if (ok) {
    data->resize(static_cast<size_t>(size));
    size_t got = 0;
    ok = data->empty() ||
         (f.ReadAt(0, data->data(), data->size(), &got) == plat::kDosOk && got == data->size());
  }
  (void)f.Close();
  return ok;
}

bool WriteAll(const std::string& stored, const std::vector<std::byte>& data) {
  plat::File f;
  if (f.Open(stored, plat::OpenMode::kCreate) != plat::kDosOk) return false;
  bool ok = data.empty() || f.Write(data.data(), data.size()) == plat::kDosOk;
  ok = f.Flush() == plat::kDosOk && ok;
  ok = f.Close() == plat::kDosOk && ok;
  return ok;
}

// Live entries of msgidx.bbs: what a rewrite must carry over.
bool CountLiveIndex(const std::string& idx_file, uint32_t* live) {
  std::vector<std::byte> raw;
  if (!ReadAll(idx_file, &raw)) return false;
  *live = 0;
  for (size_t at = 0; at + kHudsonIdxSize <= raw.size(); at += kHudsonIdxSize) {
    HudsonIdx r;
    if (DecodeHudsonIdx(std::span<const std::byte>(raw).subspan(at, kHudsonIdxSize), &r) &&
        r.MsgNum != kHudsonDeletedNum) {
      ++*live;
    }
  }
  return true;
}

void EraseScratch(const std::string& dir) {
  for (const char* name : kHudsonNames) (void)plat::EraseFile(dir + name + ".bbs");
  (void)plat::RemoveDirectory(dir);
}

// Moves back what a swap moved, newest first; each failure is logged.
void UndoMoves(const std::vector<std::pair<std::string, std::string>>& moves) {
  for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
    if (plat::RenameNoReplace(it->second, it->first) != plat::kDosOk) {
      LogHook(-1, "Fehler: " + it->second + " nicht zurueck nach " + it->first, 4);
    }
  }
}

// Deletes the numbers collected for one board; false on the first failure.
bool DeleteAll(HudsonBase& base, const std::vector<uint32_t>& numbers, const std::string& tag) {
  for (uint32_t n : numbers) {
    if (!base.DeleteMsg(n)) {
      LogHook(-1, "Fehler beim Loeschen von Msg " + std::to_string(n) + " in " + tag, 4);
      return false;
    }
  }
  return true;
}

// Marks the surplus of one board; false when a deletion or read failed.
bool MarkBoard(HudsonBase& base, MEMMSG& msg, Area* area, bool* changed) {
  const AreaRecord& r = area->record();
  base.SetBoard(r.Nr);
  const uint32_t count = base.GetMsgCount();
  if (count <= r.Maxmsgs) return true;
  const DayNumber limit = r.Daysold > 0 ? TODAY() - r.Daysold : 0;
  const uint32_t n = r.Minmsgs > 0 && r.Minmsgs < r.Maxmsgs ? count - r.Minmsgs : count - r.Maxmsgs;
  LogHook(3, area->GetAreaName() + "  l\x94sche (" + std::to_string(n) + ") Msgs", 4);
  // Numbers first, deletions after: a deletion repositions the base.
  std::vector<uint32_t> doomed;
  for (base.SeekMsg(1); base.MsgFound(); base.NextMsg()) {
    if (doomed.size() < n) {
      doomed.push_back(base.GetCurrentMsgNum());
      continue;
    }
    if (r.Daysold == 0) break;
    if (base.ReadMsg(&msg) != 0) {
      LogHook(-1, "Lesefehler in " + area->GetAreaName() + " Msg " +
                      std::to_string(base.GetCurrentMsgNum()), 4);
      return false;
    }
    const DateTimeRec& dt = msg.header().DateWritten;
    if ((msg.header().Attributes & MsgFlags::Deleted) == 0 &&
        DMYTODATE(dt.day, dt.month, dt.year) <= limit) {
      doomed.push_back(base.GetCurrentMsgNum());
    }
  }
  if (!doomed.empty()) *changed = true;
  return DeleteAll(base, doomed, area->GetAreaName());
}

}  // namespace

// The directory holding a Hudson base written for a pack. The base kind
// names its files itself, so the new set is built in a directory of its
// own and renamed to "*.bb$" once it is complete.
void SetHudsonPackPath(HudsonBase& base, const std::string& dir) {
  base.SetPath(NormalizeDirectory(dir) + kScratchDir);
}

// Writes the renumbered copy of `from` ("lastread.bbs") to `to`. A partial
// record at the end is copied unchanged.
bool UpdateHudsonLastRead(const RenumberTable& table, const std::string& from,
                          const std::string& to) {
  if (!plat::PathExists(from)) return true;
  LogHook(3, " update Lastread", 4);
  std::vector<std::byte> data;
  if (!ReadAll(from, &data)) {
    LogHook(-1, "Fehler beim Lesen " + from, 4);
    return false;
  }
  for (size_t at = 0; at + 2 <= data.size() / kHudsonLastReadSize * kHudsonLastReadSize; at += 2) {
    const uint16_t old_value =
        static_cast<uint16_t>(static_cast<uint8_t>(data[at]) | (static_cast<uint8_t>(data[at + 1]) << 8));
    const int32_t mapped = table.MapMsgNumber(old_value);
    const uint16_t v = static_cast<uint16_t>(mapped > 0xFFFF ? 0xFFFF : mapped);
    data[at] = static_cast<std::byte>(v & 0xFF);
    data[at + 1] = static_cast<std::byte>(v >> 8);
  }
  if (!WriteAll(to, data)) {
    LogHook(-1, "Fehler beim Schreiben " + to, 4);
    return false;
  }
  return true;
}

// Puts the "*.bb$" set of pack_dir in place of the base files of base_dir;
// the old files stay as "*.bak". False (and the old base in place) when
// any step failed.
bool ReplaceHudsonFiles(const std::string& pack_dir, const std::string& base_dir) {
  LogHook(3, "  replace HMB-Files", 2);
  const std::string pack = NormalizeDirectory(pack_dir);
  const std::string base = NormalizeDirectory(base_dir);
  std::vector<std::string> names;
  for (size_t i = 0; i < std::size(kHudsonNames); ++i) {
    const std::string name = kHudsonNames[i];
    const bool present = plat::PathExists(pack + name + ".bb$");
    if (!present && i < kBaseFiles) {
      LogHook(-1, "Fehler: " + pack + name + ".bb$ fehlt, Base bleibt unveraendert", 4);
      return false;
    }
    if (!present) continue;
    // An older backup goes now, while the whole base is still in place.
    if (plat::PathExists(pack + name + ".bak") && plat::EraseFile(pack + name + ".bak") != plat::kDosOk) {
      LogHook(-1, "Fehler: " + pack + name + ".bak nicht geloescht, Base bleibt unveraendert", 4);
      return false;
    }
    names.push_back(name);
  }
  std::vector<std::pair<std::string, std::string>> moves;  // (from, to), native
  std::vector<std::string> spelled;  // the old files' own names
  for (const std::string& name : names) {
    const std::string old_file = Native(base + name + ".bbs");
    spelled.push_back(old_file);
    if (!plat::PathExists(old_file)) continue;  // a base without lastread.bbs
    const std::string bak = Native(pack + name + ".bak");
    if (plat::RenameNoReplace(old_file, bak) != plat::kDosOk) {
      LogHook(-1, "Fehler: " + old_file + " nicht umbenannt, Base bleibt unveraendert", 4);
      UndoMoves(moves);
      return false;
    }
    moves.emplace_back(old_file, bak);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string from = Native(pack + names[i] + ".bb$");
    if (plat::RenameNoReplace(from, spelled[i]) != plat::kDosOk) {
      LogHook(-1, "Fehler: " + spelled[i] + " nicht ersetzt, alte Base wiederhergestellt", 4);
      UndoMoves(moves);
      return false;
    }
    moves.emplace_back(from, spelled[i]);
  }
  return true;
}

namespace {

// Copies every live message of `from` into its board of `to`.
bool CopyHudsonMessages(HudsonBase& from, HudsonBase& to, MEMMSG& msg, RenumberTable& table,
                        uint32_t* written, uint32_t* dropped) {
  from.SetBoard(0);
  for (from.SeekMsg(1); from.MsgFound(); from.NextMsg()) {
    const uint32_t old_number = from.GetCurrentMsgNum();
    if (from.ReadMsg(&msg) != 0 || from.last_io_result() != 0) {
      LogHook(-1, "Hudson: Lesefehler bei Msg " + std::to_string(old_number) +
                      ", Base bleibt unveraendert", 4);
      return false;
    }
    // A text longer than the message buffer would come back cut.
    if (from.msg_header().NumBlocks > msg.buffer_size() / kHudsonBlockText) {
      LogHook(-1, "Hudson: Msg " + std::to_string(old_number) +
                      " zu lang fuer den Puffer, Base bleibt unveraendert", 4);
      return false;
    }
    if ((msg.header().Attributes & MsgFlags::Deleted) != 0) {
      ++*dropped;
      continue;
    }
    const uint8_t board = from.msg_header().Board;
    if (board < 1 || board > kHudsonBoards) {
      LogHook(-1, "Hudson: Msg " + std::to_string(old_number) + " hat kein gueltiges Board (" +
                      std::to_string(board) + "), Base bleibt unveraendert", 4);
      return false;
    }
    to.SetBoard(board);
    msg.SetReplyTo(0);
    msg.SetFirstReply(0);
    if (to.WriteMsg(&msg) != 0) {
      LogHook(-1, "Hudson: Schreibfehler (Status " + std::to_string(to.status()) +
                      "), Base bleibt unveraendert", 4);
      return false;
    }
    ++*written;
    table.AddRenumberStep(static_cast<int32_t>(old_number),
                          static_cast<int32_t>(to.GetCurrentMsgNum()));
  }
  return true;
}

// The new base read back from its files: every message written is there.
bool CheckNewBase(const std::string& dir, uint32_t written) {
  HudsonBase check;
  check.SetPath(dir);
  if (check.Open() != 0) return false;
  const bool ok = check.GetHeaderRecordCount() == written && check.GetTotalMsgs() == written &&
                  check.GetHighMsgNum() == written;
  (void)check.Close();
  return ok;
}

// Moves the checked scratch set beside the base as "*.bb$"; lastread.bb$
// is written there directly.
bool StageHudsonSet(const std::string& scratch, const std::string& base_dir) {
  for (size_t i = 0; i < kBaseFiles; ++i) {
    const std::string name = kHudsonNames[i];
    if (plat::RenameNoReplace(Native(scratch + name + ".bbs"), Native(base_dir + name + ".bb$")) !=
        plat::kDosOk) {
      LogHook(-1, "Fehler: " + base_dir + name + ".bb$ nicht erstellt, Base bleibt unveraendert", 4);
      return false;
    }
  }
  return true;
}

void EraseStaged(const std::string& base_dir) {
  for (const char* name : kHudsonNames) (void)plat::EraseFile(base_dir + name + ".bb$");
}

}  // namespace

void MessageBaseCleaner::PackHudsonBase() {
  if (!hmb_ || settings().HMBPath.empty()) return;
  if (TestCleanerCommand(CleanerCommand::kLink) && links_ != nullptr) links_->FreeAll();
  MEMMSG msg;
  if (!msg.has_buffer()) {
    LogHook(-1, LanguageText(31), 255);
    return;
  }
  const std::string dir = NormalizeDirectory(settings().HMBPath);
  // A "*.bb$" file is left only by a run that was killed while staging or
  // swapping; it may hold the only copy of a base file.
  for (const char* name : kHudsonNames) {
    if (plat::PathExists(dir + name + ".bb$")) {
      LogHook(-1, "Fehler: " + dir + name + ".bb$ von einem abgebrochenen Lauf vorhanden, " +
                      "Hudson nicht gepackt", 4);
      return;
    }
  }
  HudsonBase old_base;
  old_base.SetPath(dir);
  if (old_base.Open() != 0) {
    LogHook(-1, "Hudson-Messagebase fehlerhaft oder nicht vorhanden", 255);
    for (size_t i = 0; i < kBaseFiles; ++i) {
      if (plat::PathExists(dir + kHudsonNames[i] + ".bak") &&
          !plat::PathExists(dir + kHudsonNames[i] + ".bbs")) {
        LogHook(-1, "Hudson: " + dir + kHudsonNames[i] + ".bak eines abgebrochenen Laufs vorhanden", 4);
      }
    }
    return;
  }
  LogHook(3, "packe Hudson Messagebase", 4);
  bool changed = false;
  for (Area* area : *area_list()) {
    const AreaRecord& r = area->record();
    if (r.Basetyp != 'H' || r.Maxmsgs == 0) continue;
    if (!MarkBoard(old_base, msg, area, &changed)) {
      (void)old_base.Close();
      return;
    }
  }
  if (!changed) {
    LogHook(3, "Hudson: nichts zu tun, keine Msg gel\x94scht", 4);
    (void)old_base.Close();
    return;
  }
  uint32_t live = 0;
  if (!CountLiveIndex(old_base.FileName("msgidx.bbs"), &live)) {
    LogHook(-1, "Hudson: Fehler beim Lesen " + old_base.FileName("msgidx.bbs"), 4);
    (void)old_base.Close();
    return;
  }
  HudsonBase new_base;
  SetHudsonPackPath(new_base, dir);
  const std::string scratch = new_base.path();
  // Our own leftovers of an unfinished run.
  EraseScratch(scratch);
  if (new_base.Create(0, 0) != 0) {
    (void)old_base.Close();
    LogHook(-1, "tempor\x84re Hudson-Messagebase konnte nicht erstellt werden", 4);
    EraseScratch(scratch);
    return;
  }
  LogHook(3, "rewrite/k\x81rze HMB", 4);
  renumber_.Clear();
  uint32_t written = 0, dropped = 0;
  bool ok = CopyHudsonMessages(old_base, new_base, msg, renumber_, &written, &dropped);
  ok = new_base.Close() == 0 && ok;
  (void)old_base.Close();
  if (ok && (written + dropped != live || !CheckNewBase(scratch, written))) {
    LogHook(-1, "Hudson: neue Base unvollstaendig, Base bleibt unveraendert", 4);
    ok = false;
  }
  ok = ok && UpdateHudsonLastRead(renumber_, dir + "lastread.bbs", dir + "lastread.bb$");
  ok = ok && StageHudsonSet(scratch, dir);
  ok = ok && ReplaceHudsonFiles(dir, dir);
  if (!ok) EraseStaged(dir);
  EraseScratch(scratch);
}
