// The area and link records byte for byte, and the operations of Area and
// Link that decide who gets a message and who may post.

#include <gtest/gtest.h>

#include <cstring>

#include "config/area.h"
#include "config/area_link_test_support.h"
#include "config/link.h"
#include "config/link_list.h"
#include "msgstore/byte_codec.h"
#include "msgstore/mem_msg.h"

namespace {

// Expected bytes, written field by field at the documented offsets.
struct Golden {
  std::vector<std::byte> b;
  // Starts with zeros, so the unused tail of a text field is also expected to be zero.
  explicit Golden(size_t n) : b(n, std::byte{0}) {}
  // Writes a length byte and then the characters, with no terminator. The caller must leave room
  // for size + 1 bytes.
  void Text(size_t at, std::string_view s) {
    b[at] = static_cast<std::byte>(s.size());
    std::memcpy(b.data() + at + 1, s.data(), s.size());
  }
  void U8(size_t at, uint8_t v) { b[at] = static_cast<std::byte>(v); }
  // Low byte first: the level 300 becomes 0x2C, 0x01.
  void U16(size_t at, uint16_t v) {
    U8(at, static_cast<uint8_t>(v));
    U8(at + 1, static_cast<uint8_t>(v >> 8));
  }
  void U32(size_t at, uint32_t v) {
    U16(at, static_cast<uint16_t>(v));
    U16(at + 2, static_cast<uint16_t>(v >> 16));
  }
  // Takes eight bytes, in the order zone, net, node, point.
  void Addr(size_t at, FtnAddress a) {
    U16(at, a.zone);
    U16(at + 2, a.net);
    U16(at + 4, a.node);
    U16(at + 6, a.point);
  }
};

// The values are chosen to show wrong widths and signs: 300 does not fit in one byte, 200000 does
// not fit in two, and flowkb is negative.
LinkRecord SampleLink() {
  LinkRecord r;
  r.sysop = "Hans Meier";
  r.Address = {2, 240, 5, 0};
  r.useaka = {2, 240, 1, 0};
  r.pktpwd = "SECRET";
  r.mgrpwd = "AREAFIX";
  r.level = 300;
  r.packer = 'Z';
  r.group = "ABC";
  r.FlowStatus = 0x41;
  r.Capability = 3;
  r.flags = 0x4005;
  r.flow = 1234;
  r.flowkb = -2;
  r.comment = "Test";
  r.MaxPktSize = 200000;
  r.MaxZipSize = 64000;
  r.StatDate = 154000;
  r.LastInDate = 154010;
  return r;
}

// Gaps between offsets give the field sizes. The name field spans 0 to 40, a length byte plus 40
// characters, so the address starts at 41; the last number at 170 ends the record at 174.
std::vector<std::byte> SampleLinkBytes() {
  Golden g(174);
  g.Text(0, "Hans Meier");
  g.Addr(41, {2, 240, 5, 0});
  g.Addr(49, {2, 240, 1, 0});
  g.Text(57, "SECRET");
  g.Text(67, "AREAFIX");
  g.U16(83, 300);
  g.U8(85, 'Z');
  g.Text(86, "ABC");
  g.U8(102, 0x41);
  g.U16(103, 3);
  g.U32(105, 0x4005);
  g.U32(109, 1234);
  g.U32(113, static_cast<uint32_t>(-2));
  g.Text(117, "Test");
  g.U32(158, 200000);
  g.U32(162, 64000);
  g.U32(166, 154000);
  g.U32(170, 154010);
  return g.b;
}

TEST(LinkRecord, BytesFollowTheLayoutAndReadBack) {
  std::vector<std::byte> out;
  EncodeLinkRecord(SampleLink(), &out);
  EXPECT_EQ(out, SampleLinkBytes());
  ByteReader in(out);
  LinkRecord back;
  ASSERT_TRUE(DecodeLinkRecord(in, &back));
  EXPECT_EQ(back, SampleLink());
  // The decoder must use up the record exactly, because further data may follow it in the same
  // input.
  EXPECT_EQ(in.remaining(), 0u);
}

TEST(LinkRecord, ShortInputAndOversizedLengthBytes) {
  std::vector<std::byte> bytes = SampleLinkBytes();
  // One byte too few: decoding fails and leaves the read position at the start, not in the middle
  // of a record.
  ByteReader short_in(std::span<const std::byte>(bytes).first(173));
  LinkRecord r;
  EXPECT_FALSE(DecodeLinkRecord(short_in, &r));
  EXPECT_EQ(short_in.position(), 0u);
  bytes[0] = std::byte{200};  // length byte beyond the 41-byte field
  ByteReader in(bytes);
  ASSERT_TRUE(DecodeLinkRecord(in, &r));
  // The length is limited to the 40 characters the field can hold. The address after it still
  // reads correctly, so the decoder moves on by the field size and not by the length byte.
  EXPECT_EQ(r.sysop.size(), 40u);
  EXPECT_EQ(r.Address, (FtnAddress{2, 240, 5, 0}));
}

TEST(AreaRecord, BytesFollowTheLayoutWithLinkAddresses) {
  // The constructor's number is the one expected at offset 308 below.
  Area area(150000);
  AreaRecord& r = area.mutable_record();
  area.SetAreaName("FIDO.TEST");
  area.SetNr(7);
  r.Path = "/var/spool/fido/test";
  r.Basetyp = 'J';
  r.Group = 'A';
  r.Typ = 'E';
  r.Mainaka = {2, 240, 1, 0};
  r.Uplink = {2, 240, 5, 0};
  r.Flags = 0x261;
  r.Writelevel = 10;
  r.ReadLevel = 11;
  r.Maxmsgs = 500;
  r.Minmsgs = 50;
  r.Daysold = 30;
  r.Daysold2 = 31;
  r.Flow = 99;
  r.Todayflow = 3;
  r.Desc = "Tests";
  r.Origin = "Origin text";
  r.LastMsgRcvd = 150100;
  r.RuleFile = "rules.txt";
  LinkList global(10, 10);
  auto* a = new Link;
  a->SetAddress({2, 240, 5, 0});
  auto* b = new Link;
  b->SetAddress({2, 240, 6, 1});
  // The links have to be in the global list before Connect, which refuses a link that the list
  // does not hold.
  ASSERT_TRUE(global.Insert(a));
  ASSERT_TRUE(global.Insert(b));
  ASSERT_TRUE(area.Connect(a, &global));
  ASSERT_TRUE(area.Connect(b, &global));

  // The fixed part is 398 bytes and ends with the link count at 396. Two addresses of eight bytes
  // follow it.
  Golden g(398 + 16);
  g.Text(0, "FIDO.TEST");
  g.U16(61, 7);
  g.Text(63, "/var/spool/fido/test");
  g.U8(143, 'J');
  g.U8(144, 'A');
  g.U8(145, 'E');
  g.Addr(146, {2, 240, 1, 0});
  g.Addr(154, {2, 240, 5, 0});
  g.U32(162, 0x261);
  g.U16(166, 10);
  g.U16(168, 11);
  g.U16(170, 500);
  g.U16(172, 50);
  g.U16(174, 30);
  g.U16(176, 31);
  g.U32(178, 99);
  g.U32(182, 3);
  g.Text(186, "Tests");
  g.Text(247, "Origin text");
  g.U32(308, 150000);
  g.U32(312, 150100);
  g.Text(316, "rules.txt");
  g.U16(396, 2);
  g.Addr(398, {2, 240, 5, 0});
  g.Addr(406, {2, 240, 6, 1});
  std::vector<std::byte> out;
  area.Store(&out);
  EXPECT_EQ(out, g.b);

  Area back(1);
  ByteReader in(out);
  ASSERT_TRUE(back.Load(in, &global));
  EXPECT_EQ(back.record(), area.record());
  ASSERT_EQ(back.links().count(), 2);
  // Loading turns stored addresses back into the objects of the global list, so the pointer itself
  // is compared.
  EXPECT_EQ(back.links().At(0), a);
  EXPECT_FALSE(back.modified());
}

TEST(AreaRecord, NewAreaDefaultsAndDroppedLinks) {
  Area fresh;
  EXPECT_EQ(fresh.record().Flags, 0x60u);
  EXPECT_EQ(fresh.record().Statdate, TODAY());
  std::vector<std::byte> out;
  fresh.Store(&out);
  // A cached link address that no longer exists is dropped, not kept.
  Golden extra(8);
  // No link with this address exists in the list used for loading.
  extra.Addr(0, {3, 3, 3, 3});
  // Sets the low byte of the link count to 1, to match the single address appended next.
  out[396] = std::byte{1};
  out.insert(out.end(), extra.b.begin(), extra.b.end());
  CapturedLog().clear();
  LogHookProc old = LogHook;
  // This test runs without the fixture, so it installs the capturing hook itself. The load is
  // checked with EXPECT because a failing ASSERT would return before the old hook is restored.
  LogHook = &CaptureLogHook;
  LinkList none(1, 1);
  Area back(1);
  ByteReader in(out);
  EXPECT_TRUE(back.Load(in, &none));
  LogHook = old;
  EXPECT_EQ(back.record().Flags, 0x60u);
  EXPECT_EQ(back.links().count(), 0);
  // Dropping an unknown link while loading does not mark the area as modified.
  EXPECT_FALSE(back.modified());
  EXPECT_TRUE(LogHas("3:3/3.3 nicht mehr in Config"));
  // A record whose link addresses are cut off is refused.
  out.pop_back();
  ByteReader cut(out);
  EXPECT_FALSE(back.Load(cut, &none));
}

TEST(Link, StoreFoldsTheByteCountIntoKilobytes) {
  Link l;
  l.mutable_record() = SampleLink();
  l.set_byte_count(3000);
  std::vector<std::byte> out;
  l.Store(&out);
  // 3000 / 1024 is 2 in whole numbers, which brings flowkb from -2 to 0. The byte count then
  // starts again from zero, without the remaining 952 bytes.
  EXPECT_EQ(l.record().flowkb, -2 + 2);
  EXPECT_EQ(l.byte_count(), 0);
}

TEST(Link, FlavoursFollowTheNibbles) {
  Link l;
  // The low nibble, 1, is the arcmail flavour and the high nibble, 4, is the msgmail flavour.
  l.mutable_record().FlowStatus = 0x41;
  MEMMSG msg;
  msg.SetFlag(MsgFlags::Direct | MsgFlags::Crash, true);
  // Besides returning the flavour, this call puts it on the message: Hold is set, and Direct and
  // Crash are cleared.
  EXPECT_EQ(l.GetArcmailStatus(&msg), 1);
  EXPECT_TRUE(msg.TestFlag(MsgFlags::Hold));
  EXPECT_FALSE(msg.TestFlag(MsgFlags::Direct));
  EXPECT_FALSE(msg.TestFlag(MsgFlags::Crash));
  // Without a message the flavour is just returned.
  EXPECT_EQ(l.GetMsgmailStatus(nullptr), 4);
  l.SetArcmailStatus(kFlavourDirect);
  // Each setter replaces its own nibble: 0x41 becomes 0x42 here, and the high nibble turns to 5 (1
  // | 4) below.
  EXPECT_EQ(l.record().FlowStatus, 0x42);
  l.SetMsgmailStatus(kFlavourHold | kFlavourCrash);
  EXPECT_EQ(l.record().FlowStatus, 0x52);
  EXPECT_TRUE(l.modified());
}

TEST(Link, GroupsAndPasswords) {
  // One shared letter is enough, and case counts. A "*" on either side matches, even against an
  // empty group.
  struct Case {
    std::string group, letters;
    bool in;
  } cases[] = {{"XB", "AB", true}, {"", "AB", false},  {"", "*", true},
               {"X*", "Q", true},  {"xb", "B", false}, {"AC", "B", false}};
  for (const Case& c : cases) {
    Link l;
    l.mutable_record().group = c.group;
    EXPECT_EQ(l.InGroups(c.letters), c.in) << c.group << " / " << c.letters;
  }
  Link l;
  l.mutable_record().pktpwd = "ABCDEFGHI";
  // Eight characters are compared, without regard to case. The ninth letter of the stored word
  // plays no part, while a word of seven letters does not match.
  EXPECT_TRUE(l.PacketPasswordMatches("abcdefgh"));
  EXPECT_TRUE(l.PacketPasswordMatches("ABCDEFGHXYZ"));
  EXPECT_FALSE(l.PacketPasswordMatches("ABCDEFG"));
  l.mutable_record().pktpwd.clear();
  // With no password stored, an empty one matches and any other text does not.
  EXPECT_TRUE(l.PacketPasswordMatches(""));
  EXPECT_FALSE(l.PacketPasswordMatches("X"));
}

class AreaOpsTest : public DataModelTest {
 protected:
  Link* AddLink(FtnAddress a, uint16_t level = 0, uint32_t flags = LinkFlag::kActive) {
    auto* l = new Link;
    l->SetAddress(a);
    l->mutable_record().level = level;
    l->mutable_record().flags = flags;
    // EXPECT is used because a failing ASSERT cannot return from a function that has a result.
    EXPECT_TRUE(global_.Insert(l));
    return l;
  }
  // A member of the fixture, so the list outlives the local areas that refer to its links.
  LinkList global_{10, 10};
};

TEST_F(AreaOpsTest, ConnectAndDisconnect) {
  Area area(1);
  area.SetAreaName("ECHO");
  Link* a = AddLink({2, 240, 5, 0});
  Link copy;
  copy.SetAddress({2, 240, 5, 0});
  // Connect goes by object and not by address: the copy has the right address but is not in the
  // list.
  EXPECT_FALSE(area.Connect(&copy, &global_));  // not the list's object
  EXPECT_TRUE(area.Connect(a, &global_));
  EXPECT_FALSE(area.Connect(a, &global_));
  EXPECT_TRUE(LogHas("Connect 2:240/5 to area ECHO"));
  // Connecting has changed the area, so the mark is cleared to show that Disconnect sets it again.
  area.set_modified(false);
  EXPECT_TRUE(area.Disconnect(a));
  EXPECT_TRUE(area.modified());
  EXPECT_FALSE(area.Disconnect(a));
  Area bad(1);
  bad.mutable_record().Typ = kAreaBad;
  // An area of type kAreaBad takes no links.
  EXPECT_FALSE(bad.Connect(a, &global_));
}

TEST_F(AreaOpsTest, WriteAccess) {
  Area area(1);
  area.SetAreaName("ECHO");
  area.mutable_record().Writelevel = 20;
  area.mutable_record().Uplink = {2, 240, 1, 0};
  Link* up = AddLink({2, 240, 1, 0}, 0);
  Link* low = AddLink({2, 240, 2, 0}, 10);
  Link* low_err = AddLink({2, 240, 3, 0}, 10, LinkFlag::kActive | LinkFlag::kSendErrMsg);
  Link* high = AddLink({2, 240, 4, 0}, 30);
  Link* high_ro = AddLink({2, 240, 6, 0}, 30, LinkFlag::kActive | LinkFlag::kReadOnly);
  Link* stranger = AddLink({2, 240, 7, 0}, 99, LinkFlag::kActive | LinkFlag::kSendErrMsg);
  for (Link* l : {up, low, low_err, high, high_ro}) ASSERT_TRUE(area.Connect(l, &global_));
  EXPECT_EQ(area.CheckWriteAccess(nullptr), -1);
  // The uplink has level 0 against a required 20, yet it may write because it is the uplink.
  EXPECT_EQ(area.CheckWriteAccess(up), 0);
  CapturedLog().clear();
  // Level 10 is below 20. Without kSendErrMsg the refusal is -1 and nothing is logged; with the
  // flag, as for low_err, it is code 2 and a log line.
  EXPECT_EQ(area.CheckWriteAccess(low), -1);
  EXPECT_TRUE(CapturedLog().empty());
  EXPECT_EQ(area.CheckWriteAccess(low_err), 2);
  EXPECT_TRUE(LogHas("Msg for area ECHO from link 2:240/3 : Writelevel violation"));
  EXPECT_EQ(area.CheckWriteAccess(high), 0);
  EXPECT_EQ(area.CheckWriteAccess(high_ro), -1);
  // Level 99 does not help a link that is not connected to the area.
  EXPECT_EQ(area.CheckWriteAccess(stranger), 4);
  area.SetFlag(AreaFlag::kReadOnly, true);
  // A read-only area still accepts mail from its uplink. Others get 13, even high, which does not
  // have kSendErrMsg.
  EXPECT_EQ(area.CheckWriteAccess(up), 0);
  EXPECT_EQ(area.CheckWriteAccess(high), 13);
  area.SetFlag(AreaFlag::kPassive, true);
  CapturedLog().clear();
  // A passive area refuses even its uplink, so this check comes before the uplink's exemption.
  EXPECT_EQ(area.CheckWriteAccess(up), -1);
  EXPECT_TRUE(LogHas(": Area passive"));
  EXPECT_EQ(area.FindUplinkLink(), up);
}

// Nodes 240/1 and 240/7 have already seen this message. The tests that use it expect links to be
// skipped, or the line to be rebuilt, accordingly.
std::string EchoText() {
  return "AREA:ECHO\rHello\r--- x\r * Origin: test (2:240/1)\r"
         "SEEN-BY: 240/1 240/7\r\x01PATH: 240/7\r";
}

TEST_F(AreaOpsTest, MarkSeenByDecidesWhoGetsTheMessage) {
  Area area(1);
  area.SetAreaName("ECHO");
  area.mutable_record().Mainaka = {2, 240, 1, 0};
  Link* sender = AddLink({2, 240, 7, 0});
  Link* point = AddLink({2, 240, 8, 3});
  Link* fresh = AddLink({2, 240, 9, 0});
  Link* listed = AddLink({2, 240, 1, 0});
  for (Link* l : {sender, point, fresh, listed}) ASSERT_TRUE(area.Connect(l, &global_));
  // Turns over whatever send mark each link came with; MarkSeenBy has to settle it either way.
  for (Link* l : {sender, point, fresh, listed}) l->set_send(!l->send());
  MEMMSG msg;
  msg.Clear(kKindEchomail);
  msg.SetText(EchoText());
  area.MarkSeenBy(&msg, sender);
  EXPECT_FALSE(sender->send());
  EXPECT_TRUE(point->send());
  EXPECT_TRUE(fresh->send());
  // This link did not send the message, but its node 240/1 is already listed in SEEN-BY.
  EXPECT_FALSE(listed->send());
  const std::string text(msg.text());
  // Node 9 is added because it now gets the message, and the net is written once for the whole
  // run. The point also gets the message but is not listed, as the next check shows.
  EXPECT_NE(text.find("SEEN-BY: 240/1 7 9"), std::string::npos) << text;
  EXPECT_EQ(text.find("8.3"), std::string::npos);
}

TEST_F(AreaOpsTest, MarkSeenByKillsOldLinesAndSkipsNetZeroAka) {
  Area area(1);
  area.SetFlag(AreaFlag::kKillSeenBy, true);
  // A net of 0 keeps the area's own address out of the new line.
  area.mutable_record().Mainaka = {2, 0, 1, 0};
  Link* fresh = AddLink({2, 240, 9, 0});
  ASSERT_TRUE(area.Connect(fresh, &global_));
  MEMMSG msg;
  msg.Clear(kKindEchomail);
  msg.SetText(EchoText());
  area.MarkSeenBy(&msg, nullptr);
  EXPECT_TRUE(fresh->send());
  const std::string text(msg.text());
  const size_t at = text.find("SEEN-BY:");
  ASSERT_NE(at, std::string::npos);
  // The old entries 1 and 7 are gone, and the line up to its carriage return holds just the new
  // receiver.
  EXPECT_EQ(text.substr(at, text.find('\r', at) - at), "SEEN-BY: 240/9") << text;
  EXPECT_EQ(text.find("SEEN-BY:", at + 1), std::string::npos);
}

TEST_F(AreaOpsTest, WriteMessageOpensKeepsAndClosesTheBase) {
  Area pass(1);
  pass.SetAreaName("PASS");
  pass.mutable_record().Basetyp = 'P';
  pass.mutable_record().Path = Path("pass");
  MEMMSG msg;
  msg.Clear(kKindEchomail);
  msg.SetText("Hello\r");
  // A pass-through area has no base, so the write returns false and opens nothing.
  EXPECT_FALSE(pass.WriteMessage(&msg));
  EXPECT_FALSE(pass.base_open());
  Area hudson(1);
  hudson.mutable_record().Basetyp = 'H';  // board 0: no base
  EXPECT_FALSE(hudson.WriteMessage(&msg));

  Area jam(1);
  jam.SetAreaName("JAM.AREA");
  jam.mutable_record().Basetyp = 'J';
  jam.mutable_record().Path = Path("jam/echo");
  ASSERT_TRUE(jam.WriteMessage(&msg));
  EXPECT_TRUE(jam.base_open());
  EXPECT_TRUE(jam.got_mail());
  // The first write opens the five files of the JAM base and leaves them open; the second write
  // below uses them again.
  EXPECT_EQ(g_open_file_count, 5);
  ASSERT_TRUE(jam.WriteMessage(&msg));
  EXPECT_EQ(g_open_file_count, 5);
  // A null message closes the base and returns false. Repeating it on a closed base changes
  // nothing.
  EXPECT_FALSE(jam.WriteMessage(nullptr));
  EXPECT_FALSE(jam.base_open());
  EXPECT_EQ(g_open_file_count, 0);
  EXPECT_FALSE(jam.WriteMessage(nullptr));
  EXPECT_EQ(g_open_file_count, 0);
}

}  // namespace
