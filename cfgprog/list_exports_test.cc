// The password list export.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "baselib/address.h"
#include "cfgprog/config_editor.h"
#include "baselib/dates.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "platform/test_temp_dir.h"

namespace {

// Links 2:1/1 with both passwords, 2:1/2 with only the manager password,
// 2:1/3 with none.
class PasswordListTest : public ::testing::Test {
 protected:
  PasswordListTest() {
    Add("2:1/1", "PKT", "MGR");
    Add("2:1/2", "", "AREAFIX");
    Add("2:1/3", "", "");
  }
  void Add(const char* address, const char* pkt, const char* mgr) {
    FtnAddress a{};
    ASSERT_TRUE(ADDRSTRTOADDR(address, a));
    auto* l = new Link();
    l->SetAddress(a);
    l->mutable_record().pktpwd = pkt;
    l->mutable_record().mgrpwd = mgr;
    ASSERT_TRUE(links_.Insert(l));
  }
  std::vector<std::string> Body(const std::string& format) {
    auto lines = PasswordListLines(&links_, format);
    EXPECT_EQ(lines.at(0).rfind("; Passwordfile      created by ", 0), 0u);
    EXPECT_EQ(lines.at(1), ";");
    return {lines.begin() + 2, lines.end()};
  }

  LinkList links_{10, 10, ListOwnership::kOwns};
};

TEST_F(PasswordListTest, FormatsChooseWordsAndPassword) {
  struct Case {
    std::string format;
    std::vector<std::string> lines;
  } cases[] = {
      {"PASSWORD %PWD %AKA", {"PASSWORD MGR 2:1/1 ", "PASSWORD AREAFIX 2:1/2 ", ""}},
      // The packet password: a link with only a manager password gets an
      // empty password, one without any an empty line.
      {"%AKA %PKTPWD", {"2:1/1 PKT ", "2:1/2  ", ""}},
      // %pwd after %PKTPWD is still the packet password (lower case works).
      {"%pktpwd x %pwd", {"%pktpwd x PKT ", "%pktpwd x  ", ""}},
      // Only five words are used.
      {"a b c d e f %AKA", {"a b c d e ", "a b c d e ", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Body(c.format), c.lines);
  }
}

TEST_F(PasswordListTest, FileIsOwnerOnly) {
  zelmor::platform::TestTempDir dir;
  const std::string file = dir / "password.lst";
  ASSERT_TRUE(WritePasswordList(&links_, "%AKA %PWD", file));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(file, std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(all.find(";\r\n2:1/1 MGR \r\n2:1/2 AREAFIX \r\n\r\n"), std::string::npos) << all;
}

}  // namespace

namespace {

// Areas: ALPHA (group A, Jam, no link, quiet for 10 days), BETA (group B,
// passthrough, one link, traffic), GAMMA (group A, two links, rules).
class AreaListsTest : public ::testing::Test {
 protected:
  static constexpr int32_t kToday = 20000;

  AreaListsTest() {
    FtnAddress a{};
    EXPECT_TRUE(ADDRSTRTOADDR("2:240/1", a));
    link1_.SetAddress(a);
    EXPECT_TRUE(ADDRSTRTOADDR("2:240/2", a));
    link2_.SetAddress(a);
    Area* alpha = Add("ALPHA", 'A', 'J', 'E');
    alpha->mutable_record().Desc = "Erste";
    alpha->mutable_record().Statdate = kToday - 10;
    alpha->mutable_record().LastMsgRcvd = -1;
    Area* beta = Add("BETA", 'B', 'P', 'E');
    beta->mutable_record().Flow = 5;
    beta->mutable_record().Statdate = kToday - 10;
    beta->links().Insert(&link1_);
    Area* gamma = Add("GAMMA", 'A', 'J', 'E');
    gamma->mutable_record().RuleFile = "/rules/gamma.txt";
    gamma->mutable_record().Desc = "Dritte";
    gamma->mutable_record().Statdate = kToday - 10;
    gamma->mutable_record().LastMsgRcvd = kToday - 4;
    gamma->links().Insert(&link1_);
    gamma->links().Insert(&link2_);
  }
  Area* Add(const char* tag, char group, char base, char typ) {
    auto* a = new Area(1);
    a->SetAreaName(tag);
    a->mutable_record().Group = group;
    a->mutable_record().Basetyp = base;
    a->mutable_record().Typ = typ;
    EXPECT_TRUE(areas_.Insert(a));
    return a;
  }

  // Declared before the areas, which only refer to them.
  Link link1_;
  Link link2_;
  AreaList areas_{10, 10, ListOwnership::kOwns};
};

TEST_F(AreaListsTest, TagAndRuleLists) {
  EXPECT_EQ(AreaTagListLines(&areas_, "A", false), (std::vector<std::string>{"ALPHA", "GAMMA"}));
  EXPECT_EQ(AreaTagListLines(&areas_, "*", true),
            (std::vector<std::string>{"ALPHA" + std::string(30, ' ') + "Erste",
                                      "BETA" + std::string(31, ' '),
                                      "GAMMA" + std::string(30, ' ') + "Dritte"}));
  EXPECT_EQ(AreaRuleListLines(&areas_, "*", false),
            (std::vector<std::string>{"GAMMA" + std::string(30, ' ') + " gamma.txt"}));
  EXPECT_EQ(AreaRuleListLines(&areas_, "*", true),
            (std::vector<std::string>{"GAMMA" + std::string(30, ' ') + " gamma.txt    Dritte"}));
}

TEST_F(AreaListsTest, SingleLinkAndNoTrafficLists) {
  DateTimeRec now;
  now.year = 2026;
  now.month = 3;
  now.day = 7;
  const auto single = SingleLinkListLines(&areas_, "*", now);
  ASSERT_EQ(single.size(), 9u);
  EXPECT_EQ(single[2], "7.3.2026");
  EXPECT_EQ(single[7], "+ ALPHA" + std::string(45, '.') + " 0 Links");
  EXPECT_EQ(single[8], "  BETA" + std::string(46, '.') + "   2:240/1");

  const auto quiet = NoTrafficListLines(&areas_, "*", kToday);
  ASSERT_EQ(quiet.size(), 8u);
  // No message yet (-1): days since the statistics date.
  EXPECT_EQ(quiet[6], "+ ALPHA" + std::string(44, ' ') + "10 Tagen");
  EXPECT_EQ(quiet[7], "+ GAMMA" + std::string(44, ' ') + "4 Tagen");
  // Statistics only two days old: not listed yet.
  EXPECT_EQ(NoTrafficListLines(&areas_, "*", kToday - 8).size(), 6u);
}

}  // namespace
