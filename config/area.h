#pragma once

// Area: one message area (echomail, netmail, bad or duplicate area). Its
// persistent record (what zlmarea.ini and the area cache hold), the links
// connected to it (referenced, owned by the run object's link list), and
// while the mail processor runs, its open message base.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/zllib.h"
#include "config/link_list.h"

class ByteReader;
class IniFile;
class IniValueReader;
class MEMMSG;
class MsgBase;
struct IniSection;

inline constexpr size_t kAreaRecordSize = 398;

// AreaFlags.
namespace AreaFlag {
inline constexpr uint32_t kKillSeenBy = 0x1;
inline constexpr uint32_t kKillPath = 0x2;
inline constexpr uint32_t kCorrectAka = 0x4;
inline constexpr uint32_t kCheckAka = 0x8;
inline constexpr uint32_t kPassive = 0x10;
inline constexpr uint32_t kImportSeenBy = 0x20;
inline constexpr uint32_t kImportPath = 0x40;
inline constexpr uint32_t kExcludeBbs = 0x80;
inline constexpr uint32_t kMandatory = 0x100;
inline constexpr uint32_t kReadOnly = 0x200;
}  // namespace AreaFlag

inline constexpr uint32_t kNewAreaFlags = AreaFlag::kImportSeenBy | AreaFlag::kImportPath;

// AreaType letters (Typ).
inline constexpr char kAreaEcho = 'E';
inline constexpr char kAreaNetmail = 'N';
inline constexpr char kAreaBad = 'B';
inline constexpr char kAreaDupe = 'D';
inline constexpr char kAreaLocal = 'L';
inline constexpr char kAreaInactive = '*';
inline constexpr char kAreaWithLastRecvd = 'I';

// A message base counts as this many open files.
inline constexpr uint16_t kFilesPerBase = 5;

struct AreaRecord {
  std::string AreaName;  // up to 60; the tag
  uint16_t Nr = 0;       // Hudson/Ezycom board, 0 none
  std::string Path;      // up to 79
  char Basetyp = 0;
  char Group = 0;
  char Typ = 0;
  FtnAddress Mainaka{};
  FtnAddress Uplink{};
  uint32_t Flags = kNewAreaFlags;
  uint16_t Writelevel = 0;
  uint16_t ReadLevel = 0;
  uint16_t Maxmsgs = 0;
  uint16_t Minmsgs = 0;
  uint16_t Daysold = 0;
  uint16_t Daysold2 = 0;
  int32_t Flow = 0;
  int32_t Todayflow = 0;
  std::string Desc;    // up to 60
  std::string Origin;  // up to 60
  DayNumber Statdate = 0;
  DayNumber LastMsgRcvd = 0;
  std::string RuleFile;  // up to 79
  uint16_t Linkcount = 0;

  bool operator==(const AreaRecord&) const = default;
};

// The 398 record bytes.
void EncodeAreaRecord(const AreaRecord& record, std::vector<std::byte>* out);
// False, consuming nothing, when fewer than 398 bytes remain.
[[nodiscard]] bool DecodeAreaRecord(ByteReader& in, AreaRecord* record);

// Bumped whenever an area's tag or board number changes, so that list
// indexes rebuild.
extern uint64_t g_area_key_generation;

class Area {
 public:
  // Area::Init: record zeroed, Flags 0x60, Statdate today, no links.
  Area();
  // The same with a given "today" (loaders making many areas).
  explicit Area(DayNumber today);
  virtual ~Area();  // Done
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;

  // Closes the base; empties the links without freeing them.
  virtual void Done();
  // Writes the message into the base, opening it first; null closes the
  // base. True when the message was stored.
  virtual bool WriteMessage(MEMMSG* msg);
  // The record (Linkcount set), then each connected link's address.
  virtual void Store(std::vector<std::byte>* out);
  // The record and its link addresses; links no longer in `links` are
  // logged and dropped. False on a short stream.
  virtual bool Load(ByteReader& in, LinkList* links);
  virtual void WriteIni(IniFile& ini);
  virtual void ReadIni(const IniFile& ini, const std::string& section, LinkList* links);
  // The same for a section the caller already holds.
  void ReadIniSection(const IniSection& section, LinkList* links,
                      std::string_view file_label = "zlmarea.ini");
  // Decides which connected links get the echomail (their send flags) and
  // puts them and the area's own address into its SEEN-BY lines.
  virtual void MarkSeenBy(MEMMSG* msg, Link* sender);
  virtual bool TestFlag(uint32_t mask) const;
  virtual void SetFlag(uint32_t mask, bool on);
  virtual bool Connect(Link* link, LinkList* global);
  virtual bool Disconnect(Link* link);
  // 0 may post; 2, 4, 13 the notice code for the link; -1 refused.
  virtual int16_t CheckWriteAccess(Link* link);
  virtual std::string GetAreaName() const;
  virtual std::string GetOrigin() const;
  virtual std::string GetBasePath() const;
  virtual Link* FindUplinkLink();

  const AreaRecord& record() const { return record_; }
  // Direct access for editors and statistics. The tag and the board number
  // go through SetAreaName and SetNr, which keep the list indexes right.
  AreaRecord& mutable_record() { return record_; }
  void SetAreaName(std::string_view tag);
  void SetNr(uint16_t nr);

  LinkList& links() { return links_; }
  const LinkList& links() const { return links_; }
  // Kept by the lists that hold the object: a key change of a listed
  // object makes the list indexes rebuild.
  void AdjustListRefs(int delta) { list_refs_ += delta; }
  bool modified() const { return modified_; }
  void set_modified(bool on) { modified_ = on; }
  bool got_mail() const { return got_mail_; }
  void set_got_mail(bool on) { got_mail_ = on; }
  int32_t last_recvd() const { return last_recvd_; }
  void set_last_recvd(int32_t v) { last_recvd_ = v; }
  MsgBase* base() const { return base_.get(); }
  bool base_open() const { return base_ != nullptr; }

 private:
  void ReadValues(const IniValueReader& in, LinkList* links);
  void CloseBase();
  bool CanHaveBase() const;

  AreaRecord record_;
  LinkList links_;
  bool modified_ = false;
  int list_refs_ = 0;
  bool got_mail_ = false;
  int32_t last_recvd_ = 0;
  std::unique_ptr<MsgBase> base_;
};
