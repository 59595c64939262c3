/*
 * Checks reply linking in two ways: on real message bases in a temporary directory, and on a
 * LinkCollection alone in memory. The JAM tests write posts, link them and read the headers back,
 * each step with its own JamBase object, so the links pass between steps only through the files.
 * Messages are numbered from 1 in the order written, so the post at index i is message i + 1, and
 * a link of 0 means none. Expected values depend on that numbering and, for loops and answer
 * lists, on the key order in which records are linked.
 */
#include "msgstore/reply_linker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgstore/jam_base.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_dir_base.h"
#include "platform/test_temp_dir.h"

namespace plat = zelmor::platform;

namespace {

// One message: its MSGID and REPLY values ("" for none).
struct Post {
  std::string msgid;
  std::string reply;
};

// Puts the control lines ahead of the body, each opened by the 0x01 byte and ended by a carriage
// return, as AddByReplyKludge looks them up by that prefix. An empty value leaves its line out
// altogether. Callers reuse one message, so Clear comes first.
void Fill(MEMMSG& msg, const Post& p, int n) {
  msg.Clear(kKindEchomail);
  msg.header().FromName = "From " + std::to_string(n);
  msg.header().ToName = "All";
  msg.header().Subject = "Subject";
  msg.header().DateWritten = {2024, 5, 1, 10, 0, 0};
  std::string text;
  if (!p.msgid.empty()) text += "\x01MSGID: " + p.msgid + "\r";
  if (!p.reply.empty()) text += "\x01REPLY: " + p.reply + "\r";
  msg.SetText(text + "Body " + std::to_string(n) + "\r");
}

// A failed ASSERT leaves only this helper; the calling test runs on with whatever was written.
void WriteJam(const std::string& path, const std::vector<Post>& posts) {
  JamBase base;
  base.SetPath(path);
  ASSERT_EQ(base.Create(0, 0), 0);
  MEMMSG msg;
  for (size_t i = 0; i < posts.size(); ++i) {
    Fill(msg, posts[i], static_cast<int>(i + 1));
    ASSERT_EQ(base.WriteMsg(&msg), 0);
  }
}

struct Links {
  uint32_t reply_to, reply1st, reply_next;
  bool operator==(const Links&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Links& l) {
  return os << "{" << l.reply_to << "," << l.reply1st << "," << l.reply_next << "}";
}

// Index i stands for message i + 1 only while nothing is deleted; after a delete the later
// messages move up.
std::vector<Links> ReadJamLinks(const std::string& path) {
  JamBase base;
  base.SetPath(path);
  EXPECT_EQ(base.Open(), 0);
  std::vector<Links> out;
  for (base.SeekMsg(1); base.MsgFound(); base.NextMsg()) {
    base.LoadCurrentHeader();
    const JamMsgHeader& h = base.msg_header();
    out.push_back({h.ReplyTo, h.Reply1st, h.ReplyNext});
  }
  return out;
}

// The collection is new for each run because its counters add up over passes until FreeAll resets
// them.
ReplyLinkCounts LinkJam(const std::string& path) {
  JamBase base;
  base.SetPath(path);
  EXPECT_EQ(base.Open(), 0);
  LinkCollection links;
  LinkMsgBaseReplies(base, links);
  return links.counts();
}

TEST(ReplyLinker, ChainsThroughJamHeaders) {
  struct Case {
    const char* name;
    std::vector<Post> posts;
    std::vector<Links> want;  // ReplyTo, Reply1st, ReplyNext per message
  };
  // In the second case message 1 is answered by 2, 3 and 5, and message 2 by 4 and 6. So Reply1st
  // of 1 is 2 and ReplyNext runs 2, 3, 5, while Reply1st of 2 is 4 and ReplyNext runs 4, 6.
  std::vector<Case> cases = {
      {"two answers: the first is Reply1st, the second its ReplyNext",
       {{"2:1/1 aa", ""}, {"", "2:1/1 aa"}, {"", "2:1/1 aa"}},
       {{0, 2, 0}, {1, 0, 3}, {1, 0, 0}}},
      {"answers in base order, an answer with answers of its own",
       {{"2:1/1 aa", ""}, {"2:1/2 bb", "2:1/1 aa"}, {"2:1/3 cc", "2:1/1 aa"},
        {"", "2:1/2 bb"}, {"", "2:1/1 aa"}, {"", "2:1/2 bb"}},
       {{0, 2, 0}, {1, 4, 3}, {1, 0, 5}, {2, 0, 6}, {1, 0, 0}, {2, 0, 0}}},
      {"a chain of three",
       {{"2:1/1 01", ""}, {"2:1/2 02", "2:1/1 01"}, {"2:1/3 03", "2:1/2 02"}},
       {{0, 2, 0}, {1, 3, 0}, {2, 0, 0}}},
      {"answer before its parent, letter case ignored",
       {{"2:1/2 0b", "2:1/1 AA"}, {"2:1/1 aa", ""}},
       {{2, 0, 0}, {0, 1, 0}}},
      {"missing parent and a message without either line",
       {{"2:1/1 01", "2:1/9 99"}, {"", ""}},
       {{0, 0, 0}, {0, 0, 0}}},
      {"duplicate MSGIDs: the first one is the parent",
       {{"2:1/1 aa", ""}, {"2:1/1 aa", ""}, {"", "2:1/1 aa"}},
       {{0, 3, 0}, {0, 0, 0}, {1, 0, 0}}},
      {"a message answering itself is no link", {{"2:1/1 aa", "2:1/1 aa"}}, {{0, 0, 0}}},
      {"two messages answering each other: one link only",
       {{"2:1/1 aa", "2:1/2 bb"}, {"2:1/2 bb", "2:1/1 aa"}},
       {{2, 0, 0}, {0, 1, 0}}},
      {"a loop of three is broken once",
       {{"2:1/1 aa", "2:1/3 cc"}, {"2:1/2 bb", "2:1/1 aa"}, {"2:1/3 cc", "2:1/2 bb"}},
       {{3, 2, 0}, {1, 0, 0}, {0, 1, 0}}},
  };
  // Which link of a loop is refused follows from key order. In the loop of three, aa is linked to
  // cc and bb to aa; when cc asks for bb, both are already in one tree, so message 3 keeps ReplyTo
  // 0.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    plat::TestTempDir dir;
    WriteJam(dir / "b", k.posts);
    (void)LinkJam(dir / "b");
    EXPECT_EQ(ReadJamLinks(dir / "b"), k.want);
  }
}

TEST(ReplyLinker, LoopsNeverFormInTheResult) {
  // A cycle of 50 answers plus a few self-answers: after linking, following
  // ReplyTo upward from any message ends.
  std::vector<Post> posts;
  const int n = 50;
  for (int i = 0; i < n; ++i) {
    posts.push_back({"2:1/1 " + std::to_string(i), "2:1/1 " + std::to_string((i + 1) % n)});
  }
  // The two values differ only in letter case, so this message answers itself.
  posts.push_back({"2:1/2 x", "2:1/2 X"});
  plat::TestTempDir dir;
  WriteJam(dir / "b", posts);
  ReplyLinkCounts c = LinkJam(dir / "b");
  // One refusal is the answer that would close the cycle of 50, whichever comes last in key order;
  // the other is the self-answer. The remaining 49 answers are linked.
  EXPECT_EQ(c.loops, 2u);
  EXPECT_EQ(c.linked, static_cast<uint32_t>(n - 1));
  auto links = ReadJamLinks(dir / "b");
  ASSERT_EQ(links.size(), posts.size());
  for (size_t start = 0; start < links.size(); ++start) {
    uint32_t at = static_cast<uint32_t>(start + 1);
    size_t steps = 0;
    // The step bound ends the walk even if a loop exists. Steps then pass links.size() and the
    // check below fails instead of hanging.
    while (links[at - 1].reply_to != 0 && steps <= links.size()) {
      at = links[at - 1].reply_to;
      ++steps;
    }
    EXPECT_LE(steps, links.size()) << "loop from " << start + 1;
  }
}

TEST(ReplyLinker, RerunAndNewAnswersLeaveNoStaleLinks) {
  plat::TestTempDir dir;
  const std::string path = dir / "b";
  WriteJam(path, {{"2:1/1 aa", ""}, {"", "2:1/1 aa"}});
  (void)LinkJam(path);
  ASSERT_EQ(ReadJamLinks(path), (std::vector<Links>{{0, 2, 0}, {1, 0, 0}}));
  // Same base again: nothing changes.
  ReplyLinkCounts again = LinkJam(path);
  // WriteJamLinks rewrites each linked record without comparing it to the stored header, so the
  // parent and its answer count as written again.
  EXPECT_EQ(again.written, 2u);
  EXPECT_EQ(ReadJamLinks(path), (std::vector<Links>{{0, 2, 0}, {1, 0, 0}}));
  // A new answer arrives: it joins the chain behind the first, and no
  // answer turns up as the parent's own next sibling.
  {
    JamBase base;
    base.SetPath(path);
    ASSERT_EQ(base.Open(), 0);
    MEMMSG msg;
    Fill(msg, {"", "2:1/1 aa"}, 3);
    ASSERT_EQ(base.WriteMsg(&msg), 0);
  }
  (void)LinkJam(path);
  // Message 2 gets a ReplyNext of 3, so a header linked in an earlier run must be updated too.
  EXPECT_EQ(ReadJamLinks(path), (std::vector<Links>{{0, 2, 0}, {1, 0, 3}, {1, 0, 0}}));
}

// A reader walks Reply1st, then ReplyNext: it reaches every answer, also
// beyond the twenty a record lists.
TEST(ReplyLinker, JamChainReachesEveryAnswer) {
  std::vector<Post> posts = {{"2:1/1 p", ""}};
  // The Answers array has room for 20 of these 25, so the chain has to come from the ReplyTo
  // links. Key order also differs from base order: "10" (message 12) sorts before "2" (message 4),
  // and only the sort by number in WriteJamLinks gives 2 to 26.
  for (int i = 0; i < 25; ++i) posts.push_back({"2:1/2 " + std::to_string(i), "2:1/1 p"});
  plat::TestTempDir dir;
  WriteJam(dir / "b", posts);
  (void)LinkJam(dir / "b");
  const auto links = ReadJamLinks(dir / "b");
  std::vector<uint32_t> reached;
  // A chain that loops would never reach 0, so the size check bounds the walk.
  for (uint32_t at = links[0].reply1st; at != 0 && reached.size() <= links.size();
       at = links[at - 1].reply_next) {
    reached.push_back(at);
  }
  std::vector<uint32_t> want(25);
  for (uint32_t i = 0; i < 25; ++i) want[i] = i + 2;
  EXPECT_EQ(reached, want);
}

TEST(ReplyLinker, UnlinkedHeadersAreNotRewritten) {
  plat::TestTempDir dir;
  WriteJam(dir / "b", {{"2:1/1 aa", ""}, {"", "2:1/9 zz"}, {"", ""}});
  const std::string jhr = dir.Read("b.jhr");
  // Message 2 names an unknown MSGID and message 3 names none, which is not counted as unmatched.
  // With no link on any record, the write pass skips all three before seeking.
  ReplyLinkCounts c = LinkJam(dir / "b");
  EXPECT_EQ(c.unmatched, 1u);
  EXPECT_EQ(c.written, 0u);
  EXPECT_EQ(dir.Read("b.jhr"), jhr);
}

TEST(ReplyLinker, AtMostTwentyAnswersAndTheNineteenthIsWritten) {
  LinkCollection links;
  MEMMSG msg;
  Fill(msg, {"2:1/1 p", ""}, 1);
  ASSERT_TRUE(links.AddByReplyKludge(&msg, 1));
  for (int i = 2; i <= 25; ++i) {
    // The letters run from 'c' for message 2 to 'z' for message 25. Message 15 gets 'p' and so
    // shares the parent's MSGID; the stable sort keeps message 1 ahead of it, and message 1 stays
    // the parent of all.
    Fill(msg, {"2:1/1 " + std::string(1, static_cast<char>('a' + i)), "2:1/1 P"}, i);
    ASSERT_TRUE(links.AddByReplyKludge(&msg, i));
  }
  EXPECT_FALSE(links.AddByReplyKludge(nullptr, 99));
  links.LinkByReplyKludge();
  EXPECT_EQ(links.counts().linked, 24u);
  // Collection order: by MSGID, so the parent ("...p") sorts among the
  // answers; its answers are entered in that order.
  const ReplyLinkRecord* parent = nullptr;
  // records() sorts only after an add, so the pointer kept here stays valid through the second
  // call below.
  for (const ReplyLinkRecord& r : links.records()) {
    if (r.MsgNum == 1) parent = &r;
    if (r.MsgNum != 1) {
      EXPECT_EQ(r.ReplyTo, 1);
    }
  }
  ASSERT_NE(parent, nullptr);
  // The first 20 answers in key order are messages 2 to 21; the last four have ReplyTo set but no
  // entry in the parent.
  std::vector<int32_t> want;
  for (const ReplyLinkRecord& r : links.records()) {
    if (r.MsgNum != 1 && want.size() < kMaxAnswers) want.push_back(r.MsgNum);
  }
  EXPECT_EQ(std::vector<int32_t>(parent->Answers.begin(), parent->Answers.end()), want);
}

TEST(ReplyLinker, SkipsMessagesGoneBeforeWriting) {
  plat::TestTempDir dir;
  WriteJam(dir / "b", {{"2:1/1 aa", ""}, {"", "2:1/1 aa"}, {"", ""}});
  JamBase base;
  base.SetPath(dir / "b");
  ASSERT_EQ(base.Open(), 0);
  LinkCollection links;
  MEMMSG msg;
  for (base.SeekMsg(1); base.MsgFound(); base.NextMsg()) {
    ASSERT_EQ(base.ReadMsg(&msg), 0);
    ASSERT_TRUE(links.AddByReplyKludge(&msg, static_cast<int32_t>(base.GetCurrentMsgNum())));
  }
  links.LinkByReplyKludge();
  // Deleting between linking and writing leaves a record whose message is gone. Seeking 2 lands on
  // 3, the numbers differ, and the record is counted as not_found without touching message 3.
  ASSERT_TRUE(base.DeleteMsg(2));
  links.WriteLinks(base);
  EXPECT_EQ(links.counts().not_found, 1u);
  EXPECT_EQ(links.counts().written, 1u);
  ASSERT_EQ(base.Close(), 0);
  // Message 3 (what SeekMsg (2) now finds) keeps its empty links.
  auto got = ReadJamLinks(dir / "b");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (Links{0, 2, 0}));
  EXPECT_EQ(got[1], (Links{0, 0, 0}));
}

// This base takes the general path of WriteLinks, which reads each header and sets ReplyTo and
// FirstReply. No message here has more than one answer, so the last answer, which that path
// writes, is also the first.
TEST(ReplyLinker, WorksOnMessageFiles) {
  plat::TestTempDir dir;
  MsgDirBase base;
  base.SetPath(dir.path() + "/net/");
  ASSERT_EQ(base.Create(0, 0), 0);
  ASSERT_EQ(base.Open(), 0);
  MEMMSG msg;
  const std::vector<Post> posts = {{"2:1/1 aa", ""}, {"2:1/2 bb", "2:1/1 aa"}, {"", "2:1/2 BB"}};
  for (size_t i = 0; i < posts.size(); ++i) {
    Fill(msg, posts[i], static_cast<int>(i + 1));
    msg.header().Kind = kKindNetmail;
    ASSERT_EQ(base.WriteMsg(&msg), 0);
  }
  LinkCollection links;
  LinkMsgBaseReplies(base, links);
  EXPECT_EQ(links.counts().written, 3u);
  // The message-file header keeps the links (replyTo at 184, nextReply at
  // 188) but does not read them back; look at the files.
  std::vector<std::pair<uint32_t, uint32_t>> got;
  for (int n = 1; n <= 3; ++n) {
    std::string f = dir.Read("net/" + std::to_string(n) + ".msg");
    ASSERT_GT(f.size(), 190u);
    // Reads two bytes, low one first. The uint8_t casts keep bytes above 0x7F from being
    // sign-extended into the result.
    auto u16 = [&](size_t at) {
      return static_cast<uint32_t>(static_cast<uint8_t>(f[at]) | static_cast<uint8_t>(f[at + 1])
                                                                     << 8);
    };
    got.emplace_back(u16(184), u16(188));
    // Rewriting the header must leave the message text in place.
    EXPECT_NE(f.find("Body " + std::to_string(n)), std::string::npos);
  }
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {1, 3}, {2, 0}}));
}

TEST(ReplyLinker, BySubject) {
  LinkCollection links;
  MEMMSG msg;
  // The third subject becomes "RE: RE:  HELLO", then "RE:  HELLO", then "HELLO", as each pass
  // drops one prefix and trims again. The empty one is refused, so four records remain.
  const std::vector<std::string> subjects = {"Hello", "Re: hello", "RE: Re:  HELLO ", "Other", ""};
  for (size_t i = 0; i < subjects.size(); ++i) {
    msg.Clear(kKindEchomail);
    msg.SetSubject(subjects[i]);
    EXPECT_EQ(links.AddBySubject(&msg, static_cast<int32_t>(i + 1)), !subjects[i].empty());
  }
  links.LinkBySubject();
  std::vector<std::pair<std::string, int32_t>> got;
  for (const ReplyLinkRecord& r : links.records()) got.emplace_back(r.Key, r.ReplyTo);
  // Each message is linked to the one before it with the same subject, not to the first: 3 answers
  // 2, and 2 answers 1.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int32_t>>{
                     {"HELLO", 0}, {"HELLO", 1}, {"HELLO", 2}, {"OTHER", 0}}));
  EXPECT_EQ(links.records()[0].Answers[0], 2);
  EXPECT_EQ(links.records()[1].Answers[0], 3);
}

TEST(ReplyLinker, LargeCollectionLinksEveryMessage) {
  // Past the 16380 records of the old collection; every answer is linked.
  LinkCollection links;
  MEMMSG msg(256);
  const int n = 40000;
  for (int i = 1; i <= n; ++i) {
    // Message i answers message i / 2, so 2 and 3 answer 1, and 40000 answers 20000. A parent is
    // always lower than its answer, so no loop can form.
    Post p{"2:1/1 " + std::to_string(i), i > 1 ? "2:1/1 " + std::to_string(i / 2) : ""};
    Fill(msg, p, i);
    ASSERT_TRUE(links.AddByReplyKludge(&msg, i));
  }
  links.LinkByReplyKludge();
  EXPECT_EQ(links.counts().linked, static_cast<uint32_t>(n - 1));
  for (const ReplyLinkRecord& r : links.records()) {
    // For message 1 the division gives 0, which is also the value for no link.
    ASSERT_EQ(r.ReplyTo, r.MsgNum / 2) << r.MsgNum;
  }
}

}  // namespace
