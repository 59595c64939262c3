// The daily area statistics: one local echomail per group with a
// statistics area, listing only the areas with traffic, and the day's
// counts set back to 0.

#include <gtest/gtest.h>

#include "config/area.h"
#include "config/area_list.h"
#include "engine/toss_test_support.h"
#include "engine/tosser.h"

namespace {

using namespace tosstest;

TEST(TossStatisticsTest, PostsTheTrafficOfItsGroup) {
  TossSetup z;
  // The Tosser runs inside this process, not through TossSetup::Run, which sets ZELMOR for its
  // child only. The variable therefore has to be set before the run object is made.
  setenv("ZELMOR", z.cfg().c_str(), 1);
  WriteFile(z.cfg() + "zlmgroup.ini", "[Group1]\nTag=A\nDesc=Fido-Echos\nStatArea=STATS\n"
                                      "[Group2]\nTag=B\nDesc=Fehlt\nStatArea=MISSING.STATS\n");
  z.WriteAreas(z.Area("STATS", "E", "stats", {}, "Origin=Statistik-Ecke\n"));
  {
    // The inner block destroys the run object before the variable is unset and the packet is read.
    RunObjectPtr<Tosser> run = MakeRunObject<Tosser>(0);
    ASSERT_EQ(run->status(), kStatusOk);
    // Only this area gets traffic. OTHER.ECHO stays at 0, which is why its name must be missing
    // from the text below.
    FindAreaByTag("TEST.ECHO", run.get())->mutable_record().Todayflow = 12;
    run->AreaStatistics();
    for (const Area* a : *run->area_list()) EXPECT_EQ(a->record().Todayflow, 0);
  }
  unsetenv("ZELMOR");
  std::vector<std::string> local = FilesIn(z.cfg() + "in/local");
  ASSERT_EQ(local.size(), 1u);
  std::vector<Stored> msgs = ReadPacket(z.cfg() + "in/local/" + local[0]);
  ASSERT_EQ(msgs.size(), 1u);
  const std::string& t = msgs[0].text;
  EXPECT_EQ(msgs[0].header.Subject, "Area-Statistik A");
  EXPECT_EQ(t.rfind("AREA:STATS\r", 0), 0u) << t;
  EXPECT_NE(t.find("Gruppe: Fido-Echos\r"), std::string::npos);
  // The tag is padded with dots to 40 columns: 9 characters of TEST.ECHO plus 31 dots, then a
  // space and the count.
  EXPECT_NE(t.find("TEST.ECHO" + std::string(31, '.') + " 12\r"), std::string::npos) << t;
  EXPECT_EQ(t.find("OTHER.ECHO"), std::string::npos);
  EXPECT_NE(t.find(" * Origin: Statistik-Ecke (2:240/5810)"), std::string::npos);
  EXPECT_NE(z.Log().find("MISSING.STATS"), std::string::npos);
}

}  // namespace
