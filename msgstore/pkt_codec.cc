// FTN packet records.
//
// Packet header, 58 bytes, little-endian:
//   off size field            off size field
//     0  2  OrigNode           34  2  QOrigZone
//     2  2  DestNode           36  2  QDestZone
//     4  2  Year               38  2  AuxNet
//     6  2  Month (0..11)      40  2  CapWordCopy (0x0100 in 2+)
//     8  2  Day                42  1  ProductCodeHi
//    10  2  Hour               43  1  RevisionMinor
//    12  2  Minute             44  2  CapWord (1 in 2+)
//    14  2  Second             46  2  OrigZone
//    16  2  Baud               48  2  DestZone
//    18  2  PktType (2)        50  2  OrigPoint
//    20  2  OrigNet            52  2  DestPoint
//    22  2  DestNet            54  4  ProductData
//    24  1  ProductCodeLo
//    25  1  RevisionMajor
//    26  8  Password (NUL-padded)
//
// Packed message header, 34 bytes:
//     0  2  MsgType (2)        10  2  Attribute (FTS-0001 word)
//     2  2  OrigNode           12  2  Cost
//     4  2  DestNode           14 20  DateTime "DD NNN YY  HH:II:SS" NUL
//     6  2  OrigNet
//     8  2  DestNet
// followed by ToUserName (<= 36), FromUserName (<= 36), Subject (<= 72)
// and the text, each NUL-terminated. After the last message a 16-bit 0.

#include "msgstore/pkt_codec.h"

#include <cstring>

#include "msgstore/byte_codec.h"

namespace {

// The encoders and decoders below never use these offsets; they depend on the order of their field
// calls. The asserts tie the layout table to the size constants instead: 26 + 8 = 34, 54 + 4 = 58
// and 14 + 20 = 34, so a changed size stops the build.
constexpr size_t kOffPassword = 26;
constexpr size_t kOffQOrigZone = 34;
constexpr size_t kOffProductData = 54;
constexpr size_t kOffDateTime = 14;
static_assert(kOffPassword + 8 == kOffQOrigZone);
static_assert(kOffProductData + 4 == kPktHeaderSize);
static_assert(kOffDateTime + kPktDateSize == kPackedMsgHeaderSize);

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Writes exactly two characters and no NUL. The remainder keeps the last two digits, so 2024 gives
// "24", 7 gives "07", and a value over 99 can't spill into the next position.
void PutTwoDigits(char* at, unsigned v) {
  v %= 100;
  at[0] = static_cast<char>('0' + v / 10);
  at[1] = static_cast<char>('0' + v % 10);
}

// Two characters as a number; leading blanks allowed. False when they do
// not form one.
bool TwoDigits(const char* at, uint16_t* value) {
  unsigned v = 0;
  bool any = false;
  for (int i = 0; i < 2; ++i) {
    char c = at[i];
    // A blank counts as padding only before the first digit: " 7" gives 7, while "7 " is refused
    // by the next test.
    if (c == ' ' && !any) continue;
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
    any = true;
  }
  // Two blanks get this far without a digit; *value stays untouched, as on each false return.
  if (!any) return false;
  *value = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

// The order of the calls is the layout, since no offset is given anywhere. Two swapped fields of
// equal width would still compile and fill 58 bytes, so check a change here against the table
// above and against DecodePktHeaderRecord, which reads in the same order.
std::array<std::byte, kPktHeaderSize> EncodePktHeader(const PktHeader& h) {
  std::vector<std::byte> out;
  out.reserve(kPktHeaderSize);
  ByteWriter w(&out);
  // Twelve words fill bytes 0 to 23, which puts ProductCodeLo at 24.
  for (uint16_t v : {h.OrigNode, h.DestNode, h.Year, h.Month, h.Day, h.Hour,
                     h.Minute, h.Second, h.Baud, h.PktType, h.OrigNet,
                     h.DestNet}) {
    w.PutU16(v);
  }
  w.PutU8(h.ProductCodeLo);
  w.PutU8(h.RevisionMajor);
  w.PutBytes(h.Password.data(), h.Password.size());
  w.PutU16(h.QOrigZone);
  w.PutU16(h.QDestZone);
  w.PutU16(h.AuxNet);
  w.PutU16(h.CapWordCopy);
  w.PutU8(h.ProductCodeHi);
  w.PutU8(h.RevisionMinor);
  for (uint16_t v : {h.CapWord, h.OrigZone, h.DestZone, h.OrigPoint,
                     h.DestPoint}) {
    w.PutU16(v);
  }
  w.PutBytes(h.ProductData.data(), h.ProductData.size());
  std::array<std::byte, kPktHeaderSize> result{};
  // Copies a fixed 58 bytes, so the writes above must add up to at least that; dropping a field
  // would make this read past the end of the vector's contents.
  std::memcpy(result.data(), out.data(), kPktHeaderSize);
  return result;
}

// Longer input is fine, as only the first 58 bytes are looked at. Fields go into a local first, so
// *h keeps its old value on failure. Nothing but the length is checked: PktType and the capability
// words are handed over as found.
bool DecodePktHeaderRecord(std::span<const std::byte> data, PktHeader* h) {
  if (data.size() < kPktHeaderSize) return false;
  ByteReader r(data.first(kPktHeaderSize));
  PktHeader v;
  // The size test above makes every read below succeed.
  bool ok = r.ReadU16(&v.OrigNode) && r.ReadU16(&v.DestNode) &&
            r.ReadU16(&v.Year) && r.ReadU16(&v.Month) && r.ReadU16(&v.Day) &&
            r.ReadU16(&v.Hour) && r.ReadU16(&v.Minute) &&
            r.ReadU16(&v.Second) && r.ReadU16(&v.Baud) &&
            r.ReadU16(&v.PktType) && r.ReadU16(&v.OrigNet) &&
            r.ReadU16(&v.DestNet) && r.ReadU8(&v.ProductCodeLo) &&
            r.ReadU8(&v.RevisionMajor) &&
            r.ReadBytes(v.Password.data(), v.Password.size()) &&
            r.ReadU16(&v.QOrigZone) && r.ReadU16(&v.QDestZone) &&
            r.ReadU16(&v.AuxNet) && r.ReadU16(&v.CapWordCopy) &&
            r.ReadU8(&v.ProductCodeHi) && r.ReadU8(&v.RevisionMinor) &&
            r.ReadU16(&v.CapWord) && r.ReadU16(&v.OrigZone) &&
            r.ReadU16(&v.DestZone) && r.ReadU16(&v.OrigPoint) &&
            r.ReadU16(&v.DestPoint) &&
            r.ReadBytes(v.ProductData.data(), v.ProductData.size());
  if (!ok) return false;
  *h = v;
  return true;
}

// Appends to *out, so a caller can build a whole message in one buffer: these 34 bytes, then the
// strings through AppendPacketString.
void EncodePackedMsgHeader(const PackedMsgHeader& h,
                           std::vector<std::byte>* out) {
  ByteWriter w(out);
  for (uint16_t v : {h.MsgType, h.OrigNode, h.DestNode, h.OrigNet, h.DestNet,
                     h.Attribute, h.Cost}) {
    w.PutU16(v);
  }
  w.PutBytes(h.DateTime.data(), h.DateTime.size());
}

bool DecodePackedMsgHeader(std::span<const std::byte> data,
                           PackedMsgHeader* h) {
  if (data.size() < kPackedMsgHeaderSize) return false;
  ByteReader r(data.first(kPackedMsgHeaderSize));
  PackedMsgHeader v;
  bool ok = r.ReadU16(&v.MsgType) && r.ReadU16(&v.OrigNode) &&
            r.ReadU16(&v.DestNode) && r.ReadU16(&v.OrigNet) &&
            r.ReadU16(&v.DestNet) && r.ReadU16(&v.Attribute) &&
            r.ReadU16(&v.Cost) &&
            r.ReadBytes(v.DateTime.data(), v.DateTime.size());
  if (!ok) return false;
  *h = v;
  return true;
}

void AppendPacketString(std::string_view text, size_t field,
                        std::vector<std::byte>* out) {
  // A NUL inside the text would end the string early for a reader and shift every later field,
  // hence the cut.
  size_t n = text.find('\0');
  if (n == std::string_view::npos) n = text.size();
  ByteWriter w(out);
  if (n < field) {
    w.PutBytes(text.data(), n);
    w.PutU8(0);
  } else {
    // Also taken when n equals field: 36 characters in a field of 36 leave no room for the NUL,
    // while 35 characters give 36 bytes with it.
    w.PutBytes(text.data(), field);
  }
}

// Patches digits into a ready template, so the blanks and colons come from there. 5 March 2024,
// 14:07:09 becomes "05 Mar 24  14:07:09".
std::array<char, kPktDateSize> FormatPktDate(const PktDateParts& d) {
  std::array<char, kPktDateSize> t{};
  std::memcpy(t.data(), "00 Jan 00  00:00:00", 19);
  PutTwoDigits(&t[0], d.Day);
  // The test keeps the table index in range; a month of 0 or 13 leaves the template's "Jan".
  if (d.Month >= 1 && d.Month <= 12) std::memcpy(&t[3], kMonths[d.Month - 1], 3);
  PutTwoDigits(&t[7], d.Year);
  PutTwoDigits(&t[11], d.Hour);
  PutTwoDigits(&t[14], d.Minute);
  PutTwoDigits(&t[17], d.Second);
  t[19] = '\0';
  return t;
}

void ParsePktDate(std::span<const char> text, PktDateParts* d) {
  char t[kPktDateSize] = {};
  // The zero-filled copy lets the fixed positions be read even when the input is short. Missing
  // characters are then NUL, which TwoDigits refuses, so those parts of *d stay as they were.
  std::memcpy(t, text.data(), text.size() < 19 ? text.size() : 19);
  uint16_t v = 0;
  if (TwoDigits(&t[0], &v)) d->Day = v;
  for (int m = 0; m < 12; ++m) {
    // The match is exact in case: "MAR" is an unknown month here.
    if (std::memcmp(&t[3], kMonths[m], 3) == 0) {
      d->Month = static_cast<uint16_t>(m + 1);
      break;
    }
  }
  // 79 becomes 2079 and 80 becomes 1980, so a year survives FormatPktDate and this function only
  // from 1980 to 2079.
  if (TwoDigits(&t[7], &v)) d->Year = static_cast<uint16_t>(v < 80 ? v + 2000 : v + 1900);
  // The time parts are not range-checked; "99" is stored as hour 99.
  if (TwoDigits(&t[11], &v)) d->Hour = v;
  if (TwoDigits(&t[14], &v)) d->Minute = v;
  if (TwoDigits(&t[17], &v)) d->Second = v;
}
