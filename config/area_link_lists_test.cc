// Area and link lists: orderings, lookups through the indexes, and the run
// object's operations that free file handles.

#include <gtest/gtest.h>

#include <filesystem>

#include "config/area_link_test_support.h"
#include "config/area_list.h"
#include "config/link_list.h"
#include "config/tosser_base_data.h"
#include "msgstore/mem_msg.h"
#include "msgstore/pkt_base.h"

namespace {

// The tests hand the returned link to a LinkList and do not delete it themselves.
Link* NewLink(FtnAddress a, std::string sysop = "", uint16_t level = 0) {
  auto* l = new Link;
  l->SetAddress(a);
  l->mutable_record().sysop = std::move(sysop);
  l->mutable_record().level = level;
  return l;
}

// As with NewLink, the tests pass the result to a list and leave its deletion to others. The board
// number and base type are parameters because the sort orders depend on them.
Area* NewArea(std::string tag, uint16_t nr = 0, char base = 'J') {
  auto* a = new Area(1);
  a->SetAreaName(tag);
  a->SetNr(nr);
  a->mutable_record().Basetyp = base;
  return a;
}

// Copies the addresses in list order, so that a whole ordering can be compared in one check.
std::vector<FtnAddress> Order(const LinkList& l) {
  std::vector<FtnAddress> out;
  for (const Link* x : l) out.push_back(x->address());
  return out;
}

std::vector<std::string> Tags(const AreaList& l) {
  std::vector<std::string> out;
  for (const Area* a : l) out.push_back(a->GetAreaName());
  return out;
}

TEST(LinkList, Orderings) {
  LinkList l(10, 10);
  Link* a = NewLink({9, 1000, 1, 0}, "Karl Meier", 5);
  Link* b = NewLink({9, 876, 54, 1}, "Anna Meier", 50);
  Link* c = NewLink({10, 1, 1, 0}, "Zora", 10);
  Link* d = NewLink({9, 876, 54, 0}, "Bert Abel", 50);
  for (Link* x : {a, b, c, d}) ASSERT_TRUE(l.Insert(x));
  EXPECT_FALSE(l.Insert(a));  // the very object is there already
  // The inserts come first and the mark is cleared after them, so the check below shows that
  // sorting alone does not mark the list as modified.
  l.set_modified(false);
  l.SortBy(kLinkSortAddress);
  EXPECT_EQ(Order(l), (std::vector<FtnAddress>{
                          {9, 876, 54, 0}, {9, 876, 54, 1}, {9, 1000, 1, 0}, {10, 1, 1, 0}}));
  EXPECT_FALSE(l.list_modified());
  l.SortBy(kLinkSortLevel);
  // Levels sort downwards: 50, 50, 10, 5. The two links at level 50 may stand either way round, so
  // just the positions of c and a are checked.
  EXPECT_EQ(l.At(2), c);
  EXPECT_EQ(l.At(3), a);
  // Equal keys swap at each sort; sorting twice restores the order.
  l.SortBy(kLinkSortSurname);
  // The last word of the name decides: Abel, Meier, Meier, Zora. The two Meiers have equal keys
  // and fill positions 1 and 2 in turn.
  EXPECT_EQ(l.At(0), d);
  const Link* first_meier = l.At(1);
  l.SortBy(kLinkSortSurname);
  EXPECT_NE(l.At(1), first_meier);
  l.SortBy(kLinkSortSurname);
  EXPECT_EQ(l.At(1), first_meier);
  EXPECT_EQ(l.IndexOf(c), 3);
}

TEST(AreaList, OrderingsAndIdentity) {
  AreaList l(10, 10);
  Area* a = NewArea("ZETA", 100, 'S');
  Area* b = NewArea("ALPHA", 0, 'J');
  Area* c = NewArea("BETA", 2, 'S');
  Area* d = NewArea("GAMMA", 10, 'J');
  Area* e = NewArea("DELTA", 0, 'H');
  for (Area* x : {a, b, c, d, e}) ASSERT_TRUE(l.Insert(x));
  l.SortBy(kAreaSortBoard);
  // Boards 2, 10 and 100 come first in rising order. The two areas with board 0 follow them, and
  // their order is left unchecked because their keys are equal.
  EXPECT_EQ(Tags(l)[0], "BETA");
  EXPECT_EQ(Tags(l)[1], "GAMMA");
  EXPECT_EQ(Tags(l)[2], "ZETA");
  l.SortBy(kAreaSortBaseType);
  // The types run H, J, S. Within one type the expected names rise, so ALPHA stands before GAMMA
  // although its board is 0.
  EXPECT_EQ(Tags(l), (std::vector<std::string>{"DELTA", "ALPHA", "GAMMA", "BETA", "ZETA"}));
  EXPECT_EQ(l.IndexOf(d), 2);
  Area stranger(1);
  // An area that was never inserted gives -1.
  EXPECT_EQ(l.IndexOf(&stranger), -1);
}

TEST(AreaList, LookupsGiveTheFirstInListOrder) {
  AreaList l(100, 100);
  std::vector<Area*> twins;
  for (int i = 0; i < 40; ++i) {
    // Boards run one ahead of the tag: AREA17 has board 18 and AREA5 has board 6. The lookups
    // further down rely on this.
    Area* a = NewArea("AREA" + std::to_string(i), static_cast<uint16_t>(i + 1));
    ASSERT_TRUE(l.Insert(a));
  }
  // Two areas of one tag and board (added past the loaders' check).
  Area* late = NewArea("TWIN", 500, 'S');
  Area* early = NewArea("TWIN", 500, 'H');
  ASSERT_TRUE(l.Insert(late));
  ASSERT_TRUE(l.Insert(early));
  // Both twins match, and the one inserted first wins as long as the list is unsorted.
  EXPECT_EQ(l.FindByTag("TWIN"), late);
  EXPECT_EQ(l.FindByNumber(500), late);
  // Sorting moves the twin of type H ahead of the one of type S, so both lookups must now give the
  // other object. An index that kept its old answer across a sort would fail here.
  l.SortBy(kAreaSortBaseType);  // 'H' before 'S'
  EXPECT_EQ(l.FindByTag("TWIN"), early);
  EXPECT_EQ(l.FindByNumber(500), early);
  EXPECT_EQ(l.FindByTag("AREA17")->record().Nr, 18);
  EXPECT_EQ(l.FindByTag("area17"), nullptr);  // the list compares exactly
  EXPECT_EQ(l.FindByNumber(0), nullptr);
  // Renames and removals keep the index right.
  l.FindByTag("AREA3")->SetAreaName("RENAMED");
  EXPECT_EQ(l.FindByTag("AREA3"), nullptr);
  ASSERT_NE(l.FindByTag("RENAMED"), nullptr);
  // The removal has to show in the tag lookup and in the number lookup, here board 6. Of the 42
  // areas inserted, 41 remain.
  Area* gone = l.FindByTag("AREA5");
  ASSERT_TRUE(l.Free(gone));
  EXPECT_EQ(l.FindByTag("AREA5"), nullptr);
  EXPECT_EQ(l.FindByNumber(6), nullptr);
  EXPECT_EQ(l.count(), 41);
}

TEST(LinkList, FindByAddressInALargeList) {
  LinkList l(100, 100);
  for (uint16_t i = 1; i <= 50; ++i) ASSERT_TRUE(l.Insert(NewLink({2, 240, i, 0})));
  Link* dup = NewLink({2, 240, 7, 0}, "second");
  ASSERT_TRUE(l.Insert(dup));
  // The duplicate was inserted last, so the lookup has to return the earlier link with the same
  // address.
  EXPECT_NE(l.FindByAddress({2, 240, 7, 0}), dup);
  EXPECT_EQ(l.FindByAddress({2, 240, 7, 1}), nullptr);
  // The address changes while the link is in the list. The old address must stop matching and the
  // new one must be found without another insert.
  l.FindByAddress({2, 240, 9, 0})->SetAddress({2, 241, 9, 0});
  EXPECT_EQ(l.FindByAddress({2, 240, 9, 0}), nullptr);
  EXPECT_NE(l.FindByAddress({2, 241, 9, 0}), nullptr);
  l.RaiseCapability({2, 240, 3, 0}, 2);
  // The second call asks for less than the link already has, and the value stays at 2.
  l.RaiseCapability({2, 240, 3, 0}, 0);
  EXPECT_EQ(l.FindByAddress({2, 240, 3, 0})->record().Capability, 2);
  EXPECT_TRUE(l.IsModified());
}

class RunListsTest : public DataModelTest {
 protected:
  // Builds n links, 2:240/1 to 2:240/n, and an empty outbound directory. The count check is an
  // ASSERT inside a helper, so a failure leaves this helper but not the test that called it.
  void LoadLinks(int n) {
    std::string ini;
    for (int i = 1; i <= n; ++i) {
      ini += "[2:240/" + std::to_string(i) + "]\r\nuseaka=2:240/0\r\n";
    }
    dir_.Write("zlmlink.ini", ini);
    run_->LoadLinkIni();
    ASSERT_EQ(run_->link_list()->count(), n);
    std::filesystem::create_directories(Path("out"));
    // The directory is given with its trailing slash.
    run_->settings().Outbound = Path("out") + "/";
    // Zero means no limit, so a packet keeps growing until a test sets another value.
    run_->settings().MaxPktSize = 0;
  }
  // The text is five bytes long, and the byte count checked in PacketSizeLimitAndPassiveLinks
  // depends on that.
  static std::unique_ptr<MEMMSG> Netmail() {
    auto m = std::make_unique<MEMMSG>();
    m->Clear(kKindNetmail);
    m->SetFromName("a");
    m->SetToName("b");
    m->SetText("text\r");
    return m;
  }
  size_t PacketFiles() {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(Path("out")))
      n += e.path().extension() == ".pkt";
    return n;
  }
};

TEST_F(RunListsTest, CloseLinkPacketsFromTheEnd) {
  LoadLinks(3);
  LinkList& links = *run_->link_list();
  auto msg = Netmail();
  for (Link* l : links) ASSERT_TRUE(l->AddToPacket(msg.get(), {}));
  EXPECT_EQ(g_open_file_count, 3);
  // The first argument is how many files may stay open. With three open and a budget of 1, the
  // last two links are closed and the count of closed packets is returned.
  EXPECT_EQ(run_->CloseLinkPackets(1, nullptr), 2);
  EXPECT_TRUE(links.At(0)->has_open_packet());
  EXPECT_FALSE(links.At(2)->has_open_packet());
  EXPECT_EQ(g_open_file_count, 1);
  // The first link still has its packet open, while the other two reopen theirs by name, so there
  // are still three files.
  for (Link* l : links) ASSERT_TRUE(l->AddToPacket(msg.get(), {}));
  EXPECT_EQ(PacketFiles(), 3u);  // closed packets kept their names
  // The second argument is a link to spare: even with a budget of 0 its packet stays open and just
  // the other two close.
  EXPECT_EQ(run_->CloseLinkPackets(0, links.At(1)), 2);
  EXPECT_TRUE(links.At(1)->has_open_packet());
  EXPECT_EQ(run_->FindLink({2, 240, 2, 0}), links.At(1));
}

TEST_F(RunListsTest, PacketSizeLimitAndPassiveLinks) {
  LoadLinks(2);
  Link* l = run_->link_list()->At(0);
  auto msg = Netmail();
  ASSERT_TRUE(l->AddToPacket(msg.get(), {}));
  ASSERT_TRUE(l->AddToPacket(msg.get(), {}));
  EXPECT_EQ(PacketFiles(), 1u);  // no limit: one packet
  run_->settings().MaxPktSize = 1;
  // The limit is applied after the message is written. The third message still goes into the first
  // packet, which is then closed and its name forgotten, so the fourth message starts the second
  // file.
  ASSERT_TRUE(l->AddToPacket(msg.get(), {}));
  EXPECT_FALSE(l->has_open_packet());
  EXPECT_TRUE(l->packet_name().empty());
  ASSERT_TRUE(l->AddToPacket(msg.get(), {}));
  EXPECT_EQ(PacketFiles(), 2u);
  EXPECT_EQ(l->record().flow, 4);
  EXPECT_EQ(l->msg_count(), 4);
  // Four messages of five text bytes each; packet headers do not count.
  EXPECT_EQ(l->byte_count(), 4 * 5);

  Link* passive = run_->link_list()->At(1);
  passive->SetFlag(LinkFlag::kActive, false);
  MEMMSG echo;
  echo.Clear(kKindEchomail);
  echo.SetText("AREA:X\rhi\r");
  // A link that is not active refuses echomail and opens no packet for it, but still takes
  // netmail.
  EXPECT_FALSE(passive->AddToPacket(&echo, {}));
  EXPECT_FALSE(passive->has_open_packet());
  EXPECT_TRUE(passive->AddToPacket(msg.get(), {}));
}

// A link's packet that lost its end word (a killed run) is never appended
// to: its last bytes may be the NULs of an empty text. A new packet starts.
TEST_F(RunListsTest, PacketWithoutItsEndWordIsNotAppendedTo) {
  LoadLinks(1);
  Link* l = run_->link_list()->At(0);
  auto msg = Netmail();
  msg->SetSubject("");
  msg->SetText("");
  ASSERT_TRUE(l->AddToPacket(msg.get(), {}));
  ASSERT_TRUE(l->ClosePacket());
  // Closing keeps the name, so the next message would normally be appended to this same file.
  const std::string old_name = l->packet_name();
  ASSERT_FALSE(old_name.empty());
  // After the cut the file still ends in the NULs of the empty subject and text, so its last two
  // bytes look just like an end word.
  std::filesystem::resize_file(old_name, std::filesystem::file_size(old_name) - 2);
  // Taken after the cut, so the last check proves that the damaged file was not written to again.
  const auto old_size = std::filesystem::file_size(old_name);
  ASSERT_TRUE(l->AddToPacket(msg.get(), {}));
  ASSERT_TRUE(l->ClosePacket());
  EXPECT_NE(l->packet_name(), old_name);
  EXPECT_EQ(PacketFiles(), 2u);
  EXPECT_EQ(std::filesystem::file_size(old_name), old_size);
}

TEST_F(RunListsTest, CloseAreaBasesWithinTheBudget) {
  LoadLinks(1);
  dir_.Write("zlmarea.ini", "[A]\r\nBasetyp=J\r\nPath=" + Path("a") +
                                "\r\n[B]\r\nBasetyp=J\r\nPath=" + Path("b") +
                                "\r\n[C]\r\nBasetyp=J\r\nPath=" + Path("c") + "\r\n");
  run_->LoadAreaIni(run_->link_list());
  AreaList& areas = *run_->area_list();
  MEMMSG msg;
  msg.Clear(kKindEchomail);
  msg.SetText("hi\r");
  for (Area* a : areas) ASSERT_TRUE(a->WriteMessage(&msg));
  // An open JAM base holds five files, so three areas make 15.
  EXPECT_EQ(g_open_file_count, 15);
  // The budget and the result count files, not areas: closing the last two bases frees 10 and
  // leaves 5.
  EXPECT_EQ(run_->CloseAreaBases(5, nullptr), 10);
  EXPECT_TRUE(areas.At(0)->base_open());
  EXPECT_FALSE(areas.At(1)->base_open());
  EXPECT_EQ(g_open_file_count, 5);
  for (Area* a : areas) ASSERT_TRUE(a->WriteMessage(&msg));
  EXPECT_EQ(run_->CloseAreaBases(0, areas.At(2)), 10);
  EXPECT_TRUE(areas.At(2)->base_open());
  EXPECT_EQ(run_->CloseAreaBases(0, nullptr), 5);
  EXPECT_EQ(run_->CloseAreaBases(0, nullptr), 0);
  EXPECT_EQ(g_open_file_count, 0);
  // This lookup ignores case, unlike AreaList::FindByTag, and an empty tag finds nothing.
  EXPECT_EQ(FindAreaByTag("b", run_.get()), areas.At(1));
  EXPECT_EQ(FindAreaByTag("", run_.get()), nullptr);
}

TEST_F(RunListsTest, StatisticsReset) {
  AreaList l(10, 10);
  Area* quiet = NewArea("QUIET");
  // No flow and a valid date: the reset must leave this area and its modified mark alone.
  quiet->mutable_record().Statdate = TODAY() - 30;
  Area* busy = NewArea("BUSY");
  busy->mutable_record().Flow = 5;
  busy->mutable_record().Todayflow = 2;
  busy->mutable_record().Statdate = 100;
  Area* undated = NewArea("UNDATED");
  // This area has no flow either, but its date of -1 is replaced by today.
  undated->mutable_record().Statdate = -1;
  for (Area* a : {quiet, busy, undated}) ASSERT_TRUE(l.Insert(a));
  // Clears the marks left by the setup, so that a mark seen afterwards comes from the reset.
  for (Area* a : l) a->set_modified(false);
  l.ResetStatistics();
  EXPECT_EQ(quiet->record().Statdate, TODAY() - 30);
  EXPECT_FALSE(quiet->modified());
  EXPECT_EQ(busy->record().Flow, 0);
  EXPECT_EQ(busy->record().Todayflow, 0);
  EXPECT_EQ(busy->record().Statdate, TODAY());
  EXPECT_EQ(undated->record().Statdate, TODAY());
}

TEST_F(RunListsTest, TemplateExport) {
  Area echo(1);
  echo.SetAreaName("ECHO.TEST");
  echo.SetNr(7);
  // A field is as wide as its placeholder, brackets included. "[NAME    ]" gives 10 characters,
  // "[NR]" gives 4, and the unknown "[XYZ]" gives 5 blanks.
  EXPECT_EQ(FillAreaTemplate("[NAME    ] [NR] [XYZ]", echo), "ECHO.TEST  7         ");
  // Empty brackets are copied as they stand. A field without its closing bracket runs to the end,
  // here 5 characters, and cuts the name to "ECHO.".
  EXPECT_EQ(FillAreaTemplate("[] [NAME", echo), "[] ECHO.");
  AreaList l(10, 10);
  ASSERT_TRUE(l.Insert(NewArea("A.ONE", 1)));
  ASSERT_TRUE(l.Insert(NewArea("B.TWO", 2)));
  // Case and blanks inside the brackets do not matter, but the blanks add to the width: "[ nr ]"
  // is 6 wide.
  EXPECT_TRUE(l.ExportByTemplate("Liste", "[ nr ]:[name]", Path("list.txt")));
  EXPECT_EQ(dir_.Read("list.txt"), "; Liste\r\n1     :A.ONE \r\n2     :B.TWO \r\n");
  EXPECT_FALSE(l.ExportByTemplate("x", "", Path("none.txt")));
  EXPECT_TRUE(LogHas("   no Template"));
  AreaList empty(1, 1);
  EXPECT_FALSE(empty.ExportByTemplate("x", "[NAME]", Path("empty.txt")));
  EXPECT_TRUE(LogHas("   File I/O error "));
  EXPECT_EQ(dir_.Read("empty.txt"), "");
}

TEST_F(RunListsTest, PacketListsAndTextSearch) {
  dir_.Write("in/0000000B.PKT", "x");
  dir_.Write("in/0000000a.pkt", "x");
  dir_.Write("in/other.txt", "x");
  const std::string in = Path("in") + "/";
  std::unique_ptr<SortedStringCollection> list = ListPacketFiles(in, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  // Both spellings of the extension are found. The order goes by byte value, which puts "B" before
  // "a".
  EXPECT_EQ((*list)[0], in + "0000000B.PKT");
  EXPECT_EQ((*list)[1], in + "0000000a.pkt");
  // The earlier list is handed back in to be extended; files already in it are not added twice.
  list = ListPacketFiles(in, std::move(list));
  EXPECT_EQ(list->count(), 2);
  // Where no packet is found and no list was passed in, the result is nullptr and not an empty
  // list.
  EXPECT_EQ(ListPacketFiles(Path("out") + "/", nullptr), nullptr);
  EXPECT_EQ(ListPacketFiles("", nullptr), nullptr);

  dir_.Write("flow.flo", "^/var/spool/out/0000001a.mo0\r\n#/x/y.pkt\n");
  // A match anywhere within a line is enough, but case counts. A file that is not there contains
  // nothing.
  EXPECT_TRUE(run_->TextFileContains(Path("flow.flo"), "0000001a.mo0"));
  EXPECT_FALSE(run_->TextFileContains(Path("flow.flo"), "0000001A.MO0"));
  EXPECT_FALSE(run_->TextFileContains(Path("none.flo"), "x"));
}

}  // namespace
