#pragma once

// TossEngine: the tossing operations of the mail processor and the state
// they keep for one run object: the local toss packet, the bad and dupe
// areas once looked up, the sysop notes and the status screen.
//
// Every operation is virtual; one engine belongs to one MailProcessor
// (TossEngineOf makes it on first use, ShutDownTossEngine posts the notes
// and closes the local toss packet at the end of the run).
//
// The toss of one packet is a chain of named steps: open the packet
// (TossPktList), check its header (CheckPktHeader), read and classify each
// message (TossPacket, BadMsgCheck, IsDupe), forward it (ForwardEchomail)
// and store it (StoreEchomail), or file it as netmail (ImportNetmail), bad
// mail (MoveToBadArea) or a duplicate (MoveToDupeArea).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/zllib.h"
#include "engine/status_screen.h"

class Area;
class Link;
class MEMMSG;
class MailProcessor;
class MsgBase;
class PktBase;
class SortedStringCollection;

// Codes of CheckPktHeader.
inline constexpr int16_t kPktHeaderOk = 0;
inline constexpr int16_t kPktHeaderBadPassword = 1;
inline constexpr int16_t kPktHeaderUnknownLink = 9;
inline constexpr int16_t kPktHeaderNotForUs = 10;

// Per-message codes of TossPacket; those of a packet are or-ed together.
inline constexpr uint16_t kTossGood = 0;
inline constexpr uint16_t kTossNetmail = 1;
inline constexpr uint16_t kTossBad = 2;
inline constexpr uint16_t kTossDupe = 5;
inline constexpr uint16_t kTossRefused = 8;

// Results of IsDupe.
inline constexpr int16_t kNoDupe = 0;
inline constexpr int16_t kPathDupe = 1;
inline constexpr int16_t kCrcDupe = 2;

// The password of the packets BAD writes into the local inbound: their
// echomail goes back to the bad area unless its area now takes it.
inline constexpr std::string_view kRetossPassword = "BADMAIL";
// The control line of a message in the bad area that names the link it
// came from (the address of our own AKA 1 for mail of this system).
inline constexpr std::string_view kBadSenderKludge = "\x01" "BADFROM:";

// Most netmails an unknown sender may put into one packet.
inline constexpr int kMaxUnsecureNetmails = 25;

// True when a run of elapsed_seconds has used up MaxTime (minutes, 0 no
// limit).
bool TimeLimitReached(int64_t elapsed_seconds, uint16_t max_minutes);

// The sysop notes collected in a run before they are posted.
inline constexpr size_t kMaxSysopNotes = 50;

class TossEngine {
 public:
  explicit TossEngine(MailProcessor& run);
  virtual ~TossEngine();
  TossEngine(const TossEngine&) = delete;
  TossEngine& operator=(const TossEngine&) = delete;

  // --- packets ---
  // Tosses every packet of the list (full names, in their order). kind: 1
  // or more local, 0 secure, below 0 unsecure.
  virtual void TossPktList(int16_t kind, const SortedStringCollection* list);
  virtual int16_t CheckPktHeader(PktBase* packet, Link* sender);
  // Seconds since the run started, for MaxTime (the run's monotonic clock).
  virtual int64_t ElapsedSeconds();
  // Tosses the messages of an open, accepted packet and disposes of it.
  virtual void TossPacket(int16_t kind, Link* sender, PktBase& packet);

  // --- messages ---
  // True when the echomail is bad; may create or activate `area`.
  virtual bool BadMsgCheck(Link* sender, Area*& area, MEMMSG* msg);
  virtual Area* AutocreateArea(std::string_view tag, Link* sender);
  virtual bool CheckLinkAccess(Link* link, Area* area);
  virtual int16_t IsDupe(Link* sender, MEMMSG* msg, Area* area);
  // False when the message could not be filed (it is lost otherwise).
  virtual bool MoveToBadArea(MEMMSG* msg);
  // Names in a message bound for the bad area the link it came from (null:
  // none known), for the checks of the BAD command; replaces any such line
  // the message brought along.
  void RecordBadSender(MEMMSG* msg, const FtnAddress* from);
  virtual bool MoveToDupeArea(MEMMSG* msg);
  virtual Area* GetBadArea();
  virtual Area* GetDupeArea();

  // --- echomail ---
  virtual void ForwardEchomail(Link* sender, MEMMSG* msg, Area* area);
  // Both null: close all area bases. False when the message reached
  // neither its base nor the local toss packet.
  virtual bool StoreEchomail(MEMMSG* msg, Area* area);
  // Null closes the local toss packet. False when the message was not
  // written.
  virtual bool AppendToLocalTossBuffer(MEMMSG* msg);
  // The full name of a new, empty local toss packet; "" when all names are
  // taken or it could not be created.
  virtual std::string MakeLocalPktName();

  // --- netmail ---
  // False when the message could not be filed.
  virtual bool ImportNetmail(int16_t kind, Link* sender, MEMMSG* msg);
  virtual void CopyAliasMsg(Area* area, MEMMSG* msg);
  virtual void SendReturnReceipt(MEMMSG* msg);
  virtual bool IsAliasName(std::string_view name);

  // --- area bases ---
  virtual std::unique_ptr<MsgBase> OpenAreaBase(Area* area);
  virtual void CreateBaseFiles(Area* area);
  virtual Area* FindAreaByPath(std::string_view path);
  virtual Area* FindAreaByBoard(uint16_t board);

  // --- notices ---
  // An empty text posts the collected notes.
  virtual void AddSysopNote(std::string_view text);
  virtual void FlushSysopNotes();
  virtual void ReportErrorToLink(const FtnAddress& address, uint16_t code,
                                 std::string_view text);

  // --- status screen ---
  // Draws the screen on a terminal (nothing without one) and makes its log
  // hook current.
  virtual void DrawStatusScreen();
  virtual void UpdateStatus(uint8_t field, const StatusValue& value);

  // --- local packets ---
  // Full names of the "localpkt.*" files of dir, sorted; empty when none.
  virtual std::vector<std::string> ListLocalPackets(std::string_view dir);

  // Posts the notes and closes the local toss packet.
  virtual void Shutdown();

  MailProcessor& run() { return run_; }
  const std::vector<std::string>& sysop_notes() const { return notes_; }
  bool local_packet_open() const { return local_packet_ != nullptr; }
  // Test seam: the console the status screen draws on (null: the
  // terminal when there is one, else no screen).
  void set_screen_console_factory(std::function<std::unique_ptr<StatusConsole>()> f) {
    console_factory_ = std::move(f);
  }
  StatusScreen* screen() { return screen_.get(); }

 protected:
  // Steps of TossPacket.
  struct PacketState {
    int16_t kind = 0;
    Link* sender = nullptr;
    PktBase* packet = nullptr;
    uint16_t code = 0;
    int netmails = 0;
    bool stop = false;
    bool write_failed = false;
    bool retoss = false;  // a packet of the BAD command
  };
  virtual bool EnoughDiskSpace();
  virtual uint16_t TossOneMessage(PacketState& st, MEMMSG* msg);
  uint16_t PacketErrorCode(PacketState& st, MEMMSG* msg);
  uint16_t TossNetmailStep(PacketState& st, MEMMSG* msg);
  uint16_t TossEchomailStep(PacketState& st, MEMMSG* msg);
  void CheckEchoAka(PacketState& st, MEMMSG* msg, Area* area);
  // Records in a message bound for the bad area who sent it, for the
  // checks of the BAD command.
  void NoteBadSender(const PacketState& st, MEMMSG* msg);
  // The sender recorded in a message of the bad area: true for mail of
  // this system; else *origin is the link, or null when none is known.
  bool RetossOrigin(MEMMSG* msg, Link** origin);
  void DisposePacket(PacketState& st);
  bool RewriteAttachSubject(int16_t kind, MEMMSG* msg);

  // Steps of TossPktList.
  void DisposeRefusedPacket(PktBase& packet, int16_t code, Link* sender);
  bool TimeLimitPassed();

  // Steps of BadMsgCheck.
  bool TooOld(MEMMSG* msg, Area* area);
  void ActivateArea(Area* area);

  // Steps of the duplicate tests.
  bool PathNamesOwnAka(MEMMSG* msg, bool sender_is_point);

  // Helpers of the notices.
  void ClearNotes() { notes_.clear(); }

  // Set by ForwardEchomail when a link's packet did not take the message.
  bool forward_failed_ = false;

 private:
  bool OpenLocalTossPacket();
  void LoseLocalPacket();
  bool FileIntoArea(Area* area, MEMMSG* msg);

  MailProcessor& run_;
  std::unique_ptr<PktBase> local_packet_;
  Area* bad_area_ = nullptr;
  Area* dupe_area_ = nullptr;
  std::vector<std::string> notes_;
  std::unique_ptr<StatusScreen> screen_;
  std::function<std::unique_ptr<StatusConsole>()> console_factory_;
};

// The engine of a run object, made on first use (by the factory when one is
// set).
TossEngine& TossEngineOf(MailProcessor& run);
// Shuts the engine of the run object down and destroys it; nothing when it
// has none.
void ShutDownTossEngine(MailProcessor& run);
// Test seam: how engines are made (null: a plain TossEngine).
void SetTossEngineFactory(
    std::function<std::unique_ptr<TossEngine>(MailProcessor&)> factory);

// The duplicate key of a message in an area: true when it was seen before.
bool CrcDupeCheck(MEMMSG* msg, std::string_view area_tag);

// A tag from outside is taken only when it is made of the printable
// characters 0x21..0x7E other than [ ] = ; , and the double quote.
bool IsAcceptableAreaTag(std::string_view tag);

// The first 40 characters of a text from a message, cleaned of control
// bytes and quotes, for notices and notes.
std::string QuoteFromMessage(std::string_view text);
