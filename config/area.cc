// Area record codec and the area's operations.
//
// AreaRecord, 398 bytes, little-endian; a text is a length byte and its
// characters, zero-filled to the field's size:
//
//   offset size field        type
//   0      61   AreaName     text, up to 60
//   61     2    Nr           u16
//   63     80   Path         text, up to 79
//   143    1    Basetyp      char
//   144    1    Group        char
//   145    1    Typ          char
//   146    8    Mainaka      FtnAddress (zone, net, node, point)
//   154    8    Uplink       FtnAddress
//   162    4    Flags        u32
//   166    2    Writelevel   u16
//   168    2    ReadLevel    u16
//   170    2    Maxmsgs      u16
//   172    2    Minmsgs      u16
//   174    2    Daysold      u16
//   176    2    Daysold2     u16
//   178    4    Flow         i32
//   182    4    Todayflow    i32
//   186    61   Desc         text, up to 60
//   247    61   Origin       text, up to 60
//   308    4    Statdate     i32 day number
//   312    4    LastMsgRcvd  i32 day number
//   316    80   RuleFile     text, up to 79
//   396    2    Linkcount    u16
//
// In the cache each record is followed by Linkcount link addresses.

#include "config/area.h"

#include "config/area_link_codec.h"
#include "config/language_table.h"
#include "config/tosser_base.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"

namespace {

// Each text field's size counts its length byte, so 61 holds 60 characters and 80 holds 79.
// Encoding and decoding share these sizes.
constexpr size_t kNameField = 61;
constexpr size_t kPathField = 80;
constexpr size_t kDescField = 61;
constexpr size_t kOriginField = 61;
constexpr size_t kRuleField = 80;
constexpr size_t kOffsetFlags = 162;
constexpr size_t kOffsetDesc = 186;
constexpr size_t kOffsetRuleFile = 316;
// Worked through, 61 + 2 + 80 + 3 + 8 + 8 = 162, then 162 + 4 + 12 + 4 + 4 = 186, 186 + 61 + 61 +
// 4 + 4 = 316, and 316 + 80 + 2 = 398. A field size changed on its own stops the build here,
// before it can shift every later field in stored records.
static_assert(kNameField + 2 + kPathField + 3 + 8 + 8 == kOffsetFlags);
static_assert(kOffsetFlags + 4 + 6 * 2 + 4 + 4 == kOffsetDesc);
static_assert(kOffsetDesc + kDescField + kOriginField + 4 + 4 == kOffsetRuleFile);
static_assert(kOffsetRuleFile + kRuleField + 2 == kAreaRecordSize);

void Log(int16_t level, const std::string& text, uint16_t detail) { LogHook(level, text, detail); }

void LowerOpenFiles(uint16_t n) {
  // Stops at zero: a count of 3 lowered by 5 becomes 0 and does not wrap.
  g_open_file_count = g_open_file_count > n ? g_open_file_count - n : 0;
}

}  // namespace

uint64_t g_area_key_generation = 0;

// Fields go out back to back with no offsets, so the order of these calls is the format and has to
// match DecodeAreaRecord. Linkcount is written as it stands; Store sets it beforehand.
void EncodeAreaRecord(const AreaRecord& r, std::vector<std::byte>* out) {
  ByteWriter w(out);
  PutFieldText(w, r.AreaName, kNameField);
  w.PutU16(r.Nr);
  PutFieldText(w, r.Path, kPathField);
  w.PutU8(static_cast<uint8_t>(r.Basetyp));
  w.PutU8(static_cast<uint8_t>(r.Group));
  w.PutU8(static_cast<uint8_t>(r.Typ));
  PutAddress(w, r.Mainaka);
  PutAddress(w, r.Uplink);
  w.PutU32(r.Flags);
  for (uint16_t v : {r.Writelevel, r.ReadLevel, r.Maxmsgs, r.Minmsgs, r.Daysold, r.Daysold2}) {
    w.PutU16(v);
  }
  w.PutU32(static_cast<uint32_t>(r.Flow));
  w.PutU32(static_cast<uint32_t>(r.Todayflow));
  PutFieldText(w, r.Desc, kDescField);
  PutFieldText(w, r.Origin, kOriginField);
  w.PutU32(static_cast<uint32_t>(r.Statdate));
  w.PutU32(static_cast<uint32_t>(r.LastMsgRcvd));
  PutFieldText(w, r.RuleFile, kRuleField);
  w.PutU16(r.Linkcount);
}

bool DecodeAreaRecord(ByteReader& in, AreaRecord* record) {
  // Testing the whole length first means a short input is left unread.
  if (in.remaining() < kAreaRecordSize) return false;
  // Decoding goes into a local record, so the caller's record changes only on success.
  AreaRecord r;
  uint8_t base = 0, group = 0, typ = 0;
  // The && chain runs left to right, which fixes the read order to that of the encoder.
  bool ok = GetFieldText(in, kNameField, &r.AreaName) && in.ReadU16(&r.Nr) &&
            GetFieldText(in, kPathField, &r.Path) && in.ReadU8(&base) && in.ReadU8(&group) &&
            in.ReadU8(&typ) && GetAddress(in, &r.Mainaka) && GetAddress(in, &r.Uplink) &&
            in.ReadU32(&r.Flags) && in.ReadU16(&r.Writelevel) && in.ReadU16(&r.ReadLevel) &&
            in.ReadU16(&r.Maxmsgs) && in.ReadU16(&r.Minmsgs) && in.ReadU16(&r.Daysold) &&
            in.ReadU16(&r.Daysold2) && GetI32(in, &r.Flow) && GetI32(in, &r.Todayflow) &&
            GetFieldText(in, kDescField, &r.Desc) && GetFieldText(in, kOriginField, &r.Origin) &&
            GetI32(in, &r.Statdate) && GetI32(in, &r.LastMsgRcvd) &&
            GetFieldText(in, kRuleField, &r.RuleFile) && in.ReadU16(&r.Linkcount);
  if (!ok) return false;  // cannot happen: the length was tested
  r.Basetyp = static_cast<char>(base);
  r.Group = static_cast<char>(group);
  r.Typ = static_cast<char>(typ);
  *record = std::move(r);
  return true;
}

Area::Area() : Area(TODAY()) {}

// kRefers makes the list point at links that it does not own. The caller's date spares a TODAY()
// call for each area.
Area::Area(DayNumber today) : links_(50, 50, ListOwnership::kRefers) { record_.Statdate = today; }

// The qualified call states what a destructor does anyway: an override of Done in a derived class
// is not reached from here.
Area::~Area() { Area::Done(); }

void Area::Done() {
  CloseBase();
  links_.RemoveAll();
}

// The open-file count drops only when a base was really open, which pairs it with the increase in
// WriteMessage. A second call does nothing.
void Area::CloseBase() {
  if (base_ == nullptr) return;
  (void)CloseMsgBase(base_);
  base_.reset();
  LowerOpenFiles(kFilesPerBase);
}

// The tag is cut to 60 bytes before the comparison, so a longer tag with the same first 60 bytes
// counts as no change. The key generation moves only for an area held by a list, because only then
// can an index hold the old tag.
void Area::SetAreaName(std::string_view tag) {
  std::string name(tag.substr(0, 60));
  if (name == record_.AreaName) return;
  record_.AreaName = std::move(name);
  modified_ = true;
  if (list_refs_ > 0) ++g_area_key_generation;
}

void Area::SetNr(uint16_t nr) {
  if (nr == record_.Nr) return;
  record_.Nr = nr;
  modified_ = true;
  if (list_refs_ > 0) ++g_area_key_generation;
}

std::string Area::GetAreaName() const { return record_.AreaName; }

std::string Area::GetOrigin() const { return record_.Origin; }

// Hudson and Ezycom areas share one directory taken from the running instance's settings, so their
// own Path is ignored; without an instance the result is empty.
std::string Area::GetBasePath() const {
  const char t = record_.Basetyp;
  if (t == 'H' || t == 'E') {
    const TosserBase* run = g_current_instance;
    if (run == nullptr) return {};
    return t == 'H' ? run->settings().HMBPath : run->settings().EzyMsgBase;
  }
  return record_.Path;
}

// Boards of the shared bases are told apart by number, so 'H' and 'E' need a nonzero Nr. They also
// fail without a running instance, since their path is then empty.
bool Area::CanHaveBase() const {
  const char t = record_.Basetyp;
  if (GetBasePath().empty() || t == 'P') return false;
  if ((t == 'H' || t == 'E') && record_.Nr == 0) return false;
  return true;
}

// The base opens on the first message and stays open for the next ones. A caller has to pass null
// or call Done to close it; the false returned for null is not an error.
bool Area::WriteMessage(MEMMSG* msg) {
  if (msg == nullptr) {
    CloseBase();
    return false;
  }
  if (!CanHaveBase()) return false;
  if (base_ == nullptr) {
    const std::string path = GetBasePath();
    if (g_debug) Log(0, "Open area " + record_.AreaName + " " + path, 4);
    base_ = OpenOrCreateMsgBase(record_.Basetyp, path, record_.Nr);
    if (base_ == nullptr) {
      Log(-1, "Error: open area " + record_.AreaName, 4);
      return false;
    }
    // Counted only after a successful open, so a failed one leaves nothing for CloseBase to take
    // back.
    g_open_file_count = static_cast<uint16_t>(g_open_file_count + kFilesPerBase);
  }
  if (base_->WriteMsg(msg) == 0) {
    got_mail_ = true;
    return true;
  }
  Log(-1, "Error: write to area " + record_.AreaName, 4);
  // A base with an error status is closed after clearing it, so the next message opens it afresh.
  // With status 0 only this message failed and the base stays open.
  if (base_->status() != 0) {
    base_->ClearStatus();
    CloseBase();
  }
  return false;
}

void Area::Store(std::vector<std::byte>* out) {
  // Linkcount is taken from the list at this moment, since Connect and Disconnect do not update
  // it. Three links give 398 + 3 * 8 = 422 bytes.
  record_.Linkcount = static_cast<uint16_t>(links_.count());
  EncodeAreaRecord(record_, out);
  ByteWriter w(out);
  for (const Link* l : links_) PutAddress(w, l->address());
}

bool Area::Load(ByteReader& in, LinkList* links) {
  AreaRecord r;
  if (!DecodeAreaRecord(in, &r)) return false;
  // Both length tests come before any change, so a short stream leaves the area as it was. By now
  // the 398 record bytes have been consumed, though.
  if (in.remaining() < static_cast<size_t>(r.Linkcount) * 8) return false;
  // Compared before the move below, which empties r.
  const bool rekeyed = r.AreaName != record_.AreaName || r.Nr != record_.Nr;
  record_ = std::move(r);
  if (rekeyed && list_refs_ > 0) ++g_area_key_generation;
  links_.RemoveAll();
  // Every stored address is read, even one that matches no link, so the stream ends at the next
  // record. A null list drops them all, and a repeated address is inserted once.
  for (uint16_t i = 0; i < record_.Linkcount; ++i) {
    FtnAddress a{};
    (void)GetAddress(in, &a);
    Link* l = links != nullptr ? links->FindByAddress(a) : nullptr;
    if (l == nullptr) {
      Log(-1, ADDRTOADDRSTR(a) + " nicht mehr in Config", 4);
    } else if (!links_.Contains(l)) {
      (void)links_.Insert(l);
    }
  }
  modified_ = false;
  return true;
}

// The result lies in the send flags of the shared Link objects, so it must be used before a call
// for another area overwrites it. A null message leaves the flags untouched.
void Area::MarkSeenBy(MEMMSG* msg, Link* sender) {
  if (msg == nullptr) return;
  // Removal comes first, so the old lines are gone by the time AddSeenBy is asked about each link.
  if (TestFlag(AreaFlag::kKillSeenBy)) msg->DeleteAllLinesWith("SEEN-BY:");
  for (Link* l : links_) {
    // The sender is matched by address too, so a different object for the same system does not get
    // its own mail back.
    if (l == sender || (sender != nullptr && l->address() == sender->address())) {
      l->set_send(false);
    } else if (l->address().point != 0) {
      // SEEN-BY lines carry net and node but no point, so points are sent the message without an
      // entry.
      l->set_send(true);
    } else {
      l->set_send(msg->AddSeenBy(l->address()));
    }
  }
  if (record_.Mainaka.zone != 0 && record_.Mainaka.net != 0) {
    (void)msg->AddSeenBy(record_.Mainaka);
  }
  // Rewrapping has to follow the last addition.
  msg->RewrapSeenBy(75);
}

// One matching bit is enough: mask 0x210 is true with only 0x200 set.
bool Area::TestFlag(uint32_t mask) const { return (record_.Flags & mask) != 0; }

void Area::SetFlag(uint32_t mask, bool on) {
  record_.Flags = on ? (record_.Flags | mask) : (record_.Flags & ~mask);
  modified_ = true;
}

bool Area::Connect(Link* link, LinkList* global) {
  if (link == nullptr || global == nullptr) return false;
  if (record_.Typ == kAreaBad || record_.Typ == kAreaDupe) {
    Log(-1, LanguageText(2885), 4);
    return false;
  }
  // Links are unique by address within an area, so a second object with the same address is
  // refused.
  if (links_.FindByAddress(link->address()) != nullptr) return false;
  // The pointer itself must be in the global list, not just an equal address: links_ only refers
  // to it, and the global list keeps it alive.
  if (global->FindByAddress(link->address()) != link) return false;
  if (!links_.Insert(link)) return false;
  modified_ = true;
  if (g_current_instance != nullptr) {
    Log(0, "Connect " + ADDRTOADDRSTR(link->address()) + " to area " + record_.AreaName, 4);
  }
  return true;
}

// Repeats until Remove finds nothing, so duplicate entries go as well. The link object itself
// survives.
bool Area::Disconnect(Link* link) {
  bool removed = false;
  while (link != nullptr && links_.Remove(link)) {
    removed = true;
    modified_ = true;
    Log(0, "Disconnect " + ADDRTOADDRSTR(link->address()) + " from area " + record_.AreaName, 4);
  }
  return removed;
}

// The order of tests is the policy. Passive blocks even the uplink, while the uplink passes a
// read-only area and needs neither a connection nor a level.
int16_t Area::CheckWriteAccess(Link* link) {
  if (link == nullptr) return -1;
  const std::string who =
      "Msg for area " + record_.AreaName + " from link " + ADDRTOADDRSTR(link->address());
  if (TestFlag(AreaFlag::kPassive)) {
    Log(-1, who + " : Area passive", 4);
    return -1;
  }
  if (link->address() == record_.Uplink) return 0;
  if (TestFlag(AreaFlag::kReadOnly)) return 13;
  const bool errmsg = link->TestFlag(LinkFlag::kSendErrMsg);
  if (links_.FindByAddress(link->address()) != nullptr) {
    // An equal level is enough: level 10 passes a Writelevel of 10.
    if (link->record().level >= record_.Writelevel && !link->TestFlag(LinkFlag::kReadOnly)) {
      return 0;
    }
    // Links without kSendErrMsg are refused silently, with no notice code and no log line.
    if (!errmsg) return -1;
    Log(-1, who + " : Writelevel violation", 4);
    return 2;
  }
  if (!errmsg) return -1;
  Log(-1, who + " : Not connected to area", 4);
  return 4;
}

Link* Area::FindUplinkLink() {
  // Zone 0 means that no uplink is set. An uplink that is set but not connected to the area is not
  // found either.
  if (record_.Uplink.zone == 0) return nullptr;
  return links_.FindByAddress(record_.Uplink);
}
