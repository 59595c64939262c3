// Ezycom message header, 186 bytes, numbers little-endian, strings with a
// length byte and NUL padding:
//     0  2  reply-to number
//     2  2  see-also number (first reply)
//     4  4  text start in the text file
//     8  4  text length
//    12  8  destination address: zone, net, node, point (16-bit each)
//    20  8  origin address
//    28  2  cost
//    30  1  message attributes
//    31  1  net attributes
//    32  1  extended attributes
//    33  4  date posted, packed DOS date and time
//    37  4  date received, packed
//    41 36  recipient (length byte, 35 characters)
//    77 36  sender (length byte, 35 characters)
//   113 73  subject (length byte, 72 characters)
//
// "msgfast.bbs" record, 8 bytes:
//     0  4  recipient key
//     4  2  board
//     6  2  message number

#include "msgstore/ezycom_codec.h"

#include <cstring>
#include <vector>

#include "msgstore/byte_codec.h"

namespace {

// The codec never seeks to these offsets: it writes and reads field after field. They let the
// asserts below tie the layout to the length limits. For example 41 + 1 + 35 = 77, so changing
// kEzycomToMax alone stops the build.
constexpr size_t kOffCost = 28;
constexpr size_t kOffMsgAttr = 30;
constexpr size_t kOffPosted = 33;
constexpr size_t kOffTo = 41;
constexpr size_t kOffFrom = 77;
constexpr size_t kOffSubject = 113;
static_assert(12 + 8 + 8 == kOffCost);
static_assert(kOffCost + 2 == kOffMsgAttr);
static_assert(kOffMsgAttr + 3 == kOffPosted);
static_assert(kOffPosted + 8 == kOffTo);
static_assert(kOffTo + 1 + kEzycomToMax == kOffFrom);
static_assert(kOffFrom + 1 + kEzycomFromMax == kOffSubject);
static_assert(kOffSubject + 1 + kEzycomSubjectMax == kEzycomHeaderSize);

void PutAddress(ByteWriter& w, const FtnAddress& a) {
  w.PutU16(a.zone);
  w.PutU16(a.net);
  w.PutU16(a.node);
  w.PutU16(a.point);
}

bool ReadAddress(ByteReader& r, FtnAddress* a) {
  return r.ReadU16(&a->zone) && r.ReadU16(&a->net) && r.ReadU16(&a->node) &&
         r.ReadU16(&a->point);
}

// The length byte holds the cut length, so it never exceeds max; the text area takes max bytes
// whatever the length. A 40-character recipient is stored as length 35 and its first 35
// characters.
void PutString(ByteWriter& w, const std::string& s, size_t max) {
  size_t n = s.size() < max ? s.size() : max;
  w.PutU8(static_cast<uint8_t>(n));
  w.PutFixedText(std::string_view(s).substr(0, n), max);
}

// Consumes all max bytes even for a short string, otherwise the next field would be read from the
// padding. A length byte of 200 in a 35-character field yields 35 characters. max must not exceed
// the 256-byte buffer.
bool ReadString(ByteReader& r, std::string* s, size_t max) {
  uint8_t len = 0;
  char field[256] = {};
  if (!r.ReadU8(&len) || !r.ReadBytes(field, max)) return false;
  s->assign(field, len < max ? len : max);
  return true;
}

}  // namespace

// The order of the Put calls is the record layout. Together they must append exactly 186 bytes (28
// + 2 + 3 + 8 + 36 + 36 + 73), because the copy into the array takes that many from out.
std::array<std::byte, kEzycomHeaderSize> EncodeEzycomHeader(const EzycomHeader& h) {
  std::vector<std::byte> out;
  out.reserve(kEzycomHeaderSize);
  ByteWriter w(&out);
  w.PutU16(h.ReplyTo);
  w.PutU16(h.SeeAlso);
  w.PutU32(h.TextStart);
  w.PutU32(h.TextLength);
  PutAddress(w, h.Dest);
  PutAddress(w, h.Orig);
  w.PutU16(h.Cost);
  w.PutU8(h.MsgAttr);
  w.PutU8(h.NetAttr);
  w.PutU8(h.ExtAttr);
  w.PutU32(h.Posted);
  w.PutU32(h.Received);
  PutString(w, h.ToName, kEzycomToMax);
  PutString(w, h.FromName, kEzycomFromMax);
  PutString(w, h.Subject, kEzycomSubjectMax);
  std::array<std::byte, kEzycomHeaderSize> result{};
  std::memcpy(result.data(), out.data(), kEzycomHeaderSize);
  return result;
}

bool DecodeEzycomHeader(std::span<const std::byte> data, EzycomHeader* h) {
  if (data.size() < kEzycomHeaderSize) return false;
  // Bytes after the first 186 are ignored, so a larger buffer may be passed.
  ByteReader r(data.first(kEzycomHeaderSize));
  // Decoding goes into a local, so *h keeps its old contents when a read fails.
  EzycomHeader v;
  bool ok = r.ReadU16(&v.ReplyTo) && r.ReadU16(&v.SeeAlso) &&
            r.ReadU32(&v.TextStart) && r.ReadU32(&v.TextLength) &&
            ReadAddress(r, &v.Dest) && ReadAddress(r, &v.Orig) &&
            r.ReadU16(&v.Cost) && r.ReadU8(&v.MsgAttr) && r.ReadU8(&v.NetAttr) &&
            r.ReadU8(&v.ExtAttr) && r.ReadU32(&v.Posted) &&
            r.ReadU32(&v.Received) && ReadString(r, &v.ToName, kEzycomToMax) &&
            ReadString(r, &v.FromName, kEzycomFromMax) &&
            ReadString(r, &v.Subject, kEzycomSubjectMax);
  if (!ok) return false;
  *h = std::move(v);
  return true;
}

std::array<std::byte, kEzycomFastSize> EncodeEzycomFast(const EzycomFastRecord& r) {
  std::vector<std::byte> out;
  ByteWriter w(&out);
  w.PutU32(r.ToKey);
  w.PutU16(r.Board);
  w.PutU16(r.Number);
  std::array<std::byte, kEzycomFastSize> result{};
  // Relies on the three writes above giving 4 + 2 + 2 = 8 bytes.
  std::memcpy(result.data(), out.data(), kEzycomFastSize);
  return result;
}

bool DecodeEzycomFast(std::span<const std::byte> data, EzycomFastRecord* r) {
  ByteReader in(data);
  // As in DecodeEzycomHeader, the caller's record changes only after all fields were read.
  EzycomFastRecord v;
  if (!in.ReadU32(&v.ToKey) || !in.ReadU16(&v.Board) || !in.ReadU16(&v.Number)) {
    return false;
  }
  *r = v;
  return true;
}

uint32_t EzycomRecipientKey(std::string_view to_name) {
  // Cut to the width of the stored field, so an overlong name gets the same key as the 35
  // characters that the header keeps.
  return STRCRC(to_name.substr(0, kEzycomToMax));
}
