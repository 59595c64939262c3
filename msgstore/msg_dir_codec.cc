// Stored-message header of one-file-per-message folders, 190 bytes,
// 16-bit words little-endian:
//     0 36  fromUserName (NUL-padded)    172  2  origNet
//    36 36  toUserName                   174  2  destNet
//    72 72  subject                      176  2  destZone
//   144 20  DateTime "DD NNN YY  HH:II:SS" NUL   178  2  origZone
//   164  2  timesRead                    180  2  destPoint
//   166  2  destNode                     182  2  origPoint
//   168  2  origNode                     184  2  replyTo
//   170  2  cost                         186  2  Attribute
//                                        188  2  nextReply
// The text follows, ended by a NUL.

#include "msgstore/msg_dir_codec.h"

#include <cstring>
#include <vector>

#include "msgstore/byte_codec.h"

namespace {
// These offsets serve the compile-time checks below and nothing else; neither codec function seeks
// to them, since each field's place follows from the sizes of the fields before it.
constexpr size_t kOffDateTime = 144;
constexpr size_t kOffTimesRead = 164;
constexpr size_t kOffNextReply = 188;
static_assert(36 + 36 + 72 == kOffDateTime);
static_assert(kOffDateTime + 20 == kOffTimesRead);
static_assert(kOffNextReply + 2 == kMsgFileHeaderSize);
}  // namespace

std::array<std::byte, kMsgFileHeaderSize> EncodeMsgFileHeader(
    const MsgFileHeader& h) {
  std::vector<std::byte> out;
  out.reserve(kMsgFileHeaderSize);
  ByteWriter w(&out);
  // Each text field goes out at its full array size, padding included, so shorter names don't
  // shift what follows: 36 + 36 + 72 + 20 = 164 bytes, where timesRead starts.
  w.PutBytes(h.fromUserName.data(), h.fromUserName.size());
  w.PutBytes(h.toUserName.data(), h.toUserName.size());
  w.PutBytes(h.subject.data(), h.subject.size());
  w.PutBytes(h.DateTime.data(), h.DateTime.size());
  // The order of this list is the file layout and must match the list in DecodeMsgFileHeader.
  // Thirteen words of 2 bytes take the 164 bytes of text to 190.
  for (uint16_t v : {h.timesRead, h.destNode, h.origNode, h.cost, h.origNet,
                     h.destNet, h.destZone, h.origZone, h.destPoint,
                     h.origPoint, h.replyTo, h.Attribute, h.nextReply}) {
    w.PutU16(v);
  }
  std::array<std::byte, kMsgFileHeaderSize> result{};
  // Copies a fixed 190 bytes, so the fields written above must add up to at least that many.
  std::memcpy(result.data(), out.data(), kMsgFileHeaderSize);
  return result;
}

// Fields are read into a local and assigned at the very end, so *h keeps its old value on failure.
// Bytes after the header, such as the message text, are ignored.
bool DecodeMsgFileHeader(std::span<const std::byte> data, MsgFileHeader* h) {
  if (data.size() < kMsgFileHeaderSize) return false;
  ByteReader r(data.first(kMsgFileHeaderSize));
  MsgFileHeader v;
  bool ok = r.ReadBytes(v.fromUserName.data(), v.fromUserName.size()) &&
            r.ReadBytes(v.toUserName.data(), v.toUserName.size()) &&
            r.ReadBytes(v.subject.data(), v.subject.size()) &&
            r.ReadBytes(v.DateTime.data(), v.DateTime.size());
  for (uint16_t* p : {&v.timesRead, &v.destNode, &v.origNode, &v.cost,
                      &v.origNet, &v.destNet, &v.destZone, &v.origZone,
                      &v.destPoint, &v.origPoint, &v.replyTo, &v.Attribute,
                      &v.nextReply}) {
    // Once a read has failed, the short circuit skips the rest.
    ok = ok && r.ReadU16(p);
  }
  if (!ok) return false;
  *h = v;
  return true;
}
