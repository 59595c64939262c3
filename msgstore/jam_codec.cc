// JAM records.
//
// Base header (.jhr offset 0), 1024 bytes:
//    0  4  Signature "JAM" NUL       16  4  PasswordCRC
//    4  4  DateCreated (Unix)        20  4  BaseMsgNum
//    8  4  ModCounter                24 1000 reserved
//   12  4  ActiveMsgs
//
// Message header, 76 bytes, then SubfieldLen bytes of subfields:
//    0  4  Signature "JAM" NUL       40  4  DateReceived
//    4  2  Revision (1)              44  4  DateProcessed
//    6  2  ReservedWord              48  4  MessageNumber
//    8  4  SubfieldLen               52  4  Attribute
//   12  4  TimesRead                 56  4  Attribute2
//   16  4  MSGIDcrc                  60  4  Offset (.jdt)
//   20  4  REPLYcrc                  64  4  TxtLen
//   24  4  ReplyTo                   68  4  PasswordCRC
//   28  4  Reply1st                  72  4  Cost
//   32  4  ReplyNext
//   36  4  DateWritten (Unix)
//
// Subfield: 0 2 LoID, 2 2 HiID, 4 4 DatLen, 8 DatLen data (no NUL).
// Index record (.jdx): 0 4 UserCRC, 4 4 HdrOffset.
// Last-read record (.jlr): 0 4 UserCRC, 4 4 UserID, 8 4 LastReadMsg,
//                          12 4 HighReadMsg.

#include "msgstore/jam_codec.h"

#include <cstring>

#include "msgstore/byte_codec.h"

namespace {

// Converts JAM records to and from their on-disk bytes, with no I/O and no shared state except a
// CRC table built on first use. The order of the fields in each encoder and decoder is the file
// layout, so both sides must change together. Fixed-size decoders fill a local record and copy it
// to the caller only after every read has succeeded; the subfield decoder appends as it goes.
// Decoding does not judge the signature, so callers test SignatureOk afterwards.
constexpr size_t kOffReserved = 24;
constexpr size_t kOffCost = 72;
static_assert(kOffReserved + JamBaseHeader{}.Reserved.size() ==
              kJamBaseHeaderSize);
static_assert(kOffCost + 4 == kJamMsgHeaderSize);

constexpr std::array<uint8_t, 4> kSignature{'J', 'A', 'M', 0};

// Runs one byte value through eight shift steps of the reflected CRC-32 polynomial. For n = 128,
// seven plain shifts leave 1, and the eighth step yields 0xEDB88320.
uint32_t CrcTableEntry(uint32_t n) {
  uint32_t c = n;
  for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  return c;
}

struct CrcTable {
  uint32_t t[256];
  CrcTable() {
    for (uint32_t i = 0; i < 256; ++i) t[i] = CrcTableEntry(i);
  }
};

}  // namespace

bool JamBaseHeader::SignatureOk() const { return Signature == kSignature; }
bool JamMsgHeader::SignatureOk() const { return Signature == kSignature; }

std::array<std::byte, kJamBaseHeaderSize> EncodeJamBaseHeader(
    const JamBaseHeader& h) {
  // Written once per stored message: straight into the result, no vector.
  std::array<std::byte, kJamBaseHeaderSize> result{};
  std::memcpy(result.data(), h.Signature.data(), 4);
  size_t at = 4;
  // The list order is the file order. Five values of 4 bytes take `at` from 4 to 24, exactly where
  // the reserved bytes start.
  for (uint32_t v : {h.DateCreated, h.ModCounter, h.ActiveMsgs, h.PasswordCRC,
                     h.BaseMsgNum}) {
    // Low byte first whatever the host's byte order: 1024 (0x400) is stored as 00 04 00 00.
    for (int i = 0; i < 4; ++i) result[at++] = static_cast<std::byte>(v >> (8 * i));
  }
  static_assert(24 + sizeof(h.Reserved) == kJamBaseHeaderSize);
  std::memcpy(result.data() + at, h.Reserved.data(), h.Reserved.size());
  return result;
}

// Needs at least 1024 bytes and ignores what follows them. On failure *h keeps its old contents. A
// true result says only that the bytes were there, not that they belong to a JAM file.
bool DecodeJamBaseHeader(std::span<const std::byte> data, JamBaseHeader* h) {
  if (data.size() < kJamBaseHeaderSize) return false;
  ByteReader r(data.first(kJamBaseHeaderSize));
  JamBaseHeader v;
  bool ok = r.ReadBytes(v.Signature.data(), 4) && r.ReadU32(&v.DateCreated) &&
            r.ReadU32(&v.ModCounter) && r.ReadU32(&v.ActiveMsgs) &&
            r.ReadU32(&v.PasswordCRC) && r.ReadU32(&v.BaseMsgNum) &&
            r.ReadBytes(v.Reserved.data(), v.Reserved.size());
  if (!ok) return false;
  *h = v;
  return true;
}

// SubfieldLen is written as given, not computed. It has to equal the encoded size of the subfields
// that follow, 8 bytes plus the data for each, because a reader uses it to find the next header.
void EncodeJamMsgHeader(const JamMsgHeader& h, std::vector<std::byte>* out) {
  ByteWriter w(out);
  w.PutBytes(h.Signature.data(), 4);
  w.PutU16(h.Revision);
  w.PutU16(h.ReservedWord);
  for (uint32_t v :
       {h.SubfieldLen, h.TimesRead, h.MSGIDcrc, h.REPLYcrc, h.ReplyTo,
        h.Reply1st, h.ReplyNext, h.DateWritten, h.DateReceived,
        h.DateProcessed, h.MessageNumber, h.Attribute, h.Attribute2, h.Offset,
        h.TxtLen, h.PasswordCRC, h.Cost}) {
    w.PutU32(v);
  }
}

bool DecodeJamMsgHeader(std::span<const std::byte> data, JamMsgHeader* h) {
  if (data.size() < kJamMsgHeaderSize) return false;
  ByteReader r(data.first(kJamMsgHeaderSize));
  JamMsgHeader v;
  bool ok = r.ReadBytes(v.Signature.data(), 4) && r.ReadU16(&v.Revision) &&
            r.ReadU16(&v.ReservedWord);
  // Same order as the list in EncodeJamMsgHeader. Swapping two entries on one side would still
  // compile and silently exchange their values.
  for (uint32_t* p :
       {&v.SubfieldLen, &v.TimesRead, &v.MSGIDcrc, &v.REPLYcrc, &v.ReplyTo,
        &v.Reply1st, &v.ReplyNext, &v.DateWritten, &v.DateReceived,
        &v.DateProcessed, &v.MessageNumber, &v.Attribute, &v.Attribute2,
        &v.Offset, &v.TxtLen, &v.PasswordCRC, &v.Cost}) {
    // Once a read has failed, ok stays false and the remaining fields are not read.
    ok = ok && r.ReadU32(p);
  }
  if (!ok) return false;
  *h = v;
  return true;
}

// DatLen comes from the string's size, with no terminator added: a 3-character name takes 8 + 3 =
// 11 bytes.
void EncodeJamSubfield(const JamSubfield& s, std::vector<std::byte>* out) {
  ByteWriter w(out);
  w.PutU16(s.LoID);
  w.PutU16(s.HiID);
  w.PutU32(static_cast<uint32_t>(s.data.size()));
  w.PutBytes(s.data.data(), s.data.size());
}

// *out is not cleared, and subfields decoded before a failure stay in it. With 20 bytes where the
// first subfield has 4 data bytes, 12 are used; if the last 8 announce 1 more byte, the result is
// false but the first subfield is kept. An empty area gives true.
bool DecodeJamSubfields(std::span<const std::byte> data,
                        std::vector<JamSubfield>* out) {
  ByteReader r(data);
  while (r.remaining() > 0) {
    JamSubfield s;
    uint32_t len = 0;
    // The length is compared with the bytes left after the 8-byte subfield header, before the
    // resize below, so a damaged length cannot cause a huge allocation.
    if (!r.ReadU16(&s.LoID) || !r.ReadU16(&s.HiID) || !r.ReadU32(&len) ||
        len > r.remaining()) {
      return false;
    }
    s.data.resize(len);
    if (!r.ReadBytes(s.data.data(), len)) return false;
    out->push_back(std::move(s));
  }
  return true;
}

// A default JamIndexRecord encodes to eight 0xFF bytes, the form of a message number without a
// header.
std::array<std::byte, kJamIndexSize> EncodeJamIndex(const JamIndexRecord& r) {
  std::vector<std::byte> out;
  ByteWriter w(&out);
  w.PutU32(r.UserCRC);
  w.PutU32(r.HdrOffset);
  std::array<std::byte, kJamIndexSize> result{};
  std::memcpy(result.data(), out.data(), kJamIndexSize);
  return result;
}

bool DecodeJamIndex(std::span<const std::byte> data, JamIndexRecord* r) {
  ByteReader rd(data);
  JamIndexRecord v;
  if (!rd.ReadU32(&v.UserCRC) || !rd.ReadU32(&v.HdrOffset)) return false;
  *r = v;
  return true;
}

std::array<std::byte, kJamLastReadSize> EncodeJamLastRead(const JamLastRead& r) {
  std::vector<std::byte> out;
  ByteWriter w(&out);
  for (uint32_t v : {r.UserCRC, r.UserID, r.LastReadMsg, r.HighReadMsg}) {
    w.PutU32(v);
  }
  std::array<std::byte, kJamLastReadSize> result{};
  std::memcpy(result.data(), out.data(), kJamLastReadSize);
  return result;
}

bool DecodeJamLastRead(std::span<const std::byte> data, JamLastRead* r) {
  ByteReader rd(data);
  JamLastRead v;
  if (!rd.ReadU32(&v.UserCRC) || !rd.ReadU32(&v.UserID) ||
      !rd.ReadU32(&v.LastReadMsg) || !rd.ReadU32(&v.HighReadMsg)) {
    return false;
  }
  *r = v;
  return true;
}

// Table-driven CRC, one byte per step. Empty text returns the start value, which equals kJamNoCrc,
// so an empty name cannot be told from a missing one.
uint32_t JamLowerCrc(std::string_view text) {
  static const CrcTable table;
  uint32_t crc = 0xFFFFFFFF;
  for (char ch : text) {
    // Unsigned, so that bytes from 0x80 up are not sign-extended where char is signed.
    auto c = static_cast<uint8_t>(ch);
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
    crc = table.t[(crc ^ c) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}
