#include "msgstore/reply_linker.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "baselib/zllib.h"
#include "msgstore/jam_base.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_base.h"
#include "msgstore/msg_log.h"

namespace {

std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return r;
}

bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lx = static_cast<unsigned char>(x >= 'A' && x <= 'Z' ? x + 32 : x);
    auto ly = static_cast<unsigned char>(y >= 'A' && y <= 'Z' ? y + 32 : y);
    return lx < ly;
  });
}

// Entries 1 to 19 are taken first free; entry 20 only when still free.
void AddAnswer(ReplyLinkRecord& parent, int32_t num) {
  for (size_t i = 0; i + 1 < kMaxAnswers; ++i) {
    if (parent.Answers[i] == 0) {
      parent.Answers[i] = num;
      return;
    }
  }
  if (parent.Answers[kMaxAnswers - 1] == 0) parent.Answers[kMaxAnswers - 1] = num;
}

// The answer that goes into FirstReply: the last of entries 1 to 19 up to
// the first free one.
int32_t LastAnswer(const ReplyLinkRecord& r) {
  int32_t last = 0;
  for (size_t i = 0; i + 1 < kMaxAnswers && r.Answers[i] != 0; ++i) last = r.Answers[i];
  return last;
}

// Union-find over record indexes: two records are in one set when links
// join them. Each record gets at most one parent, so links form trees, and
// a new link closes a loop exactly when both ends are in one tree already.
class Forest {
 public:
  explicit Forest(size_t n) : up_(n) { std::iota(up_.begin(), up_.end(), size_t{0}); }
  size_t Root(size_t i) {
    while (up_[i] != i) i = up_[i] = up_[up_[i]];
    return i;
  }
  void Join(size_t a, size_t b) { up_[Root(a)] = Root(b); }

 private:
  std::vector<size_t> up_;
};

}  // namespace

LinkCollection::LinkCollection() = default;
LinkCollection::~LinkCollection() = default;

void LinkCollection::FreeAll() {
  items_.clear();
  sorted_ = true;
  counts_ = {};
}

void LinkCollection::Sort() {
  if (sorted_) return;
  std::stable_sort(
      items_.begin(), items_.end(),
      [](const ReplyLinkRecord& a, const ReplyLinkRecord& b) { return LessNoCase(a.Key, b.Key); });
  sorted_ = true;
}

const std::vector<ReplyLinkRecord>& LinkCollection::records() {
  Sort();
  return items_;
}

bool LinkCollection::AddByReplyKludge(MEMMSG* msg, int32_t num) {
  if (msg == nullptr) return false;
  ReplyLinkRecord r;
  r.Reply = msg->GetKludge("\x01REPLY:").substr(0, kReplyKeyLength);
  r.Key = msg->GetKludge("\x01MSGID:").substr(0, kReplyKeyLength);
  r.MsgNum = num;
  items_.push_back(std::move(r));
  sorted_ = false;
  return true;
}

bool LinkCollection::AddBySubject(MEMMSG* msg, int32_t num) {
  if (msg == nullptr || msg->GetSubject().empty()) return false;
  std::string key = TRIM(STUPCASE(msg->GetSubject()));
  while (key.starts_with("RE:")) key = TRIM(std::string_view(key).substr(3));
  ReplyLinkRecord r;
  r.Key = key.substr(0, kReplyKeyLength);
  r.MsgNum = num;
  items_.push_back(std::move(r));
  sorted_ = false;
  return true;
}

void LinkCollection::LinkByReplyKludge() {
  MsgLog(3, "Link Msgs per Reply-Kludge", 4);
  Sort();
  // The first record of each key in collection order.
  std::unordered_map<std::string, size_t> first;
  first.reserve(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i].Key.empty()) first.try_emplace(AsciiLower(items_[i].Key), i);
  }
  Forest forest(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    ReplyLinkRecord& r = items_[i];
    if (r.Reply.empty()) continue;
    auto it = first.find(AsciiLower(r.Reply));
    if (it == first.end()) {
      ++counts_.unmatched;
      continue;
    }
    if (forest.Root(it->second) == forest.Root(i)) {
      ++counts_.loops;
      continue;
    }
    ReplyLinkRecord& parent = items_[it->second];
    r.ReplyTo = parent.MsgNum;
    AddAnswer(parent, r.MsgNum);
    forest.Join(i, it->second);
    ++counts_.linked;
  }
}

void LinkCollection::LinkBySubject() {
  MsgLog(3, "Link Msgs per Subject", 4);
  Sort();
  for (size_t i = 1; i < items_.size(); ++i) {
    ReplyLinkRecord& prev = items_[i - 1];
    if (AsciiLower(items_[i].Key) != AsciiLower(prev.Key)) continue;
    AddAnswer(prev, items_[i].MsgNum);
    items_[i].ReplyTo = prev.MsgNum;
    ++counts_.linked;
  }
}

// JAM as readers walk it: a message's Reply1st is its first answer in
// base order, and every answer's ReplyNext the answer after it. The
// answers come from the ReplyTo links, so none is left out of a chain.
void LinkCollection::WriteJamLinks(JamBase& base) {
  std::unordered_map<int32_t, std::vector<int32_t>> answers;
  for (const ReplyLinkRecord& r : items_) {
    if (r.ReplyTo != 0) answers[r.ReplyTo].push_back(r.MsgNum);
  }
  std::unordered_map<int32_t, int32_t> next;
  for (auto& [parent, list] : answers) {
    std::sort(list.begin(), list.end());
    for (size_t i = 0; i + 1 < list.size(); ++i) next[list[i]] = list[i + 1];
  }
  for (const ReplyLinkRecord& r : items_) {
    const auto first = answers.find(r.MsgNum);
    const int32_t reply_1st = first == answers.end() ? 0 : first->second.front();
    if (r.ReplyTo == 0 && reply_1st == 0) continue;
    const auto sibling = next.find(r.MsgNum);
    const int32_t reply_next = sibling == next.end() ? 0 : sibling->second;
    const auto num = static_cast<uint32_t>(r.MsgNum);
    base.SeekMsg(num);
    if (!base.MsgFound() || base.GetCurrentMsgNum() != num) {
      ++counts_.not_found;
      continue;
    }
    base.ClearStatus();
    const bool ok = base.UpdateReplyLinks(num, static_cast<uint32_t>(r.ReplyTo),
                                          static_cast<uint32_t>(reply_1st),
                                          static_cast<uint32_t>(reply_next));
    ++(ok ? counts_.written : counts_.failed);
  }
}

void LinkCollection::WriteLinks(MsgBase& base) {
  MsgLog(3, "schreibe Link Informationen", 4);
  Sort();
  if (base.GetBaseType() == 'J') {
    if (auto* jam = dynamic_cast<JamBase*>(&base); jam != nullptr) {
      WriteJamLinks(*jam);
      return;
    }
  }
  MEMMSG msg;
  for (const ReplyLinkRecord& r : items_) {
    if (r.ReplyTo == 0 && r.Answers[0] == 0) continue;
    const auto num = static_cast<uint32_t>(r.MsgNum);
    base.SeekMsg(num);
    // SeekMsg lands on the next message when this one is gone.
    if (!base.MsgFound() || base.GetCurrentMsgNum() != num) {
      ++counts_.not_found;
      continue;
    }
    base.ReadHeader(&msg);
    if (base.status() != 0) {
      ++counts_.failed;
      continue;
    }
    MsgHeader header = msg.header();
    const uint32_t first_reply = static_cast<uint32_t>(LastAnswer(r));
    header.ReplyTo = static_cast<uint32_t>(r.ReplyTo);
    bool ok = true;
    // Bases that add a non-zero first reply to the ones they hold (JAM,
    // Squish) are cleared first, so an earlier run's links do not stay.
    if (first_reply != 0 && msg.header().FirstReply != 0 &&
        msg.header().FirstReply != first_reply) {
      header.FirstReply = 0;
      base.ClearStatus();
      ok = base.UpdateHeader(num, header) && base.status() == 0;
    }
    header.FirstReply = first_reply;
    base.ClearStatus();
    ok = ok && base.UpdateHeader(num, header) && base.status() == 0;
    ++(ok ? counts_.written : counts_.failed);
  }
}

void LinkMsgBaseReplies(MsgBase& base, LinkCollection& links) {
  MEMMSG msg;
  for (base.SeekMsg(1); base.MsgFound(); base.NextMsg()) {
    if (base.ReadMsg(&msg) == 0) {
      (void)links.AddByReplyKludge(&msg, static_cast<int32_t>(base.GetCurrentMsgNum()));
    }
  }
  links.LinkByReplyKludge();
  links.WriteLinks(base);
}
