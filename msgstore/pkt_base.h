#pragma once

// PktBase ('K'): one FTN packet file (type 2, with the 2+ extension) used
// as a message base. The tosser opens inbound packets with it and reads
// their packed messages one by one; outbound and local toss packets are
// created and appended to with it.
//
// Damage: a packet cut off inside a message still yields the messages
// before it; the cut message itself is returned with what could be read,
// msg_truncated() is set, the status is 106 and damaged() stays set, so
// the caller can file that message as bad and keep the packet (DoneTossed
// renames it ".bad" instead of erasing it).

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "baselib/zllib.h"
#include "msgstore/msg_base.h"
#include "msgstore/pkt_codec.h"

class PktStream;

// Read buffer of an inbound packet and write buffer of an outbound one.
inline constexpr size_t kPktReadBufferSize = 65280;
inline constexpr size_t kPktWriteBufferSize = 8192;

class PktBase : public MsgBase {
 public:
  // Closed, with a type 2+ header for zero addresses and the password " ".
  PktBase();
  ~PktBase() override;  // closes (writing the end word of a written packet)

  int16_t Open() override;
  int16_t Close() override;
  int16_t Erase() override;  // 0, or 5 when the file could not be erased
  int16_t Create(uint16_t max_msgs, uint16_t keep_days) override;
  bool Exists() override;
  // Messages read or written since Open/Create.
  uint32_t GetCurrentMsgNum() override;
  // At least 34 bytes remain after the read position.
  bool MsgFound() override;
  char GetBaseType() override;
  void GetHeader(MsgHeader& header) override;
  void SetHeader(const MsgHeader& header) override;
  void ReadHeader(MEMMSG* msg) override;  // ReadPackedMsg
  void ReadText(MEMMSG* msg) override;    // nothing: read with the header
  // Appends behind the last message of an opened packet only when the
  // packet was parsed through to its end word (or is a bare header);
  // otherwise nothing is written and the result is 107.
  int16_t StoreMsg(MEMMSG* msg) override;
  // Open for appending: 0 when the packet is whole and messages can go
  // behind its last one; a packet that a killed writer left without its
  // end word is closed again with 107 (the caller starts a new one).
  int16_t OpenForAppend();

  // Disposes of the file of a processed inbound packet: renamed to ".bad"
  // when the status is not 0 or the packet was damaged, erased otherwise.
  // The object stays usable for the next packet. 0, or a DOS error.
  int DoneTossed();
  // Closes the packet and renames it to the extension (cut to 3
  // characters, lower case). An existing file of that name is never
  // replaced: the last character of the extension becomes '0'..'9'
  // instead; when all are taken the file stays as it is and the result is
  // kDosFileExists. The path is emptied on success. 0 or a DOS error.
  int RenameWithExtension(const std::string& extension);
  // kind 2 or 3; with write, the header is written at once.
  void BuildPktHeader(uint16_t kind, const FtnAddress& orig,
                      const FtnAddress& dest, const std::string& password,
                      bool write);
  int16_t RewritePktHeader();
  void DecodePktHeader();
  uint16_t GetPktKind();
  // Creates "<8 hex digits>.pkt" in directory (a name not yet taken, made
  // with O_EXCL); the name is returned in `name`. Returns the status.
  int16_t CreateNewPkt(std::string& name, uint16_t kind,
                       const std::string& directory, const FtnAddress& orig,
                       const FtnAddress& dest, const std::string& password);
  // True when a message was read into msg (also the cut message of a
  // damaged packet, and the data after the end of a packet, status 109).
  bool ReadPackedMsg(MEMMSG* msg);
  // 0 when a message was read, 1 when not; the status is reset first.
  uint16_t ReadNextMsg(MEMMSG* msg);
  std::string GetPassword() const;  // up to 8 characters, upper-cased
  FtnAddress GetOrigAddr() const { return orig_; }
  FtnAddress GetDestAddr() const { return dest_; }
  DateTimeRec GetPktDateTime() const;
  int64_t GetPktSize() const;  // 0 when not open
  uint16_t GetProductCode() const;
  uint16_t GetProductRevision() const;
  static std::array<char, kPktDateSize> FormatPktDate(const DateTimeRec& dt);
  // A month name that is not known leaves dt's month as it was.
  static void ParsePktDate(std::span<const char> field, DateTimeRec& dt);
  int16_t WritePackedMsgHeader();
  int16_t WriteMsgText(const MEMMSG* msg);

  const PktHeader& pkt_header() const { return header_; }
  const PackedMsgHeader& packed_header() const { return packed_; }
  bool damaged() const { return damaged_; }
  bool msg_truncated() const { return msg_truncated_; }

 private:
  bool ReadMsgStrings();
  bool ReadMsgBody(MEMMSG* msg);
  bool ReadAfterEnd(MEMMSG* msg);
  bool HandleShortHeader(size_t got, MEMMSG* msg);
  void MarkCut();
  int16_t PositionForAppend();
  // Where appended messages go: the offset of the end word behind the last
  // whole message, or the end of a bare header; -1 for a packet that does
  // not parse through to its end.
  int64_t FindAppendOffset();
  int64_t ScanForAppendOffset();

  std::unique_ptr<PktStream> stream_;
  PktHeader header_{};
  FtnAddress orig_{};
  FtnAddress dest_{};
  uint16_t kind_ = kPktKindUnknown;
  PackedMsgHeader packed_{};
  std::array<char, kPktToNameField> to_name_{};
  std::array<char, kPktFromNameField> from_name_{};
  std::array<char, kPktSubjectField> subject_{};
  bool open_ = false;
  bool positioned_ = false;  // the write position is ready
  int64_t append_at_ = -1;    // found by OpenForAppend
  bool write_failed_ = false;  // a message may be torn: parse before the next append
  uint32_t counter_ = 0;
  bool damaged_ = false;
  bool msg_truncated_ = false;
  bool at_end_ = false;  // the logical end was met while reading
};
