#pragma once

// The semaphore conventions of mailers and BBS programs that share the
// directories: is the mailer serving a node, tell it to rescan its
// outbound, is a BBS line busy. Missing directories or files mean nothing
// is busy; none of these reports an error.

#include <cstdint>
#include <string>

#include "baselib/address.h"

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
