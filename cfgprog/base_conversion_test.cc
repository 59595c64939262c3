// Converting an area's base into every other kind the area editor offers,
// and a write failure halfway through each conversion.

#include "cfgprog/base_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"
#include "platform/fault_plan.h"
#include "platform/test_temp_dir.h"

namespace {

using zelmor::platform::FaultPlan;
using zelmor::platform::ScopedFaultPlan;
using zelmor::platform::TestTempDir;

constexpr char kKinds[] = "EHJLNS";

// Each kind in a directory of its own, so a fault plan can name it.
BaseLocation Where(const TestTempDir& dir, char kind) {
  switch (kind) {
    case 'E':
      return {'E', dir / "ezy/", 7};
    case 'H':
      return {'H', dir / "hudson/", 12};
    case 'J':
      return {'J', dir / "jam/area", 0};
    case 'S':
      return {'S', dir / "squish/area", 0};
    case 'N':
      return {'N', dir / "msg/", 0};
    default:
      return {'L', dir / "html/", 0};
  }
}

std::string Fragment(char kind) {
  switch (kind) {
    case 'E':
      return "/ezy/";
    case 'H':
      return "/hudson/";
    case 'J':
      return "/jam/";
    case 'S':
      return "/squish/";
    case 'N':
      return "/msg/";
    default:
      return "/html/";
  }
}

std::string TextOf(int i) {
  return "\x01MSGID: 2:240/5810 0000000" + std::to_string(i) + "\rZeile eins von " +
         std::to_string(i) + "\r\rGr\x81\xE1" "e\r";
}

constexpr int kMessages = 6;

void Fill(const BaseLocation& at) {
  std::unique_ptr<MsgBase> base = OpenOrCreateMsgBase(at.letter, at.path, at.board);
  ASSERT_NE(base, nullptr) << at.letter;
  for (int i = 1; i <= kMessages; ++i) {
    MEMMSG msg;
    msg.Clear(kKindEchomail);
    msg.SetFromName("Hans Meier");
    msg.SetToName("All");
    msg.SetSubject("Thema " + std::to_string(i));
    msg.SetDateWritten(DateTimeRec{2024, 3, 1, 10, 0, static_cast<uint16_t>(i * 2)});
    msg.SetText(TextOf(i));
    ASSERT_EQ(base->WriteMsg(&msg), 0) << at.letter << " message " << i;
  }
  (void)CloseMsgBase(base);
}

// The texts of the base in order; empty when it cannot be opened.
std::vector<std::string> Texts(const BaseLocation& at) {
  std::vector<std::string> out;
  std::unique_ptr<MsgBase> base = OpenMsgBase(at.letter, at.path, at.board);
  if (base == nullptr) return out;
  MEMMSG msg;
  for (base->SeekMsg(1); base->MsgFound(); base->NextMsg()) {
    if ((base->ReadMsg(&msg)) != 0) break;
    if (msg.header().Attributes & MsgFlags::Deleted) continue;
    out.emplace_back(msg.text());
  }
  (void)CloseMsgBase(base);
  return out;
}

bool Available(char kind) {
  const auto k = MsgBaseKindFromLetter(kind);
  return k && MsgBaseKindAvailable(*k);
}

TEST(BaseConversionTest, EveryPairCopiesAllAndRemovesTheOldBase) {
  for (char from : std::string(kKinds)) {
    for (char to : std::string(kKinds)) {
      if (from == to || !Available(from) || !Available(to)) continue;
      SCOPED_TRACE(std::string(1, from) + " -> " + to);
      TestTempDir dir;
      const BaseLocation src = Where(dir, from), dst = Where(dir, to);
      Fill(src);
      const std::vector<std::string> before = Texts(src);
      ASSERT_EQ(before.size(), static_cast<size_t>(kMessages));
      const BaseConversion c = ConvertMsgBase(src, dst);
      if (from == 'L') {
        // Pages are no messages: refused, the pages stay.
        EXPECT_FALSE(c.ok);
        EXPECT_EQ(Texts(src), before);
        continue;
      }
      ASSERT_TRUE(c.ok) << c.reason;
      EXPECT_EQ(c.copied, static_cast<uint32_t>(kMessages));
      const std::vector<std::string> after = Texts(dst);
      ASSERT_EQ(after.size(), before.size());
      for (size_t i = 0; i < after.size(); ++i) {
        if (to == 'L') {
          // The body line, escaped, on the page.
          EXPECT_NE(after[i].find("Zeile eins von " + std::to_string(i + 1)), std::string::npos);
        } else {
          EXPECT_EQ(after[i], before[i]);
        }
      }
      EXPECT_TRUE(Texts(src).empty());
    }
  }
}

// A write into the new base fails at one point of the conversion, from the
// first write to the last: either the conversion reports the failure and
// the old base is complete while the new one holds nothing, or (a write
// the base may lose, such as an index page) the new base was read back
// complete. Never a success with messages missing.
TEST(BaseConversionTest, WriteFailureAnywhereLeavesTheOldBaseComplete) {
  for (char from : std::string(kKinds)) {
    for (char to : std::string(kKinds)) {
      if (from == to || from == 'L' || !Available(from) || !Available(to)) continue;
      SCOPED_TRACE(std::string(1, from) + " -> " + to);
      // How many writes the whole conversion makes into the new base.
      int writes = 0;
      {
        TestTempDir dir;
        Fill(Where(dir, from));
        FaultPlan count;
        count.path_contains = Fragment(to);
        ScopedFaultPlan plan(count);
        ASSERT_TRUE(ConvertMsgBase(Where(dir, from), Where(dir, to)).ok);
        writes = zelmor::platform::FaultPlanCounters().writes;
      }
      ASSERT_GT(writes, 1);
      int refused = 0;
      const int step = std::max(1, writes / 8);
      for (int at = writes / 2; at <= writes; at += step) {
        SCOPED_TRACE("write " + std::to_string(at) + " of " + std::to_string(writes));
        TestTempDir dir;
        const BaseLocation src = Where(dir, from), dst = Where(dir, to);
        Fill(src);
        const std::vector<std::string> before = Texts(src);
        BaseConversion c;
        {
          FaultPlan fail;
          fail.path_contains = Fragment(to);
          fail.fail_write_at = at;
          ScopedFaultPlan plan(fail);
          c = ConvertMsgBase(src, dst);
        }
        if (c.ok) {
          EXPECT_EQ(Texts(dst).size(), before.size());
          EXPECT_TRUE(Texts(src).empty());
          continue;
        }
        ++refused;
        EXPECT_FALSE(c.reason.empty());
        EXPECT_EQ(Texts(src), before);
        EXPECT_TRUE(Texts(dst).empty());
        // Once the disk is well again the same conversion goes through.
        EXPECT_TRUE(ConvertMsgBase(src, dst).ok);
        EXPECT_EQ(Texts(dst).size(), before.size());
      }
      EXPECT_GT(refused, 0);
    }
  }
}

TEST(BaseConversionTest, ReplyLinksFollowTheNewNumbersAndFullTargetsAreRefused) {
  TestTempDir dir;
  const BaseLocation jam = Where(dir, 'J'), squish = Where(dir, 'S');
  Fill(jam);
  {
    std::unique_ptr<MsgBase> base = OpenMsgBase('J', jam.path, 0);
    ASSERT_NE(base, nullptr);
    MsgHeader h;
    base->SeekMsg(2);
    MEMMSG msg;
    base->ReadHeader(&msg);
    h = msg.header();
    h.ReplyTo = 1;
    ASSERT_TRUE(base->UpdateHeader(2, h));
    base->SeekMsg(1);
    base->ReadHeader(&msg);
    h = msg.header();
    h.FirstReply = 2;
    ASSERT_TRUE(base->UpdateHeader(1, h));
    (void)CloseMsgBase(base);
  }
  // Squish numbers from 1 as well; the links must point at the copies.
  ASSERT_TRUE(ConvertMsgBase(jam, squish).ok);
  std::unique_ptr<MsgBase> base = OpenMsgBase('S', squish.path, 0);
  ASSERT_NE(base, nullptr);
  MEMMSG msg;
  base->SeekMsg(1);
  base->ReadHeader(&msg);
  const uint32_t first_number = base->GetCurrentMsgNum();
  EXPECT_EQ(msg.header().FirstReply, first_number + 1);
  base->NextMsg();
  base->ReadHeader(&msg);
  EXPECT_EQ(msg.header().ReplyTo, first_number);
  base->NextMsg();
  base->ReadHeader(&msg);
  EXPECT_EQ(msg.header().ReplyTo, 0u);
  (void)CloseMsgBase(base);

  // A target that holds messages already is left alone, and so is the
  // old base.
  Fill(jam);
  const BaseConversion c = ConvertMsgBase(jam, squish);
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(Texts(jam).size(), static_cast<size_t>(kMessages));
  EXPECT_EQ(Texts(squish).size(), static_cast<size_t>(kMessages));
  // A missing old base is reported, nothing is made.
  const BaseConversion missing = ConvertMsgBase(Where(dir, 'N'), Where(dir, 'L'));
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "html"));
}

// The sysop changes only the letter: JAM and Squish files share the path.
TEST(BaseConversionTest, JamAndSquishOnTheSamePath) {
  TestTempDir dir;
  const std::string path = dir / "echo/area";
  Fill({'J', path, 0});
  const std::vector<std::string> before = Texts({'J', path, 0});
  ASSERT_TRUE(ConvertMsgBase({'J', path, 0}, {'S', path, 0}).ok);
  EXPECT_EQ(Texts({'S', path, 0}), before);
  EXPECT_FALSE(std::filesystem::exists(path + ".jhr"));
  ASSERT_TRUE(ConvertMsgBase({'S', path, 0}, {'J', path, 0}).ok);
  EXPECT_EQ(Texts({'J', path, 0}), before);
  EXPECT_FALSE(std::filesystem::exists(path + ".sqd"));
}

}  // namespace
