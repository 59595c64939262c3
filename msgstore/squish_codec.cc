// Squish records.
//
// Base header (.sqd offset 0), 256 bytes (len says how long it really is):
//    0  2  len                     104  4  begin_frame
//    2  2  rsvd1                   108  4  last_frame
//    4  4  num_msg                 112  4  free_frame
//    8  4  high_msg                116  4  last_free_frame
//   12  4  skip_msg                120  4  end_frame
//   16  4  high_water              124  4  max_msg
//   20  4  uid (next UMSGID)       128  2  keep_days
//   24 80  base name, NUL-padded   130  2  sz_sqhdr
//                                  132 124 rsvd2
//
// Frame header, 28 bytes (sz_sqhdr), at the start of every frame:
//    0  4  id 0xAFAE4453           16  4  msg_length
//    4  4  next_frame              20  4  clen
//    8  4  prev_frame              24  2  frame_type (0 normal, 1 free)
//   12  4  frame_length            26  2  rsvd
// then msg_length bytes: XMSG, clen bytes of control information, text.
//
// XMSG, 238 bytes:
//    0  4  attr                    168  4  date_arrived (SCOMBO)
//    4 36  from, NUL-terminated    172  2  utc_ofs
//   40 36  to                      174  4  replyto
//   76 72  subj                    178 36  replies[9]
//  148  8  orig zone,net,node,pt   214  4  umsgid
//  156  8  dest                    218 20  ftsc date text
//  164  4  date_written (SCOMBO: DOS date word, then DOS time word)
//
// Index record (.sqi), 12 bytes: 0 4 ofs, 4 4 umsgid, 8 4 hash.

#include "msgstore/squish_codec.h"

#include <cstring>

#include "msgstore/byte_codec.h"
#include "msgstore/file_tools.h"

namespace {

constexpr size_t kOffBaseName = 24;
constexpr size_t kOffRsvd2 = 132;
// The codecs write and read fields one after another without using offsets. These checks tie the
// field sizes to the layout above: 24 + 80 = 104, where begin_frame starts, and 132 + 124 = 256.
static_assert(kOffBaseName + kSquishBaseNameSize == 104);
static_assert(kOffRsvd2 + SquishBaseHeader{}.rsvd2.size() ==
              kSquishBaseHeaderSize);

constexpr size_t kOffOrig = 148;
constexpr size_t kOffDateWritten = 164;
constexpr size_t kOffReplies = 178;
constexpr size_t kOffUmsgid = 214;
constexpr size_t kOffFtscDate = 218;
// Adding up the fields between two offsets proves that nothing is missing or resized: 4 + 36 + 36
// + 72 = 148 for orig, and 178 + 9 * 4 = 214 for umsgid.
static_assert(4 + 36 + 36 + 72 == kOffOrig);
static_assert(kOffOrig + 16 == kOffDateWritten);
static_assert(kOffDateWritten + 4 + 4 + 2 + 4 == kOffReplies);
static_assert(kOffReplies + 4 * kSquishReplies == kOffUmsgid);
static_assert(kOffFtscDate + 20 == kSquishXmsgSize);

// The vector must hold at least N bytes, because the copy does not check its length. The encoders
// here write exactly N, so a field added to one of them needs the matching size constant changed
// too.
template <size_t N>
std::array<std::byte, N> ToArray(const std::vector<std::byte>& v) {
  std::array<std::byte, N> out{};
  std::memcpy(out.data(), v.data(), N);
  return out;
}

void PutAddr(ByteWriter& w, const FtnAddress& a) {
  w.PutU16(a.zone);
  w.PutU16(a.net);
  w.PutU16(a.node);
  w.PutU16(a.point);
}

// Stops at the first failed read and may leave the address half filled. The caller decodes into a
// local record and discards it in that case.
bool ReadAddr(ByteReader& r, FtnAddress* a) {
  return r.ReadU16(&a->zone) && r.ReadU16(&a->net) && r.ReadU16(&a->node) &&
         r.ReadU16(&a->point);
}

}  // namespace

// The order of the calls is the file layout: 2 + 2 + 5 * 4 puts the name at 24, and six more
// values after it put keep_days at 128. len is written as given, while the result is 256 bytes
// whatever it says.
std::array<std::byte, kSquishBaseHeaderSize> EncodeSquishBaseHeader(
    const SquishBaseHeader& h) {
  std::vector<std::byte> out;
  out.reserve(kSquishBaseHeaderSize);
  ByteWriter w(&out);
  w.PutU16(h.len);
  w.PutU16(h.rsvd1);
  for (uint32_t v : {h.num_msg, h.high_msg, h.skip_msg, h.high_water, h.uid}) {
    w.PutU32(v);
  }
  w.PutBytes(h.base.data(), h.base.size());
  for (uint32_t v : {h.begin_frame, h.last_frame, h.free_frame,
                     h.last_free_frame, h.end_frame, h.max_msg}) {
    w.PutU32(v);
  }
  w.PutU16(h.keep_days);
  w.PutU16(h.sz_sqhdr);
  w.PutBytes(h.rsvd2.data(), h.rsvd2.size());
  return ToArray<kSquishBaseHeaderSize>(out);
}

// Accepts longer input and ignores the rest. Only the size is tested, so the caller still has to
// judge len and sz_sqhdr; *h is untouched on failure.
bool DecodeSquishBaseHeader(std::span<const std::byte> data,
                            SquishBaseHeader* h) {
  if (data.size() < kSquishBaseHeaderSize) return false;
  ByteReader r(data.first(kSquishBaseHeaderSize));
  SquishBaseHeader v;
  bool ok = r.ReadU16(&v.len) && r.ReadU16(&v.rsvd1);
  for (uint32_t* p : {&v.num_msg, &v.high_msg, &v.skip_msg, &v.high_water,
                      &v.uid}) {
    // Once a read has failed, the later ones are skipped, so no field can be filled from another
    // field's bytes.
    ok = ok && r.ReadU32(p);
  }
  ok = ok && r.ReadBytes(v.base.data(), v.base.size());
  for (uint32_t* p : {&v.begin_frame, &v.last_frame, &v.free_frame,
                      &v.last_free_frame, &v.end_frame, &v.max_msg}) {
    ok = ok && r.ReadU32(p);
  }
  ok = ok && r.ReadU16(&v.keep_days) && r.ReadU16(&v.sz_sqhdr) &&
       r.ReadBytes(v.rsvd2.data(), v.rsvd2.size());
  if (!ok) return false;
  *h = v;
  return true;
}

std::array<std::byte, kSquishFrameHeaderSize> EncodeSquishFrameHeader(
    const SquishFrameHeader& h) {
  std::vector<std::byte> out;
  ByteWriter w(&out);
  for (uint32_t v : {h.id, h.next_frame, h.prev_frame, h.frame_length,
                     h.msg_length, h.clen}) {
    w.PutU32(v);
  }
  w.PutU16(h.frame_type);
  w.PutU16(h.rsvd);
  return ToArray<kSquishFrameHeaderSize>(out);
}

// Neither the id nor the frame type is examined, so free and damaged frames decode as well and the
// caller must check both.
bool DecodeSquishFrameHeader(std::span<const std::byte> data,
                             SquishFrameHeader* h) {
  ByteReader r(data);
  SquishFrameHeader v;
  bool ok = true;
  for (uint32_t* p : {&v.id, &v.next_frame, &v.prev_frame, &v.frame_length,
                      &v.msg_length, &v.clen}) {
    ok = ok && r.ReadU32(p);
  }
  ok = ok && r.ReadU16(&v.frame_type) && r.ReadU16(&v.rsvd);
  if (!ok) return false;
  *h = v;
  return true;
}

std::array<std::byte, kSquishXmsgSize> EncodeSquishXmsg(const SquishXmsg& x) {
  std::vector<std::byte> out;
  out.reserve(kSquishXmsgSize);
  ByteWriter w(&out);
  // The three text fields are copied at full width, so terminators and padding are whatever the
  // record already holds.
  w.PutU32(x.attr);
  w.PutBytes(x.from.data(), x.from.size());
  w.PutBytes(x.to.data(), x.to.size());
  w.PutBytes(x.subj.data(), x.subj.size());
  PutAddr(w, x.orig);
  PutAddr(w, x.dest);
  w.PutU32(x.date_written);
  w.PutU32(x.date_arrived);
  // The signed offset keeps its bit pattern: -60 is written as 65476, and decoding casts it back
  // to -60.
  w.PutU16(static_cast<uint16_t>(x.utc_ofs));
  w.PutU32(x.replyto);
  for (uint32_t v : x.replies) w.PutU32(v);
  w.PutU32(x.umsgid);
  w.PutBytes(x.ftsc_date.data(), x.ftsc_date.size());
  return ToArray<kSquishXmsgSize>(out);
}

bool DecodeSquishXmsg(std::span<const std::byte> data, SquishXmsg* x) {
  ByteReader r(data);
  SquishXmsg v;
  uint16_t utc = 0;
  bool ok = r.ReadU32(&v.attr) && r.ReadBytes(v.from.data(), v.from.size()) &&
            r.ReadBytes(v.to.data(), v.to.size()) &&
            r.ReadBytes(v.subj.data(), v.subj.size()) &&
            ReadAddr(r, &v.orig) && ReadAddr(r, &v.dest) &&
            r.ReadU32(&v.date_written) && r.ReadU32(&v.date_arrived) &&
            r.ReadU16(&utc) && r.ReadU32(&v.replyto);
  for (uint32_t& reply : v.replies) ok = ok && r.ReadU32(&reply);
  ok = ok && r.ReadU32(&v.umsgid) &&
       r.ReadBytes(v.ftsc_date.data(), v.ftsc_date.size());
  if (!ok) return false;
  v.utc_ofs = static_cast<int16_t>(utc);
  *x = v;
  return true;
}

std::array<std::byte, kSquishIndexSize> EncodeSquishIndex(
    const SquishIndexRecord& r) {
  std::vector<std::byte> out;
  ByteWriter w(&out);
  w.PutU32(r.ofs);
  w.PutU32(r.umsgid);
  w.PutU32(r.hash);
  return ToArray<kSquishIndexSize>(out);
}

bool DecodeSquishIndex(std::span<const std::byte> data, SquishIndexRecord* r) {
  ByteReader rd(data);
  SquishIndexRecord v;
  if (!rd.ReadU32(&v.ofs) || !rd.ReadU32(&v.umsgid) || !rd.ReadU32(&v.hash)) {
    return false;
  }
  *r = v;
  return true;
}

// Folds only A to Z to lower case and leaves other bytes alone. An empty name gives 0.
uint32_t SquishHashName(std::string_view name) {
  uint32_t hash = 0;
  for (char ch : name) {
    // Where char is signed, a byte above 127 would be negative and subtract from the hash, so it
    // is made unsigned first.
    auto c = static_cast<uint8_t>(ch);
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
    hash = (hash << 4) + c;
    uint32_t g = hash & 0xF0000000u;
    // ORs the top four bits into bits 4 to 7 before the next shift pushes them out, so early
    // letters of a long name still count. They are not cleared here, which is why the return masks
    // bit 31.
    if (g != 0) hash |= (g >> 24) | g;
  }
  return hash & 0x7FFFFFFFu;
}

// Swaps the halves so that the little-endian write puts the date word first. For 5 March 2024,
// 13:07:08, the date word 22629 ends up low and the time word 26852 high.
uint32_t ScomboFromDateTime(const DateTimeRec& dt) {
  uint32_t packed = PackFileTime(dt);  // time low, date high
  return (packed >> 16) | (packed << 16);
}

DateTimeRec DateTimeFromScombo(uint32_t scombo) {
  DateTimeRec dt{};
  // Swapping the halves is its own inverse, so the same exchange restores the order UnpackFileTime
  // takes. An odd second does not survive the round trip: 7 comes back as 6.
  UnpackFileTime((scombo >> 16) | (scombo << 16), dt);
  return dt;
}
