// The status screen and the keyboard during a real toss in this process:
// ESC typed while packets are tossed stops the pass at the next packet
// even when nothing is logged, and the lines logged while the run shuts
// down stay in the screen's log window.

#include <gtest/gtest.h>

#include "config/modes.h"
#include "config/tosser_base.h"
#include "engine/status_screen.h"
#include "engine/toss_engine.h"
#include "engine/toss_test_support.h"
#include "engine/tosser.h"
#include "platform/console.h"

namespace {

using namespace tosstest;
using zelmor::platform::KeyboardPoller;

// Draws on a memory console that the test owns, so that it can be read
// after the run (and its screen) ended.
class SharedConsole : public StatusConsole {
 public:
  explicit SharedConsole(MemoryConsole* target) : target_(target) {}
  void Clear() override { target_->Clear(); }
  void Put(int column, int row, std::string_view text, uint8_t attr) override {
    target_->Put(column, row, text, attr);
  }
  void ClearToEol(int column, int row, uint8_t attr) override {
    target_->ClearToEol(column, row, attr);
  }
  void AppendLogLine(std::string_view text, uint8_t attr) override {
    target_->AppendLogLine(text, attr);
  }

 private:
  MemoryConsole* target_;
};

// Counts the packets tossed; ESC is typed while the second one is tossed.
class CountingEngine : public TossEngine {
 public:
  CountingEngine(MailProcessor& run, MemoryConsole* screen) : TossEngine(run) {
    if (screen != nullptr) {
      set_screen_console_factory([screen] { return std::make_unique<SharedConsole>(screen); });
    }
  }
  void TossPacket(int16_t kind, Link* sender, PktBase& packet) override {
    TossEngine::TossPacket(kind, sender, packet);
    if (++tossed == esc_at) esc_waiting = true;
  }
  static inline int tossed = 0;
  static inline int esc_at = 0;
  static inline bool esc_waiting = false;
};

int TypedKey() {
  if (!CountingEngine::esc_waiting) return -1;
  CountingEngine::esc_waiting = false;
  return 0x1B;
}

class ScreenTossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZELMOR", z_.cfg().c_str(), 1);
    CountingEngine::tossed = 0;
    CountingEngine::esc_at = 0;
    CountingEngine::esc_waiting = false;
    KeyboardPoller::SetKeySourceForTests(&TypedKey);
  }
  void TearDown() override {
    KeyboardPoller::SetKeySourceForTests(nullptr);
    SetTossEngineFactory(nullptr);
    unsetenv("ZELMOR");
  }
  void UseScreen(MemoryConsole* screen) {
    SetTossEngineFactory([screen](MailProcessor& run) {
      return std::make_unique<CountingEngine>(run, screen);
    });
  }
  void Packets(int n) {
    for (int i = 1; i <= n; ++i) {
      const uint32_t number = static_cast<uint32_t>(i);
      ASSERT_FALSE(z_.Packet("in", kLink1, "SECRET", {Echo("TEST.ECHO", number, kLink1)}).empty());
    }
  }
  TossSetup z_;
};

TEST_F(ScreenTossTest, EscDuringAQuietPacketStopsAtTheNextOne) {
  for (bool with_screen : {false, true}) {
    SCOPED_TRACE(with_screen ? "status screen" : "console");
    MemoryConsole screen;
    UseScreen(with_screen ? &screen : nullptr);
    CountingEngine::tossed = 0;
    CountingEngine::esc_at = 2;
    for (const std::string& f : FilesIn(z_.cfg() + "in")) fs::remove(z_.cfg() + "in/" + f);
    Packets(5);
    {
      RunObjectPtr<Tosser> run = MakeRunObject<Tosser>(0);
      ASSERT_EQ(run->status(), kStatusOk);
      run->AddMode(kModeToss | kModeZip);
      testing::internal::CaptureStdout();
      run->Run();
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_TRUE(run->abort_requested());
      EXPECT_EQ(run->mode(), 0u);
      if (!with_screen) {
        EXPECT_NE(out.find("TOSS User interrupted (ESC)"), std::string::npos);
      }
    }
    EXPECT_EQ(CountingEngine::tossed, 2);
    EXPECT_EQ(FilesIn(z_.cfg() + "in").size(), 3u);
    if (with_screen) {
      std::string window;
      for (int r = kLogWindowTop; r <= kLogWindowBottom; ++r) window += screen.Row(r) + "\n";
      EXPECT_NE(window.find(">ESC< User Interrupt, Programm wird beendet"), std::string::npos)
          << window;
      EXPECT_NE(z_.Log().find(">ESC< User Interrupt"), std::string::npos);
    }
  }
}

TEST_F(ScreenTossTest, LinesOfTheShutdownStayInTheLogWindow) {
  MemoryConsole screen;
  UseScreen(&screen);
  Packets(2);
  const LogHookProc hook_before = LogHook;
  testing::internal::CaptureStdout();
  {
    RunObjectPtr<Tosser> run = MakeRunObject<Tosser>(0);
    ASSERT_EQ(run->status(), kStatusOk);
    run->AddMode(kModeToss);
    run->Run();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(CountingEngine::tossed, 2);
  std::string window;
  for (int r = kLogWindowTop; r <= kLogWindowBottom; ++r) window += screen.Row(r) + "\n";
  // The link list is written at the very end, after the engine shut down.
  EXPECT_NE(window.find("ZLLINK.INI"), std::string::npos) << window;
  EXPECT_EQ(out.find("ZLLINK.INI"), std::string::npos) << out;
  EXPECT_EQ(screen.Row(kLogWindowBottom), std::string(kScreenColumns, ' '));
  EXPECT_NE(screen.Row(1).find("Zelmor v2.50 DPMI"), std::string::npos);
  EXPECT_EQ(screen.Row(14), std::string(kScreenColumns, '\xC4'));
  // After the run the log goes where it went before.
  EXPECT_EQ(LogHook, hook_before);
}

}  // namespace
