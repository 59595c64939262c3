// Hudson message base records (little-endian words, Pascal strings).
//
// msginfo.bbs, 406 bytes:
//    0  2  LowMsg     2  2  HighMsg     4  2  TotalMsgs
//    6 400 ActiveMsgs, one word per board 1..200
//
// msgidx.bbs, 3 bytes a message:  0 2 MsgNum (0xFFFF deleted), 2 1 Board
// msgtoidx.bbs, 36 bytes:         0 1 length, 1 35 recipient
//
// msghdr.bbs, 187 bytes a message:
//    0  2  MsgNum                  20  1  DestZone
//    2  2  PrevReply               21  1  OrigZone
//    4  2  NextReply               22  2  Cost
//    6  2  TimesRead               24  1  MsgAttr
//    8  2  StartBlock              25  1  NetAttr
//   10  2  NumBlocks               26  1  Board
//   12  2  DestNet                 27  6  PostTime  (length byte + 5)
//   14  2  DestNode                33  9  PostDate  (length byte + 8)
//   16  2  OrigNet                 42 36  WhoTo     (length byte + 35)
//   18  2  OrigNode                78 36  WhoFrom   (length byte + 35)
//                                 114 73  Subject   (length byte + 72)
//
// msgtxt.bbs, 256-byte blocks: 0 1 length, 1 255 characters.
// lastread.bbs, 400 bytes a user: 200 words, one per board.

#include "msgstore/hudson_codec.h"

#include <algorithm>
#include <cstring>

#include "msgstore/byte_codec.h"

namespace {

// Only the checks below use these two offsets. The encoders and decoders get each position from
// the order of their calls, so the sums here guard the sizes in the table above: 27 + 6 + 9 + 36 +
// 36 = 114, and 114 + 73 = 187.
constexpr size_t kOffPostTime = 27;
constexpr size_t kOffSubject = 114;
static_assert(6 + 2 * kHudsonBoards == kHudsonInfoSize);
static_assert(kOffPostTime + 6 + 9 + 36 + 36 == kOffSubject);
static_assert(kOffSubject + 73 == kHudsonHdrSize);
static_assert(1 + kHudsonBlockText == kHudsonBlockSize);
static_assert(2 * kHudsonBoards == kHudsonLastReadSize);

// The array starts as zeros, so a shorter vector is padded and a longer one is cut to N.
template <size_t N>
std::array<std::byte, N> ToArray(const std::vector<std::byte>& v) {
  std::array<std::byte, N> out{};
  std::memcpy(out.data(), v.data(), std::min(N, v.size()));
  return out;
}

// The length byte counts the cut text, so it never claims more than the room: 50 characters in a
// room of 35 give 35. The room must not exceed 255, or the length would not fit its byte.
void PutPascal(ByteWriter& w, std::string_view s, size_t room) {
  size_t n = std::min(s.size(), room);
  w.PutU8(static_cast<uint8_t>(n));
  w.PutFixedText(s.substr(0, n), room);
}

// Reads the whole room even for a short string, so that the reader stands at the next field
// afterwards. On short data the caller's string is left as it was.
bool ReadPascal(ByteReader& r, size_t room, std::string* s) {
  uint8_t len = 0;
  std::string raw(room, '\0');
  if (!r.ReadU8(&len) || !r.ReadBytes(raw.data(), room)) return false;
  // A damaged length byte is held to the room, so 200 in a room of 35 gives 35 characters.
  raw.resize(std::min<size_t>(len, room));
  *s = std::move(raw);
  return true;
}

}  // namespace

std::array<std::byte, kHudsonInfoSize> EncodeHudsonInfo(const HudsonInfo& i) {
  std::vector<std::byte> out;
  ByteWriter w(&out);
  w.PutU16(i.LowMsg);
  w.PutU16(i.HighMsg);
  w.PutU16(i.TotalMsgs);
  for (uint16_t v : i.ActiveMsgs) w.PutU16(v);
  return ToArray<kHudsonInfoSize>(out);
}

// Decodes into a local copy first, so the caller's record is unchanged when the data is short.
// Bytes beyond the record are ignored, as in the other decoders here.
bool DecodeHudsonInfo(std::span<const std::byte> data, HudsonInfo* i) {
  ByteReader r(data);
  HudsonInfo v;
  bool ok = r.ReadU16(&v.LowMsg) && r.ReadU16(&v.HighMsg) && r.ReadU16(&v.TotalMsgs);
  for (uint16_t& a : v.ActiveMsgs) ok = ok && r.ReadU16(&a);
  if (!ok) return false;
  *i = v;
  return true;
}

std::array<std::byte, kHudsonIdxSize> EncodeHudsonIdx(const HudsonIdx& rec) {
  std::vector<std::byte> out;
  ByteWriter w(&out);
  w.PutU16(rec.MsgNum);
  w.PutU8(rec.Board);
  return ToArray<kHudsonIdxSize>(out);
}

// A deleted record is not an error here: 0xFFFF comes back as the number, and the caller has to
// test for it.
bool DecodeHudsonIdx(std::span<const std::byte> data, HudsonIdx* rec) {
  ByteReader r(data);
  HudsonIdx v;
  if (!r.ReadU16(&v.MsgNum) || !r.ReadU8(&v.Board)) return false;
  *rec = v;
  return true;
}

std::array<std::byte, kHudsonToIdxSize> EncodeHudsonToIdx(std::string_view name) {
  std::vector<std::byte> out;
  ByteWriter w(&out);
  PutPascal(w, name, kHudsonToIdxSize - 1);
  return ToArray<kHudsonToIdxSize>(out);
}

bool DecodeHudsonToIdx(std::span<const std::byte> data, std::string* name) {
  ByteReader r(data);
  return ReadPascal(r, kHudsonToIdxSize - 1, name);
}

std::array<std::byte, kHudsonHdrSize> EncodeHudsonHdr(const HudsonHdr& h) {
  std::vector<std::byte> out;
  out.reserve(kHudsonHdrSize);
  ByteWriter w(&out);
  // The order of this list is the file layout: ten words at offsets 0 to 18, so DestZone follows
  // at 20. DecodeHudsonHdr has to list the same fields in the same order.
  for (uint16_t v : {h.MsgNum, h.PrevReply, h.NextReply, h.TimesRead, h.StartBlock,
                     h.NumBlocks, h.DestNet, h.DestNode, h.OrigNet, h.OrigNode}) {
    w.PutU16(v);
  }
  w.PutU8(h.DestZone);
  w.PutU8(h.OrigZone);
  w.PutU16(h.Cost);
  w.PutU8(h.MsgAttr);
  w.PutU8(h.NetAttr);
  w.PutU8(h.Board);
  PutPascal(w, h.PostTime, 5);
  PutPascal(w, h.PostDate, 8);
  PutPascal(w, h.WhoTo, 35);
  PutPascal(w, h.WhoFrom, 35);
  PutPascal(w, h.Subject, 72);
  return ToArray<kHudsonHdrSize>(out);
}

bool DecodeHudsonHdr(std::span<const std::byte> data, HudsonHdr* h) {
  ByteReader r(data);
  HudsonHdr v;
  bool ok = true;
  for (uint16_t* p : {&v.MsgNum, &v.PrevReply, &v.NextReply, &v.TimesRead, &v.StartBlock,
                      &v.NumBlocks, &v.DestNet, &v.DestNode, &v.OrigNet, &v.OrigNode}) {
    ok = ok && r.ReadU16(p);
  }
  // The rooms must match those in EncodeHudsonHdr. A wrong one would shift every field after it.
  ok = ok && r.ReadU8(&v.DestZone) && r.ReadU8(&v.OrigZone) && r.ReadU16(&v.Cost) &&
       r.ReadU8(&v.MsgAttr) && r.ReadU8(&v.NetAttr) && r.ReadU8(&v.Board) &&
       ReadPascal(r, 5, &v.PostTime) && ReadPascal(r, 8, &v.PostDate) &&
       ReadPascal(r, 35, &v.WhoTo) && ReadPascal(r, 35, &v.WhoFrom) &&
       ReadPascal(r, 72, &v.Subject);
  if (!ok) return false;
  *h = std::move(v);
  return true;
}

// Makes one block only: of 300 characters the first 255 are kept, so a longer text has to be split
// by the caller.
std::array<std::byte, kHudsonBlockSize> EncodeHudsonBlock(std::string_view text) {
  std::vector<std::byte> out;
  ByteWriter w(&out);
  PutPascal(w, text, kHudsonBlockText);
  return ToArray<kHudsonBlockSize>(out);
}

bool DecodeHudsonBlock(std::span<const std::byte> data, std::string* text) {
  ByteReader r(data);
  return ReadPascal(r, kHudsonBlockText, text);
}

// Board n is entry n - 1, at byte 2 * (n - 1), so board 7 is at 12.
std::array<std::byte, kHudsonLastReadSize> EncodeHudsonLastRead(const HudsonLastRead& rec) {
  std::vector<std::byte> out;
  ByteWriter w(&out);
  for (uint16_t v : rec) w.PutU16(v);
  return ToArray<kHudsonLastReadSize>(out);
}

bool DecodeHudsonLastRead(std::span<const std::byte> data, HudsonLastRead* rec) {
  ByteReader r(data);
  HudsonLastRead v{};
  for (uint16_t& e : v) {
    if (!r.ReadU16(&e)) return false;
  }
  *rec = v;
  return true;
}
