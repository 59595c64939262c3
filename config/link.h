#pragma once

// Link: one connected system. Its persistent record (what zlmlink.ini and
// the link cache hold), its current outbound packet, the packets waiting
// to be packed, and the counters of this run.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/zllib.h"

class ByteReader;
class IniFile;
class IniValueReader;
struct IniSection;
class MEMMSG;
class PktBase;
class TosserBase;

inline constexpr size_t kLinkRecordSize = 174;

// LinkFlags.
namespace LinkFlag {
inline constexpr uint32_t kActive = 0x1;
inline constexpr uint32_t kCheckPktPwd = 0x2;
inline constexpr uint32_t kSendErrMsg = 0x4;
inline constexpr uint32_t kAutocreate = 0x8;
inline constexpr uint32_t kForwardMgr = 0x10;
inline constexpr uint32_t kPackNetmail = 0x20;
inline constexpr uint32_t kPackHoldNet = 0x40;
inline constexpr uint32_t kFillArcMail = 0x80;
inline constexpr uint32_t kAutoconnect = 0x100;
inline constexpr uint32_t kNotify = 0x200;
inline constexpr uint32_t kFAttachOk = 0x400;
inline constexpr uint32_t kChangePwdOk = 0x800;
inline constexpr uint32_t kNewAreaInfo = 0x1000;
inline constexpr uint32_t kArcMail060 = 0x2000;
inline constexpr uint32_t kReadOnly = 0x4000;
}  // namespace LinkFlag

// Flavour bits of each FlowStatus nibble.
inline constexpr uint8_t kFlavourHold = 1;
inline constexpr uint8_t kFlavourDirect = 2;
inline constexpr uint8_t kFlavourCrash = 4;

// The link record; texts are kept within their field maxima.
struct LinkRecord {
  std::string sysop;     // up to 40
  FtnAddress Address{};  // the INI section name
  FtnAddress useaka{};   // zone 0: none chosen
  std::string pktpwd;    // up to 9, upper case
  std::string mgrpwd;    // up to 15, upper case
  uint16_t level = 0;
  char packer = 0;          // archiver letter; blank or NUL: none
  std::string group;        // up to 15
  uint8_t FlowStatus = 0;   // low nibble arcmail, high nibble msgmail
  uint16_t Capability = 0;  // 0 unknown, 2 type 2, 3 type 2+
  uint32_t flags = LinkFlag::kActive;
  int32_t flow = 0;
  int32_t flowkb = 0;
  std::string comment;  // up to 40
  int32_t MaxPktSize = 0;
  int32_t MaxZipSize = 0;
  DayNumber StatDate = 0;
  DayNumber LastInDate = 0;

  bool operator==(const LinkRecord&) const = default;
};

// The 174 record bytes (texts as length byte and characters, the rest of
// each field zero).
void EncodeLinkRecord(const LinkRecord& record, std::vector<std::byte>* out);
// False, consuming nothing, when fewer than 174 bytes remain. A length
// byte larger than its field is cut to the field.
[[nodiscard]] bool DecodeLinkRecord(ByteReader& in, LinkRecord* record);

// Bumped whenever a link's address changes, so that list indexes rebuild.
extern uint64_t g_link_key_generation;

class Link {
 public:
  // Link::Init: an active link, everything else empty; send flag on.
  Link();
  virtual ~Link();  // Done
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Destroys the open packet and the packets-to-pack list, empties the
  // packet name.
  virtual void Done();
  virtual std::string GetSysop() const;
  // Folds the byte count into flowkb (whole KB), then appends the record.
  virtual void Store(std::vector<std::byte>* out);
  // Writes the link's section (name: the address).
  virtual void WriteIni(IniFile& ini);
  // Reads the record; false on a short stream. modified := false.
  virtual bool Load(ByteReader& in);
  // Reads the section; false when the section name is no valid address.
  // Problems are logged with `file_label` (never with values).
  virtual bool ReadIni(const IniFile& ini, const std::string& section,
                       std::string_view file_label = "zlmlink.ini");
  // The same for a section the caller already holds (the list loaders walk
  // the sections in file order).
  bool ReadIniSection(const IniSection& section, std::string_view file_label = "zlmlink.ini");
  // Adds an echomail or netmail to the link's outbound packet; null closes
  // the packet. path_address: an address for the PATH line (zone 0: none).
  // False when the message was not written.
  virtual bool AddToPacket(MEMMSG* msg, const FtnAddress& path_address);
  virtual bool TestFlag(uint32_t mask) const;
  virtual bool InGroups(std::string_view letters) const;
  virtual void SetFlag(uint32_t mask, bool on);
  virtual void SetArcmailStatus(uint8_t status);
  virtual void SetMsgmailStatus(uint8_t status);
  // The nibble; with a message, its Hold/Direct/Crash bits follow it.
  virtual uint8_t GetArcmailStatus(MEMMSG* msg);
  virtual uint8_t GetMsgmailStatus(MEMMSG* msg);
  // Closes the open packet (its name stays); true when one was open.
  virtual bool ClosePacket();
  // A netmail to the link's sysop in the netmail folder of the run object.
  virtual bool SendNetmail(std::string_view from_name, std::string_view to_name,
                           std::string_view subject, std::string_view text);

  // The own address used towards the link: useaka, or when it is empty (or
  // in zone 0) the AKA that SelectAka picks for the link, else AKA 1.
  FtnAddress OriginAka(TosserBase* run) const;
  // The packet password test: the first 8 characters, without regard to
  // case. An empty pktpwd matches only an empty password.
  bool PacketPasswordMatches(std::string_view password) const;

  const LinkRecord& record() const { return record_; }
  // Direct access for editors; the address goes through SetAddress.
  LinkRecord& mutable_record() { return record_; }
  const FtnAddress& address() const { return record_.Address; }
  void SetAddress(const FtnAddress& address);

  // Kept by the lists that hold the object: a key change of a listed
  // object makes the list indexes rebuild.
  void AdjustListRefs(int delta) { list_refs_ += delta; }
  bool modified() const { return modified_; }
  void set_modified(bool on) { modified_ = on; }
  bool send() const { return send_; }
  void set_send(bool on) { send_ = on; }
  int32_t dupe_count() const { return dupe_count_; }
  void add_dupe() { ++dupe_count_; }
  int32_t byte_count() const { return byte_count_; }
  void set_byte_count(int32_t n) { byte_count_ = n; }
  int32_t msg_count() const { return msg_count_; }

  // The current outbound packet.
  const std::string& packet_name() const { return packet_name_; }
  void set_packet_name(std::string name) { packet_name_ = std::move(name); }
  PktBase* open_packet() const { return packet_.get(); }
  bool has_open_packet() const { return packet_ != nullptr; }
  // Full names of finished packets for this link, in the order added.
  std::vector<std::string>& packets_to_pack() { return packets_to_pack_; }

 protected:
  // Opens or creates the outbound packet; false when that failed.
  bool OpenPacket(TosserBase* run);
  // Folds the byte count into flowkb.
  void FoldByteCount();
  bool ReadValues(const IniValueReader& in);

 private:
  LinkRecord record_;
  bool modified_ = false;
  int list_refs_ = 0;
  std::vector<std::string> packets_to_pack_;
  std::string packet_name_;
  std::unique_ptr<PktBase> packet_;
  bool send_ = true;
  int32_t dupe_count_ = 0;
  int32_t byte_count_ = 0;
  int32_t msg_count_ = 0;
};
