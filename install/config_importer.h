#pragma once

// The two bases of the imports: MailboxImporter reads a BBS program's
// configuration and only answers questions, which the take-over operations
// carry into the run object; ConfigImporter reads another tosser's or
// mailer's file, changes areas and links itself and writes the lists it
// changed when it ends.

#include <cstdint>
#include <string>

#include "baselib/address.h"

class TosserBase;

class MailboxImporter {
 public:
  // Status of the constructor's reading.
  static constexpr uint16_t kRead = 0;
  static constexpr uint16_t kNoDirectory = 1;
  static constexpr uint16_t kUnreadable = 2;
  static constexpr uint16_t kWrongVersion = 3;

  virtual ~MailboxImporter() = default;  // Done

  virtual std::string GetSystemPath() = 0;
  virtual std::string GetHudsonPath() { return {}; }
  virtual std::string GetEzycomPath() { return {}; }
  virtual std::string GetNetmailPath() { return {}; }
  virtual std::string GetSysopName() = 0;
  // The n-th AKA of the BBS, counted from 1; false when there is none.
  virtual bool GetMailboxAka(uint16_t n, FtnAddress* address) = 0;
  virtual uint8_t GetMultiline() = 0;
  virtual bool IsBusy() = 0;
  virtual std::string ReportImportError();

  uint16_t status() const { return status_; }

 protected:
  uint16_t status_ = kRead;
};

// The take-over operations of the installer, the same for every BBS.
void TakeOverPaths(TosserBase& run, MailboxImporter& importer);
// Sets the sysop name and writes "zlmalias.cfg" only when that is missing.
void TakeOverAliasFile(TosserBase& run, MailboxImporter& importer);
void TakeOverAkas(TosserBase& run, MailboxImporter& importer);
void TakeOverMultiline(TosserBase& run, MailboxImporter& importer);

class ConfigImporter {
 public:
  static constexpr int16_t kReady = 0;
  static constexpr int16_t kFileNotFound = -1;

  // Init: keeps the run object (not owned) and the file name expanded to a
  // full path; a missing file is logged and gives kFileNotFound.
  ConfigImporter(TosserBase& run, const std::string& file_name);
  // Done: writes the area and link lists when they are marked changed.
  virtual ~ConfigImporter();
  ConfigImporter(const ConfigImporter&) = delete;
  ConfigImporter& operator=(const ConfigImporter&) = delete;

  int16_t status() const { return status_; }
  const std::string& file_name() const { return file_name_; }

 protected:
  TosserBase& run_;
  int16_t status_ = kReady;
  std::string file_name_;
};
