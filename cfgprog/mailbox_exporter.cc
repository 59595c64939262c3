// The frame of the mailbox export: driver, export loop, backup/restore and
// the shared field helpers of the BBS record codecs.

#include "cfgprog/mailbox_exporter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include <sys/stat.h>

#include "baselib/log_hook.h"
#include "baselib/paths.h"
#include "baselib/text.h"
#include "cfgprog/config_editor.h"
#include "config/area.h"
#include "config/area_list.h"
#include "msgstore/file_tools.h"
#include "msgstore/ini_file.h"
#include "platform/dir_scan.h"
#include "platform/dos_error.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/path_map.h"

// --- BbsRecordFile ---

int BbsRecordFile::Load(std::string_view stored_path, bool create) {
  path_ = std::string(stored_path);
  data_.clear();
  // Stays false if any step below fails, and Stage skips a file that is not loaded, so a failed
  // Load can never overwrite the file on disk.
  loaded_ = false;
  dirty_ = false;
  const int64_t size = GetFileSize(path_);
  if (size < 0) {
    if (!create) return zelmor::platform::kDosFileNotFound;
    loaded_ = true;
    // Being dirty is what gets the file created even if no record is ever added.
    dirty_ = true;  // a new file is written at Commit
    return 0;
  }
  data_.resize(static_cast<size_t>(size));
  size_t done = 0;
  const int error = size == 0 ? 0 : ReadFileAt(path_, data_.data(), data_.size(), 0, &done);
  if (error != 0) return error;
  // A read that ends early counts as an error; going on would later write the unread part back as
  // zeros.
  if (done != data_.size()) return zelmor::platform::kDosInvalidData;
  loaded_ = true;
  return 0;
}

bool BbsRecordFile::ReadRecord(size_t index, std::span<std::byte> out) const {
  // A partial record at the end fails here too: with 100-byte records and 250 bytes of data, index
  // 2 needs 300 bytes and gives false. The caller's buffer must be exactly one record long.
  if (out.size() != record_size_ || (index + 1) * record_size_ > data_.size()) return false;
  std::memcpy(out.data(), data_.data() + index * record_size_, record_size_);
  return true;
}

void BbsRecordFile::WriteRecord(size_t index, std::span<const std::byte> record) {
  const size_t end = (index + 1) * record_size_;
  // Growing fills the gap with zeros: with 100-byte records, writing index 2 into an empty file
  // gives 300 bytes, of which records 0 and 1 are zero.
  if (data_.size() < end) data_.resize(end, std::byte{0});
  // A record shorter than record_size_ replaces only its own length and the bytes behind it stay;
  // a longer one is cut, so the next record is not touched.
  std::memcpy(data_.data() + index * record_size_, record.data(),
              std::min(record.size(), record_size_));
  dirty_ = true;
}

void BbsRecordFile::SetBytes(std::vector<std::byte> bytes) {
  // Replaces the contents but does not set loaded_, so a successful Load has to come first or
  // Stage will write nothing.
  data_ = std::move(bytes);
  dirty_ = true;
}

int BbsRecordFile::Commit() {
  const int error = Stage();
  return error != 0 ? error : Publish();
}

namespace {

// An empty result stands for a path that cannot be mapped.
std::string NativeOf(const std::string& stored) {
  const zelmor::platform::MappedPath mapped = zelmor::platform::MapPath(stored);
  return mapped.error == 0 ? mapped.native : std::string();
}

}  // namespace

// name.tmp with the old file's permissions.
int BbsRecordFile::Stage() {
  namespace pf = zelmor::platform;
  staged_ = false;
  // Nothing to write is a success. staged_ stays false, which turns the following Publish or
  // Discard into a no-op.
  if (!loaded_ || !dirty_) return 0;
  const std::string native = NativeOf(path_);
  if (native.empty()) return pf::kDosPathNotFound;
  unsigned mode = 0644;
  struct stat st;
  // The mask keeps the permission bits and drops the file type. 0644 applies only when there is no
  // old file. The mode is set once more after opening, because a umask can take bits away from the
  // mode given at creation.
  if (::stat(native.c_str(), &st) == 0) mode = st.st_mode & 07777;
  const std::string tmp = native + ".tmp";
  (void)pf::EraseFile(tmp);  // a leftover of a killed run
  pf::File file;
  int err = file.Open(tmp, pf::OpenMode::kCreateExclusive, mode);
  if (err != 0) return err;
  ::chmod(tmp.c_str(), mode);
  err = file.Write(data_.data(), data_.size());
  // Write, flush and close must all succeed before the temporary file may replace the real one.
  // Close runs in any case, but its error counts only if nothing failed earlier.
  if (err == 0) err = file.Flush();
  const int close_err = file.Close();
  if (err == 0) err = close_err;
  if (err != 0) {
    (void)pf::EraseFile(tmp);
    return err;
  }
  // dirty_ stays set until Publish has renamed the file, so the change is not forgotten if the
  // commit stops between the two halves.
  staged_ = true;
  return 0;
}

int BbsRecordFile::Publish() {
  namespace pf = zelmor::platform;
  if (!staged_) return 0;
  const std::string native = NativeOf(path_);
  const int err = pf::RenameFile(native + ".tmp", native);
  if (err != 0) {
    // Removes the temporary file and clears staged_, but leaves dirty_ set: a later Commit would
    // write the data again.
    Discard();
    return err;
  }
  staged_ = false;
  dirty_ = false;
  return 0;
}

void BbsRecordFile::Discard() {
  if (!staged_) return;
  (void)zelmor::platform::EraseFile(NativeOf(path_) + ".tmp");
  staged_ = false;
}

int CommitBbsFiles(std::initializer_list<BbsRecordFile*> files) {
  int error = 0;
  for (BbsRecordFile* f : files) {
    // After the first error no further file is staged. Nothing has been renamed at this point, so
    // discarding the temporary files is enough to back out.
    if (f != nullptr && error == 0) error = f->Stage();
  }
  if (error != 0) {
    for (BbsRecordFile* f : files) {
      if (f != nullptr) f->Discard();
    }
    return error;
  }
  for (BbsRecordFile* f : files) {
    if (f == nullptr) continue;
    // Once a rename has failed, the remaining files are discarded instead of published. The comma
    // expression yields 0 for them, and the first error is the one returned.
    const int e = error == 0 ? f->Publish() : (f->Discard(), 0);
    if (error == 0) error = e;
  }
  return error;
}

// --- field helpers ---

std::string MailboxDirectoryForm(std::string_view dir) { return NormalizeDirectory(dir); }

std::string GetPascalString(std::span<const std::byte> rec, size_t offset, size_t max) {
  if (offset >= rec.size()) return {};
  // The length byte comes from the file and is not relied on: it is limited to the field's
  // capacity, then to what is left of the record. A length byte of 200 with max 60 gives 60
  // characters; at offset 10 of a 50-byte record at most 39 remain.
  size_t len = std::min(static_cast<size_t>(rec[offset]), max);
  len = std::min(len, rec.size() - offset - 1);
  return std::string(reinterpret_cast<const char*>(rec.data() + offset + 1), len);
}

// As a Pascal string assignment: the length byte and the characters; the
// bytes behind them stay.
void PutPascalString(std::span<std::byte> rec, size_t offset, size_t max, std::string_view text) {
  // The whole field must lie inside the record, even for a short text; otherwise nothing is
  // written.
  if (offset + max + 1 > rec.size()) return;
  const size_t len = std::min(text.size(), max);
  // The length is stored in one byte, so max must not be above 255.
  rec[offset] = static_cast<std::byte>(len);
  if (len > 0) std::memcpy(rec.data() + offset + 1, text.data(), len);
}

std::string GetAzString(std::span<const std::byte> rec, size_t offset, size_t width) {
  if (offset + width > rec.size()) return {};
  const char* p = reinterpret_cast<const char*>(rec.data() + offset);
  size_t len = 0;
  while (len < width && p[len] != '\0') ++len;
  // A text that fills the whole field has no zero byte; the width then ends it.
  return std::string(p, len);
}

// The text and a zero byte when it fits, else exactly the field's width.
void PutAzString(std::span<std::byte> rec, size_t offset, size_t width, std::string_view text) {
  if (offset + width > rec.size()) return;
  const size_t len = std::min(text.size(), width);
  if (len > 0) std::memcpy(rec.data() + offset, text.data(), len);
  // Only one zero byte is written. "ABC" in a field of 8 sets bytes 0 to 3, and bytes 4 to 7 keep
  // their old contents.
  if (len < width) rec[offset + len] = std::byte{0};
}

uint16_t GetWord(std::span<const std::byte> rec, size_t offset) {
  if (offset + 2 > rec.size()) return 0;
  // Low byte first, whatever the host's byte order: the bytes 34 12 (hex) give 0x1234. The 0
  // returned for an offset outside the record looks the same as a stored 0.
  return static_cast<uint16_t>(static_cast<uint8_t>(rec[offset]) |
                               (static_cast<uint8_t>(rec[offset + 1]) << 8));
}

void PutWord(std::span<std::byte> rec, size_t offset, uint16_t value) {
  if (offset + 2 > rec.size()) return;
  rec[offset] = static_cast<std::byte>(value & 0xFF);
  rec[offset + 1] = static_cast<std::byte>(value >> 8);
}

bool AnyFileMatches(const std::string& dir, std::string_view pattern) {
  // The pattern is appended directly, so dir must already end with its separator. A failed scan
  // counts as no match.
  const zelmor::platform::ScanResult found =
      zelmor::platform::ScanDirectory(dir + std::string(pattern), 0);
  return found.error == 0 && !found.entries.empty();
}

// --- MailboxExporter ---

MailboxExporter::MailboxExporter(std::string main_config, std::string config_file)
    : config_file_(std::move(config_file)), main_config_(std::move(main_config)) {
  // Inside a constructor this runs the Backup of this class, not an override. A derived class that
  // learns its file later through set_config_file has to call Backup itself when the file exists:
  // Restore takes a file without a backup for a new one and deletes it.
  if (!config_file_.empty() && GetFileSize(config_file_) >= 0) Backup();
}

MailboxExporter::~MailboxExporter() {
  // The derived part is already gone here, so this class's own Restore runs and works only with
  // the members of this class. An override would not be reached.
  if (status_ == kWriteError) Restore();
}

bool MailboxExporter::AreaQualifies(const Area& area) {
  const AreaRecord& r = area.record();
  // Number 0 means the area has no board.
  if (r.Nr == 0) return false;
  if (r.Basetyp == 'H' && r.Nr > 200) return false;
  return (r.Flags & AreaFlag::kExcludeBbs) == 0;
}

void MailboxExporter::FillRecord(const Area& area) {
  // The setters change the current record, the one ReadBoard loaded last, and WriteBoard then
  // stores it. Their defaults do nothing, so a field that an exporter does not set keeps its value
  // from the file.
  if (status_ != kOk) return;
  SetName(area);
  SetBase(area);
  SetKind(area);
  SetLimits(area);
  SetOriginAndAka(area);
  SetDefaults(area);
  SetExtra(area);
}

namespace {

std::string ExportLine(const AreaRecord& r) {
  char nr[16];
  // The number is right-aligned to five places: number 12, type H and name NET give "   12  H
  // NET".
  std::snprintf(nr, sizeof nr, "%5u", static_cast<unsigned>(r.Nr));
  return std::string(nr) + "  " + std::string(1, r.Basetyp) + "  " + r.AreaName;
}

}  // namespace

bool MailboxExporter::BoardFits(const Area& area, uint32_t highest) const {
  const uint32_t nr = area.record().Nr;
  // The highest board itself still fits. A refusal leaves status_ alone, so the export goes on
  // with the next area.
  if (nr <= highest) return true;
  // The literal is split after \x94 because the "c" that follows is a hex digit and would be read
  // as part of the escape.
  LogHook(-1,
          "Area " + area.GetAreaName() + ": Board " + std::to_string(nr) + " passt nicht in " +
              (config_file_.empty() ? main_config_ : config_file_) + " (h\x94" "chstens " +
              std::to_string(highest) + "), nicht exportiert",
          4);
  return false;
}

void MailboxExporter::LogArea(const Area& area) { LogHook(0, ExportLine(area.record()), 4); }

bool MailboxExporter::WriteOrFail(uint32_t n) {
  const bool ok = WriteBoard(n);
  // Only ever sets the error; a later successful write does not clear it, and the destructor
  // therefore still restores.
  if (!ok) status_ = kWriteError;
  return ok;
}

// The area's record is looked for wherever it lies before a new one is
// made, also when the area's own board is beyond the end of the file:
// otherwise every run would add the area once more.
void MailboxExporter::ExportArea(const Area& area) {
  const uint32_t nr = area.record().Nr;
  LogArea(area);
  // False means the board lies beyond what can be read. The search upwards is then pointless,
  // while the one through the lower boards is still made.
  const bool own_board = ReadBoard(nr);
  if (own_board && RecordMatchesArea(area)) {
    FillRecord(area);
    WriteOrFail(nr);
    return;
  }
  // Boards count from 1, and the search ends at the first one that cannot be read. If an area now
  // numbered 5 has its record on board 3, that record is loaded, filled and written to board 5,
  // and board 3 is cleared. Its foreign fields move along with it.
  for (uint32_t j = 1; j < nr && ReadBoard(j); ++j) {
    if (!RecordMatchesArea(area)) continue;
    FillRecord(area);
    WriteOrFail(nr);
    ClearBoard(j);
    return;
  }
  // The test for 0 ends the loop should the counter wrap around.
  for (uint32_t j = nr + 1; own_board && j != 0 && ReadBoard(j); ++j) {
    if (!RecordMatchesArea(area)) continue;
    FillRecord(area);
    // The old board is cleared only after the record is stored in its new place; a failed write
    // keeps the old one.
    if (WriteOrFail(nr)) ClearBoard(j);
    return;
  }
  // No record yet: the board's own record (or a zeroed one) is filled, so
  // its other fields stay as they were.
  ReadBoard(nr);
  // The record had to be read again because the searches above leave the last board they tried as
  // the current record.
  FillRecord(area);
  WriteOrFail(nr);
}

void MailboxExporter::Export(ConfigEditor& editor) {
  AreaList* list = editor.area_list();
  if (list == nullptr) return;
  for (Area* area : *list) {
    if (area == nullptr || !AreaQualifies(*area)) continue;
    ExportArea(*area);
  }
  // Commit comes last and only after a clean run. If it fails, the status set here makes the
  // destructor call Restore.
  if (status_ == kOk && !Commit()) {
    status_ = kWriteError;
    LogHook(-1, MailboxStatusText(status_), 4);
  }
}

void MailboxExporter::Backup() {
  LogHook(0, "erstelle Backup von " + config_file_, 4);
  if (!CopyFileBuffered(config_file_, FORCEEXTENSION(config_file_, "bak"))) {
    // This status is not the write error, so the destructor does not call Restore, which without a
    // backup would delete the existing file.
    status_ = kBackupFailed;
    return;
  }
  config_backed_up_ = true;
}

// Through name.tmp, so that a failing restore cannot leave half a file.
void MailboxExporter::Restore() {
  LogHook(0,
          "speichere Backup zur\x81"
          "ck " +
              config_file_,
          4);
  if (!config_backed_up_) {
    // The file is new of this run: as before means not there.
    if (GetFileSize(config_file_) >= 0 && zelmor::platform::EraseFile(config_file_) != 0) {
      LogHook(-1, "neue Datei nicht entfernt: " + config_file_, 4);
    }
    return;
  }
  BbsRecordFile bak;
  // Loaded without create, so that a missing backup is an error and not an empty file that would
  // then replace the configuration. The default record size of 1 does not matter, as only the raw
  // bytes are used.
  if (bak.Load(FORCEEXTENSION(config_file_, "bak"), false) != 0) {
    LogHook(-1, "Backup nicht lesbar: " + FORCEEXTENSION(config_file_, "bak"), 4);
    return;
  }
  const auto bytes = bak.bytes();
  if (ReplaceFileAtomically(
          config_file_,
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) != 0) {
    LogHook(-1,
            "Backup nicht zur\x81"
            "ckgeschrieben: " +
                config_file_,
            4);
  }
}

// --- driver ---

std::string MailboxStatusText(int16_t status) {
  // The cases are the status constants of MailboxExporter. Those without a text of their own, such
  // as 1 and 100, are reported by number.
  switch (status) {
    case 101:
      return "Mailbox export: Pfad zur Mailbox nicht angegeben";
    case 102:
      return "Mailbox export: Mailbox Configurations Files nicht gefunden";
    case 103:
      return "Mailbox export: falsche Mailboxversion eingestellt";
    case 1000:
      return "Mailbox export: User ist online, kein export";
    case -999:
      return "Mailbox export: Datei Schreib Fehler aufgetreten";
    case -900:
      return "Mailbox export: Backup der Mailbox Config fehlgeschlagen";
    default:
      return "Mailbox export: Fehler aufgetreten, Fehlernummer " + std::to_string(status);
  }
}

namespace {

const char* EnvironmentName(uint16_t type) {
  switch (type) {
    case 1:
    case 6:
      return "RA";
    case 2:
    case 3:
    case 9:
      return "PB";
    case 4:
    case 7:
    case 8:
      return "EZY";
    case 5:
      return "MAX";
    case 10:
      return "CONCORD";
    default:
      // Type 11 ends here as well: it has no variable, so its directory can only come from the
      // settings.
      return nullptr;
  }
}

std::string BbsDirectory(ConfigEditor& editor, uint16_t type) {
  // The configured path wins over the environment and is used unchanged, so it must already carry
  // its trailing backslash.
  if (!editor.settings().MailboxPath.empty()) return editor.settings().MailboxPath;
  const char* name = EnvironmentName(type);
  if (name == nullptr) return {};
  // An unset variable is treated as an empty value, not as an error.
  const std::string value = zelmor::platform::GetEnv(name).value_or("");
  return MailboxDirectoryForm(JUSTPATHNAME(value));
}

void LogBanner(uint16_t type) {
  const char* text = nullptr;
  switch (type) {
    case 1:
      text = "Remote Access 2.0x";
      break;
    case 2:
      text = "Proboard 2.00";
      break;
    case 3:
      text = "Proboard 2.12";
      break;
    case 4:
    case 7:
    case 8:
      text = "Ezycom";
      break;
    case 6:
      text = "Remote Access 2.50";
      break;
    case 9:
      text = "Proboard 2.15";
      break;
    case 10:
      text = "Concord 0.01";
      break;
    case 11:
      text = "Telegade 3.10";
      break;
    case 5:
      LogHook(0, "Messageareas nach Maximus 3.0 exportieren", 4);
      LogHook(0, "Die Areaeinstellungen werden in eine extra Ctl Datei geschrieben,", 0);
      LogHook(0, "die in Maximus eingebunden werden kann -> siehe MAX.CTL/MSGAREA.CTL", 0);
      LogHook(0, "", 0);
      LogHook(0, "Zelmor erstellt eine  ZLMMAREA.CTL", 0);
      // This type logs its own lines, so it must not reach the common line below.
      return;
    default:
      return;
  }
  LogHook(0, std::string("Messageareas nach ") + text + " exportieren", 4);
}

}  // namespace

std::unique_ptr<MailboxExporter> CreateMailboxExporter(ConfigEditor& editor, uint16_t type) {
  const std::string dir = BbsDirectory(editor, type);
  std::unique_ptr<MailboxExporter> exporter;
  switch (type) {
    case 1:
      exporter = MakeRemoteAccessExporter(dir);
      break;
    case 6:
      exporter = MakeRemoteAccess250Exporter(dir);
      break;
    case 2:
      exporter = MakeProboard200Exporter(dir);
      break;
    case 3:
    case 9:
      exporter = MakeProboardExporter(dir);
      break;
    case 4:
      exporter = MakeEzycomExporter(dir, 110);
      break;
    case 7:
      exporter = MakeEzycomExporter(dir, 120);
      break;
    case 8:
      exporter = MakeEzycomExporter(dir, 148);
      break;
    case 5:
      exporter = MakeMaximusExporter(dir);
      break;
    case 10:
      exporter = MakeConcordExporter(dir);
      break;
    case 11:
      exporter = MakeTelegardExporter(dir);
      break;
    default:
      // Type 12 passes the range check in ExportToMailbox but has no exporter, so it ends here.
      LogHook(-1, "keine Exportroutinen fuer Mailboxtyp gefunden", 4);
      return nullptr;
  }
  if (exporter == nullptr) return nullptr;
  // The constructors report failure through the status. Returning null destroys the exporter, so
  // callers never see one that is not ready.
  if (exporter->status() != MailboxExporter::kOk) {
    LogHook(-1, MailboxStatusText(exporter->status()), 4);
    return nullptr;
  }
  return exporter;
}

void ExportToMailbox(ConfigEditor& editor, uint16_t type) {
  if (type == 0 || type > 12) return;
  LogBanner(type);
  std::unique_ptr<MailboxExporter> exporter = CreateMailboxExporter(editor, type);
  if (exporter == nullptr) return;
  if (exporter->status() == MailboxExporter::kOk) exporter->Export(editor);
  // Destroyed before the closing line on purpose: after a write error the destructor restores the
  // file, and its log lines should come before the end message.
  exporter.reset();
  LogHook(0, "Mailbox Export beendet", 0);
}

void ImportEzycomBoardNumbers(ConfigEditor* editor) {
  if (editor == nullptr) return;
  const uint16_t type = editor->settings().MailboxType;
  // Same type-to-version pairs as in CreateMailboxExporter; 0 marks a type that is not Ezycom.
  const int version = type == 4 ? 110 : type == 7 ? 120 : type == 8 ? 148 : 0;
  if (version == 0) {
    LogHook(-1, "Ezycom nicht als Mailbox eingestellt", 4);
    return;
  }
  std::unique_ptr<MailboxExporter> exporter =
      MakeEzycomExporter(editor->settings().MailboxPath, version);
  if (exporter->status() != MailboxExporter::kOk) {
    LogHook(-1,
            "\x9A"
            "bernahme nicht m\x94glich",
            4);
    return;
  }
  AreaList* list = editor->area_list();
  if (list == nullptr) return;
  // Area numbers are 16 bits wide, so board 65535 is the last one. The counter is wider than that,
  // which lets the comparison end the loop.
  for (uint32_t i = 1; i <= 0xFFFF && exporter->ReadBoard(i); ++i) {
    const std::string name = exporter->GetRecordName();
    if (name.empty()) continue;
    Area* area = FindAreaByTag(name, editor);
    // A matching tag is not enough; the record as a whole must also belong to the area.
    if (area == nullptr || !exporter->RecordMatchesArea(*area)) continue;
    // A Hudson area's number is the board its messages are on: it is never
    // taken away; the imported area keeps its number instead.
    const Area* hudson = nullptr;
    for (const Area* other : *list) {
      if (other != area && other->record().Nr == i && other->record().Basetyp == 'H') {
        hudson = other;
        break;
      }
    }
    if (hudson != nullptr) {
      LogHook(-1,
              "Ezycom Board " + std::to_string(i) + " (" + area->GetAreaName() +
                  ") nicht \x81" "bernommen: Nummer geh\x94" "rt der Hudson-Area " +
                  hudson->GetAreaName(),
              4);
      // Skipped before any number is changed, so both areas stay as they were.
      continue;
    }
    // Frees the number first, so that no two areas share it. An area set to 0 is left out of
    // exports until it has a number again, which it gets if its own record follows. With A on 7
    // and B on 9, and a file that has B on 7 and A on 9, board 7 sets A to 0 and B to 7, then
    // board 9 sets A to 9.
    for (Area* other : *list) {
      if (other != area && other->record().Nr == i) {
        other->SetNr(0);
        other->set_modified(true);
      }
    }
    area->SetNr(static_cast<uint16_t>(i));
    area->set_modified(true);
  }
}
