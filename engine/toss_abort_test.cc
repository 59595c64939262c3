// ESC and the toss time limit stop the passes after the current packet;
// the rest stays in the inbound for the next run. The run object is made
// in this process, and the abort comes through the engine, as the log hook
// sets it when ESC is typed.

#include <gtest/gtest.h>

#include "config/modes.h"
#include "engine/toss_engine.h"
#include "engine/toss_test_support.h"
#include "engine/tosser.h"

namespace {

using namespace tosstest;

// The run starts half a minute before midnight: the limit is elapsed time,
// not seconds since midnight.
DateTimeRec g_now{2026, 12, 18, 23, 59, 30};
DateTimeRec FakeClock() { return g_now; }

// Stops the run after its first packet, by ESC or by letting the clock
// pass the time limit.
class StoppingEngine : public TossEngine {
 public:
  StoppingEngine(MailProcessor& run, bool by_clock) : TossEngine(run), by_clock_(by_clock) {}
  void TossPacket(int16_t kind, Link* sender, PktBase& packet) override {
    TossEngine::TossPacket(kind, sender, packet);
    ++tossed;
    if (by_clock_) {
      g_now = DateTimeRec{2026, 12, 19, 0, 0, 40};
      elapsed_ = 70;
    } else {
      run().set_abort(true);
      run().ClearModes();
    }
  }
  int64_t ElapsedSeconds() override { return elapsed_; }
  static inline int tossed = 0;

 private:
  bool by_clock_;
  int64_t elapsed_ = 0;
};

class TossAbortTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    setenv("ZELMOR", z_.cfg().c_str(), 1);
    g_now = DateTimeRec{2026, 12, 18, 23, 59, 30};
    SetClockSource(&FakeClock);
    StoppingEngine::tossed = 0;
    const bool by_clock = GetParam();
    SetTossEngineFactory([by_clock](MailProcessor& run) {
      return std::make_unique<StoppingEngine>(run, by_clock);
    });
  }
  void TearDown() override {
    SetTossEngineFactory(nullptr);
    SetClockSource(nullptr);
    unsetenv("ZELMOR");
  }
  TossSetup z_;
};

TEST_P(TossAbortTest, PassesStopAfterTheCurrentPacket) {
  z_.WriteIni("", "MaxTime=1\n");
  for (uint32_t i = 1; i <= 3; ++i) {
    ASSERT_FALSE(z_.Packet("in", kLink1, "SECRET", {Echo("TEST.ECHO", i, kLink1)}).empty());
  }
  ASSERT_FALSE(z_.Packet("in/unsecure", kStranger, "", {Netmail(9, kStranger, kUs)}).empty());
  {
    RunObjectPtr<Tosser> run = MakeRunObject<Tosser>(0);
    ASSERT_EQ(run->status(), kStatusOk);
    run->AddMode(kModeToss | kModeZip);
    run->Run();
    EXPECT_TRUE(run->abort_requested());
    EXPECT_EQ(run->mode(), 0u);
  }
  EXPECT_EQ(StoppingEngine::tossed, 1);
  EXPECT_EQ(z_.Base("test").size(), 1u);
  EXPECT_EQ(FilesIn(z_.cfg() + "in").size(), 2u);
  // The unsecure pass did not run.
  EXPECT_EQ(FilesIn(z_.cfg() + "in/unsecure").size(), 1u);
  const std::string log = z_.Log();
  EXPECT_NE(log.find("Abbruchbedingung erfuellt"), std::string::npos) << log;
  EXPECT_EQ(log.find("Unsecure-Inbound"), std::string::npos);
  EXPECT_EQ(log.find("BEFEHL    > ZIP"), std::string::npos);
  EXPECT_NE(log.find("Msgs/s"), std::string::npos);
  EXPECT_TRUE(fs::exists(z_.cfg() + "zlmdupe.zlm"));
  if (GetParam()) {
    EXPECT_NE(log.find("Zeitlimit"), std::string::npos);
  }
}

TEST(TimeLimitTest, MaxTimeIsMinutesOfElapsedTime) {
  struct Case {
    int64_t elapsed;
    uint16_t max_minutes;
    bool reached;
  } cases[] = {
      {0, 0, false},         {100000, 0, false},  // 0: no limit
      {60, 1, false},        {61, 1, true},
      // Above 1092 minutes the budget no longer fits 16 bits.
      {1100 * 60, 1100, false}, {1100 * 60 + 1, 1100, true},
      {65535 * 60, 65535, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeLimitReached(c.elapsed, c.max_minutes), c.reached)
        << c.elapsed << " s of " << c.max_minutes << " min";
  }
}

INSTANTIATE_TEST_SUITE_P(EscOrTimeLimit, TossAbortTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& row) {
                           return std::string(row.param ? "TimeLimit" : "Esc");
                         });

}  // namespace
