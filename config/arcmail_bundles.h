#pragma once

// ARCmail bundles of a link: the bundle name, the choice between appending
// to a waiting bundle and starting the next name, packing the link's
// finished packets with its archiver, and handing a new bundle to the
// mailer (flow-file line or file-attach netmail).
//
// The routines reach a link through ArcmailLinkPort, so the link class
// implements the port (or wraps itself in one) and its bundle operations
// delegate here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/address.h"

class TosserBase;

// Link flags used here.
inline constexpr uint32_t kLinkActive = 0x1;
inline constexpr uint32_t kLinkFillArcMail = 0x80;
inline constexpr uint32_t kLinkArcMail060 = 0x2000;

// What the bundle code reads and changes of a link.
class ArcmailLinkPort {
 public:
  virtual ~ArcmailLinkPort() = default;
  virtual FtnAddress address() const = 0;
  virtual FtnAddress useaka() const = 0;
  virtual std::string sysop() const = 0;
  virtual char packer() const = 0;  // archiver letter; blank or NUL: none
  virtual int32_t max_zip_size() const = 0;
  virtual uint32_t link_flags() const = 0;
  virtual uint8_t arcmail_status() const = 0;
  virtual void SetLinkFlag(uint32_t mask, bool on) = 0;
  virtual void SendNetmail(std::string_view from, std::string_view to, std::string_view subject,
                           std::string_view text) = 0;
  // Full names of finished packets waiting for packing; null when none.
  virtual std::vector<std::string>* packets_to_pack() = 0;
  // Adds a name (once) to the list, creating it on first use.
  virtual void AddPacketToPack(const std::string& name) = 0;
  virtual void ClearPacketsToPack() = 0;
};

// A plain link for callers without a link object (and for tests).
class SimpleArcmailLink : public ArcmailLinkPort {
 public:
  FtnAddress address_{};
  FtnAddress useaka_{};
  std::string sysop_;
  char packer_ = ' ';
  int32_t max_zip_size_ = 0;
  uint32_t flags_ = kLinkActive;
  uint8_t arcmail_status_ = 0;
  bool has_packets_ = false;
  std::vector<std::string> packets_;
  std::vector<std::string> netmails_;  // subjects of SendNetmail calls

  FtnAddress address() const override { return address_; }
  FtnAddress useaka() const override { return useaka_; }
  std::string sysop() const override { return sysop_; }
  char packer() const override { return packer_; }
  int32_t max_zip_size() const override { return max_zip_size_; }
  uint32_t link_flags() const override { return flags_; }
  uint8_t arcmail_status() const override { return arcmail_status_; }
  void SetLinkFlag(uint32_t mask, bool on) override {
    flags_ = on ? (flags_ | mask) : (flags_ & ~mask);
  }
  void SendNetmail(std::string_view, std::string_view, std::string_view subject,
                   std::string_view) override {
    netmails_.emplace_back(subject);
  }
  std::vector<std::string>* packets_to_pack() override {
    return has_packets_ ? &packets_ : nullptr;
  }
  void AddPacketToPack(const std::string& name) override;
  void ClearPacketsToPack() override {
    packets_.clear();
    has_packets_ = false;
  }
};

class Link;

// The port of a Link object (its record, flags and packets to pack).
class LinkArcmailPort : public ArcmailLinkPort {
 public:
  explicit LinkArcmailPort(Link& link) : link_(link) {}
  FtnAddress address() const override;
  FtnAddress useaka() const override;
  std::string sysop() const override;
  char packer() const override;
  int32_t max_zip_size() const override;
  uint32_t link_flags() const override;
  uint8_t arcmail_status() const override;
  void SetLinkFlag(uint32_t mask, bool on) override;
  void SendNetmail(std::string_view from, std::string_view to, std::string_view subject,
                   std::string_view text) override;
  std::vector<std::string>* packets_to_pack() override;
  void AddPacketToPack(const std::string& name) override;
  void ClearPacketsToPack() override;
  Link& link() { return link_; }

 private:
  Link& link_;
};

// How a link's packer is called: kind, archive, the file or list file to
// add, whether it is a list file; 0 on success (the engine's CallPacker).
using PackerCallFn = int16_t (*)(TosserBase& run, int kind, const std::string& archive,
                                 const std::string& files, bool is_list);
// Called once for each link whose packets were packed (errorlevel 4).
using BundleMadeFn = void (*)();
void SetArcmailHooks(PackerCallFn call_packer, BundleMadeFn bundle_made);

// True when the name's extension is a weekday abbreviation (SU MO TU WE TH
// FR SA, any case) and one digit or letter.
bool HasArcmailExtension(std::string_view name);

// "6361136c.we0" and the like, in lower case; reads the library clock
// unless the link uses the ArcMail060 form.
std::string MakeArcmailName(const ArcmailLinkPort& link);

// The name of the bundle to pack into in dir, "" when none is free;
// is_new tells whether it does not exist yet.
std::string FindArcmailFile(TosserBase& run, ArcmailLinkPort& link, std::string_view dir,
                            bool* is_new);

// Whether the bundle may be appended to: not empty, below the size limit,
// of the link's archiver and still waiting for the mailer. Puts an active
// link with an old waiting bundle on hold (HoldDays).
bool CanAppendArcmail(TosserBase& run, ArcmailLinkPort& link, const std::string& name);

// An unsent "ARCmail" file attach for the bundle in the netmail folder.
bool HasArcmailAttach(TosserBase& run, const ArcmailLinkPort& link, const std::string& name);
// The bundle is listed in the link's flow file of its arcmail flavour.
bool FlowFileContains(TosserBase& run, const ArcmailLinkPort& link, const std::string& name);

// The directory the link's bundles go to, with a trailing separator; ""
// when none.
std::string OutboundPath(TosserBase& run, const ArcmailLinkPort& link, uint16_t family,
                         std::string_view outbound);

enum class PackResult : uint8_t {
  kNothing,  // no packets, no packer, no name: nothing was done
  kPacked,   // every packet is in the bundle and erased
  kPartly,   // some packets packed, the others wait for the next run
  kFailed,   // the archiver failed; the packets wait
};
// Packs the link's packets into its bundle in dir and announces a new one.
PackResult PackArcmail(TosserBase& run, ArcmailLinkPort& link, std::string_view dir);
