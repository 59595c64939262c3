/*
 * Builds a small set of areas and links in memory, renders it in several export formats and
 * compares the result with whole expected texts, so a changed blank or field order fails a test.
 * AreaExportTest fills both lists and the export context before a test, then calls the text
 * builders, the file writers, or the writers under a simulated full disk. AutoExportTest goes
 * through a run object instead, whose own settings, option bits and area list decide which files
 * appear.
 */
#include "config/area_exports.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "baselib/zllib.h"
#include "config/area.h"
#include "config/area_link_test_support.h"
#include "config/area_list.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "config/test_support.h"
#include "platform/fault_plan.h"

namespace {

using cfgtest::ReadFile;
using cfgtest::WriteFile;

// Blanks go on the right, and a text already as wide as the field comes back unchanged:
// "/fido/sq/sqecho" has exactly 15 characters and gets none in a 15-wide column.
std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// Lines joined with CR LF, each ended by one.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Repeats the program name, version and date that SetUp puts into the context, so the two places
// have to change together.
const std::string kHeader = Lines({"; created by Zelmor 2.50   05.03.24", ";"});

struct AreaRow {
  const char* tag;
  char basetyp;
  char typ;
  char group;
  uint16_t nr;
  const char* path;
  const char* desc;
  FtnAddress mainaka;
  std::vector<FtnAddress> links;
};

// A small area list: one area of each base kind, a passthrough area, a
// local, a netmail, a bad and a dupe area; links in the same and in other
// zones and nets.
class AreaExportTest : public DataModelTest {
 protected:
  void SetUp() override {
    DataModelTest::SetUp();
    context_.program_name = "Zelmor";
    context_.version = "2.50";
    // A fixed day keeps the header line the same whenever the tests run.
    context_.today = DATESTRINGTODATE("05.03.24");
    context_.HMBPath = "/fido/hmb/";
    context_.EzyMsgBase = "/fido/ezy/";
    context_.JamLog = "/fido/jamlog/";
    context_.GoldEdCfg = "/fido/golded/areas.cfg";
    context_.NetmailBaseType = 'N';
    context_.NetmailPath = "/fido/netmail/";
    const FtnAddress aka{9, 876, 1, 0};
    // Chosen to reach the steps of address shortening: 54 and 55 share a net, 9:877/1 changes only
    // the net, 8:876/60 changes the zone, and 8:877/1.2 adds a point.
    const FtnAddress l54{9, 876, 54, 0}, l55{9, 876, 55, 0}, l8771{9, 877, 1, 0};
    const FtnAddress l860{8, 876, 60, 0}, l861{8, 876, 61, 0}, l87712{8, 877, 1, 2};
    // The expected texts list the areas in the order of this table, and its empty descriptions,
    // unset group and trailing slash each have a visible effect there.
    const AreaRow rows[] = {
        {"ECHO1", 'P', 'E', 'A', 0, "", "", {}, {l54, l55, l8771}},
        {"JAMECHO", 'J', 'E', 'A', 0, "/fido/jam/jamecho", "Jam echo", aka,
         {l54, l860, l861, l87712}},
        {"HUDSON", 'H', 'E', 'B', 12, "", "Hudson echo", {}, {}},
        {"EZYLOCAL", 'E', 'L', 0, 5, "", "Ezy local", {}, {}},
        {"NETCOPY", 'N', 'N', 'A', 0, "/fido/msg/net/", "Net copy", aka, {}},
        {"SQECHO", 'S', 'E', 'A', 0, "/fido/sq/sqecho", "", {}, {l55}},
        {"BADMAIL", 'N', 'B', 'A', 0, "/fido/bad", "Bad", {}, {}},
        {"DUPES", 'J', 'D', 'A', 0, "/fido/jam/dupes", "Dupes", {}, {}},
    };
    for (const AreaRow& s : rows) Add(s);
  }

  // Hands out one Link object per address, so 9:876/54 is the same object in ECHO1 and in JAMECHO.
  // A new link belongs to links_ once it is inserted.
  Link* LinkOf(const FtnAddress& a) {
    if (Link* l = links_.FindByAddress(a)) return l;
    auto* l = new Link;
    l->SetAddress(a);
    EXPECT_TRUE(links_.Insert(l));
    return l;
  }

  // A failed assertion leaves only this helper, and SetUp goes on with the next row; gtest then
  // skips the test body because SetUp had a fatal failure.
  void Add(const AreaRow& s) {
    auto* area = new Area;
    area->SetAreaName(s.tag);
    area->SetNr(s.nr);
    AreaRecord& r = area->mutable_record();
    r.Basetyp = s.basetyp;
    r.Typ = s.typ;
    r.Group = s.group;
    r.Path = s.path;
    r.Desc = s.desc;
    r.Mainaka = s.mainaka;
    for (const FtnAddress& a : s.links) ASSERT_TRUE(area->Connect(LinkOf(a), &links_));
    // The area is listed last, when its tag and number are final, so no key of a listed item
    // changes here.
    ASSERT_TRUE(areas_.Insert(area));
  }

  // Declared before areas_ and therefore destroyed after it: the areas only refer to these links.
  LinkList links_{10, 10};
  AreaList areas_{10, 10};
  AreaExportContext context_;
};

// In ECHO1 the first link is written in full, 9:876/55 shrinks to "55" and 9:877/1 to "877/1". The
// front of a line tells the base: "P" for passthrough, "!" for JAM, "$" for Squish, the plain
// number for Hudson and Ezycom. NETCOPY and BADMAIL, both of base 'N', have no line.
TEST_F(AreaExportTest, AreasBbsListsBaseKindsWithShortenedLinks) {
  // A bare node number is only written within the same zone and net: the
  // zone-8 link after 9:876/54 keeps its zone.
  const std::string expected =
      kHeader + Lines({"=",
                       Padded("P ECHO1", 40) + "  9:876/54 55 877/1 ",
                       Padded("!/fido/jam/jamecho JAMECHO", 40) + "  9:876/54 8:876/60 61 877/1.2 ",
                       Padded("12 HUDSON", 40) + "  ",
                       Padded("5 EZYLOCAL", 40) + "  ",
                       Padded("$/fido/sq/sqecho SQECHO", 40) + "  9:876/55 ",
                       Padded("!/fido/jam/dupes DUPES", 40) + "  "});
  EXPECT_EQ(AreasBbsText(areas_, context_), expected);
}

// An empty description is replaced by the tag, as in ECHO1 and SQECHO. NETCOPY's path loses its
// trailing slash while the netmail folder keeps its own. Bad and dupe areas appear as EchoArea,
// and the Ezycom area gets neither its number nor a switch.
TEST_F(AreaExportTest, TimEdConfig) {
  const std::string expected =
      kHeader + Lines({"NetArea \"NetFolder\" NetFolder /fido/netmail/ -Apk", ";",
                       "EchoArea  \"ECHO1\" ECHO1",
                       "EchoArea  \"Jam echo\" JAMECHO /fido/jam/jamecho -J -P9:876/1",
                       "EchoArea  \"Hudson echo\" HUDSON 12 -H",
                       "LocalArea \"Ezy local\" EZYLOCAL",
                       "NetArea   \"Net copy\" NETCOPY /fido/msg/net -P9:876/1",
                       "EchoArea  \"SQECHO\" SQECHO /fido/sq/sqecho -$",
                       "EchoArea  \"Bad\" BADMAIL /fido/bad",
                       "EchoArea  \"Dupes\" DUPES /fido/jam/dupes -J"});
  EXPECT_EQ(TimEdConfigText(areas_, context_), expected);
}

// The mark stands between the folder path and " -Apk". For 'H' it includes the board number, 0
// when none is set. 'E' and 'X' both give no mark, but only 'X' is reported as an unknown format.
TEST_F(AreaExportTest, TimEdNetmailMarks) {
  struct Case {
    char type;
    std::optional<uint16_t> board;
    const char* mark;
    bool logged;
  };
  const Case cases[] = {{'J', {}, " -J", false},  {'S', {}, " -$", false},
                        {'H', {}, " 0 -H", false}, {'H', 7, " 7 -H", false},
                        {'E', {}, "", false},      {'N', {}, "", false},
                        {'X', {}, "", true}};
  // With no areas the text ends after the folder line and the ";", so the mark is the only thing
  // that varies.
  AreaList none(1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Without this a message from an earlier case could satisfy the log check of a later one.
    CapturedLog().clear();
    context_.NetmailBaseType = c.type;
    context_.netmail_board = c.board;
    EXPECT_EQ(TimEdConfigText(none, context_),
              kHeader + Lines({std::string("NetArea \"NetFolder\" NetFolder /fido/netmail/") +
                                   c.mark + " -Apk",
                               ";"}));
    EXPECT_EQ(LogHas("unbekanntes Netmailfolder Format fuer Timed"), c.logged);
  }
}

// The two-letter code joins the base (F for *.MSG, M for Squish, otherwise its own letter) and the
// kind, N for netmail and E for the rest, local areas included. Board numbers are right-aligned to
// three places: "HE  12", "EE   5". The passthrough area has no code, and its line ends in a
// blank.
TEST_F(AreaExportTest, GoldEdConfig) {
  const std::string expected =
      kHeader + Lines({"HUDSONPATH /fido/hmb/", "EZYCOMMSGBASE /fido/ezy/",
                       "AREA NETMAIL \"Netmail\" FN /fido/netmail/ PVT",
                       "AREA ECHO1 \"ECHO1\" ",
                       "AREA JAMECHO \"Jam echo\" JE /fido/jam/jamecho 9:876/1",
                       "AREA HUDSON \"Hudson echo\" HE  12",
                       "AREA EZYLOCAL \"Ezy local\" EE   5",
                       "AREA NETCOPY \"Net copy\" FN /fido/msg/net 9:876/1",
                       "AREA SQECHO \"SQECHO\" ME /fido/sq/sqecho",
                       "AREA BADMAIL \"Bad\" FE /fido/bad",
                       "AREA DUPES \"Dupes\" JE /fido/jam/dupes"});
  EXPECT_EQ(GoldEdConfigText(areas_, context_), expected);

  // Settings left empty and a netmail folder of another kind add no lines.
  context_.HMBPath.clear();
  context_.EzyMsgBase.clear();
  context_.NetmailBaseType = 'J';
  AreaList none(1, 1);
  EXPECT_EQ(GoldEdConfigText(none, context_), kHeader);
}

// HMBPath fills two lines, HUDSONPATH and HUDSONSYSPATH. The passthrough area names no base and no
// path, only its kind, and "." holds the place of an unset address.
TEST_F(AreaExportTest, GoldEd25Config) {
  // An area without a group letter gets GoldED's "no group" 0.
  const std::string expected =
      kHeader +
      Lines({"HUDSONPATH  /fido/hmb/", "HUDSONSYSPATH /fido/hmb/", "JAMPATH /fido/jamlog/",
             "EZYCOMMSGBASE /fido/ezy/",
             "AREADEF NETMAIL \"Netmail\" 0 Net Fido /fido/netmail/ .  (Loc Pvt)",
             "AREADEF ECHO1 \"ECHO1\"  A Echo . (Loc)",
             "AREADEF JAMECHO \"Jam echo\"  A Echo Jam /fido/jam/jamecho 9:876/1 (Loc)",
             "AREADEF HUDSON \"Hudson echo\"  B Echo Hudson  12 . (Loc)",
             "AREADEF EZYLOCAL \"Ezy local\"  0 Local Ezycom Local   5 . (Loc)",
             "AREADEF NETCOPY \"Net copy\"  A Net Fido /fido/msg/net 9:876/1 (Loc)",
             "AREADEF SQECHO \"SQECHO\"  A Echo Squish /fido/sq/sqecho . (Loc)",
             "AREADEF BADMAIL \"Bad\"  A Echo Fido /fido/bad . (Loc)",
             "AREADEF DUPES \"Dupes\"  A Echo Jam /fido/jam/dupes . (Loc)"});
  EXPECT_EQ(GoldEd25ConfigText(areas_, context_), expected);
}

// Link addresses are written in full here, without shortening, and "-p" stands once before the
// first. JAMECHO, HUDSON, EZYLOCAL and DUPES drop out because of their base, and a passthrough
// area has "." for its path.
TEST_F(AreaExportTest, SquishConfig) {
  // Only netmail, echo, bad and dupe areas of the kinds *.MSG, Squish and
  // passthrough; no header.
  const std::string expected =
      Lines({Padded("EchoArea", 15) + " " + Padded("ECHO1", 20) + " " + Padded(".", 15) +
                 " -0 -p9:876/54 9:876/55 9:877/1 ",
             Padded("NetArea", 15) + " " + Padded("NETCOPY", 20) + " " +
                 Padded("/fido/msg/net", 15) + " ",
             Padded("EchoArea", 15) + " " + Padded("SQECHO", 20) + " " +
                 Padded("/fido/sq/sqecho", 15) + " -$ -p9:876/55 ",
             Padded("BadArea", 15) + " " + Padded("BADMAIL", 20) + " " +
                 Padded("/fido/bad", 15) + " "});
  EXPECT_EQ(SquishConfigText(areas_), expected);
}

TEST_F(AreaExportTest, WritesFilesAndLogs) {
  const std::string file = Path("areas.bbs");
  ASSERT_TRUE(WriteAreasBbs(areas_, file, context_));
  EXPECT_EQ(ReadFile(file), AreasBbsText(areas_, context_));
  EXPECT_TRUE(LogHas(" (" + file + ")"));  // text 1002 + the name

  const std::string squish = Path("squish.cfg");
  ASSERT_TRUE(WriteSquishConfig(areas_, squish));
  EXPECT_EQ(ReadFile(squish), SquishConfigText(areas_));

  const std::string golded = Path("golded.cfg");
  ASSERT_TRUE(WriteGoldEd25Config(areas_, golded, context_));
  // This message quotes GoldEdCfg from the context, not the name passed to the writer.
  EXPECT_TRUE(LogHas(" GoldEd 2.5 Config (/fido/golded/areas.cfg)"));

  // An empty name writes nothing; AREAS.BBS writes nothing for no areas.
  AreaList none(1, 1);
  const std::string empty = Path("empty.bbs");
  EXPECT_FALSE(WriteAreasBbs(none, empty, context_));
  EXPECT_FALSE(WriteTimEdConfig(areas_, "", context_));
  EXPECT_FALSE(std::filesystem::exists(empty));
}

// A failed write must leave three traces: the old bytes untouched, no ".tmp" file beside them, and
// a log line naming the file.
TEST_F(AreaExportTest, FailedWriteKeepsTheOldFile) {
  struct Case {
    const char* name;
    // The signature shared by the four writers in the table. WriteSquishConfig takes no context
    // and so does not fit it.
    bool (*write)(const AreaList&, const std::string&, const AreaExportContext&);
    const char* failure;
  };
  const Case cases[] = {
      {"areas.bbs", &WriteAreasBbs, "AREAS.BBS <"},
      {"timed.cfg", &WriteTimEdConfig, "TimEd Config <"},
      {"golded.cfg", &WriteGoldEdConfig, "GoldEd Config <"},
      {"golded25.cfg", &WriteGoldEd25Config, "GoldEd 2.5 Config <"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path(c.name);
    WriteFile(file, "old contents\r\n");
    CapturedLog().clear();
    {
      zelmor::platform::FaultPlan plan;
      // The name is also part of "areas.bbs.tmp" and the like, so a write to the temporary name
      // matches as well.
      plan.path_contains = c.name;
      plan.disk_full = true;
      // Armed only inside this block, so the checks below read the disk without faults.
      zelmor::platform::ScopedFaultPlan armed(plan);
      EXPECT_FALSE(c.write(areas_, file, context_));
    }
    EXPECT_EQ(ReadFile(file), "old contents\r\n");
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    EXPECT_TRUE(LogHas(std::string(c.failure) + file + "> kann nicht erstellen"));
  }
}

// A run object that reads its settings and the (missing) link and area
// files of its configuration directory, so that its lists exist.
class ListsOnly : public TosserBase {
 public:
  // The argument is ignored; the base class gets kQuietStart in its place.
  explicit ListsOnly(uint16_t) : TosserBase(kQuietStart) {}

 protected:
  // The link list has to be loaded before the areas, because LoadAreaIni looks up their link
  // addresses in it.
  void StartUp() override {
    SetDirectories();
    LoadSettings();
    LoadLinkIni();
    LoadAreaIni(link_list());
  }
};

class AutoExportTest : public DataModelTest {
 protected:
  void SetUp() override {
    DataModelTest::SetUp();
    // Set before the run object is made, since that reads its configuration directory during
    // start-up.
    env_ = std::make_unique<cfgtest::ScopedEnv>("ZELMOR", dir_.path() + "/cfg/");
    std::filesystem::create_directory(dir_.path() + "/cfg");
    auto_run_ = MakeRunObject<ListsOnly>(0);
    ASSERT_NE(auto_run_->area_list(), nullptr);
    ASSERT_NE(auto_run_->link_list(), nullptr);
    auto* area = new Area;
    area->SetAreaName("ECHO1");
    area->mutable_record().Basetyp = 'P';
    area->mutable_record().Typ = 'E';
    ASSERT_TRUE(auto_run_->area_list()->Insert(area));
    GlobalSettings& s = auto_run_->settings();
    s.NetmailBaseType = 'N';
    s.NetmailPath = "/fido/netmail/";
  }
  // Undoes SetUp backwards, so the run object goes while the environment still names its
  // directory.
  void TearDown() override {
    auto_run_.reset();
    env_.reset();
    DataModelTest::TearDown();
  }

  std::unique_ptr<cfgtest::ScopedEnv> env_;
  RunObjectPtr<ListsOnly> auto_run_;
};

// An export needs both its option and a file name. TimEd has only the name and Squish only the
// option, so neither may leave a file.
TEST_F(AutoExportTest, WritesTheExportsWhoseOptionIsOnAndFileIsSet) {
  GlobalSettings& s = auto_run_->settings();
  s.AreasBBS = Path("areas.bbs");
  s.TimEdCfg = Path("timed.cfg");
  s.GoldEdCfg = Path("golded.cfg");
  s.SquishCfg = "";
  auto_run_->SetOption(kOptAutoExportAreasBbs | kOptAutoExportGoldEdCfg |
                           kOptAutoExportSquishCfg,
                       true);
  auto_run_->AutoExport();

  // A fragment is enough here, as the full texts are compared in the tests above.
  EXPECT_NE(ReadFile(s.AreasBBS).find("P ECHO1"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(s.TimEdCfg));  // option off
  // The GoldED option writes the 2.5 format.
  EXPECT_NE(ReadFile(s.GoldEdCfg).find("AREADEF ECHO1 \"ECHO1\""), std::string::npos);
  // Squish is on but has no file: nothing anywhere.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator{}),
            3);  // cfg/, areas.bbs, golded.cfg
}

// The list passed in is empty, yet ECHO1 is in the file: for Squish the argument is only tested
// for null, and the areas come from the run object.
TEST_F(AutoExportTest, SquishTakesTheRunObjectsOwnList) {
  AreaList other(1, 1);
  const std::string file = Path("squish.cfg");
  ASSERT_TRUE(auto_run_->ExportSquishConfig(&other, file));
  EXPECT_NE(ReadFile(file).find("ECHO1"), std::string::npos);
  EXPECT_FALSE(auto_run_->ExportSquishConfig(nullptr, file));
  EXPECT_FALSE(auto_run_->ExportTimEdConfig(nullptr, file));
}

}  // namespace
