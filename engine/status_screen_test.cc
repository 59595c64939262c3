// The status screen drawn into a cell buffer: layout, fields, the log
// window and its filter.

#include "engine/status_screen.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

#include "config/log_file.h"
#include "config/tosser_base.h"

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() : run_(kQuietStart) {
    auto console = std::make_unique<MemoryConsole>();
    mem_ = console.get();
    screen_ = std::make_unique<StatusScreen>(run_, std::move(console));
    screen_->Draw();
  }
  TosserBase run_;
  MemoryConsole* mem_ = nullptr;
  std::unique_ptr<StatusScreen> screen_;
};

TEST_F(ScreenTest, FixedPartsAndFields) {
  EXPECT_NE(mem_->Row(1).find("Zelmor v2.50 DPMI"), std::string::npos);
  EXPECT_EQ(mem_->AttrAt(1, 1), TextAttr::kYellowOnBlue);
  EXPECT_EQ(mem_->Row(2).substr(35, 43), " ESC-Taste beenden (nach aktuellem Packet) ");
  EXPECT_EQ(mem_->Row(14), std::string(80, '\xC4'));
  EXPECT_EQ(mem_->Row(11).substr(39, 15), "Msgs exportiert");
  screen_->Update(StatusField::kPacketTotal, 7);
  screen_->Update(StatusField::kPacketIndex, 2);
  EXPECT_EQ(mem_->Row(4).substr(19, 16), "    3 von 7     ");
  EXPECT_EQ(mem_->AttrRow(4).substr(19, 13), "AAAAA77777EEE");
  screen_->Update(StatusField::kPacketName, std::string_view("/x/in/0000abcd.pkt"));
  EXPECT_EQ(mem_->Row(5).substr(19, 12), "0000abcd.pkt");
  EXPECT_NE(mem_->Row(5).find(" Msgs/sec import"), std::string::npos);
  EXPECT_NE(mem_->Row(7).find(" kB Mem frei"), std::string::npos);
  screen_->Update(StatusField::kPacketDest, FtnAddress{2, 240, 1, 0});
  EXPECT_EQ(mem_->Row(7).substr(19, 24), "2:240/1                 ");
  screen_->Update(StatusField::kDupes, 42);
  EXPECT_EQ(mem_->Row(13).substr(19, 12), "          42");
  EXPECT_EQ(mem_->AttrAt(30, 13), TextAttr::kLightRed);
}

// Each line is written on row 24 and its line end scrolls the window, so
// row 24 is empty again for the next line (or the shell's prompt).
TEST_F(ScreenTest, LogWindowScrollsBelowTheFixedRows) {
  for (int i = 1; i <= 10; ++i) screen_->ShowLogLine(0, "Zeile " + std::to_string(i));
  EXPECT_EQ(mem_->Row(15).substr(0, 8), "Zeile 2 ");
  EXPECT_EQ(mem_->Row(23).substr(0, 8), "Zeile 10");
  EXPECT_EQ(mem_->Row(24), std::string(80, ' '));
  EXPECT_EQ(mem_->Row(14), std::string(80, '\xC4'));
  screen_->ShowLogLine(-1, std::string(100, 'x') + "\x1b[2J");
  EXPECT_EQ(mem_->Row(23), std::string(78, 'x') + "  ");
  EXPECT_EQ(mem_->AttrAt(1, 23), TextAttr::kLightRed);
  screen_->ShowLogLine(1, "hell");
  EXPECT_EQ(mem_->AttrAt(1, 23), TextAttr::kWhite);
}

// What the terminal console sends: the screen's CP437 texts in the
// locale's character set, or byte for byte where the locale has no such
// characters (the C locale).
TEST(TerminalConsoleTest, TextsInTheLocalesCharacterSet) {
  const char* saved = std::setlocale(LC_CTYPE, nullptr);
  const std::string before = saved != nullptr ? saved : "C";
  const struct {
    const char* locale;
    std::string box, umlaut;
  } rows[] = {{"C.UTF-8", "\xE2\x94\x80\xE2\x94\x80", "tempor\xC3\xA4rem"},
              {"C", "\xC4\xC4", "tempor\x84rem"}};
  for (const auto& r : rows) {
    if (std::setlocale(LC_CTYPE, r.locale) == nullptr) continue;
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
      std::unique_ptr<StatusConsole> c = MakeTerminalConsole(f);
      c->Put(1, 14, "\xC4\xC4", TextAttr::kBlueOnBlack);
      c->AppendLogLine("(mit tempor\x84rem Inbound)", TextAttr::kLightGray);
    }
    std::string out(static_cast<size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    ASSERT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    std::fclose(f);
    EXPECT_NE(out.find("\x1b[14;1H\x1b[0;34;40m" + r.box + "\x1b[0m"), std::string::npos)
        << r.locale;
    EXPECT_NE(out.find("(mit " + r.umlaut + " Inbound)"), std::string::npos) << r.locale;
    // The log line ends with the cursor on the window's empty last row.
    EXPECT_EQ(out.substr(out.size() - 7), "\x1b[24;1H") << r.locale;
  }
  std::setlocale(LC_CTYPE, before.c_str());
}

TEST(StatusScreenLogTest, FileFilterByLevel) {
  struct Row {
    int16_t level;
    uint16_t detail;
    bool debug;
    uint16_t log_level;
    uint16_t event;
  } rows[] = {
      {-1, 0, false, 0, kLogError},   {0, 0, true, 0, kLogTime},
      {0, 0, false, 1, kLogComment},  {0, 1, false, 2, 0},
      {0, 2, false, 2, kLogComment},  {0, 2, false, 3, 0},
      {0, 3, false, 3, kLogComment},  {0, 2, false, 0, 0},
      {0, 3, false, 7, 0},            {0, 4, false, 7, kLogComment},
      {-2, 0, false, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(StatusScreenLogEvent(r.level, r.detail, r.debug, r.log_level), r.event)
        << r.level << " " << r.detail << " " << r.log_level;
  }
}

}  // namespace
