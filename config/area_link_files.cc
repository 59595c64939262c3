// Loading and saving the area and link lists: INI files and caches.

#include "config/area_link_files.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "config/area_list.h"
#include "config/data_file_header.h"
#include "config/language_table.h"
#include "config/link_list.h"
#include "config/tosser_base.h"
#include "msgstore/byte_codec.h"
#include "msgstore/file_tools.h"
#include "msgstore/ini_file.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/path_map.h"

namespace {

namespace pf = zelmor::platform;

// Owner-only access, used for the link cache, the link INI file and its backup. Area files and the
// size records get kPlainMode.
constexpr unsigned kSecretMode = 0600;
constexpr unsigned kPlainMode = 0644;
// No cache of the suite comes near this; a larger file is not read.
constexpr int64_t kMaxDataFileSize = int64_t{1} << 30;

void Log(int16_t level, const std::string& text, uint16_t detail) { LogHook(level, text, detail); }

// Fits LogHook to the callback IniFile takes, with a fixed detail of 4.
void IniLog(int level, const std::string& text) { LogHook(static_cast<int16_t>(level), text, 4); }

// A view, not a copy: the string must stay alive and unchanged while it is used.
std::span<const std::byte> Bytes(const std::string& s) {
  return std::as_bytes(std::span<const char>(s.data(), s.size()));
}

// A missing directory counts as a missing file, so callers treat both as "nothing there yet"
// rather than as a read error.
bool IsMissing(int error) { return error == pf::kDosFileNotFound || error == pf::kDosPathNotFound; }

std::vector<std::byte> RecordsOf(LinkList& links) {
  std::vector<std::byte> out;
  out.reserve(static_cast<size_t>(links.count()) * kLinkRecordSize);
  for (Link* l : links) l->Store(&out);
  return out;
}

std::vector<std::byte> RecordsOf(AreaList& areas) {
  std::vector<std::byte> out;
  // The extra 32 bytes per area are only room set aside; the vector still grows when the records
  // need more.
  out.reserve(static_cast<size_t>(areas.count()) * (kAreaRecordSize + 32));
  for (Area* a : areas) a->Store(&out);
  return out;
}

// Beside each cache "name.zlm", "name.siz" keeps the size of the INI file
// "name.ini" whose content the cache holds ("-1" for an INI file that was
// not there). Without it the cache counts as stale.
std::string SizeFileOf(const std::string& cache) { return FORCEEXTENSION(cache, "siz"); }
std::string IniFileOf(const std::string& cache) { return FORCEEXTENSION(cache, "ini"); }

// The key under which IniSources files a name, so that "cfg/./a.ini" and "cfg/a.ini" are one
// entry. The tidying is purely textual and does not follow symbolic links.
std::string NativeName(const std::string& file_name) {
  return std::filesystem::path(pf::AbsoluteNativePath(file_name)).lexically_normal().string();
}

// The INI size recorded beside the cache; false without a readable record.
bool ReadBuiltFromSize(const std::string& cache, int64_t* size) {
  std::string text;
  if (ReadWholeDataFile(SizeFileOf(cache), &text) != 0 || text.size() > 32) return false;
  long long value = 0;
  char end = 0;
  // Two conversions are required, the number and the newline after it. "5120\n" passes, while
  // "5120" without its end, as from a cut-off file, does not.
  if (std::sscanf(text.c_str(), "%lld%c", &value, &end) != 2 || end != '\n') return false;
  *size = value;
  return true;
}

// Records which INI content the cache just written holds; when the list
// does not know the INI file's content, the record goes, so that the next
// start compiles the INI file.
void WriteBuiltFromSize(const std::string& cache, IniSources& sources) {
  const std::string size_file = SizeFileOf(cache);
  const IniStamp* ini = sources.Find(IniFileOf(cache));
  if (ini == nullptr) {
    (void)pf::EraseFile(size_file);
    return;
  }
  // An INI file of 5120 bytes is recorded as "5120\n", one that did not exist as "-1\n".
  const int err = ReplaceFileAtomically(
      size_file, (ini->exists ? std::to_string(ini->size) : std::string("-1")) + "\n", kPlainMode);
  // An old record could describe an earlier cache, so it is removed; the price is one more compile
  // at the next start.
  if (err != 0) {
    (void)pf::EraseFile(size_file);
    Log(-1, "Error: " + size_file + " nicht geschrieben -" + DosErrorText(err), 4);
  }
}

// A list read from a cache agrees with the INI file when that has the size
// the cache was built from (the start-up compiled it otherwise).
void NoteCacheSource(const std::string& cache, IniSources& sources) {
  // Cleared first, so that every early return leaves the INI file unknown. MayRewriteIni then
  // refuses to overwrite an existing one.
  sources.Clear();
  int64_t built = 0;
  if (!ReadBuiltFromSize(cache, &built)) return;
  const IniStamp now = StampOfFile(IniFileOf(cache));
  // A missing INI file counts as -1, the value recorded for it. With 5120 recorded, a file of 5120
  // bytes is accepted and one of 5121 is not.
  if ((now.exists ? now.size : -1) == built) sources.Set(IniFileOf(cache), now);
}

// False (logged) when the INI file is not as the list knew it: somebody
// changed it since, and writing the list would erase that.
bool MayRewriteIni(IniSources& sources, const std::string& file_name) {
  // A file that is not there can lose nothing. One that exists must match the remembered stamp, so
  // a file the list has no stamp for is refused too.
  const IniStamp now = StampOfFile(file_name);
  if (!now.exists) return true;
  const IniStamp* known = sources.Find(file_name);
  if (known != nullptr && *known == now) return true;
  Log(-1, file_name + " wurde seit dem Einlesen ge\x84" "ndert, nicht \x81" "berschrieben", 4);
  return false;
}

}  // namespace

// An error and a directory both give the empty stamp, which callers treat as "no such file".
IniStamp StampOfFile(const std::string& file_name) {
  pf::FileInfo info;
  if (pf::GetFileInfo(file_name, &info) != 0 || info.is_directory) return {};
  return IniStamp{true, info.size, info.mtime_ns};
}

void IniSources::Set(const std::string& file_name, const IniStamp& stamp) {
  files_[NativeName(file_name)] = stamp;
}

// The result points into the map, so it must not be used after Clear.
const IniStamp* IniSources::Find(const std::string& file_name) const {
  auto it = files_.find(NativeName(file_name));
  return it == files_.end() ? nullptr : &it->second;
}

// If either file cannot be examined the answer is stale. With sized off the times alone decide.
bool CacheIsStale(const std::string& source, const std::string& compiled, bool sized) {
  pf::FileInfo src, out;
  if (pf::GetFileInfo(source, &src) != 0 || pf::GetFileInfo(compiled, &out) != 0) return true;
  // Not older, to the nanosecond: an edit within the second (or the clock
  // tick) the cache was written is compiled, at worst once too often.
  if (src.mtime_ns >= out.mtime_ns) return true;
  if (!sized) return false;
  int64_t built = 0;
  // Catches an INI file that was replaced by one with an older date: the time test passes, but the
  // size differs from the one recorded.
  return !ReadBuiltFromSize(compiled, &built) || built != src.size;
}

// Returns 0 or a DOS error code. The content of *bytes counts only when the result is 0.
int ReadWholeDataFile(const std::string& file_name, std::string* bytes) {
  pf::File f;
  int err = f.Open(file_name, pf::OpenMode::kReadOnly);
  if (err != 0) return err;
  int64_t size = 0;
  err = f.Size(&size);
  if (err != 0) return err;
  // Checked before the buffer is allocated.
  if (size > kMaxDataFileSize) return pf::kDosInsufficientMemory;
  bytes->assign(static_cast<size_t>(size), '\0');
  size_t done = 0;
  err = f.Read(bytes->data(), bytes->size(), &done);
  if (err != 0) return err;
  // Fewer bytes may arrive than Size announced, for instance when the file shrank in between.
  bytes->resize(done);
  return f.Close();
}

// True also when there is no file to copy. Both SaveIni methods ignore the result, so a failed
// backup is logged but does not stop the save.
bool KeepBackupCopy(const std::string& file_name, unsigned mode) {
  std::string bytes;
  int err = ReadWholeDataFile(file_name, &bytes);
  if (IsMissing(err)) return true;
  const std::string bak = FORCEEXTENSION(file_name, "bak");
  if (err == 0) {
    (void)pf::EraseFile(bak);  // a new copy gets the mode asked for
    err = ReplaceFileAtomically(bak, bytes, mode);
  }
  if (err != 0) {
    Log(-1, "Error: Sicherung " + bak + " nicht geschrieben -" + DosErrorText(err), 4);
    return false;
  }
  return true;
}

// --- links ---

std::vector<std::byte> BuildLinkCache(LinkList& links) {
  // The cast to 16 bits holds because a list takes at most kMaxListItems, 65535, items.
  const std::vector<std::byte> records = RecordsOf(links);
  return BuildDataFile(kLinkCacheSignature, static_cast<uint16_t>(links.count()), records);
}

std::unique_ptr<LinkList> LinkList::LoadIni(const std::string& file_name) {
  auto list = std::make_unique<LinkList>(256, 50);
  list->set_duplicates(false);
  if (g_debug) Log(0, "read " + file_name, 1);
  // Taken before the read: an edit during it makes the stamp stale, not the list.
  list->ini_sources().Set(file_name, StampOfFile(file_name));
  IniFile ini = IniFile::Load(file_name, &IniLog);
  for (const IniSection& section : ini.sections()) {
    auto link = std::make_unique<Link>();
    // A section that does not yield a link is skipped, and loading goes on with the next.
    if (!link->ReadIniSection(section)) continue;
    // The first link with an address wins. Asking before the insert gives a double its own message
    // instead of the general one below.
    if (list->FindByAddress(link->address()) != nullptr) {
      Log(-1, "Fehler: Link mehrfach vorhanden " + ADDRTOADDRSTR(link->address()), 255);
      continue;
    }
    if (!list->Insert(link.get())) {
      Log(-1, "LINKINI konnte nicht vollst\x84ndig gelesen werden", 4);
      continue;
    }
    (void)link.release();
  }
  list->set_modified(false);
  return list;
}

// Refills this list in place. After a failure part way it keeps the links read so far but is
// marked incomplete, which blocks SaveCache and SaveIni.
bool LinkList::LoadCache(const std::string& file_name) {
  FreeAll();
  // With sort key 0 the search always yields the end of the list, so the links keep the order of
  // the file.
  set_sort_key(0);
  set_duplicates(false);
  modified_ = false;
  incomplete_ = false;
  ini_sources_.Clear();
  if (g_debug) Log(0, "read " + file_name, 1);
  std::string file;
  const int err = ReadWholeDataFile(file_name, &file);
  if (err != 0) {
    Log(-1, "zlmlink.zlm " + LanguageText(10), 4);
    // A missing cache leaves an empty list that may be saved. An unreadable one must not be, or
    // the save would replace content nobody has seen.
    incomplete_ = !IsMissing(err);
    return false;
  }
  incomplete_ = true;  // until the whole file was read
  ByteReader in(Bytes(file));
  DataFileHeader head;
  if (!DecodeDataFileHeader(Bytes(file), &head) || !in.Skip(kDataFileHeaderSize)) {
    Log(-1, "zlmlink.zlm korrupt", 1);
    return false;
  }
  if (!head.HasSignature(kLinkCacheSignature)) {
    Log(-1, "zlmlink.zlm: falsche Signatur", 1);
    return false;
  }
  if (head.data_level != kDataLevel) {
    Log(0, "Link Datenstruktur Versionsfehler", 1);
    return false;
  }
  int32_t read = 0;
  bool stream_ok = true;
  while (read < head.count) {
    auto link = std::make_unique<Link>();
    // Without a complete record there is no telling where the next one starts, so reading stops
    // here.
    if (!link->Load(in)) {
      stream_ok = false;
      break;
    }
    // Counts records read, not links taken: one that Insert refuses is freed by its unique_ptr and
    // still counts. If the eighth of ten records fails, read is 7 and the count message follows.
    ++read;
    if (Insert(link.get())) (void)link.release();
  }
  bool ok = true;
  if (read != head.count) {
    Log(-1, "Link Count Fehler, gelesene und configurierte Anzahl ungleich", 255);
    ok = false;
  }
  DataFileHeader tail;
  // A second header follows the last record. A file cut short has none at this place, and one
  // whose signature or level differs from the first counts as corrupt.
  const size_t at = in.position();
  if (!stream_ok || !DecodeDataFileHeader(Bytes(file).subspan(at), &tail) ||
      !(tail.signature == head.signature) || tail.data_level != head.data_level) {
    Log(-1, "zlmlink.zlm korrupt", 1);
    ok = false;
  }
  modified_ = false;
  incomplete_ = !ok;
  // Only a fully read list may vouch for the INI file's content.
  if (ok) NoteCacheSource(file_name, ini_sources_);
  return ok;
}

namespace {

// Returns its argument, so true means "do not write". Saving a partly read list would drop the
// entries that were not read.
bool RefuseIncomplete(bool incomplete, const std::string& file_name) {
  if (incomplete) {
    Log(-1, "Liste unvollst\x84ndig gelesen, " + file_name + " nicht geschrieben", 4);
  }
  return incomplete;
}

}  // namespace

bool LinkList::SaveCache(const std::string& file_name) {
  if (RefuseIncomplete(incomplete_, file_name)) return false;
  Log(0, LanguageText(1002) + " zlmlink.zlm", 1);
  const std::vector<std::byte> records = RecordsOf(*this);
  const int err = WriteDataFile(file_name, kLinkCacheSignature, static_cast<uint16_t>(count()),
                                records, kSecretMode);
  if (err != 0) {
    Log(-1, "Error: beim schreiben von ZLMLINK.ZLM -" + DosErrorText(err), 4);
    return false;
  }
  // Written after the cache, because the record states what the finished cache holds. If the cache
  // write fails, the old record stays as it was.
  WriteBuiltFromSize(file_name, ini_sources_);
  return true;
}

// The checks come before anything is touched, then the backup, then the new content. A foreign
// edit therefore leaves both the INI file and its backup as they are.
bool LinkList::SaveIni(const std::string& file_name) {
  if (RefuseIncomplete(incomplete_, file_name)) return false;
  if (!MayRewriteIni(ini_sources_, file_name)) return false;
  Log(0, LanguageText(1002) + " ZLLINK.INI " + file_name, 1);
  (void)KeepBackupCopy(file_name, kSecretMode);
  IniFile ini = IniFile::Init(file_name, &IniLog);
  // Has to be set before Done, which finishes the file.
  ini.set_new_file_mode(kSecretMode);
  for (Link* l : *this) l->WriteIni(ini);
  // On failure the stamp and modified_ stay unchanged, so the list still counts as unsaved.
  if (!ini.Done()) return false;
  // Without the new stamp the next save would take this one for somebody else's change and refuse.
  ini_sources_.Set(file_name, StampOfFile(file_name));
  modified_ = false;
  return true;
}

// --- areas ---

std::vector<std::byte> BuildAreaCache(AreaList& areas) {
  const std::vector<std::byte> records = RecordsOf(areas);
  return BuildDataFile(kAreaCacheSignature, static_cast<uint16_t>(areas.count()), records);
}

namespace {

// Takes the area unless its tag is taken already (the first one wins) or
// the list is full; false when it was not taken.
bool TakeArea(AreaList* list, std::unique_ptr<Area>& area) {
  // A reference into the area, valid in the messages below because the area is released only after
  // a successful insert. In the other cases the caller's unique_ptr still owns it and frees it.
  const std::string& tag = area->record().AreaName;
  if (tag.empty()) {
    Log(-1, "Fehler: Area ohne Namen", 4);
    return false;
  }
  if (list->FindByTag(tag) != nullptr) {
    Log(-1, "Fehler: Area mehrfach vorhanden " + tag, 255);
    return false;
  }
  if (!list->Insert(area.get())) {
    // Only a refused insert marks the list incomplete. Nameless and double areas are dropped with
    // a message, and the list may still be saved.
    list->set_incomplete(true);
    return false;
  }
  (void)area.release();
  return true;
}

}  // namespace

std::unique_ptr<AreaList> AreaList::LoadIni(const std::string& file_name, LinkList* links) {
  auto list = std::make_unique<AreaList>(1024, 100);
  list->set_duplicates(false);
  if (g_debug) Log(0, "read " + file_name, 1);
  list->ini_sources().Set(file_name, StampOfFile(file_name));
  IniFile ini = IniFile::Load(file_name, &IniLog);
  // Taken once, so all areas of one load get the same day even across midnight.
  const DayNumber today = TODAY();
  for (const IniSection& section : ini.sections()) {
    auto area = std::make_unique<Area>(today);
    area->ReadIniSection(section, links);
    // A nameless or double area does not end the loop; only a full list does.
    if (!TakeArea(list.get(), area) && list->count() >= kMaxListItems) {
      Log(-1, "AREAINI wurde nicht vollst\x84ndig gelesen (Speichermangel)", 4);
      break;
    }
  }
  // Areas read against a partial link list may lack links, and saving them would erase those from
  // the file.
  if (links != nullptr && links->incomplete()) list->set_incomplete(true);
  list->set_modified(false);
  return list;
}

// Runs the same steps as the link list, but with the plain mode for the backup. An incomplete link
// list blocks it too, through the flag LoadIni and ReadAreaCache pass on.
bool AreaList::SaveIni(const std::string& file_name) {
  if (RefuseIncomplete(incomplete_, file_name)) return false;
  if (!MayRewriteIni(ini_sources_, file_name)) return false;
  Log(0, LanguageText(1002) + " ZLMAREA.INI " + file_name, 1);
  (void)KeepBackupCopy(file_name, kPlainMode);
  IniFile ini = IniFile::Init(file_name, &IniLog);
  for (Area* a : *this) a->WriteIni(ini);
  if (!ini.Done()) return false;
  ini_sources_.Set(file_name, StampOfFile(file_name));
  modified_ = false;
  return true;
}

namespace {

AreaCacheStatus ReadAreaRecords(ByteReader& in, const DataFileHeader& head, LinkList* links,
                                AreaList* areas) {
  const DayNumber today = TODAY();
  int32_t read = 0;
  bool stream_ok = true;
  while (read < head.count) {
    auto area = std::make_unique<Area>(today);
    if (!area->Load(in, links)) {
      stream_ok = false;
      break;
    }
    // Counts the record before TakeArea decides, so a double area that is dropped causes no count
    // error.
    ++read;
    (void)TakeArea(areas, area);
  }
  if (read != head.count) Log(-1, "Area Count-Fehler", 4);
  if (!stream_ok) return AreaCacheStatus::kCorrupt;
  return read == head.count ? AreaCacheStatus::kOk : AreaCacheStatus::kCountMismatch;
}

}  // namespace

AreaCacheStatus ReadAreaCache(const std::string& file_name, LinkList* links, AreaList* areas) {
  std::string file;
  const int err = ReadWholeDataFile(file_name, &file);
  // Returns at once and leaves the list's flags and sources untouched. The other failures run on
  // to the common end, which marks the list incomplete and forgets its sources.
  if (IsMissing(err)) return AreaCacheStatus::kMissing;
  AreaCacheStatus status = AreaCacheStatus::kOk;
  DataFileHeader head;
  if (err != 0) {
    Log(-1, "zlmarea.zlm nicht lesbar -" + DosErrorText(err), 4);
    status = AreaCacheStatus::kUnreadable;
  } else if (!DecodeDataFileHeader(Bytes(file), &head)) {
    Log(-1, "zlmarea.zlm korrupt", 1);
    status = AreaCacheStatus::kCorrupt;
  } else if (!head.HasSignature(kAreaCacheSignature)) {
    // A file of another kind: its bytes are no areas.
    Log(-1, "Area Sign-error", 4);
    status = AreaCacheStatus::kBadSignature;
  } else if (head.data_level != kDataLevel) {
    // Above: a newer layout; below: an older one whose records are not read.
    Log(-1, "DatenStruktur-Versions-Fehler", 4);
    status = AreaCacheStatus::kBadLevel;
  } else {
    ByteReader in(Bytes(file));
    (void)in.Skip(kDataFileHeaderSize);
    status = ReadAreaRecords(in, head, links, areas);
    DataFileHeader tail;
    // The trailer must equal the whole header, the count included, whereas the link cache compares
    // only signature and level. It is not looked for after a failed record, where the position
    // means nothing.
    if (status != AreaCacheStatus::kCorrupt &&
        (!DecodeDataFileHeader(Bytes(file).subspan(in.position()), &tail) || !(tail == head))) {
      status = AreaCacheStatus::kCorrupt;
    }
    if (status == AreaCacheStatus::kCorrupt) Log(-1, "zlmarea.zlm korrupt", 1);
  }
  // Set last, because it also overrides what TakeArea left in the flag. Anything but a complete
  // read, or an incomplete link list, keeps the area files from being rewritten.
  areas->set_incomplete(status != AreaCacheStatus::kOk ||
                        (links != nullptr && links->incomplete()));
  areas->set_modified(false);
  if (status == AreaCacheStatus::kOk) {
    NoteCacheSource(file_name, areas->ini_sources());
  } else {
    areas->ini_sources().Clear();
  }
  return status;
}

bool WriteAreaCache(const std::string& file_name, AreaList& areas) {
  if (RefuseIncomplete(areas.incomplete(), file_name)) return false;
  const std::vector<std::byte> records = RecordsOf(areas);
  const int err = WriteDataFile(file_name, kAreaCacheSignature,
                                static_cast<uint16_t>(areas.count()), records, kPlainMode);
  if (err != 0) {
    Log(-1, "Error: beim schreiben von ZLMAREA.ZLM -" + DosErrorText(err), 4);
    return false;
  }
  // Reached only after a successful write, so the size record never speaks for a cache that
  // failed.
  WriteBuiltFromSize(file_name, areas.ini_sources());
  return true;
}
