// Link record codec and the link's run-time operations.
//
// LinkRecord, 174 bytes, little-endian; a text is a length byte and its
// characters, zero-filled to the field's size:
//
//   offset size field       type
//   0      41   sysop       text, up to 40
//   41     8    Address     FtnAddress (zone, net, node, point)
//   49     8    useaka      FtnAddress
//   57     10   pktpwd      text, up to 9
//   67     16   mgrpwd      text, up to 15
//   83     2    level       u16
//   85     1    packer      char
//   86     16   group       text, up to 15
//   102    1    FlowStatus  u8
//   103    2    Capability  u16
//   105    4    flags       u32
//   109    4    flow        i32
//   113    4    flowkb      i32
//   117    41   comment     text, up to 40
//   158    4    MaxPktSize  i32
//   162    4    MaxZipSize  i32
//   166    4    StatDate    i32 day number
//   170    4    LastInDate  i32 day number

#include "config/link.h"

#include <algorithm>

#include "config/area_link_codec.h"
#include "config/tosser_base.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_base.h"
#include "msgstore/pkt_base.h"

namespace {

// Field sizes include the length byte: 41 holds a text of up to 40 characters.
constexpr size_t kSysopField = 41;
constexpr size_t kPktPwdField = 10;
constexpr size_t kMgrPwdField = 16;
constexpr size_t kGroupField = 16;
constexpr size_t kCommentField = 41;
constexpr size_t kOffsetComment = 117;
constexpr size_t kOffsetStatDate = 166;
// These asserts tie the constants to the layout above: 117 + 41 + 4 + 4 = 166, then 166 + 4 + 4 =
// 174, and the fields before the comment add up to 117. A changed field size stops the build
// instead of shifting the records already stored.
static_assert(kOffsetComment + kCommentField + 4 + 4 == kOffsetStatDate);
static_assert(kOffsetStatDate + 4 + 4 == kLinkRecordSize);
static_assert(kSysopField + 8 + 8 + kPktPwdField + kMgrPwdField + 2 + 1 + kGroupField + 1 + 2 + 4 +
                  4 + 4 ==
              kOffsetComment);

void Log(int16_t level, const std::string& text, uint16_t detail) { LogHook(level, text, detail); }

// Each flag is set or cleared to match its bit, so a flavour the message had before does not
// survive. A null message is allowed for callers that want only the nibble.
void ApplyFlavour(uint8_t nibble, MEMMSG* msg) {
  if (msg == nullptr) return;
  msg->SetFlag(MsgFlags::Hold, (nibble & kFlavourHold) != 0);
  msg->SetFlag(MsgFlags::Direct, (nibble & kFlavourDirect) != 0);
  msg->SetFlag(MsgFlags::Crash, (nibble & kFlavourCrash) != 0);
}

}  // namespace

uint64_t g_link_key_generation = 0;

// The order of these calls is the record layout. DecodeLinkRecord must read the same fields in the
// same order.
void EncodeLinkRecord(const LinkRecord& r, std::vector<std::byte>* out) {
  ByteWriter w(out);
  PutFieldText(w, r.sysop, kSysopField);
  PutAddress(w, r.Address);
  PutAddress(w, r.useaka);
  PutFieldText(w, r.pktpwd, kPktPwdField);
  PutFieldText(w, r.mgrpwd, kMgrPwdField);
  w.PutU16(r.level);
  w.PutU8(static_cast<uint8_t>(r.packer));
  PutFieldText(w, r.group, kGroupField);
  w.PutU8(r.FlowStatus);
  w.PutU16(r.Capability);
  w.PutU32(r.flags);
  w.PutU32(static_cast<uint32_t>(r.flow));
  w.PutU32(static_cast<uint32_t>(r.flowkb));
  PutFieldText(w, r.comment, kCommentField);
  w.PutU32(static_cast<uint32_t>(r.MaxPktSize));
  w.PutU32(static_cast<uint32_t>(r.MaxZipSize));
  w.PutU32(static_cast<uint32_t>(r.StatDate));
  w.PutU32(static_cast<uint32_t>(r.LastInDate));
}

bool DecodeLinkRecord(ByteReader& in, LinkRecord* record) {
  // Tested before the first read, so a short stream is left where it was.
  if (in.remaining() < kLinkRecordSize) return false;
  // Decoding goes into a local record, so the caller's record stays as it was on failure.
  LinkRecord r;
  uint8_t byte = 0;
  bool ok = GetFieldText(in, kSysopField, &r.sysop) && GetAddress(in, &r.Address) &&
            GetAddress(in, &r.useaka) && GetFieldText(in, kPktPwdField, &r.pktpwd) &&
            GetFieldText(in, kMgrPwdField, &r.mgrpwd) && in.ReadU16(&r.level) && in.ReadU8(&byte);
  r.packer = static_cast<char>(byte);
  ok = ok && GetFieldText(in, kGroupField, &r.group) && in.ReadU8(&r.FlowStatus) &&
       in.ReadU16(&r.Capability) && in.ReadU32(&r.flags) && GetI32(in, &r.flow) &&
       GetI32(in, &r.flowkb) && GetFieldText(in, kCommentField, &r.comment) &&
       GetI32(in, &r.MaxPktSize) && GetI32(in, &r.MaxZipSize) && GetI32(in, &r.StatDate) &&
       GetI32(in, &r.LastInDate);
  if (!ok) return false;  // cannot happen: the length was tested
  *record = std::move(r);
  return true;
}

Link::Link() = default;

// The qualified call says openly that Done of this class runs: in a destructor, an override in a
// derived class is no longer reached.
Link::~Link() { Link::Done(); }

void Link::Done() {
  packets_to_pack_.clear();
  if (packet_ != nullptr) {
    packet_.reset();
    // Gives back the place that OpenPacket counted for this packet; the test keeps the count from
    // going below zero.
    if (g_open_file_count > 0) --g_open_file_count;
  }
  packet_name_.clear();
}

std::string Link::GetSysop() const { return record_.sysop; }

void Link::SetAddress(const FtnAddress& address) {
  if (address == record_.Address) return;
  record_.Address = address;
  modified_ = true;
  // Only a link held by a list can make an index stale, so an unlisted one leaves the generation
  // alone.
  if (list_refs_ > 0) ++g_link_key_generation;
}

void Link::FoldByteCount() {
  if (byte_count_ <= 0) return;
  // Whole KB only: 2500 bytes add 2, and the count then restarts at 0.
  record_.flowkb += byte_count_ / 1024;
  byte_count_ = 0;
}

void Link::Store(std::vector<std::byte>* out) {
  // Folded first, so that the stored flowkb includes the traffic of this run.
  FoldByteCount();
  EncodeLinkRecord(record_, out);
}

bool Link::Load(ByteReader& in) {
  // Kept for comparison, because a load can change the address just as SetAddress does and must
  // then make the indexes rebuild.
  const FtnAddress old = record_.Address;
  if (!DecodeLinkRecord(in, &record_)) return false;
  if (!(old == record_.Address) && list_refs_ > 0) ++g_link_key_generation;
  modified_ = false;
  return true;
}

// With several bits in the mask, one set bit is enough.
bool Link::TestFlag(uint32_t mask) const { return (record_.flags & mask) != 0; }

void Link::SetFlag(uint32_t mask, bool on) {
  record_.flags = on ? (record_.flags | mask) : (record_.flags & ~mask);
  modified_ = true;
}

bool Link::InGroups(std::string_view letters) const {
  // A "*" in the letters is tested first, so it matches even a link without groups. Otherwise one
  // common letter is enough: "AC" matches the group text "BC".
  if (letters.find('*') != std::string_view::npos) return true;
  if (record_.group.empty()) return false;
  if (record_.group.find('*') != std::string::npos) return true;
  return std::any_of(letters.begin(), letters.end(),
                     [&](char c) { return record_.group.find(c) != std::string::npos; });
}

void Link::SetArcmailStatus(uint8_t status) {
  // Replaces the low nibble and keeps the high one: 0x21 with status 4 becomes 0x24.
  record_.FlowStatus = static_cast<uint8_t>((record_.FlowStatus & 0xF0) | (status & 0x0F));
  modified_ = true;
}

void Link::SetMsgmailStatus(uint8_t status) {
  // Replaces the high nibble and keeps the low one: 0x21 with status 4 becomes 0x41.
  record_.FlowStatus = static_cast<uint8_t>((record_.FlowStatus & 0x0F) | ((status & 0x0F) << 4));
  modified_ = true;
}

uint8_t Link::GetArcmailStatus(MEMMSG* msg) {
  const uint8_t nibble = record_.FlowStatus & 0x0F;
  ApplyFlavour(nibble, msg);
  return nibble;
}

uint8_t Link::GetMsgmailStatus(MEMMSG* msg) {
  const uint8_t nibble = static_cast<uint8_t>(record_.FlowStatus >> 4);
  ApplyFlavour(nibble, msg);
  return nibble;
}

FtnAddress Link::OriginAka(TosserBase* run) const {
  if (record_.useaka.zone != 0) return record_.useaka;
  FtnAddress a{};
  if (run == nullptr) return a;
  if (run->SelectAka(record_.Address, &a) && a.zone != 0) return a;
  // Clears whatever SelectAka may have left, so that the result is either AKA 1 or what GetAka
  // makes of an empty address.
  a = FtnAddress{};
  (void)run->GetAka(1, &a);
  return a;
}

bool Link::PacketPasswordMatches(std::string_view password) const {
  // pktpwd can hold nine characters, but eight count: "ABCDEFGHI" matches a received "abcdefgh".
  // The received password is also trimmed, so trailing blanks in it do no harm.
  const std::string want = STUPCASE(
      std::string_view(record_.pktpwd).substr(0, std::min<size_t>(8, record_.pktpwd.size())));
  const std::string got = STUPCASE(TRIM(password.substr(0, std::min<size_t>(8, password.size()))));
  return want == got;
}

bool Link::ClosePacket() {
  if (packet_ == nullptr) return false;
  (void)packet_->Close();
  // packet_name_ is kept on purpose: the next OpenPacket appends to the same file.
  packet_.reset();
  if (g_open_file_count > 0) --g_open_file_count;
  return true;
}

bool Link::OpenPacket(TosserBase* run) {
  const GlobalSettings& s = run->settings();
  // A limit of 0 or less means none. Area bases are closed first, and packets of links only if the
  // count is still at the limit.
  if (s.MaxFilesOpen > 0 && g_open_file_count >= s.MaxFilesOpen) {
    (void)run->CloseAreaBases(2, nullptr);
    if (g_open_file_count >= s.MaxFilesOpen) (void)run->CloseLinkPackets(2, this);
  }
  // Held locally until it is open, so a failure leaves packet_ null and the count unchanged.
  auto packet = std::make_unique<PktBase>();
  if (!packet_name_.empty()) {
    packet->SetPath(packet_name_);
    if (packet->OpenForAppend() != 0) {
      // The old file is gone (packed or moved), or a killed run left it
      // without its end: start a new packet rather than lose the message.
      Log(-1, "Link Pkt " + packet_name_ + " nicht mehr vorhanden, neues Paket", 4);
      // A fresh object and an empty name lead into the block below, which creates the new packet.
      packet = std::make_unique<PktBase>();
      packet_name_.clear();
    }
  }
  if (packet_name_.empty()) {
    const std::string& dir = s.TmpOutbound.empty() ? s.Outbound : s.TmpOutbound;
    // An unknown capability is treated as type 2+.
    const uint16_t kind = record_.Capability == 0 ? 3 : record_.Capability;
    std::string name;
    int16_t st =
        packet->CreateNewPkt(name, kind, dir, OriginAka(run), record_.Address, record_.pktpwd);
    if (st != 0) {
      Log(-1, "Error: Link Pkt for " + ADDRTOADDRSTR(record_.Address) + " not created in " + dir,
          4);
      return false;
    }
    packet_name_ = name;
    if (g_debug) {
      Log(0, "Link Pkt for " + ADDRTOADDRSTR(record_.Address) + " created " + name, 4);
    }
  }
  packet_ = std::move(packet);
  // Counted only once the packet is really open; ClosePacket and Done each take it back.
  ++g_open_file_count;
  return true;
}

bool Link::AddToPacket(MEMMSG* msg, const FtnAddress& path_address) {
  TosserBase* run = g_current_instance;
  if (run == nullptr) return false;
  if (msg == nullptr) {
    (void)ClosePacket();
    return false;
  }
  // An inactive link gets no echomail but still gets its netmail.
  if (!TestFlag(LinkFlag::kActive) && msg->header().Kind != kKindNetmail) {
    return false;
  }
  if (packet_ == nullptr && !OpenPacket(run)) return false;
  // Echomail is readdressed from our AKA to this link, in the caller's message itself. Netmail
  // keeps its own addresses.
  if (msg->header().Kind == kKindEchomail) {
    msg->SetOrigAddr(OriginAka(run));
    msg->SetDestAddr(record_.Address);
    if (path_address.zone != 0) msg->AddPath(path_address);
  }
  const bool written = packet_->WriteMsg(msg) == 0;
  // The link's own limit goes before the general one; if neither is above 0, the packet grows
  // without limit.
  int32_t limit = record_.MaxPktSize > 0 ? record_.MaxPktSize : run->settings().MaxPktSize;
  if (limit > 0 && packet_->GetPktSize() >= limit) {
    (void)ClosePacket();
    // The size is tested after writing, so a packet may pass the limit by its last message.
    // Clearing the name as well makes the next message start a new packet instead of appending to
    // the full one.
    packet_name_.clear();
  }
  ++record_.flow;
  ++msg_count_;
  byte_count_ += static_cast<int32_t>(msg->text_length());
  return written;
}

bool Link::SendNetmail(std::string_view from_name, std::string_view to_name,
                       std::string_view subject, std::string_view text) {
  TosserBase* run = g_current_instance;
  // The message goes into the netmail folder and not into the link's packet, so a run with an open
  // folder is required.
  if (run == nullptr || run->netmail_base() == nullptr) return false;
  MEMMSG msg;
  msg.Clear(kKindNetmail);
  msg.SetOrigAddr(OriginAka(run));
  msg.SetDestAddr(record_.Address);
  std::string to(to_name);
  // The receiver is the given name, else the sysop in the record, else "Sysop".
  if (to.empty()) to = record_.sysop;
  if (to.empty()) to = "Sysop";
  msg.SetToName(to);
  std::string from(from_name);
  if (from.empty()) {
    from = g_program_name;
    // When the program itself is the sender, REPLYTO names the sysop, so that an answer can reach
    // a person.
    if (!run->sysop_name().empty()) msg.SetKludge("\x01REPLYTO", run->sysop_name());
  }
  msg.SetFromName(from);
  msg.SetSubject(subject);
  // GetMsgmailStatus then sets Hold, Direct and Crash from the link's msgmail nibble.
  msg.SetFlag(MsgFlags::Local | MsgFlags::Private | MsgFlags::KillSent, true);
  (void)GetMsgmailStatus(&msg);
  (void)msg.SetMsgId();
  msg.SetIntlKludge();
  msg.SetKludge("\x01PID:", g_program_name + " v" + std::string(kProgramVersion));
  (void)msg.PutLine(text);
  return run->netmail_base()->WriteMsg(&msg) == 0;
}
