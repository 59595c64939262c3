// Header record of a header-and-data pair, 325 bytes, numbers
// little-endian, strings a length byte and their characters:
//     0 40  not used here
//    40 37  sender name (36 characters)
//    77 37  sender name again
//   114  8  origin address: zone, net, node, point (16-bit each)
//   122 40  not used here
//   162 37  recipient name (36 characters)
//   199 37  recipient name again
//   236  8  destination address
//   244  4  offset of the text in ".dat"
//   248  2  length of the text in bytes
//   250  2  number of the message this one replies to
//   252  5  not used here
//   257  1  status: bit 0 deleted, bit 1 sent, bit 5 netmail
//   258  2  not used here
//   260 41  subject (40 characters)
//   301 21  not used here
//   322  2  attribute word (FTS-0001 bits)
//   324  1  not used here

#include "msgstore/hdr_dat_codec.h"

#include <cstring>
#include <vector>

#include "msgstore/byte_codec.h"

namespace {

constexpr size_t kOffFrom = 40;
constexpr size_t kOffOrig = 114;
constexpr size_t kOffTo = 162;
constexpr size_t kOffDest = 236;
constexpr size_t kOffTextOffset = 244;
constexpr size_t kOffReplyTo = 250;
constexpr size_t kOffStatus = 257;
constexpr size_t kOffSubject = 260;
constexpr size_t kOffAttribute = 322;
static_assert(kOffFrom + 2 * (1 + kHdrDatNameMax) == kOffOrig);
static_assert(kOffOrig + 8 + 40 == kOffTo);
static_assert(kOffTo + 2 * (1 + kHdrDatNameMax) == kOffDest);
static_assert(kOffDest + 8 == kOffTextOffset);
static_assert(kOffTextOffset + 4 + 2 == kOffReplyTo);
static_assert(kOffReplyTo + 2 + 5 == kOffStatus);
static_assert(kOffStatus + 1 + 2 == kOffSubject);
static_assert(kOffSubject + 1 + kHdrDatSubjectMax + 21 == kOffAttribute);
static_assert(kOffAttribute + 2 + 1 == kHdrDatRecordSize);

template <size_t N>
void Put(ByteWriter& w, const std::array<char, N>& a) {
  w.PutBytes(a.data(), N);
}

template <size_t N>
bool Get(ByteReader& r, std::array<char, N>* a) {
  return r.ReadBytes(a->data(), N);
}

void PutAddress(ByteWriter& w, const FtnAddress& a) {
  w.PutU16(a.zone);
  w.PutU16(a.net);
  w.PutU16(a.node);
  w.PutU16(a.point);
}

bool GetAddress(ByteReader& r, FtnAddress* a) {
  return r.ReadU16(&a->zone) && r.ReadU16(&a->net) && r.ReadU16(&a->node) &&
         r.ReadU16(&a->point);
}

}  // namespace

std::array<std::byte, kHdrDatRecordSize> EncodeHdrDatRecord(const HdrDatRecord& r) {
  std::vector<std::byte> out;
  out.reserve(kHdrDatRecordSize);
  ByteWriter w(&out);
  Put(w, r.Unused0);
  Put(w, r.From);
  Put(w, r.From2);
  PutAddress(w, r.Orig);
  Put(w, r.Unused122);
  Put(w, r.To);
  Put(w, r.To2);
  PutAddress(w, r.Dest);
  w.PutU32(r.TextOffset);
  w.PutU16(r.TextLength);
  w.PutU16(r.ReplyTo);
  Put(w, r.Unused252);
  w.PutU8(r.Status);
  Put(w, r.Unused258);
  Put(w, r.Subject);
  Put(w, r.Unused301);
  w.PutU16(r.Attribute);
  w.PutU8(static_cast<uint8_t>(r.Unused324));
  std::array<std::byte, kHdrDatRecordSize> result{};
  std::memcpy(result.data(), out.data(), kHdrDatRecordSize);
  return result;
}

bool DecodeHdrDatRecord(std::span<const std::byte> data, HdrDatRecord* r) {
  if (data.size() < kHdrDatRecordSize) return false;
  ByteReader in(data.first(kHdrDatRecordSize));
  HdrDatRecord v;
  uint8_t last = 0;
  bool ok = Get(in, &v.Unused0) && Get(in, &v.From) && Get(in, &v.From2) &&
            GetAddress(in, &v.Orig) && Get(in, &v.Unused122) && Get(in, &v.To) &&
            Get(in, &v.To2) && GetAddress(in, &v.Dest) && in.ReadU32(&v.TextOffset) &&
            in.ReadU16(&v.TextLength) && in.ReadU16(&v.ReplyTo) &&
            Get(in, &v.Unused252) && in.ReadU8(&v.Status) && Get(in, &v.Unused258) &&
            Get(in, &v.Subject) && Get(in, &v.Unused301) && in.ReadU16(&v.Attribute) &&
            in.ReadU8(&last);
  if (!ok) return false;
  v.Unused324 = static_cast<char>(last);
  *r = v;
  return true;
}
