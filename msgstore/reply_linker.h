#pragma once

// Reply chains of a message base rebuilt from the control lines: every
// message's "MSGID:" value names it, an answer's "REPLY:" value repeats the
// MSGID of the message it answers. The records of one base are collected,
// matched in memory (a hash of the keys, no pass over all messages per
// answer) and the headers of the messages that got a link are rewritten
// through MsgBase::UpdateHeader.
//
// Safety: a link that would close a loop (a message answering itself, or
// an answer chain that leads back to where it started) is not made, since
// readers following it would never stop. A header is rewritten only when
// the message found again carries the recorded number.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class JamBase;
class MEMMSG;
class MsgBase;

inline constexpr size_t kReplyKeyLength = 80;
inline constexpr size_t kMaxAnswers = 20;

struct ReplyLinkRecord {
  std::string Key;    // MSGID value (or the subject), the sort key
  std::string Reply;  // REPLY value, empty when there is none
  int32_t MsgNum = 0;
  int32_t ReplyTo = 0;                         // message it answers, 0 none
  std::array<int32_t, kMaxAnswers> Answers{};  // filled from the first, 0 = free
};

// What the last link and write passes did.
struct ReplyLinkCounts {
  uint32_t linked = 0;     // answers that found their message
  uint32_t unmatched = 0;  // REPLY values that match no MSGID
  uint32_t loops = 0;      // links refused because they would close a loop
  uint32_t written = 0;    // headers rewritten
  uint32_t not_found = 0;  // recorded messages no longer in the base
  uint32_t failed = 0;     // headers that could not be read or written
};

// The records of one base (or one pack). Collection order is the order of
// the keys without regard to ASCII case, equal keys in order of arrival.
class LinkCollection {
 public:
  LinkCollection();
  virtual ~LinkCollection();
  LinkCollection(const LinkCollection&) = delete;
  LinkCollection& operator=(const LinkCollection&) = delete;

  // By subject: the key is the subject trimmed and upper-cased without its
  // leading "RE:"s; false for a null message or an empty subject.
  virtual bool AddBySubject(MEMMSG* msg, int32_t num);
  // Equal subjects form one chain in order of arrival.
  virtual void LinkBySubject();
  // By control lines; false only for a null message.
  virtual bool AddByReplyKludge(MEMMSG* msg, int32_t num);
  // Each answer is linked to the first message whose MSGID equals its
  // REPLY (letter case ignored); a message records at most 20 answers.
  virtual void LinkByReplyKludge();
  // Rewrites ReplyTo and FirstReply of every record that has a link. The
  // first reply written is the last of the answers 1 to 19. A JAM base
  // gets whole chains instead: Reply1st the first answer in base order,
  // each answer's ReplyNext the next one.
  virtual void WriteLinks(MsgBase& base);

  void FreeAll();
  size_t count() const { return items_.size(); }
  // The records in collection order.
  const std::vector<ReplyLinkRecord>& records();
  const ReplyLinkCounts& counts() const { return counts_; }

 private:
  void Sort();
  void WriteJamLinks(JamBase& base);

  std::vector<ReplyLinkRecord> items_;
  bool sorted_ = true;
  ReplyLinkCounts counts_{};
};

// Collects every message of the open base (from number 1), links by
// MSGID/REPLY and writes the links. The collection is left filled; the
// caller empties it after the base.
void LinkMsgBaseReplies(MsgBase& base, LinkCollection& links);
