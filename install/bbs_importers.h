#pragma once

// The readers of the BBS programs' configurations: RemoteAccess 2.00 and
// 2.50 ("Config.RA"), Proboard 2.12 to 2.16 ("Config.PRO", "aka.pro") and
// Ezycom 1.10, 1.20 and 1.48 ("config.ezy", "constant.ezy", and for the
// link and area take-over "echomgr.ezy" and "messages.ezy").

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "install/config_importer.h"

class TosserBase;

inline constexpr uint16_t kMailboxRemoteAccess200 = 1;
inline constexpr uint16_t kMailboxProboard = 3;
inline constexpr uint16_t kMailboxEzycom110 = 4;
inline constexpr uint16_t kMailboxRemoteAccess250 = 6;
inline constexpr uint16_t kMailboxEzycom120 = 7;
inline constexpr uint16_t kMailboxEzycom148 = 8;

class RemoteAccessImporter : public MailboxImporter {
 public:
  static constexpr size_t kConfigSize = 6331;
  static constexpr size_t kAkaCount = 10;

  std::string GetSystemPath() override;
  std::string GetHudsonPath() override;
  std::string GetSysopName() override;
  bool GetMailboxAka(uint16_t n, FtnAddress* address) override;
  uint8_t GetMultiline() override;
  bool IsBusy() override;
  // The lowest AKA index (0 to 9) equal to address, -1 when none.
  int IndexOfAka(const FtnAddress& address);

 protected:
  // Reads "Config.RA" and accepts only the given version word.
  RemoteAccessImporter(std::string dir, uint16_t version, const char* version_text);

 private:
  std::vector<std::byte> config_;
};

class RemoteAccess200Importer : public RemoteAccessImporter {
 public:
  explicit RemoteAccess200Importer(std::string dir)
      : RemoteAccessImporter(std::move(dir), 0x200, "2.00") {}
};

class RemoteAccess250Importer : public RemoteAccessImporter {
 public:
  explicit RemoteAccess250Importer(std::string dir)
      : RemoteAccessImporter(std::move(dir), 0x250, "2.50") {}
};

class ProboardImporter : public MailboxImporter {
 public:
  static constexpr size_t kConfigSize = 2000;
  static constexpr size_t kMaxAkaRecords = 61;

  explicit ProboardImporter(std::string dir);
  std::string GetSystemPath() override { return dir_; }
  std::string GetHudsonPath() override;
  std::string GetSysopName() override;
  bool GetMailboxAka(uint16_t n, FtnAddress* address) override;
  uint8_t GetMultiline() override;
  bool IsBusy() override { return false; }

 private:
  std::string dir_;
  std::vector<std::byte> config_;
  std::vector<FtnAddress> akas_;
};

class EzycomImporter : public MailboxImporter {
 public:
  static constexpr size_t kConfigSize = 6144;
  static constexpr size_t kAkaCount = 32;

  std::string GetSystemPath() override { return dir_; }
  std::string GetEzycomPath() override;
  std::string GetNetmailPath() override;
  std::string GetSysopName() override;
  bool GetMailboxAka(uint16_t n, FtnAddress* address) override;
  uint8_t GetMultiline() override;
  bool IsBusy() override;
  // Settings, echomail links and message areas into the run object; saves
  // the settings and writes the lists it changed.
  void ImportLinksAndAreas(TosserBase& run);

 protected:
  EzycomImporter(std::string dir, size_t constant_size, uint16_t mailbox_type);

 private:
  void TakeSettings(TosserBase& run);
  void ImportLinks(TosserBase& run, std::array<class Link*, 257>& by_record);
  void ImportAreas(TosserBase& run, const std::array<class Link*, 257>& by_record);

  std::string dir_;
  uint16_t mailbox_type_;
  std::vector<std::byte> config_;
  std::vector<std::byte> constant_;
};

class Ezycom110Importer : public EzycomImporter {
 public:
  explicit Ezycom110Importer(std::string dir)
      : EzycomImporter(std::move(dir), 1575, kMailboxEzycom110) {}
};

class Ezycom120Importer : public EzycomImporter {
 public:
  explicit Ezycom120Importer(std::string dir)
      : EzycomImporter(std::move(dir), 1607, kMailboxEzycom120) {}
};

class Ezycom148Importer : public EzycomImporter {
 public:
  explicit Ezycom148Importer(std::string dir)
      : EzycomImporter(std::move(dir), 1609, kMailboxEzycom148) {}
};

// The installer's steps after the reading: false (nothing changed) when the
// importer's status is not 0; else the mailbox type and the four take-overs,
// then for Ezycom the links and areas, else the settings are saved.
bool RunMailboxImport(TosserBase& run, MailboxImporter& importer, uint16_t mailbox_type);
