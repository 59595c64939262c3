#pragma once

// The semaphore conventions of mailers and BBS programs that share the
// directories: is the mailer serving a node, tell it to rescan its
// outbound, is a BBS line busy. Missing directories or files mean nothing
// is busy; none of these reports an error.

#include <cstdint>
#include <string>

#include "baselib/address.h"
#include "platform/owned_flag.h"

class TosserBase;
struct GlobalSettings;

inline constexpr uint16_t kMailerFrontDoor = 0x100;
inline constexpr uint16_t kMailerInterMail = 0x101;
inline constexpr uint16_t kMailerTMail = 0x102;
inline constexpr uint16_t kMailerBinkley = 0x202;
inline constexpr uint16_t kMailerMcMail = 0x203;
inline constexpr uint16_t kMailerXenia = 0x204;
inline constexpr uint16_t kMailerTMailBinkley = 0x205;

inline constexpr uint16_t kMailboxRa20 = 1;
inline constexpr uint16_t kMailboxRa250 = 6;

// The busy semaphore that the mailer type uses for a node ("" when the
// type has none): the node's ".bsy" outbound name, or the pattern of the
// CRC-named file ("XXXXXXXX.*") for FrontDoor and T-Mail.
std::string MailerBusyPattern(TosserBase& run, const FtnAddress& address);

// True when the mailer is connected to the node (its packets wait).
bool CheckMailerBusy(TosserBase* run, const FtnAddress& address);

// Tells the mailer to rescan its outbound after bundles were made.
void CreateRescanFlags(TosserBase* run);

// True when a RemoteAccess line is busy ("rabusy.*").
bool CheckBbsBusy(const GlobalSettings& settings);

// True for the mailer types of the Binkley-style outbound, whose busy flag
// is the node's "<node>.bsy" beside its flow files.
bool UsesBsoBusyFlags(const TosserBase& run);

// The busy flag of a node while zlm writes its bundle or flow file. For a
// Binkley-style outbound zlm creates "<node>.bsy" itself (exclusively,
// holding its PID) and removes it afterwards; one it did not create means
// the mailer is busy with the node. For other mailer types the mailer's
// own semaphore is tested (CheckMailerBusy).
class NodeBusyFlag {
 public:
  NodeBusyFlag() = default;
  NodeBusyFlag(const NodeBusyFlag&) = delete;
  NodeBusyFlag& operator=(const NodeBusyFlag&) = delete;

  // False when the node is busy: leave its mail for the next run.
  bool Take(TosserBase& run, const FtnAddress& address);
  void Release() { flag_.Remove(); }

 private:
  zelmor::platform::OwnedFlagFile flag_;
};

// Removes the busy flags a zlm process that no longer runs left in the
// outbound (its zone and point directories included).
void RemoveStaleBusyFlags(TosserBase& run);
